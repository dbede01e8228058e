// Linked into every test program. ctest knows only a program's exit status, so a program whose
// cases skipped (a mount that could not be made, a user that could not be added) would count as
// passed. When a run ends with no failure but with cases skipped, or with no case run at all, this
// prints one line per skipped case with its reason, beginning with a mark that the tests' CMake
// registration gives ctest as the program's skip pattern: ctest then lists the program as skipped,
// and scripts/test.sh names each case. A run with a failure prints nothing here, so a failure is
// never reported as a skip.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

class SkipReport : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& run) override {
        if (!run.Passed())
            return;
        if (run.test_to_run_count() == 0) {
            std::printf("[ravelmark skipped] %s: no case ran\n", ProgramName().c_str());
            std::fflush(stdout);
            return;
        }
        for (int s = 0; s < run.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *run.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& test = *suite.GetTestInfo(t);
                if (test.should_run() && test.result()->Skipped())
                    std::printf("[ravelmark skipped] %s.%s: %s\n", suite.name(), test.name(),
                                Reason(*test.result()).c_str());
            }
        }
        std::fflush(stdout);
    }

    static std::string Reason(const ::testing::TestResult& result) {
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped()) {
                std::string message = part.message();
                for (char& c : message)
                    if (c == '\n' || c == '\r')
                        c = ' ';
                return message.empty() ? "no reason given" : message;
            }
        }
        return "no reason given";
    }

    static std::string ProgramName() {
        const char* name = program_invocation_short_name;
        return name ? name : "test";
    }
};

// Registered before main() runs, so both mains (GoogleTest's own and the Qt tests') report alike.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReport);
    return true;
}();

} // namespace
