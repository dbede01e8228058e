// The main window's ways of rebuilding the list pane (a drop, "List Folder" in the folder tree's
// menu, Enter in the depth box, a pick in the filter list), each run long on a clock of the test's
// own: each shows the progress window, Stop ends it as one rebuild that is over (a pick's second
// notification is still dropped), and the pane keeps what it listed.

#include "AppListPaneTest.h"
#include "AppListTest.h"
#include "ContextMenu.h"

#include "ProgressWindow.h"
#include "RebuildMonitor.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QPushButton>

using namespace ravelmark;
using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

class ListProgressTest : public ListPaneTest {
protected:
    void SetUp() override {
        // Made before the windows, so that the folder tree shows it.
        big_ = ns.AddFolder(FakeNamespace::kDesktop, "big");
        for (int f = 0; f < 40; ++f) {
            const std::string folder = "f" + std::to_string(f) + "/";
            ns.AddTree(big_, {folder + "a.txt", folder + "b.doc", folder + "sub/c.txt"});
        }
        // A special folder, so that the drop finds a designator for it.
        ns.SetSpecialFolder(TRootFolder::rfPersonal, big_);
        ListPaneTest::SetUp();
        Form1->mask1->setText(QStringLiteral("9"));
        Form1->Rebuilds().SetClock([this] {
            now_ += 10ms;
            return now_;
        });
        QObject::connect(&turns_, &QTimer::timeout, Form1, [this] {
            ProgressWindow* window = Form1->Rebuilds().Window();
            if (window == nullptr || !window->isVisible() || stoppedAt_ != 0)
                return;
            stoppedAt_ = Pane().NodeCount();
            QTest::mouseClick(window->StopButton(), Qt::LeftButton);
        });
        Form1->filter1->OnChange = [this, handler = Form1->filter1->OnChange] {
            ++notifications_;
            handler();
        };
    }

    // Opens the filter list and clicks the entry, as the user picks it.
    static void PickByMouse(int index) {
        Form1->filter1->showPopup();
        QAbstractItemView* view = Form1->filter1->view();
        ASSERT_TRUE(view->isVisible());
        const QRect row = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    }

    FakeNamespace::ItemId big_ = 0;
    RebuildMonitor::Clock::time_point now_{};
    QTimer turns_;
    std::size_t stoppedAt_ = 0;
    int notifications_ = 0;
};

TEST_F(ListProgressTest, EachWayOfRebuildingShowsTheWindowAndStopKeepsWhatItListed) {
    ShowMainWindow();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"drop",
         [] {
             Form1->tv1->Tree().Select(FindNode(Form1->tv1, {"big"}));
             Guard([] { Form1->tv2->OnDragDrop(Form1->tv2, Form1->tv1, 10, 10); });
         }},
        {"List Folder from the keyboard",
         [] {
             Form1->tv1->setCurrentIndex(Form1->tv1->IndexOf(FindNode(Form1->tv1, {"big"})));
             WithKeyboardContextMenu(*Form1->tv1, Qt::Key_Menu, Qt::NoModifier, [](QMenu& menu) {
                 menu.setActiveAction(MenuEntry(menu, QStringLiteral("List Folder")));
                 QTest::keyClick(&menu, Qt::Key_Return);
             });
         }},
        {"Enter in the depth box", [] { QTest::keyClick(Form1->mask1, Qt::Key_Return); }},
        {"filter pick", [] { PickByMouse(2); }},
    };
    for (const auto& [way, rebuild] : ways) {
        SCOPED_TRACE(way);
        // Each way starts from the pane rooted at the folder, and from a whole pick's phase.
        Form1->tv2->SetRoot("/desktop/big");
        ASSERT_EQ(Form1->FilterGuardValue(), 1);
        boxes_.boxes.clear();
        resets_ = 0;
        notifications_ = 0;
        stoppedAt_ = 0;
        turns_.start(0);
        rebuild();
        turns_.stop();

        ASSERT_NE(stoppedAt_, 0u) << "the progress window never showed";
        EXPECT_FALSE(Form1->Rebuilds().Window()->isVisible());
        EXPECT_EQ(resets_, 1);
        const std::size_t held = Pane().NodeCount();
        EXPECT_EQ(held, stoppedAt_);
        EXPECT_GT(held, 1u);
        EXPECT_LT(held, 201u) << "the walk was not stopped";
        ASSERT_EQ(boxes_.boxes.size(), 1u);
        EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Message);
        EXPECT_EQ(boxes_.boxes[0].text,
                  QStringLiteral("The list is incomplete: stopped after %1 items.").arg(held));
        const std::string listing = PaneListing();
        EXPECT_TRUE(listing.starts_with("big\r\n")) << listing.substr(0, 40);
        EXPECT_EQ(std::size_t(std::count(listing.begin(), listing.end(), '\n')), held);
        ExpectPaneShowsItsNodes();
        if (std::string_view(way) == "filter pick") {
            // A stop is no failure: the pick's second notification came and was dropped.
            EXPECT_EQ(notifications_, 2);
            EXPECT_EQ(Form1->FilterGuardValue(), 1);
        }
    }
}

} // namespace
