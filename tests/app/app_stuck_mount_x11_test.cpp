// The real program on a real X server, with a mount in the user's home that never answers (a
// network share that went away, a FUSE server that hangs, as sshfs mounts in ~ often do). The
// home is dropped on the list pane with the X server's pointer: the walk lists "a-folder" and
// comes to the mount point "stuck", whose read never returns. The program must still show the
// progress window, stop when asked and go on working, or end when its close box is pressed.
// Nothing here asserts a time; the times seen are printed.

#include "RealProgram.h"
#include "StuckMount.h"
#include "x11_close_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Waits for a window to show, for one to go, and for the program to end; each far past what
// these steps take, so that only a program that hangs runs into them.
constexpr auto kWindowLimit = 20s;
constexpr auto kExitLimit = 60s;

const std::string kMainTitle = "^Ravelmark$";
const std::string kProgressTitle = "^Building the list$";

double Seconds(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The listing file's lines, without their CR LF ends.
std::vector<std::string> ListingLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A folder for the listing file, outside the home with the mount.
class OutputFolder {
public:
    OutputFolder() {
        std::string pattern = (fs::temp_directory_path() / "ravelmark-stuck-out-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~OutputFolder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    std::string path;
};

// The program started with the stuck mount's parent folder as its home, its main window shown.
// The mount is made first and released last: the program is killed, if it is still running,
// before the mount goes.
class StuckHomeProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mount_.Available())
            GTEST_SKIP() << mount_.Reason();
        program_.emplace(mount_.Parent());
        ASSERT_TRUE(program_->Started());
        window_ = WaitForWindow(kMainTitle, kWindowLimit);
        ASSERT_NE(window_, 0u) << "the main window never showed";
        const QRect geometry = GeometryOf(window_);
        ASSERT_FALSE(geometry.isEmpty());
        place_ = geometry.topLeft();
    }

    // Drags "Home", the folder tree's second row, onto the list pane at the start depth of 3,
    // and waits for the progress window: the walk cannot end while "stuck" does not answer.
    // Returns the progress window, 0 when it did not show.
    unsigned long DropTheHomeAndWaitForProgress() {
        // The folder tree at 0,29, 173 wide: its first row the desktop, the second (rows are
        // 16 to 24 pixels high) its first item, the home. The list pane at 177,29, 503 x 472.
        const QPoint from = place_ + QPoint(60, 29 + 28);
        const QPoint to = place_ + QPoint(177 + 250, 29 + 236);
        Drag(from, to);
        released_ = SteadyClock::now();
        const unsigned long progress = WaitForWindow(kProgressTitle, kWindowLimit);
        shown_ = SteadyClock::now();
        return progress;
    }

    StuckMount mount_;
    std::optional<RealProgram> program_;
    unsigned long window_ = 0;
    QPoint place_;
    SteadyClock::time_point released_;
    SteadyClock::time_point shown_;
};

// The text of a message box, read as a user may: a triple click on its text selects the line
// (the label is selectable with the mouse), which the X server then holds as the primary
// selection. Empty when no new selection came.
QString TextOfBox(unsigned long box) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString before = clipboard->text(QClipboard::Selection);
    const QRect geometry = GeometryOf(box);
    if (geometry.isEmpty())
        return {};
    // The box's text stands above its button, its first line 10 to 30 pixels below the top,
    // centred without an icon.
    ClickAt(QPoint(geometry.center().x(), geometry.top() + 20), 3);
    QString text;
    const bool selected = QTest::qWaitFor(
        [&] {
            text = clipboard->text(QClipboard::Selection);
            return !text.isEmpty() && text != before;
        },
        10000);
    return selected ? text : QString();
}

// Whether the list pane, seen on the screen, shows anything below its first row: the pane is
// blank there unless rows are drawn (their names in dark text). Looked at until `limit`, as the
// pane is drawn again after a box over it has gone.
bool PaneShowsRowsBelowItsRoot(QPoint mainWindow, std::chrono::seconds limit) {
    // The list pane at 177,29 in the main window; its first row is 16 to 24 pixels high.
    const QRect band(mainWindow + QPoint(177 + 2, 29 + 26), QSize(300, 90));
    const auto end = SteadyClock::now() + limit;
    do {
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, band.x(), band.y(), band.width(), band.height())
                                 .toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 96)
                    return true;
        QTest::qWait(50);
    } while (SteadyClock::now() < end);
    return false;
}

// Stop pressed while the walk waits for the mount: the box says how many items the pane keeps,
// the pane shows them, and the program goes on working although the abandoned read still
// waits: "Save list" writes what the pane holds, and the close box ends the program with 0.
TEST_F(StuckHomeProgramTest, StopKeepsWhatWasListedAndTheProgramGoesOn) {
    const unsigned long progress = DropTheHomeAndWaitForProgress();
    ASSERT_NE(progress, 0u) << "the progress window never showed";
    const QRect progressGeometry = GeometryOf(progress);
    ASSERT_FALSE(progressGeometry.isEmpty());
    // The Stop button: 75 x 23, centred at the foot of the 420 x 96 window, 12 from its edge.
    const auto stopClicked = SteadyClock::now();
    ClickAt(progressGeometry.topLeft() + QPoint(210, 96 - 12 - 11));
    const unsigned long box = WaitForWindow(kMainTitle, kWindowLimit, {window_});
    const auto boxShown = SteadyClock::now();
    ASSERT_NE(box, 0u) << "no message box after Stop";
    EXPECT_TRUE(WaitUntilHidden(progress, kProgressTitle, kWindowLimit));

    const QString boxText = TextOfBox(box);
    const QRegularExpressionMatch stopped =
        QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral(
                               "The list is incomplete: stopped after (\\d+) items\\.")))
            .match(boxText);
    ASSERT_TRUE(stopped.hasMatch()) << boxText.toStdString();
    const std::size_t items = stopped.captured(1).toULongLong();
    Output("xdotool key Return");
    ASSERT_TRUE(WaitUntilHidden(box, kMainTitle, kWindowLimit)) << "the box did not go";
    // The home's listing was cut short at the mount point: the items it made are shown all the
    // same, not hidden in a collapsed root that this pane gives no button to open.
    EXPECT_TRUE(PaneShowsRowsBelowItsRoot(place_, kWindowLimit))
        << "the pane shows its root alone, although the box counts " << items << " items";

    // "Save list" (at 9,4 in the top strip, 71 x 22), the full path typed in the dialog's name
    // box, and the confirmation dismissed.
    const OutputFolder out;
    ASSERT_FALSE(out.path.empty());
    const std::string listing = out.path + "/list.txt";
    ClickAt(place_ + QPoint(9 + 35, 4 + 11));
    const unsigned long dialog = WaitForWindow("^Save As$", kWindowLimit);
    ASSERT_NE(dialog, 0u) << "the save dialog never showed";
    Output("xdotool windowfocus --sync " + std::to_string(dialog) + " key ctrl+a type '" + listing +
           "'");
    Output("xdotool key Return");
    const unsigned long saved = WaitForWindow(kMainTitle, kWindowLimit, {window_});
    ASSERT_NE(saved, 0u) << "no confirmation of the save";
    EXPECT_EQ(TextOfBox(saved), QString::fromStdString(listing + " saved."));
    Output("xdotool key Return");
    ASSERT_TRUE(WaitUntilHidden(saved, kMainTitle, kWindowLimit));

    // One line per item that the box counted: the home, then its items as far as the walk came
    // (folders first: "a-folder", then the mount point it stopped at).
    const std::vector<std::string> lines = ListingLines(listing);
    EXPECT_EQ(lines.size(), items);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], fs::path(mount_.Parent()).filename().string());
    EXPECT_EQ(lines[1], "\ta-folder");

    ASSERT_TRUE(SendDeleteWindow(window_));
    const auto asked = SteadyClock::now();
    EXPECT_EQ(program_->WaitForExit(kExitLimit), std::optional<int>(0));
    std::printf("[ timing ] release to progress window: %.3f s; Stop clicked to box: %.3f s; "
                "close box to exit: %.3f s\n",
                Seconds(released_, shown_), Seconds(stopClicked, boxShown),
                Seconds(asked, SteadyClock::now()));
}

// The main window's close box while the walk waits for the mount: the program ends with 0,
// although the read it waited for never returns.
TEST_F(StuckHomeProgramTest, TheCloseBoxEndsTheProgramWithZeroWhileTheMountHangs) {
    ASSERT_NE(DropTheHomeAndWaitForProgress(), 0u) << "the progress window never showed";
    ASSERT_TRUE(SendDeleteWindow(window_));
    const auto asked = SteadyClock::now();
    EXPECT_EQ(program_->WaitForExit(kExitLimit), std::optional<int>(0));
    std::printf("[ timing ] release to progress window: %.3f s; close box to exit: %.3f s\n",
                Seconds(released_, shown_), Seconds(asked, SteadyClock::now()));
}

} // namespace
