// The real program on a real X server, its folder tree (the pane at the left) opening a folder
// that holds a mount that never answers: the home, with the mount in it, or "Network", which
// lists the mount when it passes for an sshfs share. The window must keep answering: after half a
// second the progress window shows, the program sleeps while it waits, and Stop (its button,
// Escape, its close box) gives the pane back with the folder closed and nothing said; opening the
// folder again reads it anew. The main window's close box ends the program meanwhile.

#include "StuckMount.h"
#include "StuckProgram.h"
#include "x11_close_window.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

// The rows of the folder tree at the start: the desktop, then its folders.
constexpr std::size_t kHomeRow = 1;
constexpr std::size_t kNetworkRow = 3;
constexpr std::size_t kStartRows = 5; // the desktop, Home, Computer, Network, Trash

enum class OpenBy { DoubleClick, RightKey, Button };
enum class StopBy { StopButton, Escape, CloseBox };

struct FolderTreeCase {
    const char* name;
    const char* subtype; // of the stuck mount: "sshfs" lists it under Network
    std::size_t row;     // the folder opened
    OpenBy open;
    StopBy stop;
};

class StuckFolderTreeTest : public ::testing::TestWithParam<FolderTreeCase> {
protected:
    // The mount is made first and released last: the program is killed, if it still runs,
    // before the mount goes. Home is the folder that holds the mount point.
    void Start(const std::string& subtype, bool desktopLink = false) {
        mount_.emplace(subtype);
        if (!mount_->Available())
            GTEST_SKIP() << mount_->Reason();
        if (desktopLink) {
            // The desktop shows a link into the mount, as one made to a share that went away.
            const std::string desktop = mount_->Parent() + "/Desktop";
            ASSERT_EQ(::mkdir(desktop.c_str(), 0755), 0);
            ASSERT_EQ(::symlink(mount_->MountPoint().c_str(), (desktop + "/Share").c_str()), 0);
        }
        program_.emplace(mount_->Parent());
        ASSERT_TRUE(program_->Started());
        window_ = WaitForWindow(kMainTitle, kStuckWindowLimit);
        ASSERT_NE(window_, 0u) << "the main window never showed";
        const QRect geometry = GeometryOf(window_);
        ASSERT_FALSE(geometry.isEmpty());
        place_ = geometry.topLeft();
        // The rows as drawn once the window has painted them.
        const auto end = std::chrono::steady_clock::now() + kStuckWindowLimit;
        do {
            rows_ = FolderTreeRowCentres(place_);
        } while (rows_.size() < kStartRows && std::chrono::steady_clock::now() < end);
        ASSERT_GE(rows_.size(), kStartRows) << "the folder tree's rows were not found";
    }

    void Open(std::size_t row, OpenBy how) {
        const int y = rows_[row] - place_.y();
        switch (how) {
        case OpenBy::DoubleClick:
            ClickAt(place_ + QPoint(60, y), 2);
            break;
        case OpenBy::RightKey:
            ClickAt(place_ + QPoint(60, y));
            Output("xdotool key Right");
            break;
        case OpenBy::Button:
            // The expand button stands in the first indentation column, 19 pixels wide.
            ClickAt(place_ + QPoint(2 + 9, y));
            break;
        }
    }

    static void Stop(unsigned long progress, StopBy how) {
        switch (how) {
        case StopBy::StopButton:
            ClickAt(StopButtonOf(progress));
            break;
        case StopBy::Escape:
            Output("xdotool windowfocus --sync " + std::to_string(progress) + " key Escape");
            break;
        case StopBy::CloseBox:
            ASSERT_TRUE(SendDeleteWindow(progress));
            break;
        }
    }

    std::optional<StuckMount> mount_;
    std::optional<RealProgram> program_;
    unsigned long window_ = 0;
    QPoint place_;
    std::vector<int> rows_;
};

TEST_P(StuckFolderTreeTest, StopLeavesTheFolderClosedAndOpeningItAgainReadsItAnew) {
    const FolderTreeCase& c = GetParam();
    Start(c.subtype);
    if (IsSkipped() || HasFatalFailure())
        return;

    Open(c.row, c.open);
    const unsigned long progress = WaitForWindow(kProgressTitle, kStuckWindowLimit);
    ASSERT_NE(progress, 0u) << "the progress window never showed: the window is held";
    // The read waits in the kernel; the window's thread sleeps between its polls.
    const double share = CpuShareOver(program_->Pid(), 3s);
    EXPECT_LT(share, 0.05) << "the program spins while it waits";

    Stop(progress, c.stop);
    ASSERT_TRUE(WaitUntilHidden(progress, kProgressTitle, kStuckWindowLimit))
        << "the progress window stayed after the stop";
    EXPECT_TRUE(NoNewWindowWithin(kMainTitle, 1500ms, {window_})) << "a box came after Stop";

    // The folder is closed and was not kept half read: opening it reads it again, which waits
    // for the mount again. A folder that kept the children made before the stop would open at
    // once, showing them.
    Open(c.row, c.open == OpenBy::DoubleClick ? OpenBy::DoubleClick : OpenBy::Button);
    const unsigned long again = WaitForWindow(kProgressTitle, kStuckWindowLimit);
    ASSERT_NE(again, 0u) << "opening the folder again did not read it";

    // The mount goes: the read returns, and the folder opens with every item, the dead mount's
    // among them, and the folder after it, so the tree has three more rows than at the start.
    mount_->Release();
    ASSERT_TRUE(WaitUntilHidden(again, kProgressTitle, kStuckWindowLimit))
        << "the read did not end when the mount went";
    EXPECT_TRUE(NoNewWindowWithin(kMainTitle, 500ms, {window_})) << "a box came after the read";
    if (c.row == kHomeRow) {
        // a-folder, stuck, z-folder below Home.
        std::vector<int> rows;
        const auto end = std::chrono::steady_clock::now() + 5s;
        do {
            rows = FolderTreeRowCentres(place_);
        } while (rows.size() != kStartRows + 3 && std::chrono::steady_clock::now() < end);
        EXPECT_EQ(rows.size(), kStartRows + 3);
    }

    ASSERT_TRUE(SendDeleteWindow(window_));
    EXPECT_EQ(program_->WaitForExit(kStuckExitLimit), std::optional<int>(0));
    std::printf("[ cpu    ] while waiting: %.3f of a core\n", share);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StuckFolderTreeTest,
    ::testing::Values(FolderTreeCase{"HomeByDoubleClickStoppedByStop", "", kHomeRow,
                                     OpenBy::DoubleClick, StopBy::StopButton},
                      FolderTreeCase{"HomeByRightKeyStoppedByEscape", "", kHomeRow,
                                     OpenBy::RightKey, StopBy::Escape},
                      FolderTreeCase{"HomeByButtonStoppedByCloseBox", "", kHomeRow, OpenBy::Button,
                                     StopBy::CloseBox},
                      FolderTreeCase{"NetworkByDoubleClickStoppedByStop", "sshfs", kNetworkRow,
                                     OpenBy::DoubleClick, StopBy::StopButton}),
    [](const ::testing::TestParamInfo<FolderTreeCase>& param) { return param.param.name; });

// A link on the desktop into the mount: the window still shows, with the link among the desktop's
// folders; opening it waits under the progress window, and Stop gives the pane back.
TEST_F(StuckFolderTreeTest, ADesktopLinkIntoTheMountLetsTheWindowShow) {
    Start("", true);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_GE(rows_.size(), kStartRows + 1) << "the link is not among the desktop's folders";
    Open(kStartRows, OpenBy::DoubleClick);
    const unsigned long progress = WaitForWindow(kProgressTitle, kStuckWindowLimit);
    ASSERT_NE(progress, 0u) << "the progress window never showed: the window is held";
    Stop(progress, StopBy::StopButton);
    ASSERT_TRUE(WaitUntilHidden(progress, kProgressTitle, kStuckWindowLimit))
        << "the progress window stayed after the stop";
    EXPECT_TRUE(NoNewWindowWithin(kMainTitle, 1500ms, {window_})) << "a box came after Stop";
    ASSERT_TRUE(SendDeleteWindow(window_));
    EXPECT_EQ(program_->WaitForExit(kStuckExitLimit), std::optional<int>(0));
}

// The main window's close box while a folder of the folder tree waits for the mount: the
// program ends with 0, although the read never returns.
TEST_F(StuckFolderTreeTest, TheCloseBoxEndsTheProgramWhileAFolderWaits) {
    Start("");
    if (IsSkipped() || HasFatalFailure())
        return;
    Open(kHomeRow, OpenBy::DoubleClick);
    ASSERT_NE(WaitForWindow(kProgressTitle, kStuckWindowLimit), 0u)
        << "the progress window never showed: the window is held";
    ASSERT_TRUE(SendDeleteWindow(window_));
    EXPECT_EQ(program_->WaitForExit(kStuckExitLimit), std::optional<int>(0));
}

} // namespace
