// The install directory under the XDG data folder (and the move of an old one), the desktop and
// menu entries, cache cleaning and preload packs.
#include "launcher/duties_fixture.h"

#include "common/digest.h"
#include "common/text_buffer.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/install/install_files.h"
#include "launcher/startup/install_dir.h"
#include "platform/file.h"
#include "platform/process.h"
#include "storage/resource_manager.h"

#include <sys/stat.h>

namespace VexelTest {
namespace {

// Puts down each UTF-16 unit low byte first and without a byte order mark, so "A" (0x41) becomes
// 41 00. The tests write install.inf in this form.
std::string Utf16Le(const std::string& text)
{
    std::string bytes;
    for (char16_t unit : Wide(text)) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

class InstallPlaceTest : public DutiesTest {
protected:
    std::string OldDir() const { return Home() + "/vexel/game"; }
    // Gives the path that install.inf holds in the new data folder. A file that cannot be opened
    // and one whose text cannot be read both give "", so a lost record shows up as a failed
    // comparison.
    std::string RecordedDir() const
    {
        Vexel::TextBuffer text;
        Vexel::String recorded;
        if (!Vexel::ReadFileToBuffer(text, WideString(InstallDir() + "/install.inf")) || !text.ReadRest(recorded))
            return "";
        return Narrow(recorded.View());
    }
    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }
};

TEST_F(InstallPlaceTest, OldVisibleFolderMovesOnceIntoTheDataFolder)
{
    // The record names the old folder itself, which makes this an install to move; the next test
    // names a third place and expects that place to be kept.
    mDir.Write("home/vexel/game/install.inf", Utf16Le(OldDir()));
    mDir.Write("home/vexel/game/game.vod", "archive");
    // The browser made its folder in the new place already.
    mDir.Write("data/vexel/game/browser/cookies.txt", "");
    Vexel::EnterWorkingDirectory(mState);
    EXPECT_EQ(std::filesystem::current_path().string(), InstallDir());
    EXPECT_EQ(ReadFileBytes(InstallDir() + "/game.vod"), "archive");
    // This folder existed before the move, so the old files have to be merged into the new place;
    // replacing the folder as a whole would lose the browser's data.
    EXPECT_TRUE(Exists(InstallDir() + "/browser/cookies.txt"));
    // The old install.inf named a path that is gone after the move, so the record has to be
    // rewritten, or the next start would be led to a missing folder.
    EXPECT_EQ(RecordedDir(), InstallDir());
    EXPECT_FALSE(Exists(Home() + "/vexel"));
    EXPECT_EQ(TraceCount("[MC] Moved the game's files from " + OldDir() + " to " + InstallDir()), 1);

    // Once moved, a new old folder is left alone.
    mDir.Write("home/vexel/game/install.inf", Utf16Le(OldDir()));
    EXPECT_FALSE(Vexel::AdoptOldInstallDir(mState));
    EXPECT_TRUE(Exists(OldDir() + "/install.inf"));
}

TEST_F(InstallPlaceTest, RecordedDirectoryElsewhereIsKept)
{
    std::string elsewhere = mDir / "games/game";
    std::filesystem::create_directories(elsewhere);
    mDir.Write("home/vexel/game/install.inf", Utf16Le(elsewhere));
    // True although no game file moves: adopting here means carrying the record over to the new
    // data folder, from where ComputeInstallDir follows it to the third place.
    EXPECT_TRUE(Vexel::AdoptOldInstallDir(mState));
    EXPECT_EQ(RecordedDir(), elsewhere);
    EXPECT_EQ(Narrow(Vexel::ComputeInstallDir(mState).View()), elsewhere);
    // Without install.inf an old folder is no install directory.
    mDir.Write("home/vexel/other/game.vod", "x");
    mState.mAppName = u"other";
    EXPECT_FALSE(Vexel::AdoptOldInstallDir(mState));
    EXPECT_EQ(Narrow(Vexel::DefaultInstallDir(mState).View()), DataHome() + "/vexel/other");
}

TEST_F(InstallPlaceTest, DesktopAndMenuEntriesAreValid)
{
    std::string program = mDir.Write("data/vexel/game/launcher", "#!/bin/sh\n");
    EXPECT_FALSE(Vexel::CreateShortcut(mState, u"Game", WideString(program)));
    EXPECT_FALSE(Exists(Home() + "/Desktop/Game.desktop"));

    mState.mShortcutWanted = true;
    // The name is cut after its last backslash and loses its extension, so "x\Game.exe" gives
    // Game.desktop in both places.
    ASSERT_TRUE(Vexel::CreateShortcut(mState, u"x\\Game.exe", WideString(program)));
    std::string desktop = Home() + "/Desktop/Game.desktop", menu = DataHome() + "/applications/Game.desktop";
    for (const std::string& entry : {desktop, menu}) {
        ASSERT_TRUE(Exists(entry)) << entry;
        std::string text = ReadFileBytes(entry);
        EXPECT_NE(text.find("Exec=\"" + program + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("Path=" + InstallDir() + "\n"), std::string::npos) << text;
        Vexel::String output;
        EXPECT_TRUE(Vexel::ReadProgramOutput(WideString("desktop-file-validate \"" + entry + "\""), output))
            << Narrow(output.View());
    }
    struct stat status;
    // Many Linux desktops start an entry lying on the desktop only when it is executable, so the
    // owner's execute bit is checked there and not on the menu entry.
    ASSERT_EQ(::stat(desktop.c_str(), &status), 0);
    EXPECT_NE(status.st_mode & S_IXUSR, 0u);
}

TEST_F(InstallPlaceTest, EntryNamesStayInTheirFolders)
{
    std::string program = mDir.Write("data/vexel/game/launcher", "#!/bin/sh\n");
    mState.mShortcutWanted = true;
    // The expected names follow from four steps: keep what is after the last backslash, drop the
    // part from the last dot, turn slashes into underscores, and put an underscore before a
    // leading dot. The second name becomes "../../../", then ".._.._.._", then "_.._.._.._". The
    // third loses one dot and ends as "_.".
    struct Case {
        const char16_t* mName;
        const char* mEntry;
    } cases[] = {
        {u"a\\..\\..\\.config/autostart/evil.exe", "_.config_autostart_evil.desktop"},
        {u"x\\../../../.config/autostart/evil", "_.._.._.._.desktop"},
        {u"..", "_..desktop"},
        {u"games\\.hidden.exe", "_.hidden.desktop"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Vexel::CreateShortcut(mState, c.mName, WideString(program))) << c.mEntry;
        EXPECT_TRUE(Exists(Home() + "/Desktop/" + c.mEntry)) << c.mEntry;
        EXPECT_TRUE(Exists(DataHome() + "/applications/" + c.mEntry)) << c.mEntry;
    }
    EXPECT_FALSE(Exists(Home() + "/.config/autostart"));
    EXPECT_FALSE(Exists(mDir / "config/autostart"));
}

TEST_F(InstallPlaceTest, CleaningDeletesTheGamesCacheFilesOnly)
{
    // Besides fixed names, files go that start with the app name and have an archive extension;
    // "Game2.VOD" shows that neither part depends on case.
    const char* deleted[] = {"vexel3d.vob", "vexelmclient.tmp", "vexelnotifier.exe", "game.voc", "game.vod",
                             "game-old.lod", "Game2.VOD"};
    // One reason to stay per name: another game's prefix, an extension that is no cache, the
    // loader in use, and a folder whose name starts like the game.
    const char* kept[] = {"other.lod", "game.txt", "vexel3d.lod", "game.dir/x"};
    for (const char* name : deleted)
        mDir.Write(std::string("data/vexel/game/") + name, "x");
    for (const char* name : kept)
        mDir.Write(std::string("data/vexel/game/") + name, "x");
    mState.mLoaderFile = u"/opt/loader/vexel3d.lod";
    Vexel::CleanCache(mContext);
    for (const char* name : deleted)
        EXPECT_FALSE(Exists(InstallDir() + "/" + name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(Exists(InstallDir() + "/" + name)) << name;
    // mLoaderFile held back vexel3d.lod by its file name, though its path pointed to another
    // folder. With it empty the same file counts as cache.
    mState.mLoaderFile.Clear();
    Vexel::CleanCache(mContext);
    EXPECT_FALSE(Exists(InstallDir() + "/vexel3d.lod"));
}

TEST_F(InstallPlaceTest, PreloadPackIsCopiedOrMergedIntoTheInstalledArchive)
{
    // An ASSERT inside the lambda leaves just the lambda, so a failed archive is reported here
    // while the test itself goes on. Closing the archive comes before its file is read or merged.
    auto makeArchive = [](const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
        Vexel::ResourceManager manager;
        Vexel::IDataArchive* archive = manager.CreateHashArchive(u"a", WideString(path), 16);
        ASSERT_NE(archive, nullptr);
        for (const auto& [name, bytes] : entries)
            ASSERT_TRUE(archive->Write(WideString(name), bytes.data(), Vexel::_dword(bytes.size()),
                                       Vexel::ResourceDigest(bytes.data(), bytes.size())));
        manager.CloseArchive(archive);
    };
    std::filesystem::create_directories(Work() + "/pack");
    mDir.Write("work/pack/vexel3d.lod", "loader");
    mDir.Write("work/pack/pack.vob", "objects");
    makeArchive(Work() + "/pack/pack.vod", {{"a\\one.txt", "one"}, {"b\\two.txt", "two"}});
    ASSERT_TRUE(Vexel::InstallPreloadPack(mContext, u"pack"));
    EXPECT_EQ(ReadFileBytes(InstallDir() + "/vexel3d.lod"), "loader");
    EXPECT_EQ(ReadFileBytes(InstallDir() + "/pack.vob"), "objects");
    EXPECT_EQ(ReadFileBytes(InstallDir() + "/pack.vod"), ReadFileBytes(Work() + "/pack/pack.vod"));

    // An installed archive receives the pack's entries and keeps its own.
    std::filesystem::remove(InstallDir() + "/pack.vod");
    // The installed archive shares no entry with the pack, so finding three names afterwards
    // proves that both sides survived the merge.
    makeArchive(InstallDir() + "/pack.vod", {{"c\\three.txt", "three"}});
    ASSERT_TRUE(Vexel::InstallPreloadPack(mContext, u"pack"));
    Vexel::ResourceManager manager;
    Vexel::IDataArchive* merged = manager.OpenHashArchive(u"m", WideString(InstallDir() + "/pack.vod"), false, 0, 0);
    ASSERT_NE(merged, nullptr);
    for (const char16_t* name : {u"a\\one.txt", u"b\\two.txt", u"c\\three.txt"})
        EXPECT_TRUE(merged->Exists(name)) << Narrow(name);
    manager.CloseArchive(merged);

    // A pack archive that is no hash archive cannot be merged.
    mDir.Write("work/pack/pack.vod", "not an archive");
    EXPECT_FALSE(Vexel::InstallPreloadPack(mContext, u"pack"));
    EXPECT_EQ(TraceCount("[MC] Cannot merge"), 1);
    // A pack that does not exist counts as success, unlike one that is there but cannot be merged.
    EXPECT_TRUE(Vexel::InstallPreloadPack(mContext, u"no-such-pack"));
}

} // namespace
} // namespace VexelTest
