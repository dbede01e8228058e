// Stop pressed while a folder's listing is under way: the pane keeps the items that listing made
// and shows them, with every other node it holds. Offscreen, over an in-memory namespace, on a
// clock of the test's own; the walk asks its progress handler every 1024 items of a folder, so
// a folder of 3000 files is stopped inside its own listing.

#include "AppListPaneTest.h"
#include "AppListTest.h"

#include "ProgressWindow.h"
#include "RebuildMonitor.h"

#include <QPushButton>

using namespace ravelmark;
using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

constexpr int kBigFiles = 3000;

std::vector<std::string> BigFolder(const std::string& folder) {
    std::vector<std::string> paths;
    for (int f = 0; f < kBigFiles; ++f)
        paths.push_back(folder + "file" + std::to_string(10000 + f) + ".txt");
    return paths;
}

class ListStopShownTest : public ListPaneTest {
protected:
    void SetUp() override {
        // Made before the windows. "big": 3000 files, stopped at its root's own listing.
        // "nested": the 3000 files one level down, after a folder listed whole.
        ns.AddTree(ns.AddFolder(FakeNamespace::kDesktop, "big"), BigFolder(""));
        std::vector<std::string> nested = BigFolder("inner/");
        nested.insert(nested.begin(), {"first/", "first/one.txt"});
        ns.AddTree(ns.AddFolder(FakeNamespace::kDesktop, "nested"), nested);
        ListPaneTest::SetUp();
        // Each reading of the clock a tenth of a second on: the window shows at the first turn.
        Form1->Rebuilds().SetClock([this] {
            now_ += 100ms;
            return now_;
        });
        QObject::connect(&turns_, &QTimer::timeout, Form1, [this] {
            ProgressWindow* window = Form1->Rebuilds().Window();
            if (window == nullptr || !window->isVisible() || stopped_ ||
                Pane().NodeCount() < stopFrom_)
                return;
            stopped_ = true;
            QTest::mouseClick(window->StopButton(), Qt::LeftButton);
        });
    }

    RebuildMonitor::Clock::time_point now_{};
    QTimer turns_;
    std::size_t stopFrom_ = 0; // Stop is clicked once the pane holds this many nodes
    bool stopped_ = false;
};

TEST_F(ListStopShownTest, TheItemsOfAListingCutShortAreShown) {
    ShowMainWindow();
    struct Case {
        const char* root;
        std::size_t stopFrom; // past the nodes made before the big folder's listing
        const char* cutShort; // the folder whose listing Stop ends
    };
    const Case cases[] = {
        {"big", 2, "big"},
        {"nested", 5, "nested/inner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        Form1->tv2->SetRoot(std::string("/desktop/") + c.root);
        boxes_.boxes.clear();
        stopFrom_ = c.stopFrom;
        stopped_ = false;
        turns_.start(0);
        QTest::keyClick(Form1->mask1, Qt::Key_Return); // builds the pane again, at depth 3
        turns_.stop();

        ASSERT_TRUE(stopped_) << "the walk was never stopped";
        const FolderTree& tree = Pane();
        const std::size_t held = tree.NodeCount();
        ASSERT_EQ(boxes_.boxes.size(), 1u);
        EXPECT_EQ(boxes_.boxes[0].text,
                  QStringLiteral("The list is incomplete: stopped after %1 items.").arg(held));
        // Stopped inside the big folder's listing, which made some of its files and not all.
        const NodeId cutShort = PaneNode(c.cutShort);
        ASSERT_NE(cutShort, kNoNode);
        EXPECT_GT(tree.ChildCount(cutShort), 0u);
        EXPECT_LT(tree.ChildCount(cutShort), std::uint32_t{kBigFiles});
        ExpectPaneShowsItsNodes();
        // Every node is a row the user sees: each one's parent is open in the view.
        std::size_t hidden = 0;
        for (NodeId n = 1; n < held; ++n)
            hidden += Form1->tv2->isExpanded(Form1->tv2->IndexOf(tree.Parent(n))) ? 0 : 1;
        EXPECT_EQ(hidden, 0u) << "of " << held << " nodes";
        EXPECT_TRUE(
            Form1->tv2->visualRect(Form1->tv2->IndexOf(tree.FirstChild(cutShort))).isValid());
    }
}

} // namespace
