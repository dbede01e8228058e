// Both folder trees as the program starts, in a real window: the folder tree at the desktop and
// the list pane at the computer, each expanded one level and selected.

#include "AppListTest.h"

namespace ravelmark::testing {
namespace {

// The folders are there before the windows are made, as on a desktop where the program starts.
class TreesAtStartTest : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeTree(desktop, {"Projects/", "Projects/inner/", "notes.txt"});
        MakeTree(home, {"Music/"});
        ListWindowsTest::SetUp();
    }
};

// The texts of a view's rows as drawn, each indented by its depth; "+" marks an expanded row.
QStringList Rows(TShellTreeView* view) {
    QStringList rows;
    for (QModelIndex at = view->model()->index(0, 0); at.isValid(); at = view->indexBelow(at)) {
        int depth = 0;
        for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
            ++depth;
        rows << QString(depth, QLatin1Char(' ')) + (view->isExpanded(at) ? "+" : "") +
                    at.data().toString();
    }
    return rows;
}

TEST_F(TreesAtStartTest, DesktopAndComputerAreExpandedOneLevelAndSelected) {
    ShowMainWindow();

    EXPECT_EQ(Rows(Form1->tv1),
              (QStringList{"+Desktop", " Home", " Computer", " Network", " Trash", " Projects"}));
    EXPECT_EQ(Form1->tv1->currentIndex(), Form1->tv1->model()->index(0, 0));
    EXPECT_EQ(Form1->tv1->SelectedPath(), desktop);
    // One level only: nothing below the desktop's own items was loaded.
    const FolderTree& left = Form1->tv1->Tree();
    for (NodeId child = left.FirstChild(left.TopNode()); child != kNoNode;
         child = left.NextSibling(child))
        EXPECT_EQ(left.ChildCount(child), 0u) << left.Text(child);

    EXPECT_EQ(Rows(Form1->tv2), (QStringList{"+Computer", " File System"}));
    EXPECT_EQ(Form1->tv2->currentIndex(), Form1->tv2->model()->index(0, 0));
    EXPECT_EQ(Form1->tv2->SelectedPath(), "Computer");
    EXPECT_EQ(Form1->tv2->Root(), "rfMyComputer");
    EXPECT_TRUE(Form1->tv1->isVisible() && Form1->tv2->isVisible());
}

} // namespace
} // namespace ravelmark::testing
