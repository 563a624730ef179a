// The main window's command 0 (a menu item with a URL) hands the URL to the desktop's opener.
#include "launcher/launcher_fixture.h"

#include "launcher/stages/stage_actions.h"
#include "platform/scoped_environment.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

namespace VexelTest {
namespace {

TEST_F(LauncherTest, CommandZeroOpensTheWholeURLAsOneArgument)
{
    // An opener on the PATH that records its arguments, one a line.
    TempDir bin;
    std::string record = bin / "record";
    std::string opener = bin.Write("xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                                                   ".part' && mv '" + record + ".part' '" + record + "'\n");
    ::chmod(opener.c_str(), 0755);
    ScopedEnvironment environment;
    environment.Set("PATH", bin.Path().string() + ":/usr/bin:/bin");

    Vexel::OnCoreCommand(0, u"", u"http://127.0.0.1/a page?q=\"x y\"&r=$(id)");
    for (int i = 0; i < 2000 && !std::filesystem::exists(record); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ReadFileBytes(record), "http://127.0.0.1/a page?q=%22x y%22&r=$(id)\n");
}

} // namespace
} // namespace VexelTest
