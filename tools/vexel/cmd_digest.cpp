// vexel digest FILE... | --bare FILE: the engine's resource digest of each file, in its text form.
// --bare writes the 32 digits alone, with no line end: the digest file a site publishes for
// self-update, which the launcher takes only when it holds exactly the digits.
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
        return Fail("digest", "no file given (usage: vexel digest FILE... | --bare FILE)");
    // Bare digits of two files would run together into one unreadable text.
    if (bare && files.size() != 1)
        return Fail("digest", "--bare takes one FILE (its digest file holds one digest)");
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
            std::fputs(text.c_str(), stdout);
        else
            std::printf("%s  %s\n", text.c_str(), path.c_str());
    }
    return result;
}

Registration sDigest{{"digest", "FILE... | --bare FILE",
    "Print the resource digest of each file (the checksum archives, manifests and updates store); --bare prints "
    "the 32 digits alone with no line end, the published form of a self-update digest file: "
    "vexel digest --bare PROGRAM > PROGRAM.md5 (or let vexel publish write both)", RunDigest}};

} // namespace

} // namespace VexelTool
