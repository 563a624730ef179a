#include "download/http_transfer.h"
#include "download/web_job.h"
#include "download/worker_thread.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Vexel;
using VexelTest::HttpReply;
using VexelTest::HttpTestServer;
using VexelTest::LogCapture;
using VexelTest::Wide;

using VexelTest::WaitUntil;

namespace {

// Each run of 26 letters is shifted by one against the run before: byte 0 is 'a', byte 1 is 'h'
// and byte 26 is 'b'. The text repeats only after 676 bytes, so a range taken from the wrong
// offset shows up in a comparison.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i++)
        bytes[i] = char('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

std::string Contents(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

HttpReply Body(std::string body)
{
    HttpReply reply;
    reply.mBody = std::move(body);
    return reply;
}

// The page is never empty, so a test notices when the body of an error or redirect answer ends up
// in the buffer.
HttpReply Status(int status, std::string location = {})
{
    HttpReply reply;
    reply.mStatus = status;
    reply.mBody = "<html>status page</html>";
    reply.mLocation = std::move(location);
    return reply;
}

// One attempt on the calling thread (time limit -1: none).
float FetchNow(const std::string& url, ByteBuffer& buffer, int rangeStart = 0, int rangeEnd = -1,
               WebHandle handle = nullptr, const std::u16string& cookie = u"")
{
    // Starts at -1, a value no outcome uses, so a call that never reports progress is not mistaken
    // for a failure with 0.
    std::atomic<float> progress{-1.0f};
    EXPECT_EQ(StartWebDownload(Wide(url).c_str(), &buffer, -1, rangeStart, rangeEnd, handle, cookie.c_str(), &progress),
              nullptr);
    return progress;
}

} // namespace

TEST(WebDownload, FetchesIntoTheBufferWithTheStandardRequest)
{
    HttpTestServer server;
    std::string body = Pattern(5000);
    server.Serve("/file.bin", Body(body));
    LogCapture log;
    ByteBuffer buffer;
    // Old content has to be replaced: if the download appended to it, the comparison with the body
    // would fail.
    buffer.Append("stale", 5);

    EXPECT_EQ(FetchNow(server.Url("/file.bin"), buffer, 0, -1, nullptr, u"session=42"), 1.0f);
    EXPECT_EQ(Contents(buffer), body);

    auto requests = server.Requests("/file.bin");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mMethod, "GET");
    EXPECT_EQ(requests[0].Header("accept"), "*/*");
    EXPECT_EQ(requests[0].Header("connection"), "Keep-Alive");
    EXPECT_EQ(requests[0].Header("user-agent"), "libcurl-agent/1.0");
    EXPECT_EQ(requests[0].Header("cookie"), "session=42");
    // Start 0 with end -1 means the whole resource, and then no range is sent at all.
    EXPECT_EQ(requests[0].Header("range"), "");
    std::string remote = "127.0.0.1:" + std::to_string(server.Port()) + " (200)";
    EXPECT_TRUE(log.TraceContains("[WS] Web download finish : 127.0.0.1:")) << (log.Trace().empty() ? "" : log.Trace()[0]);
    EXPECT_TRUE(log.TraceContains(" <-> " + remote));
}

// The cookies belong to the address asked for: a redirect to another origin gets none.
TEST(WebDownload, CookiesStayWithTheirOriginAcrossRedirects)
{
    HttpTestServer own, other;
    own.Serve("/same", Status(302, own.Url("/final")));
    own.Serve("/final", Body("mine"));
    own.Serve("/away", Status(302, other.Url("/final")));
    own.Serve("/host", Status(302, "http://localhost:" + std::to_string(own.Port()) + "/final"));
    other.Serve("/final", Body("theirs"));
    struct Case {
        const char* mPath;
        const HttpTestServer& mFinalServer;
        const char* mCookie;
    } cases[] = {
        {"/same", own, "sid=secret"},
        {"/away", other, ""},  // another port
        {"/host", own, ""},    // another host name for the same server
    };
    for (const Case& c : cases) {
        own.ClearRequests();
        other.ClearRequests();
        ByteBuffer buffer;
        EXPECT_EQ(FetchNow(own.Url(c.mPath), buffer, 0, -1, nullptr, u"sid=secret"), 1.0f) << c.mPath;
        auto requests = c.mFinalServer.Requests("/final");
        ASSERT_EQ(requests.size(), 1u) << c.mPath;
        EXPECT_EQ(requests[0].Header("cookie"), c.mCookie) << c.mPath;
        EXPECT_EQ(own.Requests(c.mPath)[0].Header("cookie"), "sid=secret") << c.mPath;
    }
}

TEST(WebDownload, AsksForTheRangeItWasGiven)
{
    HttpTestServer server;
    std::string body = Pattern(1000);
    server.Serve("/r", Body(body));
    // The end is exclusive in the call but inclusive in the header: 100 to 200 asks for
    // bytes=100-199, which is 100 bytes. An end of -1 leaves the range open.
    struct Case {
        int mStart, mEnd;
        std::string mHeader, mExpected;
    } cases[] = {
        {100, 200, "bytes=100-199", body.substr(100, 100)},
        {0, 1, "bytes=0-0", body.substr(0, 1)},
        {250, -1, "bytes=250-", body.substr(250)},
        {300, 300, "", body},  // an empty range asks for nothing in particular
        {400, 100, "", body},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.mStart) + "," + std::to_string(test.mEnd));
        ByteBuffer buffer;
        // The server keeps the requests of the earlier cases too, so each case checks that exactly
        // one was added and looks at the last.
        std::size_t before = server.Requests().size();
        EXPECT_EQ(FetchNow(server.Url("/r"), buffer, test.mStart, test.mEnd), 1.0f);
        EXPECT_EQ(Contents(buffer), test.mExpected);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().Header("range"), test.mHeader);
    }
}

TEST(WebDownload, RefusesAnswersThatDoNotFitTheAskedRange)
{
    HttpTestServer server;
    HttpReply whole = Body(Pattern(1000));
    whole.mRanges = false;
    HttpReply overlong = whole;
    // Claims to be a partial answer but still carries all 1000 bytes, so the status alone does not
    // show that it is too long.
    overlong.mStatus = 206;
    server.Serve("/whole", whole);
    server.Serve("/overlong", overlong);

    ByteBuffer buffer;
    {
        LogCapture log;
        EXPECT_NE(FetchNow(server.Url("/whole"), buffer, 100, 200), 1.0f);
        EXPECT_TRUE(log.TraceContains("[WS] The server ignores byte ranges (answered 200 to a range request)"));
    }
    // None of the 1000 bytes may be kept: stored as if they began at offset 100, they would be the
    // wrong part of the resource.
    EXPECT_EQ(buffer.Size(), 0u);

    std::string received;
    auto collect = [](const _byte* data, _dword size, _dword, void* argument, void*) {
        static_cast<std::string*>(argument)->append(reinterpret_cast<const char*>(data), size);
    };
    std::atomic<float> progress{-1.0f};
    // Asks for bytes 0 to 9. A callback cannot take bytes back once it has them, so the surplus
    // has to be held back before the hand-over; up to 10 fitting bytes may arrive.
    StartWebDownload(Wide(server.Url("/overlong")).c_str(), collect, &received, nullptr, -1, 0, 10, nullptr, u"", &progress);
    EXPECT_NE(progress, 1.0f);
    EXPECT_LE(received.size(), 10u);
}

TEST(WebDownload, WorkerResumesBehindTheBytesOfACutAttempt)
{
    HttpTestServer server;
    std::string body = Pattern(1000);
    HttpReply cut = Body(body);
    cut.mCutAfter = 400;
    // The replies are used in turn: the first attempt breaks off after 400 bytes, the second is
    // offered the full body.
    server.Serve("/resume", {cut, Body(body)});
    ByteBuffer buffer;
    std::atomic<float> progress{-1.0f};
    WorkerThread* worker = StartWebDownload(Wide(server.Url("/resume")).c_str(), &buffer, 0, 0, -1, nullptr, u"", &progress);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return progress == 1.0f; }));
    // Destroying the worker first ends its use of the buffer, which is then read without a lock.
    WorkerThread::Destroy(worker);

    EXPECT_EQ(Contents(buffer), body);
    auto requests = server.Requests("/resume");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("range"), "");
    // The 400 bytes already stored move the start from 0 to 400. Asking from 0 again would append
    // the beginning a second time.
    EXPECT_EQ(requests[1].Header("range"), "bytes=400-");
}

TEST(WebDownload, WorkerRetriesErrorStatusesAndKeepsTheirPagesOut)
{
    HttpTestServer server;
    std::string body = Pattern(3000);
    server.Serve("/flaky", {Status(500), Body(body)});
    server.Serve("/missing", Status(404));
    ByteBuffer buffer, missing;
    std::atomic<float> progress{-1.0f}, missingProgress{-1.0f};
    WorkerThread* worker = StartWebDownload(Wide(server.Url("/flaky")).c_str(), &buffer, 0, 0, -1, nullptr, u"", &progress);
    WorkerThread* missingWorker =
        StartWebDownload(Wide(server.Url("/missing")).c_str(), &missing, 0, 0, -1, nullptr, u"", &missingProgress);
    ASSERT_NE(worker, nullptr);
    ASSERT_NE(missingWorker, nullptr);

    EXPECT_TRUE(WaitUntil([&] { return progress == 1.0f; }));
    // The second request proves the retry. This download never succeeds, so there is no progress
    // value to wait for.
    EXPECT_TRUE(server.WaitForRequests("/missing", 2));
    WorkerThread::Destroy(worker);
    WorkerThread::Destroy(missingWorker);

    EXPECT_EQ(Contents(buffer), body);
    // The error page does not count as received data; if it did, the retry would ask for a range
    // behind it.
    EXPECT_EQ(server.Requests("/flaky").back().Header("range"), "");
    // The failed attempts report 0, so progress no longer holds its initial -1.
    EXPECT_EQ(missingProgress, 0.0f);
    EXPECT_EQ(missing.Size(), 0u);
}

TEST(WebDownload, StoppingTheWorkerAbortsAStalledTransfer)
{
    HttpTestServer server;
    HttpReply stall = Body("late");
    // Ten minutes, far beyond the run of the test, so the transfer can only end early by being
    // aborted.
    stall.mStallMs = 600000;
    server.Serve("/stall", stall);
    LogCapture log;
    ByteBuffer buffer;
    std::atomic<float> progress{-1.0f};
    WorkerThread* worker = StartWebDownload(Wide(server.Url("/stall")).c_str(), &buffer, 0, 0, -1, nullptr, u"", &progress);
    ASSERT_NE(worker, nullptr);
    // The stop has to hit a request under way; without this wait it could come before the
    // connection is made.
    ASSERT_TRUE(server.WaitForRequests("/stall", 1));
    worker->Stop();
    // The server is still holding its answer back: the stop did not wait for it.
    EXPECT_EQ(server.BusyAnswers(), 1);
    WorkerThread::Destroy(worker);
    EXPECT_TRUE(log.TraceContains("[WS] Web download aborted at thread 0x"));
    EXPECT_EQ(progress, 0.0f);
}

TEST(WebDownload, StoppingTheWorkerAbortsATransferMidBody)
{
    HttpTestServer server;
    HttpReply drip = Body(Pattern(100000));
    // 100 bytes every 20 ms makes 1000 pieces, about 20 seconds in all, which leaves ample time to
    // stop in the middle.
    drip.mDripBytes = 100;
    drip.mDripDelayMs = 20;
    server.Serve("/drip", drip);
    LogCapture log;
    ByteBuffer buffer;
    std::atomic<float> progress{-1.0f};
    WorkerThread* worker = StartWebDownload(Wide(server.Url("/drip")).c_str(), &buffer, 0, 0, -1, nullptr, u"", &progress);
    ASSERT_NE(worker, nullptr);
    // Progress above zero means that part of the body has arrived, so the stop falls inside the
    // transfer.
    ASSERT_TRUE(WaitUntil([&] { return progress > 0.0f; }));
    worker->Stop();
    EXPECT_EQ(server.BusyAnswers(), 1);
    WorkerThread::Destroy(worker);
    EXPECT_TRUE(log.TraceContains("[WS] Web download aborted at thread 0x"));
    EXPECT_GT(progress, 0.0f);
    EXPECT_LT(progress, 1.0f);
    // What arrived is kept for a resume, and it is the start of the body.
    EXPECT_LT(buffer.Size(), 100000u);
    EXPECT_EQ(Contents(buffer), Pattern(100000).substr(0, buffer.Size()));
}

TEST(WebDownload, DownloadsOnOneHandleShareOneConnection)
{
    HttpTestServer server;
    std::string body = Pattern(4 * 65536);
    server.Serve("/chunks", Body(body));
    WebHandle handle = CreateWebHandle(false);
    ASSERT_NE(handle, nullptr);
    std::string joined;
    // Four ranges starting at 0, 65536, 131072 and 196608. As the end is exclusive, the next start
    // equals the last end and the pieces join without gap or overlap.
    for (int start = 0; start < int(body.size()); start += 65536) {
        ByteBuffer buffer;
        EXPECT_EQ(FetchNow(server.Url("/chunks"), buffer, start, start + 65536, handle), 1.0f);
        joined += Contents(buffer);
    }
    FreeWebHandle(handle);
    EXPECT_EQ(joined, body);
    auto requests = server.Requests("/chunks");
    ASSERT_EQ(requests.size(), 4u);
    // The server notes a connection for each request; equal values mean that the handle kept the
    // first one open.
    for (const auto& request : requests)
        EXPECT_EQ(request.mConnection, requests[0].mConnection);
}

TEST(WebDownload, FollowsRedirectsAndRemembersThemOnItsHandle)
{
    HttpTestServer server;
    std::string body = Pattern(700);
    server.Serve("/old", Status(302, server.Url("/middle")));
    server.Serve("/middle", Status(301, "/new"));  // relative: resolved against /middle
    server.Serve("/new", Body(body));
    // Both downloads have to use this handle, since it carries the learned target from one to the
    // other. The first costs three requests, the second only one.
    WebHandle handle = CreateWebHandle(false);
    ASSERT_NE(handle, nullptr);

    ByteBuffer first, second;
    EXPECT_EQ(FetchNow(server.Url("/old"), first, 0, -1, handle), 1.0f);
    EXPECT_EQ(Contents(first), body);
    EXPECT_EQ(FetchNow(server.Url("/old"), second, 0, -1, handle), 1.0f);
    EXPECT_EQ(Contents(second), body);
    // The second download went straight to the last target.
    EXPECT_EQ(server.Requests("/old").size(), 1u);
    EXPECT_EQ(server.Requests("/middle").size(), 1u);
    EXPECT_EQ(server.Requests("/new").size(), 2u);
    FreeWebHandle(handle);
}

TEST(WebDownload, ARedirectLoopEndsAfterEightTargetsAndFails)
{
    HttpTestServer server;
    server.Serve("/ping", Status(302, "/pong"));
    server.Serve("/pong", Status(302, "/ping"));
    ByteBuffer buffer;
    // The call is synchronous, so an endless loop would hang here. The nine requests alternate,
    // five to /ping and four to /pong.
    EXPECT_EQ(FetchNow(server.Url("/ping"), buffer), 0.0f);
    EXPECT_EQ(buffer.Size(), 0u);
    // The first request and eight followed redirects; a ninth is not followed.
    EXPECT_EQ(server.Requests().size(), 9u);
}

TEST(WebDownload, ARedirectAfterPartialDataStartsTheNewTargetFromScratch)
{
    HttpTestServer server;
    std::string moved = Pattern(800);
    HttpReply cut = Body(std::string(1000, 'x'));
    cut.mCutAfter = 400;
    // The first attempt leaves 400 bytes of 'x' in the buffer, and the retry is then sent
    // elsewhere.
    server.Serve("/moving", {cut, Status(307, "/moved")});
    server.Serve("/moved", Body(moved));
    ByteBuffer buffer;
    std::atomic<float> progress{-1.0f};
    WorkerThread* worker = StartWebDownload(Wide(server.Url("/moving")).c_str(), &buffer, 0, 0, -1, nullptr, u"", &progress);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return progress == 1.0f; }));
    WorkerThread::Destroy(worker);
    EXPECT_EQ(Contents(buffer), moved);
    ASSERT_EQ(server.Requests("/moved").size(), 1u);
    // Continuing at byte 400 would join the start of one resource to the end of another, so the
    // stored bytes are dropped and the new target is asked for in full.
    EXPECT_EQ(server.Requests("/moved")[0].Header("range"), "");
}

TEST(WebDownload, OnlyFetchesOverHttp)
{
    VexelTest::TempDir dir;
    // The file really exists, so an empty buffer below comes from the refused scheme and not from
    // a missing file.
    std::string secret = dir.Write("secret.txt", "local file");
    HttpTestServer server;
    server.Serve("/to-file", Status(302, "file://" + secret));
    // The scheme has to be checked twice: on the address passed in and on the target of a
    // redirect.
    for (const std::string& url : {"file://" + secret, server.Url("/to-file")}) {
        SCOPED_TRACE(url);
        ByteBuffer buffer;
        EXPECT_NE(FetchNow(url, buffer), 1.0f);
        EXPECT_EQ(buffer.Size(), 0u);
    }
}

TEST(WebDownload, SendsAddedHeadersButNoInjectedLines)
{
    HttpTestServer server;
    server.Serve("/h", Body("ok"));
    WebHandle handle = CreateWebHandle(false);
    ASSERT_NE(handle, nullptr);
    AddWebHeader(handle, u"Host: game.example");
    // A header containing a line break is dropped whole. Cutting it at the break would still send
    // X-Bad, which is checked below.
    AddWebHeader(handle, u"X-Bad: 1\r\nX-Injected: 1");
    AddWebHeader(handle, u"");
    ByteBuffer buffer;
    // The same holds for the cookie: the line break costs the entire cookie header, yet the
    // download itself succeeds.
    EXPECT_EQ(FetchNow(server.Url("/h"), buffer, 0, -1, handle, u"a=1\r\nX-Cookie-Injected: 1"), 1.0f);
    auto requests = server.Requests("/h");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("host"), "game.example");
    EXPECT_EQ(requests[0].Header("x-bad"), "");
    EXPECT_EQ(requests[0].Header("x-injected"), "");
    EXPECT_EQ(requests[0].Header("x-cookie-injected"), "");
    EXPECT_EQ(requests[0].Header("cookie"), "");
    FreeWebHandle(handle);
}

TEST(WebDownload, TimeLimitsBecomeWholeSeconds)
{
    // Milliseconds are rounded down, 2999 to 2, but a positive limit gives at least 1: 500 would
    // otherwise become 0, the result for 0 and -1.
    struct {
        int mLimit;
        long mSeconds;
    } cases[] = {{3000, 3}, {500, 1}, {1000, 1}, {2999, 2}, {0, 0}, {-1, 0}};
    for (auto test : cases)
        EXPECT_EQ(WebTimeoutSeconds(test.mLimit), test.mSeconds) << test.mLimit;
}

TEST(WebDownload, ATimeLimitEndsAStalledSynchronousDownload)
{
    HttpTestServer server;
    HttpReply stall = Body("late");
    stall.mStallMs = 600000;
    server.Serve("/slow", stall);
    ByteBuffer buffer;
    std::atomic<float> progress{-1.0f};
    // The 500 ms become a limit of one second, while the server holds its answer for ten minutes.
    // The null return shows that no worker was made to retry.
    EXPECT_EQ(StartWebDownload(Wide(server.Url("/slow")).c_str(), &buffer, 500, 0, -1, nullptr, u"", &progress), nullptr);
    EXPECT_EQ(progress, 0.0f);
    EXPECT_EQ(buffer.Size(), 0u);
}

namespace {

// Gathers what the data callback receives. mTotalsAgree stays false after the first mismatch, so
// one check at the end covers all blocks.
struct Collected {
    std::string mBytes;
    bool mTotalsAgree = true;
    int mArgument = 0;
};

void Collect(const _byte* data, _dword size, _dword total, void* argument1, void* argument2)
{
    auto* collected = static_cast<Collected*>(argument1);
    // Compared before the append, because total counts the bytes handed over before this block:
    // blocks of 100 and 50 bytes come with totals 0 and 100.
    collected->mTotalsAgree = collected->mTotalsAgree && total == collected->mBytes.size();
    collected->mArgument = *static_cast<int*>(argument2);
    collected->mBytes.append(reinterpret_cast<const char*>(data), size);
}

} // namespace

TEST(WebDownload, HandsEveryBlockToTheDataCallback)
{
    HttpTestServer server;
    std::string body = Pattern(300000);
    server.Serve("/stream", Body(body));
    server.Serve("/gone", Status(404));
    Collected collected;
    int argument = 77;
    std::atomic<float> progress{-1.0f};
    // The range covers 200000 bytes. The totals count from 0, not from the range start of 1000,
    // since they are compared with what was collected.
    EXPECT_EQ(StartWebDownload(Wide(server.Url("/stream")).c_str(), Collect, &collected, &argument, -1, 1000, 201000,
                               nullptr, u"", &progress),
              nullptr);
    EXPECT_EQ(progress, 1.0f);
    EXPECT_EQ(collected.mBytes, body.substr(1000, 200000));
    EXPECT_TRUE(collected.mTotalsAgree);
    EXPECT_EQ(collected.mArgument, 77);

    Collected error;
    // Progress may be null when the caller does not need it. The error page must not reach the
    // callback either.
    StartWebDownload(Wide(server.Url("/gone")).c_str(), Collect, &error, &argument, -1, 0, -1, nullptr, u"", nullptr);
    EXPECT_EQ(error.mBytes, "");
}

TEST(WebDownload, AMultiHandleHandsTheTransferOverToItsPoller)
{
    HttpTestServer server;
    std::string body = Pattern(20000);
    server.Serve("/polled", Status(303, "/target"));
    server.Serve("/target", Body(body));
    WebHandle handle = CreateWebHandle(true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(IsMultiWebHandle(handle));
    ByteBuffer buffer;
    std::atomic<float> progress{-1.0f};
    // A limit of 0 would otherwise return a worker. With a multi handle it returns null with the
    // transfer still to be driven, so buffer and progress have to live until the polling is done.
    EXPECT_EQ(StartWebDownload(Wide(server.Url("/polled")).c_str(), &buffer, 0, 0, -1, handle, u"", &progress), nullptr);
    int polls = 0;
    // Polling also carries the transfer through the redirect. The count ends the loop if the
    // transfer never finishes, so the test fails instead of hanging.
    while (PollWebHandle(handle, 100) && polls < 10000)
        polls++;
    EXPECT_EQ(progress, 1.0f);
    EXPECT_EQ(Contents(buffer), body);
    EXPECT_FALSE(PollWebHandle(handle, 0));
    FreeWebHandle(handle);
}
