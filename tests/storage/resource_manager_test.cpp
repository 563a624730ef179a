// Resource manager: search precedence, load failures and the load stack, writes that fall
// through, copying and moving, the leak report, search folders, the cache, and threads.
#include "common/digest.h"
#include "common/engine_globals.h"
#include "platform/file.h"
#include "storage/archive_hash.h"
#include "storage/resource_cache.h"
#include "storage/resource_manager.h"
#include "storage/resource_manifest.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <thread>
#include <unistd.h>

using namespace Vexel;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

// Runs a ResourceManager over archives in memory, on disk, in hash files and in chunk files, and
// checks which archive answers a read, where a write lands and what is reported on failure. Test
// data usually goes straight into one archive through Put and comes back through Load, which
// searches the whole manager and turns a failed read into the text "<missing>". The manager, the
// cache and the shared manifest each occupy a slot in Globals() that is cleared when they are
// destroyed, so the scopes inside the tests are part of what is tested. Log checks need their
// LogCapture to exist before the call that traces.
std::string Load(IResourceManager& manager, StringPtr name)
{
    ByteBuffer buffer;
    if (!manager.LoadResource(name, buffer, false))
        return "<missing>";
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

// Writes to the given archive directly, so the manager has no say in where the bytes land.
bool Put(IDataArchive* archive, StringPtr name, const std::string& bytes)
{
    return archive->Write(name, bytes.data(), _dword(bytes.size()), Digest());
}

struct ManagerTest : ::testing::Test {
    // Declared before the manager so that it is destroyed after it: the manager still finds its
    // files in place while it shuts down.
    TempDir mDir;
    ResourceManager mManager;
};

TEST_F(ManagerTest, ExtensionArchivesComeFirstThenTheLastMountedNamedArchive)
{
    mDir.Write("disk/x.lua", "disk-x");
    mDir.Write("disk/y.lua", "disk-y");
    IDataArchive* disk = mManager.OpenDiskArchive(u"", Wide(mDir / "disk").c_str(), u"", nullptr);
    ASSERT_NE(disk, nullptr);
    // An archive mounted for an extension holds names without it: the item x answers for x.lua.
    IDataArchive* scripts = mManager.CreateMemArchive(u"", u"lua");
    ASSERT_TRUE(Put(scripts, u"x", "memory-x"));
    EXPECT_EQ(Load(mManager, u"x.lua"), "memory-x");
    // The lua archive has no y, and for this extension the search simply goes on to the disk
    // archive.
    EXPECT_EQ(Load(mManager, u"y.lua"), "disk-y");

    IDataArchive* first = mManager.CreateMemArchive(u"pack", u"");
    IDataArchive* second = mManager.CreateMemArchive(u"pack2", u"");
    ASSERT_TRUE(Put(first, u"z.txt", "first"));
    ASSERT_TRUE(Put(second, u"z.txt", "second"));
    EXPECT_EQ(Load(mManager, u"z.txt"), "second");
    EXPECT_EQ(mManager.FindArchive(u"PACK"), first);
    // Two archives are mounted with an empty name, yet an empty name finds neither.
    EXPECT_EQ(mManager.FindArchive(u""), nullptr);
    // CloseArchive sets the pointer it is given to null, so a copy is passed. With pack2 gone, the
    // older pack answers for z.txt.
    IDataArchive* closing = second;
    mManager.CloseArchive(closing);
    EXPECT_EQ(closing, nullptr);
    EXPECT_EQ(Load(mManager, u"z.txt"), "first");
}

TEST_F(ManagerTest, AMissingInfoResourceEndsTheSearchInItsArchive)
{
    IDataArchive* later = mManager.CreateMemArchive(u"later", u"");
    ASSERT_TRUE(Put(later, u"a.info", "later"));
    // This archive is empty but mounted for the info extension, so it is asked first. Unlike the
    // lua case above, its miss is final, and the copy in the later archive is not reached.
    mManager.CreateMemArchive(u"infos", u"info");
    EXPECT_FALSE(mManager.Exists(u"a.info"));
}

TEST_F(ManagerTest, WithoutADiskArchiveMissingNamesAreLookedUpOnDisk)
{
    mDir.Write("loose.txt", "loose");
    // A mounted hash archive does not count as a disk archive, so the lookup in the plain file
    // system stays on.
    IDataArchive* hash = mManager.CreateHashArchive(u"", Wide(mDir / "h.pak").c_str(), 64);
    ASSERT_NE(hash, nullptr);
    // The working directory belongs to the whole process. It is put back before the result is
    // checked, so later tests do not start in the temporary directory.
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(mDir.Path());
    std::string found = Load(mManager, u"loose.txt");
    std::filesystem::current_path(saved);
    EXPECT_EQ(found, "loose");
    EXPECT_EQ(Load(mManager, Wide(mDir / "loose.txt").c_str()), "loose");  // an absolute name
    // With a disk archive mounted the plain file system is not searched.
    ASSERT_NE(mManager.OpenDiskArchive(u"d", Wide(mDir.Path().string()).c_str(), u"", nullptr), nullptr);
    EXPECT_EQ(Load(mManager, u"elsewhere.txt"), "<missing>");
}

TEST_F(ManagerTest, FailedLoadReportsTheLoadStackAndCountsFailures)
{
    mManager.CreateMemArchive(u"m", u"");
    mManager.PushLoadStack(u"scene.xml");
    mManager.PushLoadStack(u"model.mdl");
    mManager.PushLoadStack(u"skin.tex");
    VexelTest::LogCapture log;
    EXPECT_EQ(Load(mManager, u"missing.png"), "<missing>");
    // One line for the failed resource and one for each of the three names on the load stack.
    ASSERT_EQ(log.Trace().size(), 4u);
    EXPECT_TRUE(log.TraceContains("[RM] Load resource failed : missing.png"));
    EXPECT_TRUE(log.TraceContains("[RM] Load Stack : [0] scene.xml"));
    EXPECT_TRUE(log.TraceContains("[RM] +----------- [2] skin.tex"));
    // One failed load with three names on the stack gives a count of 3.
    EXPECT_EQ(mManager.GetFailureCount(), 3u);
    mManager.ResetFailures();
    // Resetting has no effect while names are still on the load stack; after the pops below, the
    // same call brings the count to 0.
    EXPECT_EQ(mManager.GetFailureCount(), 3u);
    // This is one pop more than there were pushes, so popping an empty stack must do no harm.
    for (int i = 0; i < 4; i++)
        mManager.PopLoadStack();
    mManager.ResetFailures();
    EXPECT_EQ(mManager.GetFailureCount(), 0u);
}

TEST_F(ManagerTest, InfoResourceStandsInForAMissingOne)
{
    IDataArchive* memory = mManager.CreateMemArchive(u"", u"");
    // Only the info resource exists; tex.png itself is in no archive.
    ASSERT_TRUE(Put(memory, u"tex.png.info", "size=4"));
    ByteBuffer buffer, info;
    VexelTest::LogCapture log;
    ASSERT_TRUE(mManager.LoadResource(u"tex.png", buffer, info, false));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.Data()), info.Size()), "size=4");
    // The info buffer carries the name that was asked for, without the .info ending.
    EXPECT_EQ(info.Name(), String(u"tex.png"));
    // A load that finds only the info resource counts as a success and logs no failure.
    EXPECT_TRUE(log.Trace().empty());
    EXPECT_FALSE(mManager.LoadResource(u"other.png", buffer, info, false));
    EXPECT_TRUE(log.TraceContains("[RM] Load resource failed : other.png"));
}

TEST_F(ManagerTest, AFailedWriteFallsThroughToTheNextArchive)
{
    IDataArchive* disk = mManager.CreateDiskArchive(u"", Wide(mDir / "root").c_str());
    ASSERT_NE(disk, nullptr);
    {
        // A manager of its own creates the archive file and closes it at the end of the scope, so
        // that the file can be opened again below without write access.
        ResourceManager other;
        ASSERT_NE(other.CreateHashArchive(u"", Wide(mDir / "ro.pak").c_str(), 64), nullptr);
    }
    // There is one engine slot for all managers, and the inner one has used it too, so it is
    // pointed back at the fixture's manager.
    Globals().mResourceManager = &mManager;
    ASSERT_NE(mManager.OpenHashArchive(u"", Wide(mDir / "ro.pak").c_str(), false, 0, 0), nullptr);
    ASSERT_TRUE(mManager.Write(u"w.txt", "data", 4, Digest()));
    // The hash archive was opened read-only and refuses the write, so the bytes end up as a file
    // below root.
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "root/w.txt"), "data");
    // WriteFile goes to plain directories only.
    ASSERT_TRUE(mManager.WriteFile(u"f.txt", "file", 4, Digest()));
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "root/f.txt"), "file");
}

TEST_F(ManagerTest, MoveKeepsTheSourceWhenTheTargetCannotBeWritten)
{
    IDataArchive* memory = mManager.CreateMemArchive(u"", u"");
    IDataArchive* hash = mManager.CreateHashArchive(u"", Wide(mDir / "h.pak").c_str(), 64);
    ASSERT_TRUE(Put(hash, u"a.txt", "payload"));
    (void)memory;
    // The target name climbs above the root, so the write fails, and the source may be deleted
    // only after a successful write.
    EXPECT_FALSE(mManager.MoveResource(u"a.txt", u"../outside.txt"));
    EXPECT_TRUE(mManager.Exists(u"a.txt"));
    ASSERT_TRUE(mManager.MoveResource(u"a.txt", u"b.txt"));
    EXPECT_FALSE(mManager.Exists(u"a.txt"));
    EXPECT_EQ(Load(mManager, u"b.txt"), "payload");
    ASSERT_TRUE(mManager.CopyResource(u"b.txt", u"c.txt"));
    EXPECT_TRUE(mManager.CompareResources(u"b.txt", u"c.txt"));
}

TEST_F(ManagerTest, CopyArchiveMergesHashArchivesUnderTheirNames)
{
    IDataArchive* source = mManager.CreateHashArchive(u"src", Wide(mDir / "a.pak").c_str(), 64);
    IDataArchive* target = mManager.CreateHashArchive(u"dst", Wide(mDir / "b.pak").c_str(), 64);
    ASSERT_TRUE(Put(source, u"one.txt", "1"));
    ASSERT_TRUE(Put(source, u"dir/two.txt", "22"));
    mManager.MoveArchive(source, target);
    // Moving empties the source; the null callbacks make this a plain count of what is left.
    EXPECT_EQ(source->Enumerate(nullptr, nullptr, nullptr), 0);
    String stored;
    // The item went in as dir/two.txt and is found under its backslash spelling, so the merge kept
    // a readable name and not just a hash. The cast holds because CreateHashArchive made the
    // target.
    ASSERT_TRUE(static_cast<HashArchive*>(target)->GetStoredName(u"dir\\two.txt", stored));
    EXPECT_EQ(stored, String(u"dir\\two.txt"));
    mManager.CopyArchive(target, source);
    EXPECT_TRUE(source->Exists(u"one.txt"));
    // Copying leaves the items where they came from, unlike the move above.
    EXPECT_TRUE(target->Exists(u"one.txt"));
}

TEST_F(ManagerTest, StorageRecordsHoldTheirEngineSlotsWhileTheyLive)
{
    EXPECT_EQ(Globals().mResourceManager, &mManager);
    {
        ResourceCache cache(&mManager);
        EXPECT_EQ(Globals().mResourceCache, &cache);
    }
    EXPECT_EQ(Globals().mResourceCache, nullptr);

    // Chunk archives take their layout from the registered manifest, and only from it.
    std::u16string package = Wide(mDir.Write("pkg.dat", "aaaabb"));
    EXPECT_EQ(mManager.OpenChunkArchive(u"", package.c_str(), false, 0, 0), nullptr);
    {
        ResourceManifest manifest;
        // The package holds four bytes a and then two bytes b, so offset 4 with size 2 cuts out
        // "bb".
        manifest.SetEntry(u"B.bin", 2, 4, Digest(), u"");
        ResourceManifest::SetShared(&manifest);
        EXPECT_EQ(Globals().mResourceManifest, &manifest);
        IDataArchive* chunk = mManager.OpenChunkArchive(u"", package.c_str(), false, 0, 0);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(Load(mManager, u"b.bin"), "bb");
        // Closed before the scope ends, while the manifest that gave the layout still lives.
        mManager.CloseArchive(chunk);
    }
    // The manifest clears its slot when destroyed, so no pointer to a dead object stays behind.
    EXPECT_EQ(Globals().mResourceManifest, nullptr);
}

TEST_F(ManagerTest, OpenHookSeesEveryOpenedStream)
{
    // Static, because the hook below captures nothing and could not reach an ordinary local.
    static int sOpened = 0;
    mManager.SetOpenHook([](StringPtr, IDataStream* stream) { sOpened += stream != nullptr ? 1 : 0; });
    IDataArchive* memory = mManager.CreateMemArchive(u"", u"");
    ASSERT_TRUE(Put(memory, u"a", "a"));
    IDataStream* stream = mManager.OpenStream(u"a");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sOpened, 1);
    // AddRef hands back the same pointer with one more reference, so two releases are needed.
    IDataStream* second = mManager.AddRef(stream);
    EXPECT_EQ(second, stream);
    // Release returns true only when the last reference goes, but sets the caller's pointer to
    // null in both cases.
    EXPECT_FALSE(mManager.Release(stream));
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(mManager.Release(second));
}

TEST(ManagerLifetimeTest, DestroyingWithALiveStreamReportsTheLeak)
{
    // The manager is built in raw storage so that its destructor can be called by hand while the
    // memory stays valid for the stream that outlives it. The alignment is required for placing
    // the object there.
    alignas(ResourceManager) unsigned char storage[sizeof(ResourceManager)];
    ResourceManager* manager = new (storage) ResourceManager();
    IDataStream* stream = manager->CreateMemStream(u"kept", 4, Digest());
    VexelTest::LogCapture log;
    manager->~ResourceManager();
    EXPECT_TRUE(log.TraceContains("[RD] Caution! DataStream leaks : 1"));
    EXPECT_TRUE(log.TraceContains(std::string(76, '-')));
    EXPECT_EQ(Globals().mResourceManager, nullptr);
    delete stream;  // the context's counter is a plain atomic: safe to touch after the report
    {
        ResourceManager clean;
        // Clears the earlier leak report before the clean manager is destroyed at the closing
        // brace, so what is found afterwards comes from that destructor.
        log.Clear();
    }
    EXPECT_TRUE(log.TraceContains("[RD] Congratulations! No data stream leaks!"));
}

TEST_F(ManagerTest, SearchFoldersAreCountedAndTriedForBareNames)
{
    mManager.AddSearchFolder(u"Data/UI/");
    // Another spelling of the same folder: it raises a use count instead of adding a second entry,
    // so two removals are needed before the folder is gone.
    mManager.AddSearchFolder(u"data\\ui");
    EXPECT_EQ(mManager.GetSearchFolderCount(), 1u);
    EXPECT_EQ(mManager.GetSearchFolder(0), String(u"data\\ui"));
    IDataArchive* memory = mManager.CreateMemArchive(u"", u"");
    ASSERT_TRUE(Put(memory, u"data/ui/button.png", "btn"));
    EXPECT_EQ(Load(mManager, u"button.png"), "btn");
    mManager.RemoveSearchFolder(u"data/ui");
    // The first removal only lowers the use count from 2 to 1, and the cache lookup below still
    // depends on the folder.
    EXPECT_EQ(mManager.GetSearchFolderCount(), 1u);
    ResourceCache cache(&mManager);
    cache.Put(3, u"Data/UI/Icon.png", 42);
    EXPECT_EQ(cache.Find(3, u"icon.png"), 42u);  // found through the search folder
    EXPECT_EQ(cache.Find(3, u"other.png"), 0u);
    // Two lookups so far, one hit and one miss: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(cache.GetHitRate(), 0.5f);
    EXPECT_EQ(cache.GetCount(), 1u);
    cache.SetEnabled(false);
    // Switching the cache off hides its entries without dropping them: the removal below still
    // finds this one.
    EXPECT_EQ(cache.Find(3, u"data/ui/icon.png"), 0u);
    cache.SetEnabled(true);
    EXPECT_TRUE(cache.Remove(3, u"data\\ui\\icon.png"));
    mManager.RemoveSearchFolder(u"data/ui");
    EXPECT_EQ(mManager.GetSearchFolderCount(), 0u);
    EXPECT_EQ(Load(mManager, u"button.png"), "<missing>");
}

// All archive and stream work of one manager is serialised: run under ThreadSanitizer.
TEST_F(ManagerTest, ThreadsShareOneManagerSafely)
{
    IDataArchive* hash = mManager.CreateHashArchive(u"", Wide(mDir / "t.pak").c_str(), 256);
    ASSERT_NE(hash, nullptr);
    mManager.SetArchiveKey(u"k");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 60; i++) {
                // The thread number is part of the name, so no thread touches another's items and
                // each read must return exactly what was just written. With i % 12, every name is
                // written five times.
                std::u16string name = u"t" + Wide(std::to_string(t)) + u"-" + Wide(std::to_string(i % 12));
                // Sizes run from 10 up to at most 909 bytes and change between writes of one name:
                // for thread 0, i = 1 gives 47 and i = 13 gives 491. The letter differs by thread,
                // so mixed-up data would show.
                std::string data(std::size_t(10 + (i * 37 + t) % 900), char('a' + t));
                EXPECT_TRUE(mManager.Write(name.c_str(), data.data(), _dword(data.size()), Digest()));
                EXPECT_EQ(Load(mManager, name.c_str()), data);
                // Deletes the item written a moment ago, at i = 6, 13 and so on up to 55, so the
                // delete must succeed and a later round stores that name afresh.
                if (i % 7 == 6) {
                    EXPECT_TRUE(mManager.Delete(name.c_str()));
                }
            }
        });
    }
    // The threads use the fixture through this, so they must end before the test does; destroying
    // an unjoined thread would also terminate the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mManager.GetLiveStreamCount(), 0);
}

} // namespace
