// A test program for the skip report itself: one case passes, one skips with a reason, and one
// fails when PROBE_FAIL is set. check_skip_report.sh runs it with filters and reads its output.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(Probe, Passes) {
    EXPECT_TRUE(true);
}

TEST(Probe, Skips) {
    GTEST_SKIP() << "nothing to run it on\nsecond line";
}

TEST(Probe, FailsWhenAsked) {
    EXPECT_EQ(std::getenv("PROBE_FAIL"), nullptr);
}
