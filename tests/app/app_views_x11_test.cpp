// The two folder trees as a user meets them in the real main window on an X server: a name wider
// than its pane scrolls sideways and shows whole in a tooltip, the window's smallest size keeps
// every control clear of the others, the pane without the keyboard draws its selection in the
// inactive colours, and "*" opens the current folder's subtree within the pane's depth. Then
// every window of the program on the screen it is shown on (run once more on a 1600 x 1200
// screen scaled by 2, where the main window's designed place runs past the screen's edges).

#include "AppListTest.h"
#include "Tooltip.h"
#include "Edit.h"
#include "MessageBoxes.h"
#include "ProgressWindow.h"

#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// The longest name a Linux file system takes (255 bytes), in words, as a long document name is.
std::string LongName(const std::string& extension) {
    std::string name;
    while (name.size() + extension.size() < 255)
        name += "Quarterly report of the northern region ";
    name.resize(255 - extension.size());
    return name + extension;
}

const std::string kLongFolder = LongName("");
const std::string kLongFile = LongName(".txt");

class ViewsX11Test : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeTree(desktop,
                 {"Long/" + kLongFolder + "/inner.txt", "Long/" + kLongFile, "Long/short.txt",
                  "Deep/a/b/c/d.txt", "Deep/a/b2/e.txt", "Deep/f/g.txt"});
        ListWindowsTest::SetUp();
        ShowMainWindow();
    }

    // The row of the node whose text is `text`, in view's viewport.
    static QRect RowRect(TShellTreeView* view, const std::string& text) {
        for (int row = 0; row < view->RowCount(); ++row) {
            const NodeId node = view->RowNode(row);
            if (view->Tree().Text(node) == text)
                return view->visualRect(view->IndexOf(node));
        }
        ADD_FAILURE() << "no row " << text;
        return {};
    }

    static std::string TooltipAt(TShellTreeView* view, QPoint at) {
        return ravelmark::testing::TooltipAt(*view, at);
    }

    // The horizontal scroll bar shows, and its range takes the widest text in its pane into view.
    static void ExpectScrollsToTheEndOf(TShellTreeView* view, const std::string& text) {
        QCoreApplication::processEvents();
        const QScrollBar* bar = view->horizontalScrollBar();
        EXPECT_TRUE(bar->isVisible());
        const QRect row = RowRect(view, text);
        const int textWidth = view->fontMetrics().horizontalAdvance(QString::fromStdString(text));
        // The row's left edge as drawn when not scrolled, plus the text, fits the range.
        EXPECT_GE(bar->maximum() + view->viewport()->width(),
                  row.left() + bar->value() + textWidth);
    }

    // Whether two colours are alike within what a style's shading of a fill changes (Fusion
    // draws a selection a shade off its colour).
    static bool Alike(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
               std::abs(a.blue() - b.blue()) <= 6;
    }

    // The colour drawn at the right end of the row (the selection's fill, clear of the text).
    static QColor FillOf(TShellTreeView* view, const std::string& text) {
        view->viewport()->repaint();
        const QImage shot = view->viewport()->grab().toImage();
        const QRect row = RowRect(view, text);
        const QPoint at(view->viewport()->width() - 6, row.center().y());
        return shot.pixelColor(at * shot.devicePixelRatio());
    }
};

TEST_F(ViewsX11Test, ANameWiderThanItsPaneScrollsSidewaysAndShowsWholeInATooltip) {
    // The folder tree: the long folder's row once "Long" is open.
    TShellTreeView* folders = Form1->tv1;
    const NodeId longNode = folders->Tree().Parent(FindNode(folders, {"Long", kLongFolder}));
    QCoreApplication::processEvents();
    ExpectScrollsToTheEndOf(folders, kLongFolder);

    // The list pane, after the drop.
    TShellTreeView* pane = Form1->tv2;
    Drop(longNode);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->RowCount(), 5);
    ExpectScrollsToTheEndOf(pane, kLongFile);

    // A row the pane shows whole has no tooltip; a cut one shows the whole name, in both panes.
    EXPECT_EQ(TooltipAt(pane, QPoint(40, RowRect(pane, "short.txt").center().y())), "");
    EXPECT_EQ(TooltipAt(pane, QPoint(40, RowRect(pane, kLongFile).center().y())), kLongFile);
    EXPECT_EQ(TooltipAt(folders, QPoint(40, RowRect(folders, kLongFolder).center().y())),
              kLongFolder);

    // Scrolled to its end, the long row's end is in view; the short row, whose start has gone
    // out of view, is now cut and tells its name.
    pane->horizontalScrollBar()->setValue(pane->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_LT(RowRect(pane, "short.txt").left(), 0);
    EXPECT_EQ(TooltipAt(pane, QPoint(40, RowRect(pane, "short.txt").center().y())), "short.txt");
    // A new drop starts at the left again, measured afresh.
    Drop(FindNode(folders, {"Deep"}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->horizontalScrollBar()->isVisible());
    EXPECT_EQ(TooltipAt(pane, QPoint(40, RowRect(pane, "g.txt").center().y())), "");
}

TEST_F(ViewsX11Test, AtItsSmallestSizeTheWindowsControlsLieClearOfEachOther) {
    Form1->resize(100, 100);
    QTest::qWait(200);
    ASSERT_EQ(Form1->size(), Form1->minimumSize());
    ASSERT_LE(Form1->minimumSize().width(), 680);
    ASSERT_LE(Form1->minimumSize().height(), 526);

    // Within each parent, every shown control lies inside it and clear of its shown siblings.
    for (QWidget* parent :
         {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form1->Panel1),
          static_cast<QWidget*>(Form1->Panel2), static_cast<QWidget*>(Form1->Panel3)}) {
        std::vector<QWidget*> shown;
        for (QObject* child : parent->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control != nullptr && control->isVisible() && !control->isWindow())
                shown.push_back(control);
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Across; the designed places let a picture run a pixel below its strip.
            EXPECT_GE(shown[i]->geometry().left(), 0) << shown[i]->objectName().toStdString();
            EXPECT_LE(shown[i]->geometry().right(), parent->rect().right())
                << shown[i]->objectName().toStdString();
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " and "
                    << shown[j]->objectName().toStdString();
        }
    }

    // The list pane still shows rows, and a long name in it scrolls into view.
    Drop(FindNode(Form1->tv1, {"Long"}));
    QCoreApplication::processEvents();
    TShellTreeView* pane = Form1->tv2;
    EXPECT_GE(pane->viewport()->height(), 3 * pane->RowHeight());
    ExpectScrollsToTheEndOf(pane, kLongFile);
    EXPECT_EQ(TooltipAt(pane, QPoint(40, RowRect(pane, kLongFile).center().y())), kLongFile);
}

TEST_F(ViewsX11Test, ThePaneWithoutTheKeyboardDrawsItsSelectionInTheInactiveColours) {
    TShellTreeView* folders = Form1->tv1;
    TShellTreeView* pane = Form1->tv2;
    Drop(FindNode(folders, {"Deep"}));
    QCoreApplication::processEvents();
    folders->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(folders->hasFocus());

    // The style's colours: where it has none apart for the inactive selection, the panes have.
    const QColor active = pane->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = pane->palette().color(QPalette::Inactive, QPalette::Highlight);
    ASSERT_FALSE(Alike(active, inactive));

    EXPECT_TRUE(Alike(FillOf(folders, "Deep"), active));
    EXPECT_TRUE(Alike(FillOf(pane, "Deep"), inactive));

    // Tab takes the keyboard to the pane: the colours change places.
    QTest::keyClick(folders, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane->hasFocus());
    EXPECT_TRUE(Alike(FillOf(folders, "Deep"), inactive));
    EXPECT_TRUE(Alike(FillOf(pane, "Deep"), active));

    // The pane's current row carries the focus frame: its edge differs from its fill, which
    // the same row shows at its edge once the keyboard is elsewhere.
    const auto edge = [&] {
        pane->viewport()->repaint();
        const QImage shot = pane->viewport()->grab().toImage();
        const QRect row = RowRect(pane, "Deep");
        return shot.pixelColor(QPoint(pane->viewport()->width() / 2, row.top()) *
                               shot.devicePixelRatio());
    };
    EXPECT_FALSE(Alike(edge(), active)) << edge().name().toStdString();
    QTest::keyClick(pane, Qt::Key_Tab); // on to the depth box
    QCoreApplication::processEvents();
    ASSERT_FALSE(pane->hasFocus());
    EXPECT_TRUE(Alike(edge(), inactive)) << edge().name().toStdString();
}

TEST_F(ViewsX11Test, StarOpensTheCurrentFoldersSubtreeWithinThePanesDepth) {
    // The folder tree: "*" on "Deep" opens every folder below it, and nothing beside it.
    TShellTreeView* folders = Form1->tv1;
    const NodeId deep = FindNode(folders, {"Deep"});
    const NodeId longNode = FindNode(folders, {"Long"});
    folders->Tree().Collapse(longNode);
    folders->setCurrentIndex(folders->IndexOf(deep));
    folders->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(folders, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    FolderTree& tree = folders->Tree();
    // Every folder below Deep with sub-folders of its own is open, and every one is shown (the
    // folder tree lists folders only: c, b2 and f hold files alone).
    for (const auto& path :
         std::vector<std::vector<std::string>>{{"Deep"}, {"Deep", "a"}, {"Deep", "a", "b"}}) {
        const NodeId node = FindNode(folders, path);
        EXPECT_TRUE(tree.Expanded(node)) << path.back();
    }
    for (const char* shown : {"a", "b", "c", "b2", "f"})
        EXPECT_TRUE(RowRect(folders, shown).isValid()) << shown;
    EXPECT_FALSE(tree.Expanded(longNode));

    // The list pane at depth 3: the drop opens Deep, a and f. Closed again, "*" opens them as
    // far as the depth box allows when the key is pressed (2: the root alone; 3: as dropped),
    // and loads nothing the drop did not.
    TShellTreeView* pane = Form1->tv2;
    Drop(deep);
    QCoreApplication::processEvents();
    const std::string dropped = PaneListing();
    const std::size_t nodes = pane->Tree().NodeCount();
    FolderTree& list = pane->Tree();
    const NodeId top = list.TopNode();
    for (NodeId child = list.FirstChild(top); child != kNoNode; child = list.NextSibling(child))
        list.Collapse(child);
    list.Collapse(top);
    pane->setCurrentIndex(pane->IndexOf(top));
    pane->setFocus(Qt::OtherFocusReason);
    struct Case {
        const char* depth;
        std::vector<std::string> open; // the nodes open afterwards
    };
    for (const Case& c : {Case{"2", {"Deep"}}, Case{"3", {"Deep", "a", "f"}}}) {
        Form1->mask1->setText(QString::fromLatin1(c.depth)); // typed, not applied with Enter
        QTest::keyClick(pane, Qt::Key_Asterisk, Qt::KeypadModifier);
        QCoreApplication::processEvents();
        std::vector<std::string> open;
        for (NodeId n = top; n != kNoNode; n = list.NextInPreOrder(n))
            if (list.Expanded(n))
                open.emplace_back(list.Text(n));
        EXPECT_EQ(open, c.open) << "depth " << c.depth;
    }
    EXPECT_EQ(list.NodeCount(), nodes);
    EXPECT_EQ(PaneListing(), dropped);
    EXPECT_EQ(pane->RowCount(), 6); // Deep, a, b, b2, f, g.txt
    EXPECT_TRUE(boxes_.boxes.empty());
}

// Every window of the program lies wholly on the screen it is shown on, at its designed place
// where it fits there and at its designed size.
class ScreenPlacementTest : public ListWindowsTest {};

TEST_F(ScreenPlacementTest, EveryWindowLiesWhollyOnItsScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto expectInside = [&](QWidget* window, const char* name) {
        EXPECT_TRUE(window->isVisible()) << name;
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << name << " at " << window->frameGeometry().x() << "," << window->frameGeometry().y()
            << " " << window->frameGeometry().width() << "x" << window->frameGeometry().height()
            << " on a screen of " << screen.width() << "x" << screen.height();
    };

    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    expectInside(Form1, "the main window");
    EXPECT_EQ(Form1->size(), QSize(680, 526));
    const QRect designed(QPoint(226, 111), Form1->frameGeometry().size());
    if (screen.contains(designed)) {
        EXPECT_EQ(Form1->pos(), designed.topLeft());
    }

    Form3->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3));
    expectInside(Form3, "the help window");
    Form3->Close();

    // The filter dialog and the message box are modal: looked at once they show, then closed.
    QTimer::singleShot(300, Form2, [&] {
        expectInside(Form2, "the filter dialog");
        Form2->Close();
    });
    Form2->ShowModal();

    ProgressWindow progress(Form1);
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    expectInside(&progress, "the progress window");
    progress.hide();

    const BoxPresenter recorder = ReplaceBoxPresenter({}); // the real boxes
    bool looked = false;
    QTimer::singleShot(300, Form1, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        expectInside(box, "the message box");
        looked = true;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessage(QStringLiteral("A message long enough to be wrapped over a few lines of the box, "
                               "so that the box is as wide as a box of the program gets."));
    ReplaceBoxPresenter(recorder);
    EXPECT_TRUE(looked);
}

} // namespace
