// The real program on a real X server without a window manager: where its window appears, and
// that a close request from the window system ends it with exit code 0.

#include "x11_close_window.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The standard output of a shell command line (xdotool, xwininfo), or nothing on failure.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        output += buffer.data();
    pclose(pipe);
    return output;
}

// The program, started with arguments that it must not heed, and ended by the test if it is
// still running when the test is over.
class Program {
public:
    Program() {
        std::array<char*, 5> argv{
            const_cast<char*>(RAVELMARK_PROGRAM), const_cast<char*>("-qwindowgeometry"),
            const_cast<char*>("300x200+5+5"), const_cast<char*>("--maximised"), nullptr};
        if (posix_spawn(&pid_, RAVELMARK_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Program() {
        if (pid_ > 0 && !exitStatus_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] bool Started() const { return pid_ > 0; }

    // The exit code once the program has ended within the time given, else nothing.
    std::optional<int> WaitForExit(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exitStatus_ = status;
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : 255;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
};

// The visible window whose title matches pattern, waited for up to 20 seconds.
unsigned long FindWindow(const std::string& pattern) {
    const std::string id = Output("timeout 20 xdotool search --sync --onlyvisible --name '" +
                                  pattern + "' | head -n 1");
    return id.empty() ? 0 : std::stoul(id);
}

struct WindowPlace {
    int left = -1;
    int top = -1;
    int width = -1;
    int height = -1;
};

WindowPlace PlaceOf(unsigned long window) {
    const std::string info = Output("xwininfo -id " + std::to_string(window));
    WindowPlace place;
    const std::pair<const char*, int WindowPlace::*> fields[] = {
        {"Absolute upper-left X: +(-?\\d+)", &WindowPlace::left},
        {"Absolute upper-left Y: +(-?\\d+)", &WindowPlace::top},
        {"Width: (\\d+)", &WindowPlace::width},
        {"Height: (\\d+)", &WindowPlace::height},
    };
    for (const auto& [pattern, field] : fields) {
        std::smatch match;
        if (std::regex_search(info, match, std::regex(pattern)))
            place.*field = std::stoi(match[1]);
    }
    return place;
}

TEST(ProgramSmokeTest, MainWindowAppearsAtItsPlaceAndACloseRequestEndsWithZero) {
    Program program;
    ASSERT_TRUE(program.Started());
    const unsigned long window = FindWindow("^Ravelmark$");
    ASSERT_NE(window, 0u);
    const WindowPlace place = PlaceOf(window);
    EXPECT_EQ(place.left, 226);
    EXPECT_EQ(place.top, 111);
    EXPECT_EQ(place.width, 680);
    EXPECT_EQ(place.height, 526);
    ASSERT_TRUE(SendDeleteWindow(window));
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
}

TEST(ProgramSmokeTest, ClosingTheMainWindowEndsTheProgramWhileTheHelpWindowIsShown) {
    Program program;
    ASSERT_TRUE(program.Started());
    const unsigned long window = FindWindow("^Ravelmark$");
    ASSERT_NE(window, 0u);
    // The "?" button: Panel3 at 540,1 in the top strip, the button at 10,3 in it, 23 x 22.
    Output("xdotool mousemove " + std::to_string(226 + 540 + 10 + 11) + " " +
           std::to_string(111 + 1 + 3 + 11) + " click 1");
    const unsigned long help = FindWindow("^Ravelmark Help Screen$");
    ASSERT_NE(help, 0u);
    const WindowPlace helpPlace = PlaceOf(help);
    EXPECT_EQ(helpPlace.width, 525);
    EXPECT_EQ(helpPlace.height, 302);
    // Centred on the 1280 x 1024 screen; with no window manager there is no frame.
    EXPECT_EQ(helpPlace.left, (1280 - 525) / 2);
    EXPECT_EQ(helpPlace.top, (1024 - 302) / 2);
    ASSERT_TRUE(SendDeleteWindow(window));
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
}

} // namespace
