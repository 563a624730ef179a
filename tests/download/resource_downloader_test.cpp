// Chunked resource downloader: the chunk table and its holes, request choice, routing across chunk
// and resource boundaries, the digest check and refetch, and whole fetches against the loopback
// server and a local package file, with servers that fail.
#include "common/digest.h"
#include "common/packing.h"
#include "download/copy_downloader.h"
#include "download/retry_wait.h"
#include "download/resource_downloader.h"
#include "storage/resource_manager.h"
#include "storage/resource_manifest.h"
#include "storage/scramble.h"
#include "support/consistency_reports.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace Vexel;
using VexelTest::HttpReply;
using VexelTest::HttpTestServer;
using VexelTest::LogCapture;
using VexelTest::TempDir;
using VexelTest::Wide;

using VexelTest::WaitUntil;

namespace {

// Makes bytes that depend on their position, so data stored at a wrong offset shows up. The i /
// 251 term breaks the 256-byte period of i * 131: byte 0 is 7, while byte 256 is 0 + 1 + 7 = 8.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i++)
        bytes[i] = char((i * 131 + i / 251 + 7) & 0xFF);
    return bytes;
}

// Time in milliseconds for the speed test. It lives in a global because the downloader is given a
// plain function as its clock.
std::atomic<_dword> sNow{0};
_dword FakeClock() { return sNow.load(); }

// One resource as a slice of the package. The name is not owned, so the string behind it must
// outlive the entry's use. Tests that build names in a vector take c_str() after the last
// push_back, because growing the vector can move the characters of short strings. The order here
// is offset then length, while SetEntry takes length first.
struct Entry {
    const char16_t* mName;
    int mOffset;
    int mLength;
};

// A package, its manifest (shared while the fixture lives) and a hash archive to fetch into.
struct ResourceDownloaderTest : ::testing::Test {
    // Failed requests are tried again after a few milliseconds instead of half a second and more.
    ResourceDownloaderTest() { Downloader::SetDefaultRetryWait({4, 16}); }
    // The default wait is static, shared by the downloaders of the whole process, so it is put
    // back for the tests that run later.
    ~ResourceDownloaderTest() override { Downloader::SetDefaultRetryWait(RetryWait()); }

    // Declared first and therefore destroyed last, after the manager whose archive file lies in
    // this directory.
    TempDir mDir;
    ResourceManager mManager;
    ResourceManifest mManifest;
    std::string mPackage;
    IDataArchive* mArchive = nullptr;

    // Fills the package, enters the digest of each slice in the manifest, publishes the manifest
    // and creates the target archive. Each entry must lie inside the package, because its digest
    // is read straight from that memory. A non-empty package argument replaces the pattern, and
    // packageSize is then ignored. A failed ASSERT returns from this helper but does not end the
    // calling test.
    void Build(std::size_t packageSize, const std::vector<Entry>& entries, std::string package = {})
    {
        mPackage = package.empty() ? Pattern(packageSize) : std::move(package);
        for (const Entry& entry : entries)
            mManifest.SetEntry(entry.mName, entry.mLength, entry.mOffset,
                               ResourceDigest(mPackage.data() + entry.mOffset, _dword(entry.mLength)), u"base");
        ResourceManifest::SetShared(&mManifest);
        mArchive = mManager.CreateHashArchive(u"", Wide(mDir / "target.pak").c_str(), 256);
        ASSERT_NE(mArchive, nullptr);
    }
    // The shared pointer refers to a fixture member, so it is cleared before that member is
    // destroyed.
    void TearDown() override { ResourceManifest::SetShared(nullptr); }

    // Reads a resource back through the manager. The "<missing>" marker keeps an absent resource
    // distinct from an empty one.
    std::string Stored(StringPtr name)
    {
        ByteBuffer buffer;
        if (!mManager.LoadResource(name, buffer, false))
            return "<missing>";
        return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
    }
    // The bytes the package holds for a slice, used as the expected value for Stored().
    std::string Part(int offset, int length) const { return mPackage.substr(std::size_t(offset), std::size_t(length)); }

    // A downloader whose worker never runs a step: the test drives requests and deliveries.
    IDownloader* Manual(ResourceDownloader& downloader)
    {
        std::string path = mDir.Write("package.bin", mPackage);
        auto* copy = new CopyDownloader(nullptr, Wide(path).c_str(), 99);
        // Pausing comes before AddDownloader, so the worker finds the downloader paused from the
        // start. The returned pointer is the source the test then names in RequestNext and
        // Deliver.
        copy->SetPaused(true);
        return downloader.AddDownloader(copy);
    }
    // Hands over a true slice of the package at its own offset, as though source had received it.
    // The null resource marks package bytes, as opposed to a whole-file job. The work runs on the
    // calling thread, and offset + length must stay inside mPackage.
    void Deliver(ResourceDownloader& downloader, IDownloader* source, int offset, int length)
    {
        downloader.Deliver(source, nullptr, reinterpret_cast<const _byte*>(mPackage.data()) + offset, _dword(length),
                           _dword(offset));
    }
};

using Holes = std::vector<std::pair<int, int>>;

// Runs the test's body in a directory of its own.
struct InDirectory {
    // This initialiser runs before the constructor body, so it records the directory from before
    // the switch. The current directory belongs to the whole process, which is why the destructor
    // must restore it.
    std::filesystem::path mPrevious = std::filesystem::current_path();
    explicit InDirectory(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
    }
    ~InDirectory() { std::filesystem::current_path(mPrevious); }
};

// A paused whole-file downloader that always lives in one slot, as an allocator may give a
// deleted object's address to the next one. Deleting it runs sOnDelete once the slot is free:
// what another thread may do while a remover deletes a downloader without the lock.
struct SlotDownloader : CopyDownloader {
    SlotDownloader() : CopyDownloader(nullptr, u"", 7) { SetPaused(true); }
    // Remembers the resource handle, so the test can later deliver the file's bytes itself under
    // the same handle, then queues the job as usual.
    void AddFileJob(void* resource, StringPtr name, StringPtr text) override
    {
        sLastResource = resource;
        CopyDownloader::AddFileJob(resource, name, text);
    }
    static void* operator new(std::size_t size);
    // Frees nothing, as the storage is static. The destructor has already finished here, so the
    // hook may build a new object in the slot. std::exchange empties the hook before calling it,
    // so deleting the second downloader does not run it again.
    static void operator delete(void*)
    {
        if (sOnDelete)
            std::exchange(sOnDelete, nullptr)();
    }

    static inline void* sLastResource = nullptr;
    static inline std::function<void()> sOnDelete;
};
// Room for exactly one object: a second SlotDownloader may be created only after the first has
// been destroyed.
alignas(SlotDownloader) unsigned char sSlot[sizeof(SlotDownloader)];
void* SlotDownloader::operator new(std::size_t size)
{
    EXPECT_EQ(size, sizeof(sSlot));
    return sSlot;
}

} // namespace

// The second downloader appears at the first one's address while the first is still being removed.
// If the removal then cleaned up by address, it would take the second one's whole-file job with
// it, and the delivery below would have nowhere to go.
TEST_F(ResourceDownloaderTest, ADownloaderMadeWhereARemovedOneWasKeepsItsWholeFileJobs)
{
    Build(10, {});
    ASSERT_NE(mManager.CreateDiskArchive(u"", Wide(mDir / "files").c_str()), nullptr);
    ResourceDownloader downloader;
    IDownloadTask* task = downloader.CreateTask(3, 1);
    task->AddResource(u"page.txt", u"http://127.0.0.1/files/page.txt");
    IDownloader* first = downloader.AddDownloader(new SlotDownloader);
    IDownloader* second = nullptr;
    SlotDownloader::sOnDelete = [&] {
        second = downloader.AddDownloader(new SlotDownloader);
        downloader.RequestNext(second);
    };
    // The hook runs inside this call, so on return second is set and has already asked for its
    // job.
    downloader.RemoveDownloader(first);
    // Without the same address the test would prove nothing, so this is checked first.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(sSlot));
    ASSERT_NE(SlotDownloader::sLastResource, nullptr);
    const std::string body = "whole file body";
    // Passing the job's resource handle makes this a whole-file delivery; the offset counts from
    // the start of the file.
    downloader.Deliver(second, SlotDownloader::sLastResource, reinterpret_cast<const _byte*>(body.data()),
                       _dword(body.size()), 0);
    EXPECT_EQ(task->GetProgress(), 1.0f);
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "files/page.txt"), body);
    downloader.RemoveAllDownloaders();
    downloader.DestroyTask(task);
}

// Chunks are 65536 bytes long. The resource covers 65530 to 65550, so 6 bytes lie in chunk 0 and
// 14 in chunk 1.
TEST_F(ResourceDownloaderTest, AResourceAcrossTwoChunksFinishesOnlyWithBothParts)
{
    Build(65550, {{u"span.bin", 65530, 20}});
    ResourceDownloader downloader;
    IDownloader* source = Manual(downloader);
    IDownloadTask* task = downloader.CreateTask(2, 1);
    task->AddResource(u"span.bin", u"");
    EXPECT_EQ(task->GetTotalBytes(), 20u);

    downloader.RequestNext(source);
    // The flag is 0 for a chunk nobody has asked for and goes up with each request in flight.
    EXPECT_EQ(downloader.GetChunkFlag(0), 1);
    EXPECT_EQ(downloader.GetChunkFlag(1), 0);
    Deliver(downloader, source, 0, 65536);
    // The 6 bytes from chunk 0 are counted, but nothing is stored until the digest of all 20 can
    // be checked.
    EXPECT_EQ(task->GetResourceFinished(0), 6);
    EXPECT_EQ(Stored(u"span.bin"), "<missing>");
    EXPECT_LT(task->GetProgress(), 1.0f);

    downloader.RequestNext(source);
    EXPECT_EQ(downloader.GetChunkFlag(1), 1);
    // The package ends at 65550, so its last chunk is just 14 bytes long.
    Deliver(downloader, source, 65536, 14);
    EXPECT_EQ(task->GetProgress(), 1.0f);
    EXPECT_EQ(task->GetFinishedCount(), 1u);
    EXPECT_TRUE(Stored(u"span.bin") == Part(65530, 20));
    downloader.DestroyTask(task);
    // DestroyTask takes the pointer by reference and clears it.
    EXPECT_EQ(task, nullptr);
}

TEST_F(ResourceDownloaderTest, PiecesFillHolesAndBytesAlreadyPresentAreDropped)
{
    Build(70000, {{u"first.bin", 0, 65536}, {u"second.bin", 65536, 4464}});
    ResourceDownloader downloader;
    IDownloader* source = Manual(downloader);
    IDownloadTask* task = downloader.CreateTask(3, 1);
    task->AddAll();
    downloader.RequestNext(source);
    ASSERT_EQ(downloader.GetChunkFlag(0), 1);
    // Holes are start and end offsets inside the chunk, the end being exclusive. A chunk that has
    // just been requested is one single hole.
    EXPECT_EQ(downloader.GetChunkHoles(0), (Holes{{0, 65536}}));

    Deliver(downloader, source, 100, 100);
    EXPECT_EQ(downloader.GetChunkHoles(0), (Holes{{0, 100}, {200, 65536}}));
    Deliver(downloader, source, 100, 100);
    EXPECT_EQ(downloader.GetChunkHoles(0), (Holes{{0, 100}, {200, 65536}}));
    // The repeated piece adds nothing: the count stays at 100, not 200.
    EXPECT_EQ(task->GetResourceFinished(0), 100);
    // A piece that starts in a hole and runs over the filled gap into the next hole.
    Deliver(downloader, source, 50, 300);
    EXPECT_EQ(downloader.GetChunkHoles(0), (Holes{{0, 50}, {350, 65536}}));
    // The piece covers 50 to 350. New bytes are 50 to 100 and 200 to 350, which is 50 + 150, and
    // with the 100 already there the count is 300.
    EXPECT_EQ(task->GetResourceFinished(0), 300);
    // The rest of the chunk, then the whole package in one block: it crosses into chunk 1.
    downloader.RequestNext(source);
    // Chunk 0 is already in flight, so at equal priority the next request goes to the chunk nobody
    // has asked for.
    EXPECT_EQ(downloader.GetChunkFlag(1), 1);
    Deliver(downloader, source, 0, 70000);
    // A flag of -1 marks a chunk that has arrived completely.
    EXPECT_EQ(downloader.GetChunkFlag(0), -1);
    EXPECT_EQ(task->GetProgress(), 1.0f);
    EXPECT_TRUE(Stored(u"first.bin") == Part(0, 65536));
    EXPECT_TRUE(Stored(u"second.bin") == Part(65536, 4464));
    downloader.DestroyTask(task);
}

// a.bin covers 65500 to 65600 and so spans both chunks, while b.bin lies wholly in chunk 0. The
// wrong byte at 65550 belongs to a.bin alone, so one resource fails its check while the other
// passes.
TEST_F(ResourceDownloaderTest, WrongBytesNeverFinishAndTheChunksAreAskedForAgain)
{
    Build(65600, {{u"a.bin", 65500, 100}, {u"b.bin", 65000, 100}});
    ResourceDownloader downloader;
    IDownloader* source = Manual(downloader);
    IDownloadTask* task = downloader.CreateTask(2, 1);
    task->AddResource(u"a.bin", u"");
    task->AddResource(u"b.bin", u"");
    downloader.RequestNext(source);
    downloader.RequestNext(source);
    ASSERT_EQ(downloader.GetChunkFlag(0), 1);
    ASSERT_EQ(downloader.GetChunkFlag(1), 1);

    LogCapture log;
    std::string wrong = mPackage;
    wrong[65550] ^= 0x5A;
    // Chunk 1 goes first, so a.bin becomes complete, and is checked, during the delivery of chunk
    // 0, the one that also completes b.bin.
    downloader.Deliver(source, nullptr, reinterpret_cast<const _byte*>(wrong.data()) + 65536, 64, 65536);
    downloader.Deliver(source, nullptr, reinterpret_cast<const _byte*>(wrong.data()), 65536, 0);
    EXPECT_TRUE(log.ErrorsContain("[DL] Bad checksum : a.bin - ") || log.TraceContains("[DL] Bad checksum : a.bin - "));
    EXPECT_EQ(Stored(u"a.bin"), "<missing>");
    // The failed check takes back the full count of 100, since the digest cannot tell which of the
    // bytes were wrong.
    EXPECT_EQ(task->GetResourceFinished(0), 0);
    // For the same reason both chunks that a.bin touches return to 0 and can be requested again.
    EXPECT_EQ(downloader.GetChunkFlag(0), 0);
    EXPECT_EQ(downloader.GetChunkFlag(1), 0);
    // b.bin lay in a reset chunk but had already been checked and written.
    EXPECT_TRUE(Stored(u"b.bin") == Part(65000, 100));

    downloader.RequestNext(source);
    downloader.RequestNext(source);
    Deliver(downloader, source, 0, 65600);
    EXPECT_TRUE(Stored(u"a.bin") == Part(65500, 100));
    EXPECT_EQ(task->GetProgress(), 1.0f);
    downloader.DestroyTask(task);
}

// Resources sharing one chunk, finished by two threads at once: the routing under the lock and
// the checks and writes on the writer's thread must leave every resource written exactly right.
TEST_F(ResourceDownloaderTest, TwoThreadsFinishingResourcesInTheSameChunkAtOnce)
{
    constexpr int _PIECE = 1024;
    std::vector<std::u16string> names;
    std::vector<Entry> entries;
    for (int i = 0; i < 64; i++)
        names.push_back(u"small" + Wide(std::to_string(i)) + u".bin");
    names.push_back(u"across.bin");
    for (int i = 0; i < 64; i++)
        entries.push_back({names[std::size_t(i)].c_str(), i * _PIECE + (i == 63 ? 0 : 1), i == 63 ? 500 : _PIECE - 1});
    // Runs from 65000 to 67000: it shares 12 bytes with the last small resource, which covers
    // 64512 to 65012, and ends in chunk 1. It needs pieces 63, 64 and 65, which come from both
    // threads in turn.
    entries.push_back({names[64].c_str(), 65000, 2000});
    Build(65536 + 2000, entries);
    ResourceDownloader downloader;
    IDownloader* source = Manual(downloader);
    IDownloadTask* task = downloader.CreateTask(2, 1);
    task->AddAll();
    downloader.RequestNext(source);
    downloader.RequestNext(source);
    ASSERT_EQ(downloader.GetChunkFlag(1), 1);

    // Delivers every second piece, starting at piece 0 or 1, so the two threads cover the package
    // without overlap. The last piece starts at 66560 and is cut to the 976 bytes that remain.
    auto deliverEvery = [&](int first) {
        for (int offset = first * _PIECE; offset < 65536 + 2000; offset += 2 * _PIECE)
            Deliver(downloader, source, offset, std::min(_PIECE, 65536 + 2000 - offset));
    };
    std::thread other(deliverEvery, 1);
    deliverEvery(0);
    // Both threads must be done before the results are read, since either may finish the last
    // resource.
    other.join();
    EXPECT_EQ(task->GetProgress(), 1.0f);
    EXPECT_EQ(task->GetFinishedCount(), 65u);
    for (const Entry& entry : entries)
        EXPECT_TRUE(Stored(entry.mName) == Part(entry.mOffset, entry.mLength)) << VexelTest::Narrow(entry.mName);
    downloader.DestroyTask(task);
}

// Two downloaders on their own threads, many resources crossing chunk boundaries, and a task
// destroyed while its resources may still be on the way to the writer.
TEST_F(ResourceDownloaderTest, TwoCopySourcesFetchEveryResourceAndATaskMayGoMidway)
{
    std::vector<std::u16string> names;
    std::vector<Entry> entries;
    int offset = 0;
    for (int i = 0; i < 150; i++) {
        names.push_back(u"part" + Wide(std::to_string(i)) + u".bin");
        // Gives varied but repeatable lengths from 3000 to 11999; for i = 2 that is 3000 + 15838 %
        // 9000 = 9838. The resources lie end to end, so many of them cross a chunk boundary.
        int length = 3000 + (i * 7919) % 9000;
        // The name stays null until the names vector has stopped growing, because c_str() taken
        // earlier could dangle.
        entries.push_back({nullptr, offset, length});
        offset += length;
    }
    for (std::size_t i = 0; i < entries.size(); i++)
        entries[i].mName = names[i].c_str();
    Build(std::size_t(offset), entries);
    std::string path = mDir.Write("two.pkg", mPackage);

    ResourceDownloader downloader;
    IDownloadTask* task = downloader.CreateTask(2, 1);
    // Holds the same resources as the first task at a higher priority, so the same arriving bytes
    // concern both tasks until this one is destroyed.
    IDownloadTask* leaving = downloader.CreateTask(3, 2);
    task->AddAll();
    leaving->AddAll();
    downloader.AddCopySource(Wide(path).c_str());
    downloader.AddCopySource(Wide(path).c_str());
    // Waits for real progress, so that the other task is destroyed in the middle of the transfer
    // and not before it starts.
    ASSERT_TRUE(WaitUntil([&] { return task->GetFinishedCount() > 0 || task->GetProgress() > 0.1f; }));
    downloader.DestroyTask(leaving);
    ASSERT_TRUE(WaitUntil([&] { return task->GetProgress() == 1.0f; }));
    // The sources are removed before the results are read back and the task is destroyed.
    downloader.RemoveAllDownloaders();
    for (const Entry& entry : entries)
        EXPECT_TRUE(Stored(entry.mName) == Part(entry.mOffset, entry.mLength)) << VexelTest::Narrow(entry.mName);
    downloader.DestroyTask(task);
}

TEST_F(ResourceDownloaderTest, HighPriorityChunksAreRequestedBeforeLowOnes)
{
    // The low-priority resource lies in chunk 0 and the high one in chunk 2, so choosing by offset
    // alone would pick the wrong chunk.
    Build(3 * 65536, {{u"low.bin", 0, 10}, {u"high.bin", 2 * 65536, 10}});
    ResourceDownloader downloader;
    IDownloader* source = Manual(downloader);
    IDownloadTask* low = downloader.CreateTask(1, 1);
    IDownloadTask* high = downloader.CreateTask(3, 2);
    low->AddResource(u"low.bin", u"");
    high->AddResource(u"high.bin", u"");
    downloader.RequestNext(source);
    EXPECT_EQ(downloader.GetChunkFlag(2), 1);
    EXPECT_EQ(downloader.GetChunkFlag(0), 0);
    // A High chunk in flight is asked for again before Low's unrequested one.
    downloader.RequestNext(source);
    EXPECT_EQ(downloader.GetChunkFlag(2), 2);
    EXPECT_EQ(downloader.GetChunkFlag(0), 0);
    // Once High's chunk is in, Low's turn comes.
    Deliver(downloader, source, 2 * 65536, 65536);
    downloader.RequestNext(source);
    EXPECT_EQ(downloader.GetChunkFlag(0), 1);
    // A paused task asks for nothing.
    high->Pause();
    low->Pause();
    downloader.RequestNext(source);
    // The flag stays at 1; a further request would have raised it to 2.
    EXPECT_EQ(downloader.GetChunkFlag(0), 1);
    downloader.DestroyAllTasks();
}

TEST_F(ResourceDownloaderTest, AddingTwiceAddsOnceUnlessInAddAllMode)
{
    Build(1000, {{u"one.bin", 0, 400}, {u"two.bin", 400, 600}});
    ResourceDownloader downloader;
    int hookCalls = 0;
    static int* sHookCalls;
    // The hook is a lambda without captures, so it reaches the local counter through a static
    // pointer, which is set anew on each run.
    sHookCalls = &hookCalls;
    downloader.SetResourceHook([](StringPtr, IDownloadTask*) { (*sHookCalls)++; });
    IDownloadTask* task = downloader.CreateTask(2, 1);
    LogCapture log;
    downloader.SetVerbose(true);
    // Names match without regard to case: the log shows the requested name and then the manifest's
    // own spelling.
    task->AddResource(u"ONE.bin", u"");
    EXPECT_TRUE(log.TraceContains("[DL] Start to download : ONE.bin (one.bin) (Normal)"));
    downloader.SetVerbose(false);
    task->AddResource(u"one.bin", u"");
    EXPECT_EQ(task->GetResourceCount(), 1u);
    EXPECT_EQ(VexelTest::Narrow(task->GetResourceSource(0).View()), "one.bin");
    task->AddAll();
    task->AddResource(u"one.bin", u"");
    // One from the first add, two from AddAll and one more: after AddAll a repeated name is no
    // longer skipped.
    EXPECT_EQ(task->GetResourceCount(), 4u);
    // The four lengths are 400, then 400 and 600 from AddAll, then 400 again: 1800 in total.
    EXPECT_EQ(task->GetTotalBytes(), 1400u + 400u);
    EXPECT_EQ(task->GetResourceLength(3), 400);
    // An index past the end gives length 0.
    EXPECT_EQ(task->GetResourceLength(9), 0);
    EXPECT_EQ(task->NotifyResources(), 4u);
    // Four calls come from the four resources added and four from NotifyResources; the skipped
    // duplicate caused none.
    EXPECT_EQ(hookCalls, 8);
    Array<String> pending;
    task->ListPending(pending);
    EXPECT_EQ(pending.Length(), 4u);
    downloader.DestroyTask(task);
}

// Speed is given in units of 1024 bytes per second, averaged over the number of seconds asked for.
// The 10240-byte block therefore counts as 10 in a window of one second.
TEST_F(ResourceDownloaderTest, SpeedHistoryStepsOneSecondPerCall)
{
    Build(10, {});
    sNow = 0;
    ResourceDownloader downloader(FakeClock);
    std::string block(10240, 'x');
    // Received bytes count towards the speed even with no source and no task to take them.
    downloader.Deliver(nullptr, nullptr, reinterpret_cast<const _byte*>(block.data()), 10240, 0);
    EXPECT_FLOAT_EQ(downloader.GetSpeed(1), 10.0f);
    // The history covers ten seconds, so a request for 12 is cut to 10 and gives 10 / 10 = 1.
    EXPECT_FLOAT_EQ(downloader.GetSpeed(12), 1.0f);
    sNow = 1000;
    EXPECT_FLOAT_EQ(downloader.GetSpeed(1), 0.0f);
    // The block now lies one second back: a window of one second misses it, and a window of two
    // gives 10 / 2 = 5.
    EXPECT_FLOAT_EQ(downloader.GetSpeed(2), 5.0f);
    // Five seconds later each call moves the history by one second only.
    sNow = 6000;
    // This call moves the block to two seconds back, still inside a window of three. The next call
    // moves it to three seconds back and out of that window, and the last finds it again in a
    // window of ten.
    EXPECT_FLOAT_EQ(downloader.GetSpeed(3), 10.0f / 3);
    EXPECT_FLOAT_EQ(downloader.GetSpeed(3), 0.0f);
    EXPECT_FLOAT_EQ(downloader.GetSpeed(10), 1.0f);
    EXPECT_EQ(downloader.GetReceivedBytes(), 10240u);
    downloader.ResetReceivedBytes();
    EXPECT_EQ(downloader.GetReceivedBytes(), 0u);
}

TEST_F(ResourceDownloaderTest, FetchesAPackageOverHttpThroughFaultyAnswers)
{
    std::vector<Entry> entries;
    // No name yet, because the names vector below is still to be filled. The offsets leave gaps
    // between resources, and the package also has a tail that belongs to none of them.
    for (int i = 0; i < 12; i++)
        entries.push_back({nullptr, i * 25000 + 13, 20000 + i * 100});
    std::vector<std::u16string> names;
    for (int i = 0; i < 12; i++)
        names.push_back(u"res" + Wide(std::to_string(i)) + u".bin");
    for (int i = 0; i < 12; i++)
        entries[std::size_t(i)].mName = names[std::size_t(i)].c_str();
    Build(12 * 25000 + 20000, entries);

    HttpTestServer server;
    HttpReply good;
    good.mBody = mPackage;
    HttpReply wrong = good;
    // The wrong body has the right size, so it takes the digest check to reject it.
    wrong.mBody = std::string(mPackage.size(), 'w');
    HttpReply cut = good;
    // The connection breaks after 1000 bytes, so the rest of the range has to be requested again.
    cut.mCutAfter = 1000;
    HttpReply failing = good;
    failing.mStatus = 500;
    // The server is given the faulty answers ahead of the good one, so the fetch has to get past
    // wrong bytes, a broken connection and an error status.
    server.Serve("/pkg", std::vector<HttpReply>{wrong, cut, failing, good});

    LogCapture log;
    ResourceDownloader downloader;
    IDownloadTask* task = downloader.CreateTask(2, 7);
    task->AddAll();
    downloader.AddWebSource(Wide(server.Url("/pkg?0")).c_str(), nullptr);
    downloader.AddWebSource(Wide(server.Url("/pkg?0")).c_str(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return task->GetProgress() == 1.0f; }));
    downloader.RemoveAllDownloaders();
    EXPECT_EQ(task->GetFinishedCount(), 12u);
    for (const Entry& entry : entries)
        EXPECT_TRUE(Stored(entry.mName) == Part(entry.mOffset, entry.mLength)) << VexelTest::Narrow(entry.mName);
    EXPECT_GT(downloader.GetReceivedBytes(), 0u);
    downloader.DestroyTask(task);
}

TEST_F(ResourceDownloaderTest, AMissingPackageFinishesNothingAndWritesNothing)
{
    Build(5000, {{u"gone.bin", 0, 5000}});
    HttpTestServer server;
    LogCapture log;
    ResourceDownloader downloader;
    IDownloadTask* task = downloader.CreateTask(2, 1);
    task->AddAll();
    downloader.AddWebSource(Wide(server.Url("/nothing?0")).c_str(), nullptr);
    // Three requests show that the source keeps trying after a failure; the checks below then show
    // that none of the error answers was taken for package data.
    ASSERT_TRUE(server.WaitForRequests("/nothing", 3));
    downloader.RemoveAllDownloaders();
    EXPECT_LT(task->GetProgress(), 1.0f);
    EXPECT_EQ(task->GetResourceFinished(0), 0);
    EXPECT_EQ(Stored(u"gone.bin"), "<missing>");
    downloader.DestroyTask(task);
}

TEST_F(ResourceDownloaderTest, AUrlResourceIsFetchedWholeAndTakesItsLength)
{
    Build(10, {});
    // The whole file is written through this disk archive, so it ends up as a plain file under
    // "files", where the test reads it directly.
    IDataArchive* disk = mManager.CreateDiskArchive(u"", Wide(mDir / "files").c_str());
    ASSERT_NE(disk, nullptr);
    HttpTestServer server;
    HttpReply reply;
    reply.mBody = "whole file body";
    server.Serve("/files/page.txt", reply);
    ResourceDownloader downloader;
    IDownloadTask* task = downloader.CreateTask(3, 1);
    // The task's text travels with the request as its Cookie header, which the recorded request
    // confirms below.
    task->SetText(u"ticket=3");
    task->AddResource(u"page.txt", Wide(server.Url("/files/page.txt")).c_str());
    // The name has no manifest entry, so the length is -1 until the body has arrived; it then
    // becomes 15, the size of the body.
    EXPECT_EQ(task->GetResourceLength(0), -1);
    // A web source with no package address can still carry out whole-file jobs, because those
    // bring their own URL.
    downloader.AddWebSource(u"", nullptr);
    ASSERT_TRUE(WaitUntil([&] { return task->GetProgress() == 1.0f; }));
    downloader.RemoveAllDownloaders();
    EXPECT_EQ(task->GetResourceLength(0), 15);
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "files/page.txt"), "whole file body");
    EXPECT_EQ(server.Requests("/files/page.txt")[0].Header("cookie"), "ticket=3");
    downloader.DestroyTask(task);
}

TEST_F(ResourceDownloaderTest, ALoadTaskHandsOverItsStreamsOnceResumedAndComplete)
{
    Build(90000, {{u"x.bin", 10, 70000}, {u"y.bin", 80000, 10000}});
    std::string path = mDir.Write("local.pkg", "HEAD" + mPackage);
    ResourceDownloader downloader;
    // Static because the callback captures nothing. It adds the int its data pointer refers to, so
    // a sum of 1 means one call that was given the right pointer.
    static std::atomic<int> sCalls;
    sCalls = 0;
    static int sStep = 1;
    IDownloadTask* task = downloader.CreateLoadTask(
        3, 5, [](IDownloadTask*, void* data) { sCalls += *static_cast<int*>(data); }, &sStep);
    task->AddResource(u"x.bin", u"");
    task->AddResource(u"y.bin", u"");
    // The number after the question mark is where the package starts in the file: 4 skips the
    // "HEAD" written in front of it.
    downloader.AddCopySource(Wide(path + "?4").c_str());
    // A load task starts paused, so it cannot complete before the caller has added its resources
    // and resumed it.
    EXPECT_TRUE(task->IsPaused());
    {
        // Asking a task that is still loading for its streams is the caller's mistake.
        VexelTest::ExpectConsistencyReport reports("( mFlags & _LOADING ) == 0");
        // Besides the report, the early call returns null instead of a partly filled stream.
        EXPECT_EQ(task->GetLoadedStream(0), nullptr);
    }
    task->Resume();
    ASSERT_TRUE(WaitUntil([&] { return sCalls.load() == 1; }));
    downloader.RemoveAllDownloaders();
    // Streams are indexed in the order of the AddResource calls, so 1 is y.bin.
    IDataStream* stream = task->GetLoadedStream(1);
    ASSERT_NE(stream, nullptr);
    ByteBuffer bytes;
    ASSERT_TRUE(stream->ReadAll(bytes, false));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()), Part(80000, 10000));
    // Two resources were added, so index 2 is out of range and gives null.
    EXPECT_EQ(task->GetLoadedStream(2), nullptr);
    downloader.DestroyTask(task);
}

TEST_F(ResourceDownloaderTest, DestructionReportsLeakedTasksButNotThePackageTask)
{
    Build(1000, {{u"p.bin", 0, 1000}});
    LogCapture log;
    {
        ResourceDownloader downloader;
        // Creates the downloader's own task for the resources in the manifest. The destructor does
        // not count it as a leak, though nobody destroys it here.
        downloader.StartPackage();
        ASSERT_NE(downloader.GetPackageTask(), nullptr);
        EXPECT_EQ(downloader.GetPackageTask()->GetResourceCount(), 1u);
    }
    EXPECT_TRUE(log.TraceContains("[RD] Congratulations! No resource loader leaks!"));
    // Starts from an empty log, so the next check cannot match a line from the first downloader.
    log.Clear();
    {
        ResourceDownloader downloader;
        // The task is left alive on purpose; the downloader's destructor at the end of this scope
        // has to report it.
        downloader.CreateTask(1, 3)->AddResource(u"p.bin", u"");
    }
    EXPECT_TRUE(log.TraceContains("[RD] Caution! DownloadTask leaks : 1"));
}

TEST_F(ResourceDownloaderTest, PackageBytesAreDescrambledAndUnpackedBeforeTheyAreWritten)
{
    std::string plain = Pattern(50000);
    ByteBuffer packed;
    ASSERT_TRUE(packed.Allocate(_dword(plain.size())));
    std::copy(plain.begin(), plain.end(), reinterpret_cast<char*>(packed.Data()));
    // Packing comes first and scrambling second, so the fetch must undo them in the reverse order:
    // unpacking data that is still scrambled would fail.
    ASSERT_TRUE(PackBuffer(packed, _PACK_DEFLATE));
    std::string stored(reinterpret_cast<const char*>(packed.Data()), packed.Size());
    ScrambleBytes(stored.data(), _dword(stored.size()), 0, MakeScrambleKey(u"door"));
    std::string package = Pattern(100) + stored;
    // Build takes the digest and the length from the bytes as stored, packed and scrambled. The
    // check therefore applies to the data as it arrives, before it is descrambled.
    Build(package.size(), {{u"packed.txt", 100, int(stored.size())}}, package);
    // Must be the same text the scramble key was made from above, or the descrambled bytes could
    // not be unpacked.
    mManager.SetArchiveKey(u"door");

    ResourceDownloader downloader;
    IDownloader* source = Manual(downloader);
    IDownloadTask* task = downloader.CreateTask(2, 1);
    task->AddAll();
    downloader.RequestNext(source);
    Deliver(downloader, source, 0, int(package.size()));
    ASSERT_EQ(task->GetProgress(), 1.0f);
    EXPECT_TRUE(Stored(u"packed.txt") == plain);
    downloader.DestroyTask(task);
}

TEST_F(ResourceDownloaderTest, EnumerationGoesFromHighToLowAndFollowsPriorityChanges)
{
    Build(300, {{u"a.bin", 0, 100}, {u"b.bin", 100, 100}, {u"c.bin", 200, 100}});
    ResourceDownloader downloader;
    // The package task also holds the three resources, yet the enumeration below lists just those
    // of the two created tasks.
    downloader.StartPackage();
    IDownloadTask* low = downloader.CreateTask(1, 4);
    IDownloadTask* high = downloader.CreateTask(3, 5);
    low->AddResource(u"a.bin", u"");
    high->AddResource(u"b.bin", u"");
    high->AddResource(u"c.bin", u"");
    using Seen = std::vector<std::pair<std::string, int>>;
    Seen seen;
    // Packs task id and priority into one number, id * 10 + priority, so 53 means task 5 at
    // priority 3.
    auto collect = [](StringPtr source, int length, int, _dword id, int priority, void* data) {
        EXPECT_EQ(length, 100);
        static_cast<Seen*>(data)->push_back({VexelTest::Narrow(source.View()), int(id) * 10 + priority});
    };
    downloader.EnumerateResources(collect, &seen);
    EXPECT_EQ(seen, (Seen{{"b.bin", 53}, {"c.bin", 53}, {"a.bin", 41}}));
    high->SetPriority(2);
    low->SetPriority(3);
    seen.clear();
    downloader.EnumerateResources(collect, &seen);
    // The variable names no longer fit: the task called low now has priority 3 and comes first, as
    // 43, while high follows at 52.
    EXPECT_EQ(seen, (Seen{{"a.bin", 43}, {"b.bin", 52}, {"c.bin", 52}}));
    // The count leaves out the package task, which also survives DestroyAllTasks and goes away
    // with StopPackage.
    EXPECT_EQ(downloader.GetLiveTaskCount(), 2);
    downloader.DestroyAllTasks();
    EXPECT_EQ(downloader.GetLiveTaskCount(), 0);
    EXPECT_NE(downloader.GetPackageTask(), nullptr);
    downloader.StopPackage();
    EXPECT_EQ(downloader.GetPackageTask(), nullptr);
}

TEST(RetryWaitTest, DoublesUpToTheCapAndPicksBetweenHalfAndAll)
{
    // No failure means no wait. After that the limit is 100, 200, 400 and 800, and the fifth
    // failure would give 1600 but is cut to the cap of 1000.
    RetryWait wait{100, 1000};
    // A fixed seed makes the picked waits the same on every run.
    std::minstd_rand random(7);
    const _dword limits[] = {0, 100, 200, 400, 800, 1000, 1000};
    for (_dword failures = 0; failures < 7; failures++) {
        EXPECT_EQ(wait.Limit(failures), limits[failures]) << failures;
        for (int i = 0; i < 50; i++) {
            _dword picked = wait.Pick(failures, random);
            EXPECT_GE(picked, limits[failures] / 2);
            EXPECT_LE(picked, limits[failures]);
        }
    }
    // A very large failure count must still give the cap; doubling a thousand times without a
    // bound would overflow.
    EXPECT_EQ(wait.Limit(1000), 1000u);
}

// A server that keeps failing is asked again only after waits that grow: an error status, a
// connection cut in the middle of the body, and a redirect loop.
TEST_F(ResourceDownloaderTest, FailingServersAreAskedAgainAfterGrowingWaits)
{
    Build(5000, {{u"r.bin", 0, 5000}});
    HttpReply error;
    error.mStatus = 500;
    HttpReply cut;
    cut.mBody = mPackage;
    cut.mCutAfter = 100;
    HttpReply loop;
    loop.mStatus = 302;
    // The redirect points back to the path being asked for, so following it never reaches a body.
    loop.mLocation = "/pkg";
    for (const HttpReply& reply : {error, cut, loop}) {
        // Each kind of failure gets its own server and downloader, so the growth of the waits
        // starts from the beginning.
        HttpTestServer server;
        server.Serve("/pkg", reply);
        ResourceDownloader downloader;
        IDownloadTask* task = downloader.CreateTask(2, 1);
        task->AddAll();
        downloader.AddWebSource(Wide(server.Url("/pkg?0")).c_str(), nullptr);
        // Waits of at least 2, 4, 8, 8, 8 ms (the lower half of 4, 8, 16, 16, 16) between attempts.
        // A redirect loop's first attempt follows 8 redirects; later ones know the loop at once.
        std::size_t second = reply.mStatus == 302 ? 9 : 1;
        // The index of the second attempt's first request plus five gives five retries, and so
        // five gaps to measure. For the redirect loop that is 9 + 5 = 14 requests.
        ASSERT_TRUE(server.WaitForRequests("/pkg", second + 5));
        downloader.RemoveAllDownloaders();
        std::vector<VexelTest::HttpRequestRecord> requests = server.Requests("/pkg");
        // The redirects at index 1 to 8 belong to the first attempt and are skipped, since they
        // follow each other without a retry wait.
        std::vector<std::chrono::steady_clock::time_point> attempts{requests[0].mArrived};
        for (std::size_t i = second; i < requests.size(); i++)
            attempts.push_back(requests[i].mArrived);
        const int least[] = {2, 4, 8, 8, 8};
        // Only lower bounds are checked, because a busy machine can stretch a wait but not shorten
        // it. Requests beyond the fifth retry are ignored.
        for (std::size_t i = 1; i < attempts.size() && i <= 5; i++)
            EXPECT_GE(attempts[i] - attempts[i - 1], std::chrono::milliseconds(least[i - 1]))
                << "status " << reply.mStatus << ", attempt " << i;
        EXPECT_LT(task->GetProgress(), 1.0f);
        downloader.DestroyTask(task);
    }
}

// Bytes that never match the digest are asked for a few times, then the resource is given up
// and named with both digests; nothing is written.
TEST_F(ResourceDownloaderTest, AResourceThatKeepsArrivingWrongIsGivenUp)
{
    Build(5000, {{u"w.bin", 0, 5000}});
    HttpTestServer server;
    HttpReply wrong;
    // The length is right, so each answer completes the resource and fails at the digest check.
    wrong.mBody = std::string(5000, 'w');
    server.Serve("/pkg", wrong);
    LogCapture log;
    ResourceDownloader downloader;
    IDownloadTask* task = downloader.CreateTask(2, 1);
    task->AddAll();
    downloader.AddWebSource(Wide(server.Url("/pkg?0")).c_str(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return task->GetFailedCount() == 1; }));
    downloader.RemoveAllDownloaders();
    // The resource fits in one chunk, so each failed check costs one request, and the total shows
    // that the source stopped asking at the limit.
    EXPECT_EQ(server.Requests("/pkg").size(), std::size_t(ResourceDownloader::_MAX_BAD_CHECKS));
    std::string failure = VexelTest::Narrow(task->GetResourceFailure(0).View());
    EXPECT_NE(failure.find("expected digest " + VexelTest::Narrow(DigestText(ResourceDigest(mPackage.data(), 5000)).View())),
              std::string::npos) << failure;
    EXPECT_NE(failure.find("received " + VexelTest::Narrow(DigestText(ResourceDigest(wrong.mBody.data(), 5000)).View())),
              std::string::npos) << failure;
    // Giving up is not finishing: the failed resource keeps the progress below 1.
    EXPECT_LT(task->GetProgress(), 1.0f);
    EXPECT_EQ(Stored(u"w.bin"), "<missing>");
    downloader.DestroyTask(task);
}

// A stored copy counts only when it has the manifest's digest; anything else is fetched again.
TEST_F(ResourceDownloaderTest, AStoredCopyWithOtherBytesIsFetchedAgain)
{
    Build(3000, {{u"same.bin", 0, 1000}, {u"old.bin", 1000, 2000}});
    ASSERT_TRUE(mManager.Write(u"same.bin", mPackage.data(), 1000, ResourceDigest(mPackage.data(), 1000)));
    // Same length as the manifest entry but other bytes, so a comparison of sizes would wrongly
    // accept this copy.
    std::string old(2000, 'o');
    ASSERT_TRUE(mManager.Write(u"old.bin", old.data(), 2000, ResourceDigest(old.data(), 2000)));
    ResourceDownloader downloader;
    IDownloadTask* task = downloader.CreateTask(2, 1);
    task->AddAll();
    EXPECT_EQ(task->GetResourceLength(0), 0);  // present: nothing to fetch
    EXPECT_EQ(task->GetResourceLength(1), 2000);
    downloader.AddCopySource(Wide(mDir.Write("package.bin", mPackage) + "?0").c_str());
    // Full progress here needs old.bin alone; same.bin was already present and had nothing to
    // fetch.
    ASSERT_TRUE(WaitUntil([&] { return task->GetProgress() == 1.0f; }));
    downloader.RemoveAllDownloaders();
    EXPECT_TRUE(Stored(u"old.bin") == Part(1000, 2000));
    downloader.DestroyTask(task);
}

// A target that refuses the write (a full archive) gives the resource up instead of reporting
// it done, and nothing lands in the current directory instead.
TEST_F(ResourceDownloaderTest, AWriteTheTargetRefusesGivesTheResourceUp)
{
    // Set up by hand instead of through Build, because the target must be too small: an archive
    // made for 64 entries receives 70 resources.
    std::vector<Entry> entries;
    std::vector<std::u16string> names;
    for (int i = 0; i < 70; i++)
        names.push_back(u"n" + Wide(std::to_string(i)) + u".bin");
    for (int i = 0; i < 70; i++)
        entries.push_back({names[std::size_t(i)].c_str(), i * 10, 10});
    mPackage = Pattern(700);
    for (const Entry& entry : entries)
        mManifest.SetEntry(entry.mName, 10, entry.mOffset, ResourceDigest(mPackage.data() + entry.mOffset, 10), u"");
    ResourceManifest::SetShared(&mManifest);
    ASSERT_NE(mManager.CreateHashArchive(u"", Wide(mDir / "small.pak").c_str(), 64), nullptr);
    // Moves into a new, empty directory, so a file written under a relative path by mistake would
    // be found there. The previous directory is restored before the fixture removes its temporary
    // files.
    InDirectory here(mDir / "cwd");
    ResourceDownloader downloader;
    IDownloadTask* task = downloader.CreateTask(2, 1);
    task->AddAll();
    downloader.AddCopySource(Wide(mDir.Write("package.bin", mPackage) + "?0").c_str());
    // Waits for finished and failed together to reach 70, since the six refused resources will
    // never count as finished.
    ASSERT_TRUE(WaitUntil([&] { return task->GetProgress() >= 0.0f && task->GetFinishedCount() + task->GetFailedCount() == 70; }));
    downloader.RemoveAllDownloaders();
    EXPECT_EQ(task->GetFinishedCount(), 64u);
    EXPECT_EQ(task->GetFailedCount(), 6u);
    EXPECT_TRUE(std::filesystem::is_empty(mDir / "cwd"));
    downloader.DestroyTask(task);
}
