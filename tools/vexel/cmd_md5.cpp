// vexel md5 FILE...: standard MD5 of each file, printed in the usual byte order.
#include "tools/vexel/commands.h"
#include "tools/vexel/tool_files.h"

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
        // The state words' bytes in memory order.
        Vexel::Digest digest = context.FinishMD5();
        for (Vexel::_dword word : digest.mWords)
            for (int i = 0; i < 4; i++)
                std::printf("%02x", unsigned(word >> (8 * i)) & 0xFF);
        std::printf("  %s\n", path.c_str());
    }
    return result;
}

Registration sMD5{{"md5", "FILE...", "Print the standard MD5 of each file", RunMD5}};

} // namespace

} // namespace VexelTool
