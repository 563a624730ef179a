// Consistency reports during a test fail it, unless the test expects one with ExpectConsistencyReport.
#pragma once

#include <string>

namespace VexelTest {

// Routes every consistency report of this process to the running test as a failure. Every test
// program does this before its first test (consistency_report_environment.cpp).
void FailOnConsistencyReports();
void StopFailingOnConsistencyReports();

// While it lives, reports containing the text are expected instead of failing the test; at its
// end the test fails unless at least one such report came. Reports may come from any thread.
class ExpectConsistencyReport {
public:
    explicit ExpectConsistencyReport(std::string text);
    ~ExpectConsistencyReport();
    ExpectConsistencyReport(const ExpectConsistencyReport&) = delete;
    ExpectConsistencyReport& operator=(const ExpectConsistencyReport&) = delete;

    // How many matching reports came so far.
    int Count() const;

private:
    friend struct ConsistencyReports;
    std::string mText;
    int mCount = 0;
    ExpectConsistencyReport* mOuter;
};

} // namespace VexelTest
