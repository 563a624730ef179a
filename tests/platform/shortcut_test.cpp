/*
 * Tests the desktop entry files written for shortcuts and for starting at login. Each test writes
 * into a temporary directory and compares the whole file with the expected text, so the order of
 * the lines and the escaping are both fixed.
 */
#include "platform/shortcut.h"

#include "scoped_environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace Vexel;
using VexelTest::ReadFileBytes;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

String W(const std::string& text)
{
    return String(Wide(text));
}

bool IsExecutable(const std::string& path)
{
    struct stat status;
    // The stat call comes first because status is filled in only when it succeeds.
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IXUSR) != 0;
}

} // namespace

TEST(Shortcut, EscapesEveryValue)
{
    TempDir dir;
    std::string link = dir / "Desktop/My Game.desktop";
    // The Desktop folder is not there yet, so the call has to make it.
    ASSERT_TRUE(CreateShortcut(u"/opt/My \"Game\"/run$HOME`id`\\x%f", u"/opt/work\nExec=evil",
                               W(link), u"Plays\nExec=rm -rf ~", u"--server \"a b\" 100%", u"/opt/icon.png"));
    // Name comes from the link's file name. A line feed in a value becomes a backslash and an n,
    // so it cannot start a new key. In Exec, quotes, dollar signs and backquotes get two
    // backslashes, a percent sign is doubled, and the path's own backslash turns into a slash.
    EXPECT_EQ(ReadFileBytes(link),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=My Game\n"
              "Comment=Plays\\nExec=rm -rf ~\n"
              "Exec=\"/opt/My \\\\\"Game\\\\\"/run\\\\$HOME\\\\`id\\\\`/x%%f\" \"--server\" \"a b\" \"100%%\"\n"
              "Path=/opt/work\\nExec=evil\n"
              "Icon=/opt/icon.png\n"
              "Terminal=false\n");
    EXPECT_TRUE(IsExecutable(link));
    EXPECT_FALSE(CreateShortcut(u"", u"", W(link), u"", u"", u""));
}

TEST(Shortcut, RunAtStartupQuotesThePathAndStaysInAutostart)
{
    TempDir dir;
    VexelTest::ScopedEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", dir.Path().string());
    ASSERT_TRUE(SetRunAtStartup(u"/opt/My Game/launcher", u"My Game"));
    std::string entry = dir / "autostart/My Game.desktop";
    EXPECT_EQ(ReadFileBytes(entry),
              "[Desktop Entry]\nType=Application\nName=My Game\nExec=\"/opt/My Game/launcher\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(IsExecutable(entry));
    ASSERT_TRUE(SetRunAtStartup(u"/opt/x", u"../../evil"));
    // Slashes become underscores and one more goes in front: "../../evil" gives "_.._.._evil", a
    // plain file name inside autostart.
    EXPECT_TRUE(std::filesystem::exists(dir / "autostart/_.._.._evil.desktop"));
    EXPECT_FALSE(SetRunAtStartup(u"/opt/x", u""));
}
