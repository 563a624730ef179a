// Compiled into every test program (not into the support library, whose unreferenced objects the
// linker would drop): installs the consistency-report hook around the program's tests.
#include "support/consistency_reports.h"

#include <gtest/gtest.h>

namespace {

class ConsistencyReportEnvironment : public testing::Environment {
public:
    void SetUp() override { VexelTest::FailOnConsistencyReports(); }
    void TearDown() override { VexelTest::StopFailingOnConsistencyReports(); }
};

[[maybe_unused]] testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new ConsistencyReportEnvironment);

} // namespace
