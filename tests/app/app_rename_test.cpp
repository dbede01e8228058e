// In-place renames in the real main window on a real X server, worked with the X server's own
// input: xdotool's key presses and clicks arrive as any user's do, so Qt's own timing of a slow
// second click and its focus handling decide when an edit starts and ends. Names that the
// trees show only in part (a tab as "?", a byte that is not UTF-8 as U+FFFD) must come through
// an edit that changes nothing byte for byte; a real edit renames, and the list pane's next
// rebuild finds its renamed root.

#include "AppListTest.h"

#include "Edit.h"

#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>

#include <functional>
#include <set>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// Runs xdotool with these arguments and waits for it; its events reach the program through the
// X server once the event loop runs.
void Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(xdotool.waitForFinished(10000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(xdotool.exitCode(), 0) << arguments.join(' ').toStdString();
}

// Lets the program run until `done` holds, for at most ten seconds; says whether it held.
bool RunUntil(const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

// A click of the left button at a point of a widget, through the X server.
void ClickAt(QWidget* widget, QPoint at) {
    const QPoint screen = widget->mapToGlobal(at);
    Xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

void ClickRow(TShellTreeView* view, const QModelIndex& index) {
    ASSERT_TRUE(index.isValid());
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    // On the text, clear of the icon and the expand button.
    ClickAt(view->viewport(), QPoint(rect.left() + 40, rect.center().y()));
}

void PressKeys(const QStringList& keys) {
    Xdotool(QStringList{QStringLiteral("key")} + keys);
}

// The editor of the in-place edit in progress in a view, if any.
QLineEdit* OpenEditor(TShellTreeView* view) {
    for (QLineEdit* editor : view->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

QModelIndex RowOf(TShellTreeView* view, const QString& text) {
    const auto found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                            Qt::MatchRecursive | Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << text.toStdString();
    return found.isEmpty() ? QModelIndex() : found.front();
}

// The names a directory holds, as bytes.
std::set<std::string> NamesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class RenameInWindowTest : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeTree(desktop, {"tab\there/", "Folder/bad\xff.txt", "Folder/other.txt"});
        ListWindowsTest::SetUp();
        ShowMainWindow();
        // With no window manager nothing raises a window over another; the pointer goes where
        // the test sends it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    // Drops the desktop's "Folder" on the list pane: the pane then lists it.
    static void ListFolder() {
        Drop(FindNode(Form1->tv1, {"Folder"}));
        ASSERT_EQ(Form1->tv2->Root(), Form1->tv1->SelectedPath());
    }
};

// F2 then Enter on a folder whose name holds a tab: the edit started from "tab?here" and ended
// with it, so the folder keeps its name.
TEST_F(RenameInWindowTest, F2ThenEnterLeavesANameWithATabAsItWas) {
    TShellTreeView* tree = Form1->tv1;
    const std::set<std::string> before = NamesIn(desktop);
    ASSERT_EQ(before.count("tab\there"), 1u);
    const QModelIndex row = RowOf(tree, QStringLiteral("tab?here"));
    ClickRow(tree, row);
    ASSERT_TRUE(RunUntil([&] { return tree->currentIndex() == row && tree->hasFocus(); }));

    PressKeys({QStringLiteral("F2")});
    ASSERT_TRUE(RunUntil([&] { return OpenEditor(tree) != nullptr; })) << "no edit began";
    EXPECT_EQ(OpenEditor(tree)->text(), QStringLiteral("tab?here"));
    PressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(RunUntil([&] { return OpenEditor(tree) == nullptr; })) << "the edit did not end";

    EXPECT_EQ(NamesIn(desktop), before);
    EXPECT_EQ(tree->Tree().Text(FolderTreeModel::NodeOf(row)), "tab?here");
    EXPECT_TRUE(boxes_.boxes.empty());
}

// A slow double click (two clicks on the node, further apart than a double click) begins the
// edit; a click elsewhere ends it. The file whose name is not UTF-8 keeps its bytes.
TEST_F(RenameInWindowTest, ASlowDoubleClickThenAClickElsewhereLeavesANameThatIsNotUtf8) {
    ASSERT_NO_FATAL_FAILURE(ListFolder());
    TShellTreeView* pane = Form1->tv2;
    const std::string folder = desktop + "/Folder";
    const std::set<std::string> before = NamesIn(folder);
    ASSERT_EQ(before.count("bad\xff.txt"), 1u);
    const QModelIndex row = RowOf(pane, QStringLiteral("bad\uFFFD.txt"));
    ASSERT_NE(pane->currentIndex(), row);

    ClickRow(pane, row);
    ASSERT_TRUE(RunUntil([&] { return pane->currentIndex() == row; }));
    // The second click comes after the double-click interval has run out.
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    EXPECT_EQ(OpenEditor(pane), nullptr) << "the first click alone began an edit";
    ClickRow(pane, row);
    ASSERT_TRUE(RunUntil([&] { return OpenEditor(pane) != nullptr; })) << "no edit began";
    EXPECT_EQ(OpenEditor(pane)->text(), QStringLiteral("bad\uFFFD.txt"));

    ClickRow(pane, RowOf(pane, QStringLiteral("other.txt")));
    ASSERT_TRUE(RunUntil([&] { return OpenEditor(pane) == nullptr; })) << "the edit did not end";

    EXPECT_EQ(NamesIn(folder), before);
    EXPECT_EQ(pane->Tree().Text(FolderTreeModel::NodeOf(row)), "bad\xff.txt");
    EXPECT_TRUE(boxes_.boxes.empty());
}

// A real edit of the pane's root renames the folder to what was typed, and nothing else; Enter
// in the depth box then builds the pane again at the renamed folder.
TEST_F(RenameInWindowTest, ARenamedPaneRootIsWhereTheNextRebuildStarts) {
    ASSERT_NO_FATAL_FAILURE(ListFolder());
    TShellTreeView* pane = Form1->tv2;
    const QModelIndex top = pane->model()->index(0, 0);
    ClickRow(pane, top);
    ASSERT_TRUE(RunUntil([&] { return pane->hasFocus(); }));
    PressKeys({QStringLiteral("F2")});
    ASSERT_TRUE(RunUntil([&] { return OpenEditor(pane) != nullptr; })) << "no edit began";
    PressKeys({QStringLiteral("ctrl+a")});
    Xdotool({QStringLiteral("type"), QStringLiteral("Renamed 2")});
    PressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(RunUntil([&] { return OpenEditor(pane) == nullptr; })) << "the edit did not end";

    const std::string renamed = desktop + "/Renamed 2";
    EXPECT_EQ(NamesIn(desktop), (std::set<std::string>{"Renamed 2", "tab\there"}));
    EXPECT_EQ(NamesIn(renamed), (std::set<std::string>{"bad\xff.txt", "other.txt"}));
    EXPECT_EQ(pane->Root(), renamed);
    EXPECT_EQ(pane->SelectedPath(), renamed);

    ClickAt(Form1->mask1, Form1->mask1->rect().center());
    ASSERT_TRUE(RunUntil([&] { return Form1->mask1->hasFocus(); }));
    const QSignalSpy rebuilt(pane->model(), &QAbstractItemModel::modelReset);
    PressKeys({QStringLiteral("Return")});
    EXPECT_TRUE(RunUntil([&] { return !boxes_.boxes.empty() || rebuilt.count() > 0; }));
    EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxes.front().text.toStdString();
    EXPECT_EQ(pane->Root(), renamed);
    EXPECT_EQ(PaneListing(), "Renamed 2\r\n\tbad\xff.txt\r\n\tother.txt\r\n");
    ExpectPaneShowsItsNodes();
}

// Names the namespace refuses, typed in the edit as a user types them: each gives the same box
// and leaves every name as it was, the emptied edit as much as "/" or "..".
TEST_F(RenameInWindowTest, EveryRefusedNameGivesTheSameBox) {
    ASSERT_NO_FATAL_FAILURE(ListFolder());
    TShellTreeView* pane = Form1->tv2;
    const std::string folder = desktop + "/Folder";
    const std::set<std::string> before = NamesIn(folder);
    for (const QString& typed :
         {QString(), QStringLiteral("/"), QStringLiteral("."), QStringLiteral("..")}) {
        const std::string name = typed.isEmpty() ? "(empty)" : typed.toStdString();
        boxes_.boxes.clear();
        const QModelIndex row = RowOf(pane, QStringLiteral("other.txt"));
        ClickRow(pane, row);
        ASSERT_TRUE(RunUntil([&] { return pane->currentIndex() == row && pane->hasFocus(); }))
            << name;
        PressKeys({QStringLiteral("F2")});
        ASSERT_TRUE(RunUntil([&] { return OpenEditor(pane) != nullptr; })) << name;
        PressKeys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        if (!typed.isEmpty())
            Xdotool({QStringLiteral("type"), typed});
        ASSERT_TRUE(RunUntil([&] { return OpenEditor(pane)->text() == typed; })) << name;
        PressKeys({QStringLiteral("Return")});
        ASSERT_TRUE(RunUntil([&] { return !boxes_.boxes.empty(); })) << name << ": no box";
        ASSERT_EQ(boxes_.boxes.size(), 1u) << name;
        EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Error) << name;
        EXPECT_EQ(boxes_.boxes[0].text, "Rename to " + typed + " failed.") << name;
        EXPECT_EQ(NamesIn(folder), before) << name;
        EXPECT_EQ(pane->Tree().Text(FolderTreeModel::NodeOf(row)), "other.txt") << name;
    }
}

} // namespace
