// A worker made with a drop function hands back the user data of every entry it drops unrun, so a
// job that owns its data is freed even when the worker stops before the job gets its turn.
#include "download/worker_thread.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Vexel;

namespace {

struct Owned {
    std::atomic<int> mRuns{0};
    std::atomic<int> mDrops{0};
};

// Asks to run again for ever: at the stop its entry is in the queue or just put back.
bool RepeatingJob(WorkerThread*, void* userData, _dword)
{
    static_cast<Owned*>(userData)->mRuns++;
    return true;
}

void CountDrop(void* userData)
{
    static_cast<Owned*>(userData)->mDrops++;
}

} // namespace

TEST(WorkerDrop, EveryEntryLeftAtTheStopIsDroppedOnce)
{
    for (bool waitForRun : {false, true}) {
        Owned owned;
        WorkerThread* worker = WorkerThread::Create(RepeatingJob, &owned, CountDrop);
        ASSERT_NE(worker, nullptr);
        if (waitForRun) {
            ASSERT_TRUE(VexelTest::WaitUntil([&] { return owned.mRuns.load() > 0; }));
        }
        WorkerThread::Destroy(worker);
        EXPECT_EQ(owned.mDrops.load(), 1) << waitForRun;
    }
}
