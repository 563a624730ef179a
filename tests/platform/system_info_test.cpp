#include "platform/environment.h"
#include "platform/system_info.h"

#include "common/engine_globals.h"
#include "scoped_environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace Vexel;
using VexelTest::Narrow;
using VexelTest::TempDir;

TEST(Environment, HexMarkers)
{
    VexelTest::ScopedEnvironment environment;
    // Besides clearing the variable, this saves its old value, so the later change through
    // SetEnvironmentHex is undone too.
    environment.Unset("[VEXEL-TEST]");
    _dword value = 7;
    String text;
    EXPECT_FALSE(GetEnvironmentHex(u"[VEXEL-TEST]", value));
    EXPECT_FALSE(GetEnvironmentText(u"[VEXEL-TEST]", text));
    ASSERT_TRUE(SetEnvironmentHex(u"[VEXEL-TEST]", 26));
    ASSERT_TRUE(GetEnvironmentText(u"[VEXEL-TEST]", text));
    // 26 is 1a in hexadecimal, written in lower case and padded to eight digits.
    EXPECT_EQ(text, u"0000001a");
    ASSERT_TRUE(GetEnvironmentHex(u"[VEXEL-TEST]", value));
    EXPECT_EQ(value, 26u);
    struct Case {
        const char* text;
        bool ok;
        _dword value;
    } cases[] = {{"FFFFFFFF", true, 0xFFFFFFFF}, {"1ab zz", true, 0x1AB}, {"100000000", false, 0}, {"", false, 0}, {"xyz", false, 0}};
    // Reading stops at the first character that is not a hex digit, so "1ab zz" gives 0x1AB.
    // "100000000" has nine digits and does not fit in 32 bits, and text without a leading digit
    // fails.
    for (const Case& c : cases) {
        environment.Set("[VEXEL-TEST]", c.text);
        // Reset for each case so that a failed read cannot show the number from the case before.
        value = 0;
        EXPECT_EQ(GetEnvironmentHex(u"[VEXEL-TEST]", value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(SystemInfo, Directories)
{
    TempDir dir;
    VexelTest::ScopedEnvironment environment;
    std::string home = dir.Path().string();
    environment.Set("HOME", home);
    environment.Unset("XDG_DATA_HOME");
    environment.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(Narrow(GetProfileDirectory().View()), home);
    EXPECT_EQ(Narrow(GetLocalDataDirectory().View()), home + "/.local/share");
    EXPECT_EQ(Narrow(GetConfigDirectory().View()), home + "/.config");
    EXPECT_EQ(Narrow(GetDesktopDirectory().View()), home + "/Desktop");
    // The folder named in this file wins over the default, with $HOME expanded. The next call must
    // already see it, so the earlier answer may not be kept.
    dir.Write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(Narrow(GetDesktopDirectory().View()), home + "/Schreibtisch");
    environment.Set("XDG_DATA_HOME", "/data/elsewhere");
    // A relative path is passed over and the default below the home directory is used.
    environment.Set("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(Narrow(GetLocalDataDirectory().View()), "/data/elsewhere");
    EXPECT_EQ(Narrow(GetConfigDirectory().View()), home + "/.config");
}

TEST(SystemInfo, ProcessFacts)
{
    std::string module = Narrow(GetModulePath().View());
    EXPECT_EQ(module.substr(module.rfind('/') + 1), "test_platform");
    // Fails when the tests themselves are run under a debugger.
    EXPECT_FALSE(IsDebuggerAttached());
    std::string mac = Narrow(GetMACAddress().View());
    // An empty address is accepted, since a machine may have none to report.
    if (!mac.empty()) {
        ASSERT_EQ(mac.size(), 17u) << mac;
        // Six pairs of upper-case hex digits and five colons make 17 characters, with the colons
        // at 2, 5, 8 and so on.
        for (std::size_t i = 0; i < mac.size(); i++)
            EXPECT_TRUE(i % 3 == 2 ? mac[i] == ':' : std::isxdigit(_byte(mac[i])) && !std::islower(_byte(mac[i]))) << mac;
    }

    Globals().mMainThread = std::this_thread::get_id();
    EXPECT_TRUE(IsMainThread());
    bool other = true;
    // The join comes before other is read, so the thread has finished writing it.
    std::thread([&] { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);
    // A default id belongs to no running thread, which leaves the global unset again.
    Globals().mMainThread = std::thread::id();

    _qword start = GetPerformanceCounter();
    EXPECT_GE(GetPerformanceCounter(), start);
    // The counter runs in nanoseconds: 1500000 of them are 1.5 milliseconds.
    EXPECT_DOUBLE_EQ(ElapsedMilliseconds(1000, 1500000 + 1000), 1.5);
    // An end before its start gives a small negative time and not a huge number from unsigned
    // wrap-around.
    EXPECT_DOUBLE_EQ(ElapsedMilliseconds(2000, 1000), -0.001);
}

TEST(SystemInfo, DataVolumesStartWithTheProfileFolder)
{
    TempDir dir;
    VexelTest::ScopedEnvironment environment;
    environment.Set("HOME", dir.Path().string());
    Array<String> volumes = ListDataVolumes();
    ASSERT_GE(volumes.Length(), 1u);
    EXPECT_EQ(Narrow(volumes[0].View()), dir.Path().string());
    std::set<dev_t> devices;
    for (_dword i = 0; i < volumes.Length(); i++) {
        struct stat status;
        ASSERT_EQ(::stat(Narrow(volumes[i].View()).c_str(), &status), 0) << Narrow(volumes[i].View());
        EXPECT_TRUE(devices.insert(status.st_dev).second) << "one entry per volume: " << Narrow(volumes[i].View());
        EXPECT_NE(Narrow(volumes[i].View()), "/proc");
        if (i > 0) {
            EXPECT_TRUE(IsPlayerMountPoint(volumes[i])) << "only volumes the player mounted: " << Narrow(volumes[i].View());
        }
    }
}

TEST(SystemInfo, OnlyPlacesWherePlayersMountVolumesHoldGameData)
{
    struct Case {
        const char16_t* mPath;
        bool mPlayers;
    };
    const Case cases[] = {
        {u"/media/player/USB STICK", true}, {u"/run/media/player/disk", true}, {u"/mnt", true},
        {u"/mnt/games", true}, {u"/", false}, {u"/usr", false}, {u"/var", false}, {u"/boot/efi", false},
        {u"/media", false}, {u"/media/", false}, {u"/mediaextra/x", false}, {u"/run/user/1000", false},
        {u"/mntx", false}, {u"/home", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(IsPlayerMountPoint(test.mPath), test.mPlayers) << Narrow(StringPtr(test.mPath).View());
}
