/*
 * Drives a worker's job queue through start, suspend, resume and stop. Jobs run on the worker's
 * thread and report through atomics, which the test polls with WaitUntil or reads after a stop. A
 * job that returns true is queued again, one that returns false is done. Workers from Create are
 * given back to Destroy, while those on the stack end with their scope.
 */
#include "download/worker_thread.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Vexel;

using VexelTest::WaitUntil;

namespace {

// mWanted needs no atomic because it is set before the worker exists and only read afterwards.
struct Counter {
    std::atomic<int> mRuns{0};
    int mWanted = 1;
    std::atomic<_dword> mLastParameter{0};
};

bool CountingJob(WorkerThread*, void* userData, _dword parameter)
{
    auto* counter = static_cast<Counter*>(userData);
    // Stored before the run count rises, so a test that has seen the new count also sees the
    // parameter of that run.
    counter->mLastParameter = parameter;
    // With mWanted at 3, runs 1 and 2 return true and run 3 returns false. A later entry runs just
    // once, since 4 is not below 3.
    return ++counter->mRuns < counter->mWanted;
}

} // namespace

TEST(WorkerThread, RunsTheJobAgainWhileItAsksThenIdles)
{
    Counter counter;
    counter.mWanted = 3;
    WorkerThread* worker = WorkerThread::Create(CountingJob, &counter);
    ASSERT_NE(worker, nullptr);
    EXPECT_NE(worker->ThreadId(), 0u);
    EXPECT_EQ(worker->Interval(), 100);
    EXPECT_TRUE(WaitUntil([&] { return worker->IsIdle(); }));
    EXPECT_EQ(counter.mRuns, 3);
    EXPECT_EQ(counter.mLastParameter, 0u);

    worker->Enqueue(CountingJob, &counter, 7);
    EXPECT_TRUE(WaitUntil([&] { return counter.mRuns == 4; }));
    EXPECT_EQ(counter.mLastParameter, 7u);
    WorkerThread::Destroy(worker);
}

TEST(WorkerThread, StartTwiceFailsAndSuspendedJobsWaitForResume)
{
    Counter counter;
    WorkerThread worker;
    // Queued before the thread exists; the entry has to survive until Start and Resume.
    worker.Enqueue(CountingJob, &counter, 5);
    ASSERT_TRUE(worker.Start(10, true));
    EXPECT_FALSE(worker.Start(10, false));
    EXPECT_EQ(worker.Interval(), 10);
    EXPECT_EQ(counter.mRuns, 0);
    worker.Resume();
    EXPECT_TRUE(WaitUntil([&] { return counter.mRuns == 1; }));
    EXPECT_EQ(counter.mLastParameter, 5u);
    worker.Stop();
    EXPECT_TRUE(worker.IsStopRequested());
}

TEST(WorkerThread, StopDropsQueuedJobsAndIgnoresNewOnes)
{
    Counter counter;
    {
        WorkerThread worker;
        worker.Enqueue(CountingJob, &counter, 0);
        ASSERT_TRUE(worker.Start(10, true));
        // The worker is still suspended, so the stop has to end a thread that has never run a job.
        worker.Stop();
        worker.Enqueue(CountingJob, &counter, 0);
    }
    // Checked after the worker is destroyed, when no late run can change the count.
    EXPECT_EQ(counter.mRuns, 0);
}

namespace {

struct Sleeper {
    std::atomic<bool> mSleeping{false};
    std::atomic<bool> mWoken{false};
    std::atomic<bool> mSleepResult{true};
};

bool SleepingJob(WorkerThread* worker, void* userData, _dword)
{
    auto* sleeper = static_cast<Sleeper*>(userData);
    sleeper->mSleeping = true;
    // Far longer than any test: only a stop ends it.
    sleeper->mSleepResult = worker->Sleep(600000);
    sleeper->mWoken = true;
    return false;
}

bool SelfStoppingJob(WorkerThread* worker, void* userData, _dword)
{
    worker->Stop();
    // Reached only if Stop returns when called on the worker's own thread, where waiting for that
    // thread to end would never finish.
    static_cast<Counter*>(userData)->mRuns++;
    return true;
}

} // namespace

TEST(WorkerThread, StopWakesASleepingJob)
{
    Sleeper sleeper;
    WorkerThread* worker = WorkerThread::Create(SleepingJob, &sleeper);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return sleeper.mSleeping.load(); }));
    worker->Stop();
    // Checked without waiting: Stop returns only after the running job has ended.
    EXPECT_TRUE(sleeper.mWoken);
    EXPECT_FALSE(sleeper.mSleepResult);
    WorkerThread::Destroy(worker);
}

TEST(WorkerThread, AJobMayStopItsOwnWorker)
{
    Counter counter;
    WorkerThread* worker = WorkerThread::Create(SelfStoppingJob, &counter);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return worker->IsStopRequested(); }));
    // The stop request is visible before the job raises its count, so the count is read only once
    // the thread is gone.
    WorkerThread::Destroy(worker);
    // Stopped from within, the re-queued entry never ran again.
    EXPECT_EQ(counter.mRuns, 1);
}

namespace {

void CountNotify(void* context)
{
    ++*static_cast<std::atomic<int>*>(context);
}

} // namespace

TEST(WorkerThread, StopCallsTheInstalledNotifyOnlyWhileInstalled)
{
    Sleeper sleeper;
    std::atomic<int> notified{0};
    WorkerThread* worker = WorkerThread::Create(SleepingJob, &sleeper);
    ASSERT_NE(worker, nullptr);
    worker->SetStopNotify(CountNotify, &notified);
    worker->SetStopNotify(nullptr, nullptr);
    // Installing, clearing and installing again must leave one notify in place, so the stop below
    // counts 1 and not 2.
    worker->SetStopNotify(CountNotify, &notified);
    worker->Stop();
    EXPECT_EQ(notified, 1);
    WorkerThread::Destroy(worker);
}
