// The folder tree view's own rows, offscreen: what is painted where at a scroll position, the
// branch indicators of a tree with buttons and lines against a list without, the keyboard's
// moves, clicks on expand buttons, and a large rebuild.

#include "ViewRowsFixture.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

using namespace ravelmark;
using ravelmark::testing::RowsTest;

namespace {

// Records each row the view paints: its text and the rectangle the delegate was given.
class RecordingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    struct Painted {
        QString text;
        QRect rect;
    };
    mutable std::vector<Painted> painted;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painted.push_back({index.data().toString(), option.rect});
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// Records the branch indicators the view asks the style to draw.
class RecordingStyle : public QProxyStyle {
public:
    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    struct Branch {
        QRect rect;
        QStyle::State state;
    };
    mutable std::vector<Branch> branches;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorBranch)
            branches.push_back({option->rect, option->state});
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

TEST_F(RowsTest, RowsArePaintedWithTheirTextsUnderTheirYAtAScrollPosition) {
    const auto projects = ns.Find("/desktop/projects");
    for (int i = 0; i < 60; ++i)
        ns.AddFile(projects, "file " + std::to_string(100 + i));
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    view->expand(view->IndexOf(Node("mid")));
    ASSERT_EQ(view->RowCount(), 1 + 3 + 60 + 2); // projects, its items, mid's two
    RecordingDelegate delegate;
    view->setItemDelegate(&delegate);
    const int h = view->RowHeight();
    ASSERT_GT(h, 0);

    for (const int top : {0, 1, 30}) {
        SCOPED_TRACE(top);
        view->verticalScrollBar()->setValue(top);
        delegate.painted.clear();
        (void)view->viewport()->grab();
        // Every row that touches the viewport, from the scroll position down, in order.
        const int shown = (view->viewport()->height() + h - 1) / h;
        ASSERT_EQ(int(delegate.painted.size()), std::min(shown, view->RowCount() - top));
        const QStringList rows = Rows();
        for (int i = 0; i < int(delegate.painted.size()); ++i) {
            const auto& painted = delegate.painted[std::size_t(i)];
            const NodeId node = view->RowNode(top + i);
            EXPECT_EQ(painted.text, rows[top + i]) << i;
            EXPECT_EQ(painted.rect.top(), i * h) << i;
            EXPECT_EQ(painted.rect.height(), h) << i;
            // One indent per level below the top, none for the top level (no root decoration);
            // the item reaches the viewport's right edge.
            EXPECT_EQ(painted.rect.left(), int(view->Tree().Level(node)) * 19) << i;
            EXPECT_EQ(painted.rect.right(), view->viewport()->width() - 1) << i;
            EXPECT_EQ(view->visualRect(view->IndexOf(node)), painted.rect) << i;
            EXPECT_EQ(view->NodeAt(painted.rect.center()), node) << i;
            EXPECT_EQ(view->NodeAt(QPoint(1, painted.rect.center().y())), node) << i;
        }
    }
    // Nothing scrolls sideways: a long name is elided at the viewport's edge.
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    view->setItemDelegate(nullptr);
}

// A tree with buttons and lines draws the style's branch indicators: one per level left of the
// row (the top level's only with a decorated root), the row's own telling its children and
// whether it is open; a list without them draws none.
TEST_F(RowsTest, BranchIndicatorsFollowButtonsAndTheTreesShape) {
    view->expand(view->IndexOf(Node("mid")));
    RecordingStyle style;
    view->setStyle(&style);
    const int h = view->RowHeight();
    const int deepY = view->RowOf(Node("deep")) * h;

    SetTreeLook(true);
    (void)view->viewport()->grab();
    const auto at = [&](const char* text) {
        const int y = view->RowOf(Node(text)) * h;
        std::vector<RecordingStyle::Branch> found;
        for (const auto& b : style.branches)
            if (b.rect.top() == y)
                found.push_back(b);
        return found;
    };
    // deep: mid's last child, closed, with children; mid's column goes on (notes.txt follows).
    const auto deep = at("deep");
    ASSERT_EQ(deep.size(), 2u);
    EXPECT_EQ(deep[0].rect, QRect(19, deepY, 19, h));
    EXPECT_TRUE(deep[0].state & QStyle::State_Item);
    EXPECT_TRUE(deep[0].state & QStyle::State_Children);
    EXPECT_FALSE(deep[0].state & QStyle::State_Open);
    EXPECT_FALSE(deep[0].state & QStyle::State_Sibling);
    EXPECT_EQ(deep[1].rect, QRect(0, deepY, 19, h));
    EXPECT_FALSE(deep[1].state & QStyle::State_Item);
    EXPECT_TRUE(deep[1].state & QStyle::State_Sibling);
    // a.txt: a leaf with deep after it.
    const auto file = at("a.txt");
    ASSERT_EQ(file.size(), 2u);
    EXPECT_TRUE(file[0].state & QStyle::State_Sibling);
    EXPECT_FALSE(file[0].state & QStyle::State_Children);
    // mid: open, at the top level's children; notes.txt: the last of them.
    const auto mid = at("mid");
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_TRUE(mid[0].state & QStyle::State_Open);
    EXPECT_TRUE(mid[0].state & QStyle::State_Sibling);
    const auto notes = at("notes.txt");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FALSE(notes[0].state & QStyle::State_Sibling);
    for (const auto& b : style.branches)
        EXPECT_GE(b.rect.top(), h) << "the top node has no branch without root decoration";

    SetTreeLook(false);
    style.branches.clear();
    (void)view->viewport()->grab();
    EXPECT_TRUE(style.branches.empty());
    view->setStyle(nullptr);
}

TEST_F(RowsTest, KeyboardMovesAndExpansionsGoThroughTheCore) {
    struct Case {
        const char* from;
        int key;
        const char* to;
        std::vector<std::string> asks;
    };
    // Rows with mid open: projects, locked, mid, a.txt, deep, notes.txt.
    const Case cases[] = {
        {"projects", Qt::Key_Down, "locked", {}},
        {"mid", Qt::Key_Up, "locked", {}},
        {"projects", Qt::Key_Up, "projects", {}},
        {"notes.txt", Qt::Key_Down, "notes.txt", {}},
        {"a.txt", Qt::Key_Down, "deep", {}},
        {"deep", Qt::Key_Up, "a.txt", {}},
        {"notes.txt", Qt::Key_Home, "projects", {}},
        {"projects", Qt::Key_End, "notes.txt", {}},
        {"projects", Qt::Key_Right, "locked", {}},        // open: to the first child
        {"deep", Qt::Key_Right, "deep", {"expand deep"}}, // closed: opens
        {"mid", Qt::Key_Left, "mid", {"collapse mid"}},   // open: closes
        {"deep", Qt::Key_Left, "mid", {}},                // closed: to the parent
        {"a.txt", Qt::Key_Left, "mid", {}},               // a leaf: to the parent
        {"projects", Qt::Key_Left, "projects", {"collapse projects"}},
        {"notes.txt", Qt::Key_Right, "notes.txt", {}},
        {"a.txt", Qt::Key_Right, "a.txt", {}},                  // a leaf with a row below stays too
        {"locked", Qt::Key_Right, "locked", {"expand locked"}}, // vetoed
        {"deep", Qt::Key_Plus, "deep", {"expand deep"}},
        {"mid", Qt::Key_Plus, "mid", {}}, // already open
        {"projects", Qt::Key_Minus, "projects", {"collapse projects"}},
        // "*": the whole subtree, node by node through the core; a veto stops it there.
        {"mid", Qt::Key_Asterisk, "mid", {"expand mid", "expand deep"}},
        {"locked", Qt::Key_Asterisk, "locked", {"expand locked"}},
        // Typing: the next shown row whose text starts with the key, at any level, round to
        // the top.
        {"projects", Qt::Key_N, "notes.txt", {}},
        {"projects", Qt::Key_D, "deep", {}},
        {"notes.txt", Qt::Key_M, "mid", {}},
        {"locked", Qt::Key_L, "locked", {}},
        // Pages: the viewport holds two and a half rows.
        {"projects", Qt::Key_PageDown, "mid", {}},
        {"a.txt", Qt::Key_PageDown, "notes.txt", {}},
        {"deep", Qt::Key_PageDown, "notes.txt", {}},
        {"notes.txt", Qt::Key_PageUp, "mid", {}},
        {"locked", Qt::Key_PageUp, "projects", {}},
    };
    // Every key starts a search of its own: the interval within which typed keys add up is
    // none, and a millisecond passes before each key.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(0);
    ASSERT_EQ(QApplication::keyboardInputInterval(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " key " + std::to_string(c.key));
        view->SetRoot("rfdesktop");
        view->SetRoot("/desktop/projects");
        view->expand(view->IndexOf(Node("mid")));
        const int h = view->RowHeight();
        view->resize(300, view->height() - view->viewport()->height() + h * 5 / 2);
        ASSERT_EQ(view->viewport()->height(), h * 5 / 2);
        ASSERT_EQ(Rows(), (QStringList{"projects", "locked", "mid", "a.txt", "deep", "notes.txt"}));
        view->setCurrentIndex(view->IndexOf(Node(c.from)));
        asked.clear();
        QTest::qWait(1);
        QTest::keyClick(view.get(), Qt::Key(c.key));
        EXPECT_EQ(Current(), c.to);
        EXPECT_EQ(asked, c.asks);
        // The current row is wholly in sight after the move, never cut at the viewport's edge.
        const QRect current = view->visualRect(view->currentIndex());
        EXPECT_TRUE(view->viewport()->rect().contains(current))
            << current.top() << ".." << current.bottom() << " in " << view->viewport()->height();
        // The rows show the core's expansions after every key.
        for (int row = 0; row + 1 < view->RowCount(); ++row) {
            const NodeId node = view->RowNode(row);
            if (view->Tree().ChildCount(node) > 0) {
                EXPECT_EQ(view->RowNode(row + 1) == view->Tree().FirstChild(node),
                          view->Tree().Expanded(node))
                    << view->Tree().Text(node);
            }
        }
        EXPECT_EQ(view->Tree().Selected(), Node(c.to));
    }
    QApplication::setKeyboardInputInterval(interval);
}

// The expand button of the folder tree opens and closes through the core and selects nothing;
// the list pane shows no buttons, so a click there selects the row.
TEST_F(RowsTest, AClickOnAnExpandButtonOpensOnlyWhereButtonsAreShown) {
    for (const bool buttons : {true, false}) {
        SCOPED_TRACE(buttons);
        SetTreeLook(buttons);
        view->SetRoot("rfdesktop");
        view->SetRoot("/desktop/projects");
        const NodeId mid = Node("mid");
        const QRect row = view->visualRect(view->IndexOf(mid));
        const QPoint button(row.left() - 19 / 2, row.center().y());
        asked.clear();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button);
        if (buttons) {
            EXPECT_EQ(asked, std::vector<std::string>{"expand mid"});
            EXPECT_TRUE(view->isExpanded(view->IndexOf(mid)));
            EXPECT_EQ(Current(), "projects");
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button);
            EXPECT_EQ(asked, (std::vector<std::string>{"expand mid", "collapse mid"}));
            EXPECT_FALSE(view->isExpanded(view->IndexOf(mid)));
        } else {
            EXPECT_TRUE(asked.empty());
            EXPECT_FALSE(view->isExpanded(view->IndexOf(mid)));
            EXPECT_EQ(Current(), "mid");
        }
        // The top node has no button without root decoration: a click left of it selects it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(2, row.height() / 2));
        EXPECT_EQ(Current(), "projects");
    }
}

// A rebuild of a large tree under one suspension: one reset, after which the rows are every node
// (all open), the scroll bar reaches the last one, and a smaller tree after it is shown whole.
TEST_F(RowsTest, AResetOfALargeTreeKeepsTheRowsRight) {
    const auto big = ns.AddFolder(FakeNamespace::kDesktop, "big");
    std::vector<std::string> paths;
    for (int i = 0; i < 100; ++i) {
        const std::string folder = "d" + std::to_string(1000 + i) + "/";
        paths.push_back(folder);
        for (int j = 0; j < 199; ++j)
            paths.push_back(folder + "f" + std::to_string(1000 + j));
    }
    ns.AddTree(big, paths);
    const auto rebuild = [&](const std::string& root) {
        view->SuspendDrawing();
        view->ClearNodes();
        view->SetRoot("rfdesktop");
        view->SetRoot(root);
        view->ExpandAll();
        view->ResumeDrawing();
    };
    rebuild("/desktop/big");
    const FolderTree& tree = view->Tree();
    ASSERT_EQ(tree.NodeCount(), 1u + 100 * 200);
    EXPECT_EQ(view->RowCount(), int(tree.NodeCount()));
    view->scrollToBottom();
    const int h = view->RowHeight();
    const int fit = view->viewport()->height() / h;
    EXPECT_EQ(view->verticalScrollBar()->maximum(), view->RowCount() - fit);
    EXPECT_EQ(view->NodeAt(QPoint(5, (fit - 1) * h + 1)), NodeId(tree.NodeCount() - 1));
    // Closing one folder takes its rows out.
    const NodeId folder = tree.Child(tree.TopNode(), 50);
    view->collapse(view->IndexOf(folder));
    EXPECT_EQ(view->RowCount(), int(tree.NodeCount()) - 199);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), view->RowCount() - fit);

    rebuild("/desktop/projects");
    // "locked" refused to open.
    EXPECT_EQ(Rows(),
              (QStringList{"projects", "locked", "mid", "a.txt", "deep", "x.txt", "notes.txt"}));
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->NodeAt(QPoint(5, 1)), tree.TopNode());
}

// Moving down row by row in a viewport of two and a half rows: the current row is wholly in
// sight after every step.
TEST_F(RowsTest, MovingDownKeepsTheCurrentRowWhollyInSight) {
    view->expand(view->IndexOf(Node("mid")));
    const int h = view->RowHeight();
    view->resize(300, view->height() - view->viewport()->height() + h * 5 / 2);
    ASSERT_EQ(view->viewport()->height(), h * 5 / 2);
    view->setCurrentIndex(view->IndexOf(Node("projects")));
    for (int step = 1; step < view->RowCount(); ++step) {
        QTest::keyClick(view.get(), Qt::Key_Down);
        const QRect current = view->visualRect(view->currentIndex());
        EXPECT_TRUE(view->viewport()->rect().contains(current))
            << "step " << step << ": " << current.top() << ".." << current.bottom();
    }
    EXPECT_EQ(Current(), "notes.txt");
}

// Typing the same letter again within the typing interval steps to the next row that starts with
// it; another letter after it narrows the search.
TEST_F(RowsTest, TheSameLetterTypedAgainStepsToTheNextMatch) {
    const auto projects = ns.Find("/desktop/projects");
    for (const char* name : {"dog.txt", "duck.txt", "dune.txt"})
        ns.AddFile(projects, name);
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    ASSERT_EQ(Rows(), (QStringList{"projects", "dog.txt", "duck.txt", "dune.txt", "locked", "mid",
                                   "notes.txt"}));
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(60000);
    view->setCurrentIndex(view->IndexOf(Node("projects")));
    std::vector<std::string> visited;
    for (const Qt::Key key : {Qt::Key_D, Qt::Key_D, Qt::Key_D, Qt::Key_D}) {
        QTest::keyClick(view.get(), key);
        visited.push_back(Current());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"dog.txt", "duck.txt", "dune.txt", "dog.txt"}));
    // A new search (the interval has run out), then more letters within it.
    QApplication::setKeyboardInputInterval(0);
    QTest::qWait(1);
    view->setCurrentIndex(view->IndexOf(Node("projects")));
    QTest::keyClick(view.get(), Qt::Key_D);
    EXPECT_EQ(Current(), "dog.txt");
    QApplication::setKeyboardInputInterval(60000);
    QTest::keyClicks(view.get(), QStringLiteral("un"));
    EXPECT_EQ(Current(), "dune.txt");
    QApplication::setKeyboardInputInterval(interval);
}

// A double click whose first click went to the row above opens nothing: it is a press on its own
// row. On the row that took both clicks it opens that row.
TEST_F(RowsTest, ADoubleClickOnTheRowNextToTheOneJustClickedDoesNotToggleIt) {
    const auto centre = [this](const char* text) {
        return view->visualRect(view->IndexOf(Node(text))).center();
    };
    const struct {
        const char* first;
        bool opens;
    } cases[] = {{"locked", false}, {"mid", true}};
    for (const auto& c : cases) {
        view->SetRoot("rfdesktop");
        view->SetRoot("/desktop/projects");
        ASSERT_FALSE(view->Tree().Expanded(Node("mid")));
        asked.clear();
        QWidget* viewport = view->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(c.first));
        // The second press of the pair, as the window system delivers it: a double click.
        const QPoint at = centre("mid");
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dbl);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        EXPECT_EQ(view->Tree().Expanded(Node("mid")), c.opens) << c.first;
        EXPECT_EQ(Current(), "mid") << c.first;
    }
}

} // namespace
