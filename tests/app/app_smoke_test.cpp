// The real program on a real X server without a window manager: where its window appears, and
// that a close request from the window system ends it with exit code 0.

#include "RealProgram.h"
#include "x11_close_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ravelmark::testing::Output;

// The program, started with arguments that it must not heed, and ended by the test if it is
// still running when the test is over.
class Program : public ravelmark::testing::RealProgram {
public:
    Program() : RealProgram({}, {"-qwindowgeometry", "300x200+5+5", "--maximised"}) {}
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
