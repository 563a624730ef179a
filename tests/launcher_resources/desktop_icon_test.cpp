// The desktop entry of a launcher that carries its resources: the program's icon is written beside
// the installed copy (in the game's install folder) and named by both entries, which stay valid.
#include "launcher/core/launcher_state.h"
#include "launcher/install/install_files.h"
#include "platform/process.h"
#include "platform/scoped_environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Vexel;
using namespace VexelTest;

TEST(DesktopIconTest, EntriesNameTheProgramsIconWrittenBesideIt)
{
    TempDir home;
    ScopedEnvironment environment;
    environment.Set("HOME", home.Path().string());
    environment.Set("XDG_CONFIG_HOME", home / ".config");
    environment.Set("XDG_DATA_HOME", home / ".local/share");
    LauncherState state;
    state.mAppName = u"game";
    state.mShortcutWanted = true;
    std::string program = home.Write(".local/share/vexel/game/launcher", "program");
    ASSERT_TRUE(CreateShortcut(state, u"Game", String(std::u16string_view(Wide(program)))));
    std::string icon = home / ".local/share/vexel/game/appicon.png";
    ASSERT_TRUE(std::filesystem::exists(icon));
    EXPECT_EQ(ReadFileBytes(icon).substr(1, 3), "PNG");
    for (const std::string& entry : {home / "Desktop/Game.desktop", home / ".local/share/applications/Game.desktop"}) {
        EXPECT_NE(ReadFileBytes(entry).find("Icon=" + icon + "\n"), std::string::npos) << ReadFileBytes(entry);
        String output;
        EXPECT_TRUE(ReadProgramOutput(String(std::u16string_view(Wide("desktop-file-validate \"" + entry + "\""))), output))
            << Narrow(output.View());
    }
}
