// The real program on a real X server, where a share stops answering after the window listed it:
// the folder "share" in the home is opened in the folder tree and dropped on the list pane, then a
// FUSE mount whose server takes every request and answers none is put over it. Whatever the user
// then does with it, the window must keep answering: a right-click on the share or on an item
// listed from it (whether the menu offers "Rename"), the rename an in-place edit ends with, and
// the pane's rebuilds (Enter in "Max Depth:", a pick in the filter list). Each case checks that
// the window answers a _NET_WM_PING within half a second while the share holds the call, that the
// progress window shows, that the program sleeps meanwhile, that Stop gives the window back with
// the pane as it was and nothing said, and that the close box takes the windows away at once.

#include "StuckMount.h"
#include "StuckProgram.h"
#include "x11_close_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHomeRow = 1;
constexpr std::size_t kStartRows = 5; // the desktop, Home, Computer, Network, Trash
// A ping must be answered within this, as a window manager expects.
constexpr int kPingMs = 500;

// A temporary folder, removed with what it holds.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "ravelmark-places-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path;
};

// The vertical centres of the list pane's rows as drawn (the pane at 177,29, 503 x 472).
std::vector<int> ListPaneRowCentres(QPoint mainWindow) {
    return RowCentres(QRect(mainWindow + QPoint(177 + 4, 29 + 2), QSize(200, 300)), 160);
}

enum class Act {
    MenuOnFolderTreeShare, // right-click on the share's row in the folder tree
    MenuOnListPaneRoot,    // right-click on the list pane's root, the share itself
    MenuOnListPaneItem,    // right-click on an item listed from the share
    RenameInListPane,      // an in-place edit of that item, ended with Enter
    EnterInDepth,          // Enter in "Max Depth:"
    FilterPick,            // a pick in the filter list
};

struct PlaceCase {
    const char* name;
    Act act;
    bool rebuild; // the list pane is rebuilt: Stop leaves it as it was
};

class StuckPlacesTest : public ::testing::TestWithParam<PlaceCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(home_.path.empty());
        share_ = home_.path + "/share";
        fs::create_directories(share_ + "/one");
        std::ofstream(share_ + "/one/inner.txt") << "x";
        std::ofstream(share_ + "/two.txt") << "y";
        // A trash, as every desktop user has: whether an item lies in it is asked by identity.
        fs::create_directories(home_.path + "/.local/share/Trash/files");

        program_.emplace(home_.path);
        ASSERT_TRUE(program_->Started());
        window_ = WaitForWindow(kMainTitle, kStuckWindowLimit);
        ASSERT_NE(window_, 0u) << "the main window never showed";
        place_ = GeometryOf(window_).topLeft();
        ASSERT_TRUE(WaitForFolderRows(kStartRows));
        // Home opened: the desktop, Home, share, Computer, ...
        ClickAt(place_ + QPoint(60, rows_[kHomeRow] - place_.y()), 2);
        ASSERT_TRUE(WaitForFolderRows(kStartRows + 1));
        shareRow_ = rows_[kHomeRow + 1];
        // The share dragged onto the list pane, which lists it: root, one, inner.txt, two.txt.
        Drag(place_ + QPoint(70, shareRow_ - place_.y()), place_ + QPoint(177 + 250, 29 + 300));
        const auto end = std::chrono::steady_clock::now() + kStuckWindowLimit;
        do {
            paneRows_ = ListPaneRowCentres(place_);
        } while (paneRows_.size() < 4 && std::chrono::steady_clock::now() < end);
        ASSERT_EQ(paneRows_.size(), 4u) << "the list pane did not list the share";
    }

    void TearDown() override {
        // Calls taken by the server cannot be interrupted: the program can end only once the
        // connection is gone.
        if (mount_)
            mount_->Release();
    }

    bool WaitForFolderRows(std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + kStuckWindowLimit;
        do {
            rows_ = FolderTreeRowCentres(place_);
        } while (rows_.size() < count && std::chrono::steady_clock::now() < end);
        return rows_.size() >= count;
    }

    // The share stops answering: every call that reaches it is taken and held.
    void KillTheShare() {
        mount_.emplace(
            StuckMountOptions{.subtype = {}, .server = StuckServer::Holding, .over = share_});
        ASSERT_TRUE(mount_->Available()) << mount_->Reason();
    }

    void RightClickAt(QPoint at) {
        Output("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
               " click 3");
    }

    void Do(Act act) {
        const QPoint pane = place_ + QPoint(177, 0);
        switch (act) {
        case Act::MenuOnFolderTreeShare:
            RightClickAt(QPoint(place_.x() + 70, shareRow_));
            break;
        case Act::MenuOnListPaneRoot:
            RightClickAt(QPoint(pane.x() + 40, paneRows_[0]));
            break;
        case Act::MenuOnListPaneItem:
            RightClickAt(QPoint(pane.x() + 60, paneRows_[1]));
            break;
        case Act::RenameInListPane:
            // The edit is under way before the share stops; only its end asks the share.
            break;
        case Act::EnterInDepth:
            // The depth box at 161,4 in the top strip, 26 x 21.
            ClickAt(place_ + QPoint(161 + 13, 4 + 10));
            Output("xdotool key Return");
            break;
        case Act::FilterPick:
            // The filter list at 227,4, 268 x 21: the next type, picked with the keyboard.
            ClickAt(place_ + QPoint(227 + 60, 4 + 10));
            Output("xdotool key Escape");
            Output("xdotool key Down");
            break;
        }
        if (act == Act::RenameInListPane) {
            Output("xdotool type --delay 20 renamed");
            Output("xdotool key Return");
        }
    }

    TempFolder home_;
    std::string share_;
    std::optional<StuckMount> mount_;
    std::optional<RealProgram> program_;
    unsigned long window_ = 0;
    QPoint place_;
    std::vector<int> rows_;
    int shareRow_ = 0;
    std::vector<int> paneRows_;
};

TEST_P(StuckPlacesTest, TheWindowAnswersStopGivesItBackAndTheCloseBoxEndsIt) {
    const PlaceCase& c = GetParam();
    if (c.act == Act::RenameInListPane) {
        ClickAt(QPoint(place_.x() + 177 + 60, paneRows_[1]));
        Output("xdotool key F2");
    }
    KillTheShare();
    if (HasFatalFailure())
        return;
    Do(c.act);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(AnswersPing(window_, kPingMs)) << "the window is held by the share";
    const unsigned long progress = WaitForWindow(kProgressTitle, kStuckWindowLimit);
    ASSERT_NE(progress, 0u) << "the progress window never showed";
    EXPECT_GT(mount_->Held(), 0u) << "nothing reached the share's server";
    EXPECT_TRUE(AnswersPing(window_, kPingMs)) << "the window is held by the share";
    const double share = CpuShareOver(program_->Pid(), 2s);
    EXPECT_LT(share, 0.02) << "the program spins while it waits";

    ClickAt(StopButtonOf(progress));
    ASSERT_TRUE(WaitUntilHidden(progress, kProgressTitle, kStuckWindowLimit))
        << "the progress window stayed after Stop";
    // No box, no menu: what the user stopped says nothing.
    EXPECT_TRUE(NoNewWindowWithin(kMainTitle, 1000ms, {window_})) << "a box came after Stop";
    EXPECT_TRUE(AnswersPing(window_, kPingMs));
    if (c.rebuild) {
        EXPECT_EQ(ListPaneRowCentres(place_).size(), 4u) << "Stop did not leave the pane as it was";
    }

    ASSERT_TRUE(SendDeleteWindow(window_));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntilHidden(window_, kMainTitle, 1s)) << "the main window stayed";
    const double gone =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    // A call that the server took holds its thread in the kernel until the server answers or
    // goes; the program ends then.
    mount_->Release();
    EXPECT_EQ(program_->WaitForExit(kStuckExitLimit), std::optional<int>(0));
    std::printf(
        "[ cpu    ] while waiting: %.3f of a core; windows gone %.3f s after the close box\n",
        share, gone);
}

INSTANTIATE_TEST_SUITE_P(
    Places, StuckPlacesTest,
    ::testing::Values(PlaceCase{"MenuOnFolderTreeShare", Act::MenuOnFolderTreeShare, false},
                      PlaceCase{"MenuOnListPaneRoot", Act::MenuOnListPaneRoot, false},
                      PlaceCase{"MenuOnListPaneItem", Act::MenuOnListPaneItem, false},
                      PlaceCase{"RenameInListPane", Act::RenameInListPane, false},
                      PlaceCase{"EnterInDepth", Act::EnterInDepth, true},
                      PlaceCase{"FilterPick", Act::FilterPick, true}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return param.param.name; });

} // namespace

namespace {

// The main window's close box within the first half second of a wait on the share, before the
// progress window shows: every window goes within half a second, and no progress window comes.
class StuckEarlyCloseTest : public StuckPlacesTest {};

TEST_P(StuckEarlyCloseTest, TheCloseBoxBeforeTheProgressWindowTakesEveryWindowAway) {
    KillTheShare();
    if (HasFatalFailure())
        return;
    Do(GetParam().act);
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(SendDeleteWindow(window_));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntilHidden(window_, kMainTitle, 1s)) << "the main window stayed";
    const double gone =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_LT(gone, 0.5);
    EXPECT_TRUE(NoNewWindowWithin(kProgressTitle, 1500ms, {})) << "a lone progress window came";
    EXPECT_TRUE(VisibleWindows(kMainTitle).empty());
    mount_->Release();
    EXPECT_EQ(program_->WaitForExit(kStuckExitLimit), std::optional<int>(0));
    std::printf("[ timing ] windows gone %.3f s after the close box\n", gone);
}

INSTANTIATE_TEST_SUITE_P(
    EarlyClose, StuckEarlyCloseTest,
    ::testing::Values(PlaceCase{"EnterInDepth", Act::EnterInDepth, true},
                      PlaceCase{"MenuOnListPaneItem", Act::MenuOnListPaneItem, false}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return param.param.name; });

} // namespace

namespace {

// Start-up with a share that does not answer where the window looks before it can show: a mount
// point directly in the desktop folder, or a mount that passes for a disk (its source a /dev/
// path), which "Computer" lists in both panes. The window shows, answers, and its close box takes
// it away.
struct StartupCase {
    const char* name;
    bool onDesktop; // else a disk listed under "Computer"
};

class StuckStartupTest : public ::testing::TestWithParam<StartupCase> {
protected:
    void TearDown() override {
        if (mount_)
            mount_->Release();
    }

    TempFolder home_;
    std::optional<StuckMount> mount_;
    std::optional<RealProgram> program_;
};

TEST_P(StuckStartupTest, TheWindowShowsAndAnswers) {
    ASSERT_FALSE(home_.path.empty());
    const std::string where = home_.path + (GetParam().onDesktop ? "/Desktop/share" : "/disk");
    fs::create_directories(where);
    StuckMountOptions options{.subtype = {}, .server = StuckServer::Holding, .over = where};
    if (!GetParam().onDesktop)
        options.source = "/dev/ravelmark-stuck-disk";
    mount_.emplace(options);
    ASSERT_TRUE(mount_->Available()) << mount_->Reason();

    program_.emplace(home_.path);
    ASSERT_TRUE(program_->Started());
    const auto started = std::chrono::steady_clock::now();
    const unsigned long window = WaitForWindow(kMainTitle, 5s);
    ASSERT_NE(window, 0u) << "the main window never showed";
    const double shown =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(AnswersPing(window, kPingMs)) << "the window is held by the share";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(AnswersPing(window, kPingMs)) << "the window is held by the share";
    if (!GetParam().onDesktop) {
        // The list pane's first rebuild (Enter in "Max Depth:") reads Computer three levels
        // deep, the disk among it: it waits under the progress window, and Stop ends it.
        ClickAt(GeometryOf(window).topLeft() + QPoint(161 + 13, 4 + 10));
        Output("xdotool key Return");
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(AnswersPing(window, kPingMs)) << "the window is held by the share";
        const unsigned long progress = WaitForWindow(kProgressTitle, kStuckWindowLimit);
        ASSERT_NE(progress, 0u) << "the progress window never showed";
        ClickAt(StopButtonOf(progress));
        ASSERT_TRUE(WaitUntilHidden(progress, kProgressTitle, kStuckWindowLimit));
        // The pane keeps what was listed, and says so.
        const unsigned long box = WaitForWindow(kMainTitle, kStuckWindowLimit, {window});
        ASSERT_NE(box, 0u) << "no box after Stop";
        Output("xdotool windowfocus --sync " + std::to_string(box) + " key Return");
        ASSERT_TRUE(WaitUntilHidden(box, kMainTitle, kStuckWindowLimit));
        EXPECT_TRUE(AnswersPing(window, kPingMs));
    }

    ASSERT_TRUE(SendDeleteWindow(window));
    EXPECT_TRUE(WaitUntilHidden(window, kMainTitle, 1s)) << "the main window stayed";
    mount_->Release();
    EXPECT_EQ(program_->WaitForExit(kStuckExitLimit), std::optional<int>(0));
    std::printf("[ timing ] window shown %.3f s after the start\n", shown);
}

INSTANTIATE_TEST_SUITE_P(Startup, StuckStartupTest,
                         ::testing::Values(StartupCase{"MountPointOnTheDesktop", true},
                                           StartupCase{"DiskUnderComputer", false}),
                         [](const ::testing::TestParamInfo<StartupCase>& param) {
                             return param.param.name;
                         });

} // namespace
