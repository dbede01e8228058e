// The folder tree view while the core changes under a suspension of drawing, and its rows as
// assistive technology sees them.

#include "ViewRowsFixture.h"

#include <QAccessible>

using namespace ravelmark;
using ravelmark::testing::RowsTest;

namespace {

// The rows show what the model has published: nothing while a rebuild is under way, the old rows
// while folders load under a suspension, even when the view lays itself out or paints meanwhile;
// everything once drawing resumes.
TEST_F(RowsTest, WhileDrawingIsSuspendedTheRowsStayAsPublished) {
    const QStringList before = Rows();
    ASSERT_EQ(before, (QStringList{"projects", "locked", "mid", "notes.txt"}));

    view->SuspendDrawing();
    view->ExpandAll(); // loads mid and deep, whose rows wait
    view->doItemsLayout();
    (void)view->viewport()->grab();
    EXPECT_EQ(Rows(), before);
    view->ResumeDrawing();
    EXPECT_EQ(Rows(),
              (QStringList{"projects", "locked", "mid", "a.txt", "deep", "x.txt", "notes.txt"}));

    view->SuspendDrawing();
    view->ClearNodes();
    (void)view->viewport()->grab();
    EXPECT_EQ(view->RowCount(), 0);
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    view->doItemsLayout();
    (void)view->viewport()->grab();
    EXPECT_EQ(view->RowCount(), 0);
    EXPECT_FALSE(view->indexAt(QPoint(5, 5)).isValid());
    view->ResumeDrawing();
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(view->NodeAt(QPoint(5, 5)), view->Tree().TopNode());
}

TEST_F(RowsTest, AssistiveTechnologySeesTheRowsAsTreeItems) {
    view->expand(view->IndexOf(Node("mid")));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    ASSERT_EQ(tree->childCount(), view->RowCount());
    const QStringList rows = Rows();
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* row = tree->child(i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->role(), QAccessible::TreeItem);
        EXPECT_EQ(row->text(QAccessible::Name), rows[i]);
        EXPECT_EQ(tree->indexOfChild(row), i);
        EXPECT_EQ(row->parent(), tree);
        EXPECT_EQ(tree->child(i), row) << "the same row asked twice";
        EXPECT_EQ(tree->childAt(row->rect().center().x(), row->rect().center().y()), row);
    }
    const QAccessible::State mid = tree->child(rows.indexOf("mid"))->state();
    EXPECT_TRUE(mid.expandable && mid.expanded && !mid.collapsed);
    const QAccessible::State locked = tree->child(rows.indexOf("locked"))->state();
    EXPECT_TRUE(locked.expandable && locked.collapsed && !locked.expanded);
    EXPECT_FALSE(tree->child(rows.indexOf("notes.txt"))->state().expandable);
    EXPECT_TRUE(tree->child(0)->state().selected);

    // The rows' actions: press makes a row current, toggle opens or closes it through the core.
    QAccessibleInterface* deep = tree->child(rows.indexOf("deep"));
    QAccessibleActionInterface* actions = deep->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                   QAccessibleActionInterface::toggleAction()}));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Current(), "deep");
    asked.clear();
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, std::vector<std::string>{"expand deep"});
    EXPECT_TRUE(deep->state().expanded);
    EXPECT_EQ(tree->childCount(), int(rows.size()) + 1); // x.txt
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, (std::vector<std::string>{"expand deep", "collapse deep"}));
    EXPECT_EQ(tree->childCount(), int(rows.size()));
    EXPECT_EQ(tree->child(rows.indexOf("notes.txt"))->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});

    // A rebuild discards the nodes: the rows asked for before are no longer valid.
    QAccessibleInterface* before = tree->child(rows.indexOf("mid"));
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    EXPECT_FALSE(before->isValid());
    EXPECT_EQ(tree->childCount(), 4);
    EXPECT_EQ(tree->child(2)->text(QAccessible::Name), "mid");
}

} // namespace
