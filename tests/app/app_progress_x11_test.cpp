// A long rebuild on a real X server, driven by the X server's own input (xdotool): a "link
// ladder" (41 folders, each holding two symbolic links to the next one) dropped at depth 16 walks
// tens of thousands of nodes. The progress window shows, Stop ends the walk keeping what it
// listed, and in the real program the main window's close box ends the program with exit code 0.
// Nothing here asserts a time; the times seen are printed.

#include "AppListTest.h"

#include "Edit.h"
#include "ProgressWindow.h"
#include "RebuildMonitor.h"
#include "RealProgram.h"
#include "x11_close_window.h"

#include <QProcess>
#include <QPushButton>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

using namespace ravelmark;
using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kDepth = 16;
// The nodes of the ladder at that depth: two children a level, 2^16 - 1 in all.
constexpr std::size_t kLadderNodes = (std::size_t{1} << kDepth) - 1;

double Seconds(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// top: the ladder's first folder; the other 40 go in `rest`. Each holds "a" and "b", links to
// the next folder; the last holds nothing.
void MakeLadder(const std::string& top, const std::string& rest) {
    fs::create_directories(top);
    std::string previous = top;
    for (int i = 1; i <= 40; ++i) {
        const std::string folder = rest + "/L" + std::to_string(i);
        fs::create_directories(folder);
        fs::create_directory_symlink(folder, previous + "/a");
        fs::create_directory_symlink(folder, previous + "/b");
        previous = folder;
    }
}

class ProgressOnXTest : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeLadder(desktop + "/Ladder", root + "/ladder");
        ListWindowsTest::SetUp();
        ShowMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }
};

// Stop, clicked through the X server once the window shows: the walk ends, the pane keeps and
// shows the nodes it made, the box says how many, and the listing holds exactly those.
TEST_F(ProgressOnXTest, StopEndsTheLaddersWalkAndThePaneKeepsWhatItListed) {
    Form1->mask1->setText(QString::number(kDepth));
    const NodeId ladder = FindNode(Form1->tv1, {"Ladder"});
    ASSERT_NE(ladder, kNoNode);
    TShellTreeView* folders = Form1->tv1;
    TShellTreeView* pane = Form1->tv2;
    const QPoint from =
        folders->viewport()->mapToGlobal(folders->visualRect(folders->IndexOf(ladder)).center());
    const QPoint to = pane->viewport()->mapToGlobal(pane->viewport()->rect().center());

    std::optional<SteadyClock::time_point> dropped, shown, stopClicked, stopped, returned;
    const auto drop = pane->OnDragDrop;
    pane->OnDragDrop = [&](TShellTreeView* sender, QObject* source, int x, int y) {
        dropped = SteadyClock::now();
        drop(sender, source, x, y);
        returned = SteadyClock::now();
    };
    // Once the window shows: Stop clicked with the X server's pointer.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, Form1, [&] {
        ProgressWindow* window = Form1->Rebuilds().Window();
        if (window == nullptr || !window->isVisible() || shown)
            return;
        shown = SteadyClock::now();
        QObject::connect(window, &ProgressWindow::stopRequested, window, [&] {
            if (!stopped)
                stopped = SteadyClock::now();
        });
        const QPoint stop =
            window->StopButton()->mapToGlobal(window->StopButton()->rect().center());
        stopClicked = SteadyClock::now();
        QProcess::startDetached(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                 QString::number(stop.x()), QString::number(stop.y()),
                                 QStringLiteral("click"), QStringLiteral("1")});
    });
    watch.start(10);
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), DragSteps(from, to));
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.has_value(); }, 120000))
        << "the drop did not end";
    watch.stop();
    xdotool.waitForFinished(10000);
    pane->OnDragDrop = drop;

    ASSERT_TRUE(dropped && shown) << "the progress window never showed";
    ASSERT_TRUE(stopped) << "Stop was not seen";
    std::printf("[ timing ] drop to progress window: %.3f s; Stop clicked to seen: %.3f s; "
                "Stop seen to the drop's end: %.3f s\n",
                Seconds(*dropped, *shown), Seconds(*stopClicked, *stopped),
                Seconds(*stopped, *returned));

    const std::size_t held = pane->Tree().NodeCount();
    EXPECT_GT(held, 1u);
    EXPECT_LT(held, kLadderNodes);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Message);
    EXPECT_EQ(boxes_.boxes[0].text,
              QStringLiteral("The list is incomplete: stopped after %1 items.").arg(held));
    EXPECT_FALSE(Form1->Rebuilds().Window()->isVisible());
    ExpectPaneShowsItsNodes();

    // The listing names exactly the nodes held: distinct paths of "a" and "b" down to 15 links.
    const std::string listing = PaneListing();
    EXPECT_TRUE(listing.starts_with("Ladder\r\n"));
    const std::set<std::string> paths = ListedPaths(listing);
    EXPECT_EQ(paths.size() + 1, held);
    for (const std::string& path : paths) {
        ASSERT_TRUE(std::regex_match(path, std::regex("[ab](/[ab]){0,14}"))) << path;
    }
}

// The real program, in a home whose desktop folder is the ladder's first folder.
using Program = RealProgram;

// The visible window whose title matches pattern, looked for every 20 ms for up to 20 seconds
// (xdotool's own --sync looks only twice a second); 0 when none.
unsigned long FindWindow(const std::string& pattern) {
    const auto end = SteadyClock::now() + 20s;
    while (SteadyClock::now() < end) {
        const std::string id =
            Output("xdotool search --onlyvisible --name '" + pattern + "' | head -n 1");
        if (!id.empty())
            return std::stoul(id);
        std::this_thread::sleep_for(20ms);
    }
    return 0;
}

QPoint PlaceOf(unsigned long window) {
    const std::string info = Output("xwininfo -id " + std::to_string(window));
    std::smatch x;
    std::smatch y;
    if (!std::regex_search(info, x, std::regex("Absolute upper-left X: +(-?\\d+)")) ||
        !std::regex_search(info, y, std::regex("Absolute upper-left Y: +(-?\\d+)")))
        return {-1, -1};
    return {std::stoi(x[1]), std::stoi(y[1])};
}

// The close box, pressed while the ladder is being walked: the program ends with exit code 0.
TEST(ProgressProgramTest, TheCloseBoxDuringALongRebuildEndsTheProgramWithZero) {
    const TemporaryHome temporary;
    // The desktop folder itself is the ladder's top, so the folder tree's first row drags it.
    MakeLadder(temporary.desktop, temporary.root + "/ladder");
    Program program(temporary.home);
    ASSERT_TRUE(program.Started());
    const unsigned long window = FindWindow("^Ravelmark$");
    ASSERT_NE(window, 0u);
    const QPoint place = PlaceOf(window);
    ASSERT_NE(place, QPoint(-1, -1));
    // The depth box (at 161,4 in the top strip, 26 x 21): its text replaced, without Enter.
    Output("xdotool mousemove --sync " + std::to_string(place.x() + 174) + " " +
           std::to_string(place.y() + 14) + " click 1 key ctrl+a type " + std::to_string(kDepth));
    // The folder tree at 0,29, 173 wide, its first row the desktop; the list pane at 177,29,
    // 503 x 472.
    const QPoint from = place + QPoint(40, 29 + 10);
    const QPoint to = place + QPoint(177 + 250, 29 + 236);
    const QStringList steps = DragSteps(from, to);
    const std::string drag = "xdotool " + steps.join(u' ').toStdString();
    Output(drag);
    const auto released = SteadyClock::now();
    ASSERT_NE(FindWindow("^Building the list$"), 0u) << "the progress window never showed";
    const auto shown = SteadyClock::now();

    ASSERT_TRUE(SendDeleteWindow(window));
    const auto asked = SteadyClock::now();
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
    const auto ended = SteadyClock::now();
    std::printf("[ timing ] release to progress window: %.3f s; close box to exit: %.3f s\n",
                Seconds(released, shown), Seconds(asked, ended));
}

} // namespace
