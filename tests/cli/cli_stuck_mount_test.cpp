// ravelmark-list over a mount that never answers: Ctrl-C or SIGTERM ends it at once, with the
// listing's file left as it was; and on a terminal, the progress line while it waits.

#include "CliTrees.h"
#include "CommandRun.h"
#include "StuckMount.h"

#include <gtest/gtest.h>

#include <pty.h>

#include <regex>
#include <string>
#include <vector>

namespace ravelmark::testing {
namespace {

const std::string kProgram = RAVELMARK_LIST;
using std::chrono::milliseconds;

class StuckCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mount.Available())
            GTEST_SKIP() << mount.Reason();
    }
    StuckMount mount;
    TemporaryFolder folder;
};

TEST_F(StuckCommandTest, SignalStopsTheWalkAndKeepsTheEarlierFile) {
    const std::string out = folder.Path() + "/listing.txt";
    for (const int signal : {SIGINT, SIGTERM}) {
        MakeFile(out, "the earlier listing\r\n");
        CommandOptions options;
        options.signal = signal;
        options.signalAfter = milliseconds(1000);
        const CommandResult result =
            RunCommand({kProgram, "-L", "5", "-o", out, mount.Parent()}, options);
        EXPECT_EQ(result.status, 128 + signal);
        EXPECT_TRUE(std::regex_match(
            result.err, std::regex("ravelmark-list: stopped after [0-9]+ items: " + out +
                                   " was left as it was\n")))
            << result.err;
        EXPECT_LT(result.signalToEnd, milliseconds(2000));
        EXPECT_EQ(ReadFile(out), "the earlier listing\r\n");
        // Nothing else left beside it.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder.Path()))
            ++entries;
        EXPECT_EQ(entries, 1u);
    }
}

// The dead mount as FOLDER itself: the directory test is what waits.
TEST_F(StuckCommandTest, SignalStopsTheFolderTest) {
    CommandOptions options;
    options.signal = SIGINT;
    options.signalAfter = milliseconds(700);
    const CommandResult result = RunCommand({kProgram, mount.MountPoint()}, options);
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.err, "ravelmark-list: the listing is incomplete: stopped after 0 items\n");
    EXPECT_EQ(result.out, "");
    EXPECT_LT(result.signalToEnd, milliseconds(2000));
}

// A folder whose only entry leads into the dead mount: the walk stops after the folder itself,
// said in the singular, as the window says it.
TEST_F(StuckCommandTest, OneItemIsSaidInTheSingular) {
    const std::string top = folder.Path() + "/top";
    std::filesystem::create_directory(top);
    std::filesystem::create_directory_symlink(mount.MountPoint(), top + "/into-the-mount");
    CommandOptions options;
    options.signal = SIGINT;
    options.signalAfter = milliseconds(1000);
    const CommandResult result = RunCommand({kProgram, top}, options);
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.err, "ravelmark-list: the listing is incomplete: stopped after 1 item\n");
}

// On a terminal, a wait longer than half a second shows how far the walk is, and the line is
// taken away before the message.
TEST_F(StuckCommandTest, ProgressLineOnATerminalOnly) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1); // only standard error stays on the terminal
        ::execl(kProgram.c_str(), kProgram.c_str(), mount.Parent().c_str(), nullptr);
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    const auto start = std::chrono::steady_clock::now();
    bool sent = false;
    for (;;) {
        pollfd fd{terminal, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0)
                break;
            shown.append(buffer, static_cast<std::size_t>(got));
        }
        const auto now = std::chrono::steady_clock::now();
        if (!sent && now - start > milliseconds(1500)) {
            ::kill(child, SIGINT);
            sent = true;
        }
        if (now - start > milliseconds(10000))
            break;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r[0-9]+ items, reading ")))
        << ::testing::PrintToString(shown);
    // The line erased, then the message on a line of its own (the terminal adds its CR).
    EXPECT_TRUE(std::regex_search(
        shown, std::regex("\r\x1b\\[Kravelmark-list: the listing is incomplete: stopped after "
                          "[0-9]+ items\r\n$")))
        << ::testing::PrintToString(shown);
}

} // namespace
} // namespace ravelmark::testing
