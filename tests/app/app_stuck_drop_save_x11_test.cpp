// The real program on a real X server with a mount that never answers, where the window itself
// would otherwise wait for it:
// - a folder dropped on the list pane whose directory test waits for the mount (a folder of the
//   home that became a link to the mount after the folder tree listed it): the window keeps
//   answering, the progress window shows, and Stop leaves the list pane as it was, with nothing
//   said; the main window's close box ends the program;
// - the save dialog shown the folder that holds the mount: its own thread, which reads the
//   entries' details, is left waiting for the mount, and still Cancel and the main window's close
//   box end the program at once.

#include "StuckMount.h"
#include "StuckProgram.h"
#include "x11_close_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHomeRow = 1;
constexpr std::size_t kStartRows = 5; // the desktop, Home, Computer, Network, Trash

// A temporary folder, removed with what it holds.
class TempFolder {
public:
    explicit TempFolder(const char* name) {
        std::string pattern = (fs::temp_directory_path() / name).string() + "-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored); // a link to the mount is removed, not followed
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path;
};

// The listing file's first line, without its CR LF.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The program in `home`, its main window shown and its folder tree's rows drawn.
struct ShownProgram {
    std::optional<RealProgram> program;
    unsigned long window = 0;
    QPoint place;
    std::vector<int> rows;

    void Start(const std::string& home) {
        program.emplace(home);
        ASSERT_TRUE(program->Started());
        window = WaitForWindow(kMainTitle, kStuckWindowLimit);
        ASSERT_NE(window, 0u) << "the main window never showed";
        const QRect geometry = GeometryOf(window);
        ASSERT_FALSE(geometry.isEmpty());
        place = geometry.topLeft();
        WaitForRows(kStartRows);
    }
    void WaitForRows(std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + kStuckWindowLimit;
        do {
            rows = FolderTreeRowCentres(place);
        } while (rows.size() < count && std::chrono::steady_clock::now() < end);
        ASSERT_GE(rows.size(), count) << "the folder tree's rows were not found";
    }
    // "Save list" (at 9,4 in the top strip, 71 x 22): the full path typed in the dialog's name
    // box, and the confirmation dismissed.
    void SaveListTo(const std::string& listing) const {
        ClickAt(place + QPoint(9 + 35, 4 + 11));
        const unsigned long dialog = WaitForWindow("^Save As$", kStuckWindowLimit);
        ASSERT_NE(dialog, 0u) << "the save dialog never showed";
        Output("xdotool windowfocus --sync " + std::to_string(dialog) + " key ctrl+a type '" +
               listing + "'");
        Output("xdotool key Return");
        const unsigned long saved = WaitForWindow(kMainTitle, kStuckWindowLimit, {window});
        ASSERT_NE(saved, 0u) << "no confirmation of the save";
        Output("xdotool windowfocus --sync " + std::to_string(saved) + " key Return");
        ASSERT_TRUE(WaitUntilHidden(saved, kMainTitle, kStuckWindowLimit));
    }
};

enum class EndBy { StopButton, Escape, ProgressCloseBox, MainCloseBox };

struct DropCase {
    const char* name;
    EndBy end;
};

class StuckDropTest : public ::testing::TestWithParam<DropCase> {};

// The home holds "later", an ordinary folder when the folder tree lists it; then it becomes a
// link to the mount point, and is dragged onto the list pane, which shows "Computer" until then.
TEST_P(StuckDropTest, TheDirectoryTestWaitsWithTheWindowAnsweringAndStopKeepsThePane) {
    StuckMount mount;
    if (!mount.Available())
        GTEST_SKIP() << mount.Reason();
    const TempFolder home("ravelmark-stuck-drop-home");
    ASSERT_FALSE(home.path.empty());
    const std::string later = home.path + "/later";
    fs::create_directory(later);
    ShownProgram shown;
    shown.Start(home.path);
    if (HasFatalFailure())
        return;
    ClickAt(shown.place + QPoint(60, shown.rows[kHomeRow] - shown.place.y()), 2);
    shown.WaitForRows(kStartRows + 1);
    if (HasFatalFailure())
        return;
    const int laterY = shown.rows[kHomeRow + 1] - shown.place.y();
    fs::remove(later);
    fs::create_directory_symlink(mount.MountPoint(), later);

    Drag(shown.place + QPoint(60, laterY), shown.place + QPoint(177 + 250, 29 + 236));
    const unsigned long progress = WaitForWindow(kProgressTitle, kStuckWindowLimit);
    ASSERT_NE(progress, 0u) << "the progress window never showed: the window is held";
    const double share = CpuShareOver(shown.program->Pid(), 3s);
    EXPECT_LT(share, 0.05) << "the program spins while it waits";
    std::printf("[ cpu    ] while waiting: %.3f of a core\n", share);

    const DropCase& c = GetParam();
    switch (c.end) {
    case EndBy::StopButton:
        ClickAt(StopButtonOf(progress));
        break;
    case EndBy::Escape:
        Output("xdotool windowfocus --sync " + std::to_string(progress) + " key Escape");
        break;
    case EndBy::ProgressCloseBox:
        ASSERT_TRUE(SendDeleteWindow(progress));
        break;
    case EndBy::MainCloseBox:
        ASSERT_TRUE(SendDeleteWindow(shown.window));
        EXPECT_EQ(shown.program->WaitForExit(kStuckExitLimit), std::optional<int>(0));
        return;
    }
    ASSERT_TRUE(WaitUntilHidden(progress, kProgressTitle, kStuckWindowLimit))
        << "the progress window stayed after the stop";
    EXPECT_TRUE(NoNewWindowWithin(kMainTitle, 1500ms, {shown.window})) << "a box came after Stop";

    // The pane is as it was: "Save list" writes it, "Computer" at its top.
    const TempFolder out("ravelmark-stuck-drop-out");
    ASSERT_FALSE(out.path.empty());
    shown.SaveListTo(out.path + "/list.txt");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(FirstLine(out.path + "/list.txt"), "Computer");

    ASSERT_TRUE(SendDeleteWindow(shown.window));
    EXPECT_EQ(shown.program->WaitForExit(kStuckExitLimit), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Ends, StuckDropTest,
                         ::testing::Values(DropCase{"StopButton", EndBy::StopButton},
                                           DropCase{"Escape", EndBy::Escape},
                                           DropCase{"ProgressCloseBox", EndBy::ProgressCloseBox},
                                           DropCase{"MainCloseBox", EndBy::MainCloseBox}),
                         [](const ::testing::TestParamInfo<DropCase>& param) {
                             return param.param.name;
                         });

// Whether a thread of the process sleeps in a request to a FUSE file system: the kernel names
// the function a sleeping thread waits in.
bool AThreadWaitsForFuse(pid_t pid) {
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "wchan");
        std::string wchan;
        std::getline(in, wchan);
        if (wchan.find("fuse") != std::string::npos || wchan == "request_wait_answer")
            return true;
    }
    return false;
}

// The save dialog is taken to the folder that holds the mount (its path typed in the name box,
// then Enter), where Qt's thread that reads the entries' details stays waiting for the mount;
// Cancel (Escape), then the main window's close box: the program ends at once, with 0.
TEST(StuckSaveDialogTest, TheDialogsWaitingThreadDoesNotHoldTheProgramsEnd) {
    StuckMount mount;
    if (!mount.Available())
        GTEST_SKIP() << mount.Reason();
    ShownProgram shown;
    shown.Start(mount.Parent());
    if (HasFatalFailure())
        return;
    ClickAt(shown.place + QPoint(9 + 35, 4 + 11));
    const unsigned long dialog = WaitForWindow("^Save As$", kStuckWindowLimit);
    ASSERT_NE(dialog, 0u) << "the save dialog never showed";
    Output("xdotool windowfocus --sync " + std::to_string(dialog) + " key ctrl+a type '" +
           mount.Parent() + "/'");
    Output("xdotool key Return");
    const auto end = std::chrono::steady_clock::now() + kStuckWindowLimit;
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < end) {
        waiting = AThreadWaitsForFuse(shown.program->Pid());
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(waiting) << "no thread of the program waits for the mount: the dialog did not "
                            "show its folder";
    // The window still answers meanwhile: the dialog goes on Escape.
    Output("xdotool windowfocus --sync " + std::to_string(dialog) + " key Escape");
    ASSERT_TRUE(WaitUntilHidden(dialog, "^Save As$", kStuckWindowLimit))
        << "the dialog did not go on Escape";
    EXPECT_TRUE(AThreadWaitsForFuse(shown.program->Pid()));

    ASSERT_TRUE(SendDeleteWindow(shown.window));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(shown.program->WaitForExit(kStuckExitLimit), std::optional<int>(0));
    std::printf("[ timing ] close box to exit: %.3f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
}

} // namespace
