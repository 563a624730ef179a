/*
 * Runs web and copy downloaders against a loopback HTTP server and temporary files and checks
 * which bytes come out, and at which offsets. A test queues jobs, the downloader's worker carries
 * them out, and the hooks set by Receiver record the results under the mutex that the downloader
 * was also given. Since the work happens on another thread, tests poll with WaitUntil before they
 * compare the records with the source bytes. The hooks keep a raw pointer to the Receiver, so it
 * is declared before the downloader and destroyed after it.
 */
#include "download/copy_downloader.h"
#include "download/web_downloader.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace Vexel;
using VexelTest::HttpReply;
using VexelTest::HttpTestServer;
using VexelTest::TempDir;
using VexelTest::Wide;

using VexelTest::WaitUntil;

namespace {

// The i / 251 term keeps the bytes from repeating every 256: with seed 1, byte 0 is 17 and byte
// 256 is 18. The sequence repeats only after 251 * 256 = 64256 bytes, so data shifted by 1024 or
// 65536 bytes still compares unequal.
std::string Pattern(std::size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i++)
        bytes[i] = char((i * 131 + seed * 17 + i / 251) & 0xFF);
    return bytes;
}

HttpReply Reply(int status, std::string body)
{
    HttpReply reply;
    reply.mStatus = status;
    reply.mBody = std::move(body);
    return reply;
}

// One data hook call. The bytes are copied, so the record does not depend on the worker's buffer
// after the hook returns.
struct Delivery {
    void* mResource;
    _dword mOffset;
    std::string mBytes;
};

// What the hooks saw; they run on the worker, the test reads under the creator's lock.
struct Receiver {
    // Recursive, because Idle calls back into the downloader while holding it, and a second lock
    // by the same thread must not deadlock.
    std::recursive_mutex mLock;
    std::vector<Delivery> mDeliveries;
    // Ranges the idle hook hands out, one per call.
    std::vector<std::pair<int, int>> mPlanned;
    // Counts calls that had no range to hand out too, which lets a test see that the worker came
    // back after its last job.
    int mIdleCalls = 0;

    static void Data(IDownloader*, void* resource, const _byte* data, _dword size, _dword offset, void* context)
    {
        auto* receiver = static_cast<Receiver*>(context);
        std::lock_guard<std::recursive_mutex> lock(receiver->mLock);
        receiver->mDeliveries.push_back({resource, offset, std::string(reinterpret_cast<const char*>(data), size)});
    }
    static void Idle(IDownloader* downloader, void* context)
    {
        auto* receiver = static_cast<Receiver*>(context);
        std::lock_guard<std::recursive_mutex> lock(receiver->mLock);
        receiver->mIdleCalls++;
        if (!receiver->mPlanned.empty()) {
            // The receiver's own address serves as the resource, so jobs planned here can be told
            // from those queued with sResource.
            downloader->AddRangeJob(receiver, receiver->mPlanned.front().first, receiver->mPlanned.front().second);
            receiver->mPlanned.erase(receiver->mPlanned.begin());
        }
    }
    std::size_t Count()
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        return mDeliveries.size();
    }
    // Adds up what was delivered, not distinct bytes: a range that is fetched twice counts twice.
    std::size_t ReceivedBytes()
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        std::size_t total = 0;
        for (const Delivery& delivery : mDeliveries)
            total += delivery.mBytes.size();
        return total;
    }
    // Returns a copy, so a test can walk it without holding the lock while the worker goes on.
    std::vector<Delivery> Deliveries()
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        return mDeliveries;
    }
    void Attach(IDownloader& downloader)
    {
        downloader.SetDataHook(Data, this);
        downloader.SetIdleHook(Idle, this);
    }
};

// Only its address matters: it is the tag a job carries and the data hook gets back.
int sResource;

} // namespace

// The number after "?" is cut off the location and added to every range. The half-open range 0 to
// 65536 therefore goes out as the inclusive header 1024-66559, while the hook still sees offsets
// counted from 0.
TEST(WebDownloader, BaseOffsetShiftsRangesIntoTheFile)
{
    HttpTestServer server;
    std::string file = Pattern(70000);
    server.Serve("/pkg.bin", Reply(200, file));
    Receiver receiver;
    WebDownloader downloader(&receiver.mLock, Wide(server.Url("/pkg.bin?1024")).c_str(), 3);
    EXPECT_EQ(downloader.GetBaseOffset(), 1024);
    EXPECT_EQ(VexelTest::Narrow(downloader.GetLocation().View()), server.Url("/pkg.bin"));
    EXPECT_EQ(downloader.GetId(), 3u);
    receiver.Attach(downloader);
    downloader.AddRangeJob(&sResource, 0, 65536);
    ASSERT_TRUE(WaitUntil([&] { return downloader.QueuedJobs() == 0 && server.Requests().size() == 1; }));
    // The idle hook may run before the job is taken, so wait for the bytes themselves.
    ASSERT_TRUE(WaitUntil([&] { return receiver.ReceivedBytes() >= 65536; }));
    std::string joined;
    // The body may arrive in any number of pieces, but without gaps or overlaps: after a first
    // piece of 1000 bytes the next must start at 1000.
    _dword expected = 0;
    for (const Delivery& delivery : receiver.Deliveries()) {
        EXPECT_EQ(delivery.mResource, &sResource);
        EXPECT_EQ(delivery.mOffset, expected);
        expected += _dword(delivery.mBytes.size());
        joined += delivery.mBytes;
    }
    EXPECT_EQ(joined, file.substr(1024, 65536));
    EXPECT_EQ(server.Requests()[0].Header("range"), "bytes=1024-66559");
}

TEST(WebDownloader, WithoutBaseOffsetJobsFetchWholeFiles)
{
    HttpTestServer server;
    server.Serve("/dir/a.txt", Reply(200, "alpha"));
    server.Serve("/dir/", Reply(200, "0123456789"));
    Receiver receiver;
    VexelTest::LogCapture log;
    WebDownloader downloader(&receiver.mLock, Wide(server.Url("/dir/")).c_str(), 0);
    EXPECT_EQ(downloader.GetBaseOffset(), -1);
    receiver.Attach(downloader);
    downloader.AddFileJob(&sResource, u"a.txt", u"ticket=9");
    downloader.AddFileJob(&sResource, u"missing.txt", u"");
    downloader.AddRangeJob(&sResource, 10, 20);
    ASSERT_TRUE(server.WaitForRequests("/dir/", 1));
    // Three jobs give two deliveries, in the order they were queued; the file that does not exist
    // is requested once and delivers nothing.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 2; }));
    auto deliveries = receiver.Deliveries();
    EXPECT_EQ(deliveries[0].mBytes, "alpha");
    EXPECT_EQ(deliveries[0].mOffset, 0u);
    // The range job asked for location + "/" and got it whole, at the range's start.
    EXPECT_EQ(deliveries[1].mBytes, "0123456789");
    EXPECT_EQ(deliveries[1].mOffset, 10u);
    EXPECT_EQ(server.Requests("/dir/a.txt")[0].Header("cookie"), "ticket=9");
    EXPECT_EQ(server.Requests("/dir/missing.txt").size(), 1u);
}

TEST(WebDownloader, RefusesWholeFileJobsWithABaseOffset)
{
    HttpTestServer server;
    Receiver receiver;
    VexelTest::LogCapture log;
    {
        // A base offset of 0 is still a base offset, unlike the -1 of a location without "?", so
        // the file job is refused before any request goes out.
        WebDownloader downloader(&receiver.mLock, Wide(server.Url("/pkg?0")).c_str(), 0);
        receiver.Attach(downloader);
        downloader.AddFileJob(&sResource, u"name.dat", u"");
        ASSERT_TRUE(WaitUntil([&] { return downloader.QueuedJobs() == 0; }));
    }
    EXPECT_TRUE(log.TraceContains("[DL] Can not download unknown file : name.dat"));
    EXPECT_EQ(receiver.Count(), 0u);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(WebDownloader, ARangeThatArrivedInPartIsFetchedAgainFromItsStart)
{
    HttpTestServer server;
    std::string file = Pattern(100);
    HttpReply shortAnswer = Reply(206, file.substr(0, 3));
    shortAnswer.mRanges = false;
    // The replies are used in turn: the first holds 3 of the 10 bytes asked for. The second
    // request starts at 0 again, not at 3, so bytes 0 to 2 reach the hook twice and a receiver
    // must cope with repeats.
    server.Serve("/pkg", {shortAnswer, Reply(200, file)});
    Receiver receiver;
    WebDownloader downloader(&receiver.mLock, Wide(server.Url("/pkg?0")).c_str(), 0);
    receiver.Attach(downloader);
    downloader.AddRangeJob(&sResource, 0, 10);
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 2; }));
    auto deliveries = receiver.Deliveries();
    EXPECT_EQ(deliveries[0].mBytes, file.substr(0, 3));
    EXPECT_EQ(deliveries[1].mBytes, file.substr(0, 10));
    EXPECT_EQ(deliveries[1].mOffset, 0u);
    auto requests = server.Requests("/pkg");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("range"), "bytes=0-9");
}

TEST(WebDownloader, DestroyingItAbortsATransferUnderWay)
{
    HttpTestServer server;
    HttpReply stall = Reply(200, "late");
    // Ten minutes, far longer than the test should take: a destructor that waited for the answer
    // would show up as a hang.
    stall.mStallMs = 600000;
    server.Serve("/stall", stall);
    Receiver receiver;
    auto* downloader = new WebDownloader(&receiver.mLock, Wide(server.Url("/stall?0")).c_str(), 0);
    downloader->AddRangeJob(&sResource, 0, 4);
    ASSERT_TRUE(server.WaitForRequests("/stall", 1));
    delete downloader;
    // The server is still busy with its answer after the delete has returned, so the transfer was
    // dropped rather than finished.
    EXPECT_EQ(server.BusyAnswers(), 1);
}

TEST(CopyDownloader, ReadsRangesFromAPackageFileBehindItsBaseOffset)
{
    TempDir dir;
    std::string package = Pattern(262144, 5);
    std::string path = dir.Write("game.pkg", std::string(777, 'h') + package);
    Receiver receiver;
    // The ranges are the last 65536 bytes, the first 10, and one that ends a single byte past the
    // 262144 byte package.
    receiver.mPlanned = {{196608, 262144}, {0, 10}, {262000, 262145}};
    CopyDownloader downloader(&receiver.mLock, Wide(path + "?777").c_str(), 1);
    EXPECT_TRUE(downloader.HasPackageFile());
    EXPECT_EQ(downloader.GetBaseOffset(), 777);
    receiver.Attach(downloader);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::recursive_mutex> lock(receiver.mLock);
        // Three idle calls hand out the three ranges; a fourth shows the worker came back with
        // nothing left to plan.
        return receiver.mPlanned.empty() && receiver.mIdleCalls > 3;
    }));
    auto deliveries = receiver.Deliveries();
    // The range past the end of the package fails and delivers nothing.
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].mOffset, 196608u);
    EXPECT_EQ(deliveries[0].mBytes, package.substr(196608));
    EXPECT_EQ(deliveries[0].mResource, &receiver);
    EXPECT_EQ(deliveries[1].mOffset, 0u);
    EXPECT_EQ(deliveries[1].mBytes, package.substr(0, 10));
}

TEST(CopyDownloader, ReadsWholeFilesFromADirectoryAndStaysInside)
{
    TempDir dir;
    dir.Write("pack/sub/a.bin", "file a");
    dir.Write("secret.txt", "outside");
    Receiver receiver;
    CopyDownloader downloader(&receiver.mLock, Wide(dir / "pack/").c_str(), 0);
    EXPECT_FALSE(downloader.HasPackageFile());
    EXPECT_EQ(VexelTest::Narrow(downloader.GetLocation().View()), dir / "pack");
    receiver.Attach(downloader);
    // This path and the next both lead to secret.txt beside "pack", one with a backslash, one by
    // climbing out of a subdirectory.
    downloader.AddFileJob(&sResource, u"..\\secret.txt", u"");
    downloader.AddFileJob(&sResource, u"sub/../../secret.txt", u"");
    downloader.AddFileJob(&sResource, u"missing.bin", u"");
    downloader.AddRangeJob(&sResource, 0, 4);
    // Queued last, so its delivery also shows that the four jobs before it did not stop the
    // worker.
    downloader.AddFileJob(&sResource, u"sub\\a.bin", u"");
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 1 && downloader.QueuedJobs() == 0; }));
    EXPECT_EQ(receiver.Deliveries()[0].mBytes, "file a");
    EXPECT_EQ(receiver.Deliveries()[0].mOffset, 0u);
}

TEST(CopyDownloader, APausedDownloaderRunsNoJobUntilResumed)
{
    TempDir dir;
    std::string path = dir.Write("p.pkg", Pattern(100));
    Receiver receiver;
    CopyDownloader downloader(&receiver.mLock, Wide(path).c_str(), 0);
    EXPECT_EQ(downloader.GetBaseOffset(), -1);
    receiver.Attach(downloader);
    // Pausing has to come before the job is added, or the worker could take it first.
    downloader.SetPaused(true);
    downloader.AddRangeJob(&sResource, 0, 50);
    // Absence can only be watched for a while: ten worker rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(Downloader::_WORKER_INTERVAL * 10));
    EXPECT_EQ(downloader.QueuedJobs(), 1u);
    EXPECT_EQ(receiver.Count(), 0u);
    downloader.SetPaused(false);
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 1; }));
    EXPECT_EQ(receiver.Deliveries()[0].mBytes, Pattern(100).substr(0, 50));
}
