/*
 * Turns consistency reports into test failures unless a live expectation claims them. The hook
 * installed in the engine globals hands each report to Reported, which searches a process-wide
 * stack of expectations linked through mOuter. Constructors push onto that stack; destructors pop
 * and check the count. One mutex guards both the links and the counts.
 */
#include "support/consistency_reports.h"

#include "common/engine_globals.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <mutex>

namespace VexelTest {

struct ConsistencyReports {
    static void Reported(const char16_t* report);
    // Worker threads report too, so the expectations are guarded.
    static inline std::mutex sLock;
    static inline ExpectConsistencyReport* sInnermost = nullptr;
};

void ConsistencyReports::Reported(const char16_t* report)
{
    std::string text = Narrow(report);
    {
        std::lock_guard<std::mutex> lock(sLock);
        // The innermost match takes the report alone: with "disk" outside and "disk full" inside,
        // a "disk full" report leaves the outer count at 0.
        for (ExpectConsistencyReport* expected = sInnermost; expected != nullptr; expected = expected->mOuter)
            if (text.find(expected->mText) != std::string::npos) {
                expected->mCount++;
                return;
            }
    }
    ADD_FAILURE() << "Unexpected consistency report:\n" << text;
}

void FailOnConsistencyReports()
{
    Vexel::Globals().mAssertReported = &ConsistencyReports::Reported;
}

void StopFailingOnConsistencyReports()
{
    Vexel::Globals().mAssertReported = nullptr;
}

ExpectConsistencyReport::ExpectConsistencyReport(std::string text) : mText(std::move(text))
{
    std::lock_guard<std::mutex> lock(ConsistencyReports::sLock);
    mOuter = ConsistencyReports::sInnermost;
    ConsistencyReports::sInnermost = this;
}

ExpectConsistencyReport::~ExpectConsistencyReport()
{
    int count;
    {
        std::lock_guard<std::mutex> lock(ConsistencyReports::sLock);
        // Puts back the head saved at construction, so expectations must end in reverse order of
        // creation, across all threads.
        ConsistencyReports::sInnermost = mOuter;
        count = mCount;
    }
    if (count == 0)
        ADD_FAILURE() << "Expected a consistency report containing \"" << mText << "\", but none came";
}

int ExpectConsistencyReport::Count() const
{
    std::lock_guard<std::mutex> lock(ConsistencyReports::sLock);
    return mCount;
}

} // namespace VexelTest
