// vexel digest [--bare] FILE...: the engine's resource digest of each file, in its text form.
#include "commands.h"
#include "tool_files.h"

#include <cstdio>

namespace VexelTool {

namespace {

int RunDigest(const Arguments& arguments)
{
    bool bare = false;
    Arguments files;
    for (const std::string& argument : arguments) {
        if (argument == "--bare")
            bare = true;
        else
            files.push_back(argument);
    }
    if (files.empty())
        return Fail("digest", "no file given (usage: vexel digest [--bare] FILE...)");
    int result = 0;
    for (const std::string& path : files) {
        Vexel::DigestContext context;
        std::string error;
        if (!DigestInput(path, context, error)) {
            result = Fail("digest", error);
            continue;
        }
        std::string text = NarrowText(Vexel::DigestText(context.FinishResource()));
        if (bare)
            std::printf("%s\n", text.c_str());
        else
            std::printf("%s  %s\n", text.c_str(), path.c_str());
    }
    return result;
}

Registration sDigest{{"digest", "[--bare] FILE...",
    "Print the resource digest of each file (the checksum archives, manifests and updates store)", RunDigest}};

} // namespace

} // namespace VexelTool
