// vexel ini FILE SECTION KEY: prints the value as the launcher would read it; exit 1 when missing.
#include "commands.h"
#include "tool_files.h"

#include "common/text_buffer.h"

#include <cstdio>

namespace VexelTool {

namespace {

int RunIni(const Arguments& arguments)
{
    if (arguments.size() != 3) {
        Fail("ini", "expected FILE, SECTION and KEY (usage: vexel ini FILE SECTION KEY)");
        return 2;
    }
    Vexel::TextBuffer text;
    std::string error;
    if (!ReadInput(arguments[0], text, error)) {
        Fail("ini", error);
        return 2;
    }
    Vexel::String value;
    if (!text.FindIniValue(WideText(arguments[1]), WideText(arguments[2]), value))
        return Fail("ini", arguments[0] + ": no key '" + arguments[2] + "' in section [" + arguments[1] + "]");
    std::printf("%s\n", NarrowText(value).c_str());
    return 0;
}

Registration sIni{{"ini", "FILE SECTION KEY",
    "Print a value of an INI file as the launcher reads it (exit 1 when missing, 2 on errors)", RunIni}};

} // namespace

} // namespace VexelTool
