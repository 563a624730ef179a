// vexel md5 FILE...: standard MD5 of each file, printed in the usual byte order.
#include "commands.h"
#include "tool_files.h"

#include <cstdio>

namespace VexelTool {

namespace {

int RunMD5(const Arguments& arguments)
{
    if (arguments.empty())
        return Fail("md5", "no file given (usage: vexel md5 FILE...)");
    int result = 0;
    for (const std::string& path : arguments) {
        Vexel::DigestContext context;
        std::string error;
        if (!DigestInput(path, context, error)) {
            result = Fail("md5", error);
            continue;
        }
        std::printf("%s  %s\n", NarrowText(Vexel::MD5Text(context.FinishMD5())).c_str(), path.c_str());
    }
    return result;
}

Registration sMD5{{"md5", "FILE...", "Print the standard MD5 of each file", RunMD5}};

} // namespace

} // namespace VexelTool
