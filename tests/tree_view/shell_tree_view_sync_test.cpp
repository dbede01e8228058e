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

// The rows a screen reader walks, depth first, with their level: 1 for the view's one child.
struct SeenRow {
    int level;
    QString name;
    bool operator==(const SeenRow&) const = default;
};

void Walk(QAccessibleInterface* parent, int level, std::vector<SeenRow>& seen) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* row = parent->child(i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->role(), QAccessible::TreeItem);
        EXPECT_EQ(row->parent(), parent) << "the row's parent is the row of its folder";
        EXPECT_EQ(parent->indexOfChild(row), i);
        EXPECT_EQ(parent->child(i), row) << "the same row asked twice";
        seen.push_back({level, row->text(QAccessible::Name)});
        Walk(row, level + 1, seen);
    }
}

std::vector<SeenRow> Seen(QAccessibleInterface* tree) {
    std::vector<SeenRow> seen;
    Walk(tree, 1, seen);
    return seen;
}

TEST_F(RowsTest, AssistiveTechnologyWalksTheRowsAsATreeWithLevels) {
    view->expand(view->IndexOf(Node("mid")));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    // The rows' nesting is the folders': level and parent come from the walk itself.
    EXPECT_EQ(Seen(tree), (std::vector<SeenRow>{{1, "projects"},
                                                {2, "locked"},
                                                {2, "mid"},
                                                {3, "a.txt"},
                                                {3, "deep"},
                                                {2, "notes.txt"}}));
    ASSERT_EQ(tree->childCount(), 1);
    QAccessibleInterface* top = tree->child(0);
    QAccessibleInterface* mid = top->child(1);
    QAccessibleInterface* deep = mid->child(1);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->text(QAccessible::Name), "deep");
    EXPECT_EQ(tree->childAt(deep->rect().center().x(), deep->rect().center().y()), deep);

    // The table of shown rows, one column, as Qt's own tree views give it; its cells are the rows.
    QAccessibleTableInterface* table = tree->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), view->RowCount());
    EXPECT_EQ(table->columnCount(), 1);
    const QStringList rows = Rows();
    for (int row = 0; row < table->rowCount(); ++row) {
        QAccessibleInterface* cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), rows[row]);
        ASSERT_NE(cell->tableCellInterface(), nullptr);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
        EXPECT_EQ(cell->tableCellInterface()->table(), tree);
    }
    EXPECT_EQ(table->selectedRows(), QList<int>{0});
    EXPECT_TRUE(table->selectRow(rows.indexOf("notes.txt")));
    EXPECT_EQ(Current(), "notes.txt");
    EXPECT_EQ(table->selectedRows(), QList<int>{int(rows.indexOf("notes.txt"))});

    const QAccessible::State midState = mid->state();
    EXPECT_TRUE(midState.expandable && midState.expanded && !midState.collapsed);
    const QAccessible::State locked = top->child(0)->state();
    EXPECT_TRUE(locked.expandable && locked.collapsed && !locked.expanded);
    EXPECT_FALSE(top->child(2)->state().expandable);

    // The rows' actions: press makes a row current, toggle opens or closes it through the core.
    // (What an expansion announces is read through the desktop's accessibility bus, which only
    // a running bus makes Qt send: app_atspi_test.)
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
    EXPECT_EQ(deep->childCount(), 1);
    EXPECT_EQ(deep->child(0)->text(QAccessible::Name), "x.txt");
    EXPECT_EQ(deep->child(0)->parent(), deep);
    EXPECT_EQ(table->rowCount(), int(rows.size()) + 1);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, (std::vector<std::string>{"expand deep", "collapse deep"}));
    EXPECT_EQ(deep->childCount(), 0);
    EXPECT_EQ(table->rowCount(), int(rows.size()));
    EXPECT_EQ(top->child(2)->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});

    // A rebuild discards the nodes: the rows asked for before are no longer valid.
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    EXPECT_FALSE(mid->isValid());
    EXPECT_EQ(Seen(tree),
              (std::vector<SeenRow>{{1, "projects"}, {2, "locked"}, {2, "mid"}, {2, "notes.txt"}}));
}

} // namespace
