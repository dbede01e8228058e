/*
 * Drives a shown tree view with mouse, keys, menu entries and direct calls, then compares the
 * view, its item model, the core tree and the namespace behind them. The fixture builds a small
 * fake namespace, roots the view at its "projects" folder and records what the core asks before
 * opening or closing a folder. An exception from a user's action ends in the guard as a recorded
 * message, while one from a direct call on the view reaches the test itself. The last test leaves
 * the fixture aside and runs over real files in a scratch directory.
 */
#include "Exceptions.h"
#include "FakeNamespace.h"
#include "LinuxNamespace.h"
#include "PathText.h"
#include "RemoveTree.h"
#include "ContextMenu.h"
#include "ShellTreeView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// The editor of the in-place edit in progress, if any.
QLineEdit* OpenEditor(TShellTreeView& view) {
    // A closed editor can remain a child of the viewport until its deferred deletion runs, so
    // being found is not enough: visibility tells the edit in progress from a finished one.
    for (QLineEdit* editor : view.viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// The handlers installed in SetUp capture the fixture and write to its vectors, so the view must
// not outlive them. Tests steer the handlers through vetoed and allowCollapse instead of replacing
// them.
class ShellTreeViewTest : public ::testing::Test {
protected:
    FakeNamespace ns;
    std::unique_ptr<TShellTreeView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<std::string> asked;
    std::vector<std::string> errors;
    // Text of the folder whose expansion is refused. Tests that need the whole tree open clear it
    // first.
    std::string vetoed = "locked";
    bool allowCollapse = true;

    void SetUp() override {
        const auto projects = ns.AddFolder(FakeNamespace::kDesktop, "projects");
        // A trailing slash makes a folder. "projects" thus gets three children (mid, locked,
        // notes.txt) and mid gets two (deep, a.txt), the counts the tests below rely on.
        ns.AddTree(projects, {"mid/", "mid/deep/", "mid/deep/x.txt", "mid/a.txt", "locked/",
                              "locked/inner/", "notes.txt"});
        view = std::make_unique<TShellTreeView>(ns);
        // Stands in for an application's error report: the action runs at once, and its failure is
        // kept as text so that a test can compare the exact messages. Exceptions of other types
        // pass through.
        view->SetGuard([this](const std::function<void()>& action) {
            try {
                action();
            } catch (const Exception& e) {
                errors.push_back(e.Message());
            }
        });
        // Attached before the first root is set, so the initial build is checked too. In Fatal
        // mode a model that breaks its own signal or index rules aborts the run.
        tester = std::make_unique<QAbstractItemModelTester>(
            &view->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        FolderTree& tree = view->Tree();
        // Without otNonFolders the files would have no rows, and the tests look up notes.txt,
        // a.txt and x.txt.
        tree.SetObjectTypes(otFolders | otNonFolders);
        // Logs the question before deciding, so a refused expansion shows up in asked as well. For
        // other nodes allow keeps the value the core passed in.
        tree.OnExpanding = [this](FolderTree& t, NodeId n, bool& allow) {
            asked.push_back("expand " + std::string(t.Text(n)));
            if (t.Text(n) == vetoed)
                allow = false;
        };
        tree.OnCollapsing = [this](FolderTree& t, NodeId n, bool& allow) {
            asked.push_back("collapse " + std::string(t.Text(n)));
            allow = allowCollapse;
        };
        view->resize(300, 400);
        view->show();
        // Clicks are aimed at row rectangles, which need a window really on screen. A failure here
        // is fatal, so the test body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->Loaded();
        view->SetRoot("/desktop/projects");
        // Building the root expands it; whatever was asked on the way is dropped, so that a test
        // compares just its own questions.
        asked.clear();
    }

    // The tester watches the view's model and has to go first. Left to member destruction, asked
    // and errors would die before the view whose handlers refer to them; resetting the view here
    // avoids that.
    void TearDown() override {
        tester.reset();
        view.reset();
    }

    QModelIndex Find(const QString& text) const {
        // Searches from the first top row downwards and stops at the first exact hit, so with
        // equal names the upper row wins. A folder's items can be found once they are loaded:
        // "deep" needs mid opened first.
        const auto found = view->Model().match(view->Model().index(0, 0), Qt::DisplayRole, text, 1,
                                               Qt::MatchRecursive | Qt::MatchExactly);
        return found.isEmpty() ? QModelIndex() : found.front();
    }

    // The row must be laid out and in sight: for a row inside a closed folder visualRect is empty,
    // and the clicks would land elsewhere.
    void DoubleClick(const QModelIndex& index) {
        // A real double-click: the first click, then the second one delivered as a double-click.
        const QPoint at = view->visualRect(index).center();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(ShellTreeViewTest, RootIsBuiltExpandedAndSelectedInTheView) {
    const QModelIndex root = view->Model().index(0, 0);
    EXPECT_EQ(root.data().toString(), "projects");
    EXPECT_TRUE(view->isExpanded(root));
    EXPECT_EQ(view->currentIndex(), root);
    EXPECT_EQ(view->Model().rowCount(root), 3);
    EXPECT_EQ(view->Tree().SelectedPath(), "/desktop/projects");
}

TEST_F(ShellTreeViewTest, DoubleClickExpandsThroughTheCoreAndAVetoRemovesTheMark) {
    const QModelIndex mid = Find("mid");
    ASSERT_TRUE(mid.isValid());
    // The mark is there before anything below mid has been loaded, otherwise there would be
    // nothing to open.
    EXPECT_TRUE(view->Model().hasChildren(mid));
    DoubleClick(mid);
    EXPECT_EQ(asked, std::vector<std::string>{"expand mid"});
    EXPECT_TRUE(view->isExpanded(mid));
    // Direct children alone count: deep and a.txt. x.txt belongs to deep.
    EXPECT_EQ(view->Model().rowCount(mid), 2);

    asked.clear();
    const QModelIndex locked = Find("locked");
    DoubleClick(locked);
    EXPECT_EQ(asked, std::vector<std::string>{"expand locked"});
    EXPECT_FALSE(view->isExpanded(locked));
    // locked does hold "inner", yet after the refusal it is shown as having no children. That is
    // why the second double-click below asks nothing.
    EXPECT_FALSE(view->Model().hasChildren(locked));
    asked.clear();
    DoubleClick(locked);
    EXPECT_TRUE(asked.empty());
}

TEST_F(ShellTreeViewTest, KeyboardCollapsesThroughOnCollapsingWhichMayVeto) {
    const QModelIndex mid = Find("mid");
    view->setCurrentIndex(mid);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_TRUE(view->isExpanded(mid));
    EXPECT_EQ(asked, std::vector<std::string>{"expand mid"});

    asked.clear();
    allowCollapse = false;
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(asked, std::vector<std::string>{"collapse mid"});
    EXPECT_TRUE(view->isExpanded(mid));
    // The view and the core each keep an expanded state; after a refused collapse both must still
    // say open.
    EXPECT_TRUE(view->Tree().Expanded(FolderTreeModel::NodeOf(mid)));

    allowCollapse = true;
    QTest::keyClick(view.get(), Qt::Key_Left);
    // The same key now closes the folder, so the earlier refusal left nothing behind that blocks a
    // later attempt.
    EXPECT_FALSE(view->isExpanded(mid));
    // Expanding again asks again and shows the same children without loading them anew.
    ns.log.clear();
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_TRUE(view->isExpanded(mid));
    EXPECT_EQ(view->Model().rowCount(mid), 2);
    for (const auto& line : ns.log)
        EXPECT_FALSE(line.starts_with("Enumerate")) << line;
}

TEST_F(ShellTreeViewTest, ARebuildUnderOneSuspensionIsPublishedAsOneResetFullyExpanded) {
    QSignalSpy resets(&view->Model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&view->Model(), &QAbstractItemModel::rowsInserted);
    // Lifts the veto so that "locked" opens along with the rest.
    vetoed.clear();
    view->SuspendDrawing();
    view->ClearNodes();
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    view->ExpandAll();
    // Clearing, two roots and a full expansion have passed, and the model has announced no reset
    // yet.
    EXPECT_EQ(resets.count(), 0);
    view->ResumeDrawing();
    EXPECT_EQ(resets.count(), 1);
    // Rows arrive with the reset itself; an insertion signal as well would mean that part of the
    // rebuild was published separately.
    EXPECT_EQ(inserts.count(), 0);
    // A reset makes a tree view forget which rows are open, so the expansion has to be restored
    // after it. Indexes from before the reset are void too, hence the fresh lookup for each name.
    for (const char* name : {"mid", "deep", "locked"})
        EXPECT_TRUE(view->isExpanded(Find(name))) << name;
    EXPECT_EQ(view->currentIndex(), view->Model().index(0, 0));
}

TEST_F(ShellTreeViewTest, RenameThroughTheModelAndARefusalReported) {
    const QModelIndex notes = Find("notes.txt");
    EXPECT_TRUE(view->Model().setData(notes, "todo.txt"));
    EXPECT_EQ(notes.data().toString(), "todo.txt");
    // Find answers -1, converted to ItemId, for a path that does not exist; the rename must have
    // reached the namespace and not just the shown text.
    EXPECT_EQ(ns.Find("/desktop/projects/todo.txt") != static_cast<FakeNamespace::ItemId>(-1),
              true);

    ns[ns.Find("/desktop/projects/todo.txt")].renameFails = true;
    view->Model().setData(notes, "other.txt");
    EXPECT_EQ(errors, std::vector<std::string>{"Rename to other.txt failed"});
    EXPECT_EQ(notes.data().toString(), "todo.txt");
}

// The in-place edit starts from the shown text, which shows a tab as "?" and a byte that is not
// UTF-8 as U+FFFD. Ended with that text (F2, then Enter) it renames nothing; a text the user
// typed renames to exactly that text.
TEST_F(ShellTreeViewTest, AnEditEndingWithTheTextItStartedWithRenamesNothing) {
    const auto projects = ns.Find("/desktop/projects");
    // The literal is "tab", a tab character, then "here". Its display text is set apart from the
    // name, so the two differ as they would for a real control character.
    const auto tab = ns.AddFile(projects, "tab\there");
    ns[tab].display = "tab?here";
    const auto bad = ns.AddFile(projects, "bad\xff.txt");
    // Going by way of another root discards the nodes and lists the folder again, which gives the
    // two new files their rows.
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    // Edits one row by keyboard: F2 opens the editor, typed replaces its text if given, Return
    // ends it. A fatal assertion inside leaves this lambda, not the whole test.
    const auto edit = [&](const QString& shown, const std::optional<QString>& typed) {
        const QModelIndex index = Find(shown);
        ASSERT_TRUE(index.isValid()) << shown.toStdString();
        view->setCurrentIndex(index);
        QTest::keyClick(view.get(), Qt::Key_F2);
        QLineEdit* editor = OpenEditor(*view);
        ASSERT_NE(editor, nullptr) << shown.toStdString();
        EXPECT_EQ(editor->text(), shown);
        if (typed) {
            editor->selectAll();
            for (const QChar c : *typed) {
                // keyClick takes a plain ASCII character; anything beyond, such as U+00E9, is sent
                // as an event carrying its own text.
                if (c.unicode() < 0x80)
                    QTest::keyClick(editor, c.toLatin1());
                else
                    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), {});
            }
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the edit ends from a queued call
        EXPECT_EQ(OpenEditor(*view), nullptr);
    };

    ns.log.clear();
    edit(QStringLiteral("tab?here"), std::nullopt);
    edit(QStringLiteral("bad\uFFFD.txt"), std::nullopt);
    edit(QStringLiteral("notes.txt"), std::nullopt);
    // Typed over with the same text: still the text the edit started with.
    edit(QStringLiteral("notes.txt"), QStringLiteral("notes.txt"));
    for (const std::string& line : ns.log)
        EXPECT_FALSE(line.starts_with("Rename")) << line;
    // The shown text cannot be turned back into these bytes: writing it back would store "?" for
    // the tab and U+FFFD for the 0xFF byte.
    EXPECT_EQ(ns[tab].name, "tab\there");
    EXPECT_EQ(ns[bad].name, "bad\xff.txt");

    // The name is stored as UTF-8, so U+00E9 becomes the two bytes C3 A9.
    edit(QStringLiteral("bad\uFFFD.txt"), QStringLiteral("good \u00E9.txt"));
    EXPECT_EQ(ns[bad].name, "good \xc3\xa9.txt");
    // Once the text differs, the "?" counts as typed: the tab is gone and a real question mark
    // takes its place.
    edit(QStringLiteral("tab?here"), QStringLiteral("tab?here 2"));
    EXPECT_EQ(ns[tab].name, "tab?here 2");
    EXPECT_TRUE(errors.empty());
}

// Loading a folder shows the busy pointer while its items are made and their handler asked,
// and puts the pointer back after the load, also when the handler fails part-way.
TEST_F(ShellTreeViewTest, TheBusyPointerShowsWhileAFolderLoadsAndGoesAfterEvenAFailure) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    std::vector<int> shapes; // the override cursor's shape whenever the handler runs, -1: none
    std::string failOn;
    // Runs for an item while its folder is loading, which is the moment the pointer has to be
    // busy. Throwing from here imitates an application handler that fails part-way.
    view->Tree().OnAddFolder = [&](FolderTree&, const TShellFolder& item, bool&) {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shapes.push_back(cursor != nullptr ? int(cursor->shape()) : -1);
        if (item.DisplayName() == failOn)
            throw EConvertError("handler failed");
    };
    vetoed.clear();
    // Loading mid makes two items, deep and a.txt, so the handler runs twice.
    const std::vector<int> busy2(2, int(Qt::WaitCursor));

    // The user's expansion.
    DoubleClick(Find("mid"));
    EXPECT_EQ(shapes, busy2);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A handler that fails: the error reaches the guard, the pointer is back.
    shapes.clear();
    failOn = "inner";
    DoubleClick(Find("locked"));
    // "inner" is the sole item of locked, so the pointer is recorded once before the handler
    // throws.
    EXPECT_EQ(shapes, std::vector<int>{int(Qt::WaitCursor)});
    EXPECT_EQ(errors, std::vector<std::string>{"handler failed"});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A whole rebuild under one suspension, once through and once failing deep inside.
    for (const std::string& fail : {std::string(), std::string("x.txt")}) {
        shapes.clear();
        failOn = fail;
        try {
            // Declared inside the try block: when a load throws, the suspension ends during
            // unwinding, before the catch body runs and before the pointer is checked.
            const FolderTree::DrawingSuspension suspension(view->Tree());
            view->ClearNodes();
            view->SetRoot("rfdesktop");
            view->SetRoot("/desktop/projects");
            view->ExpandAll();
            // Reached when nothing was thrown, which is right just for the round without a failing
            // name; the catch block checks the opposite case.
            EXPECT_TRUE(fail.empty());
        } catch (const EConvertError&) {
            EXPECT_FALSE(fail.empty());
        }
        EXPECT_FALSE(shapes.empty());
        for (int shape : shapes)
            EXPECT_EQ(shape, int(Qt::WaitCursor)) << fail;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << fail;
    }
}

// "Copy Path" puts the path on the clipboard as text and as a file URL that keeps its bytes:
// every byte outside the unreserved characters and "/" percent-encoded, so one that is not
// UTF-8 comes back as it was.
TEST_F(ShellTreeViewTest, CopyPathPutsTheTextAndAFileUrlOfTheExactBytes) {
    const auto projects = ns.Find("/desktop/projects");
    ns.AddFile(projects, "bad\xff 100%.txt");
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    // Emptied first, so that earlier clipboard content cannot satisfy the checks.
    QGuiApplication::clipboard()->clear();
    WithContextMenu(*view, Find(QStringLiteral("bad\uFFFD 100%.txt")), [](QMenu& menu) {
        QAction* copy = MenuEntry(menu, QStringLiteral("Copy Path"));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isEnabled());
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(copy).center());
    });
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // Text has to be valid Unicode, so the 0xFF byte appears as U+FFFD here; the URL is what
    // preserves it.
    EXPECT_EQ(mime->text(), QStringLiteral("/desktop/projects/bad\uFFFD 100%.txt"));
    const QByteArray uris = mime->data(QStringLiteral("text/uri-list"));
    // The byte FF becomes %FF, the space %20 and the percent sign itself %25. The line ends in CR
    // LF, as the uri-list format requires.
    EXPECT_EQ(uris, QByteArray("file:///desktop/projects/bad%FF%20100%25.txt\r\n"));
    EXPECT_EQ(QByteArray::fromPercentEncoding(uris.mid(7).chopped(2)),
              QByteArray("/desktop/projects/bad\xff 100%.txt"));
}

TEST_F(ShellTreeViewTest, ModelIndexesCarryNodeIds) {
    const QModelIndex deepParent = Find("mid");
    DoubleClick(deepParent);
    const QModelIndex deep = Find("deep");
    const NodeId node = FolderTreeModel::NodeOf(deep);
    EXPECT_EQ(view->Tree().Text(node), "deep");
    EXPECT_EQ(view->IndexOf(node), deep);
    // The index taken before mid was loaded still compares equal: loading adds rows below mid and
    // does not move mid itself.
    EXPECT_EQ(view->Model().parent(deep), deepParent);
}

// The Rename entry of the context menu over the Linux namespace: off for what the trash holds,
// whose names its ".trashinfo" files repeat, and for the trash itself; on for other files.
TEST(ShellTreeViewMenuTest, RenameIsOffForTheTrashAndWhatItHolds) {
    namespace fs = std::filesystem;
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer,
    // and pattern holds the real directory afterwards.
    std::string pattern = ::testing::TempDir() + "ravelmark-menu-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string root = *NormaliseAbsolutePath(pattern);
    LinuxNamespaceOptions options;
    // Home, mount table and disk labels all point into the scratch directory, so the outcome does
    // not depend on the machine's own trash or disks.
    options.home = root + "/home";
    options.mountInfoPath = root + "/mountinfo";
    options.diskByLabelDir = root + "/by-label";
    options.sysDevBlockDir.clear();
    const std::string trash = options.home + "/.local/share/Trash";
    // A trash directory keeps the items under files and one ".trashinfo" per item under info. "old
    // dir" has no such record here, and its Rename entry must be off all the same.
    fs::create_directories(trash + "/files/old dir");
    fs::create_directories(trash + "/info");
    fs::create_directories(options.home + "/Desktop/work");
    for (const std::string& file : {trash + "/files/old.txt", trash + "/info/old.txt.trashinfo",
                                    options.home + "/Desktop/work/new.txt"})
        std::ofstream(file) << "x";
    // One mount, the root file system, covers every path used below.
    std::ofstream(options.mountInfoPath) << "28 1 254:0 / / rw - ext4 /dev/vda rw\n";
    {
        // This block ends the view first and then the namespace it was built on, both before the
        // directory is removed.
        LinuxNamespace ns(options);
        TShellTreeView view(ns);
        view.SetObjectTypes(otFolders | otNonFolders);
        view.resize(300, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.Loaded();
        // The roots come in both forms SetRoot takes, a designator name and a plain path. "Trash"
        // is the root row itself, which the search includes because it starts there.
        const struct {
            std::string designator;
            QString node;
            bool renames;
        } cases[] = {
            {"rfRecycleBin", QStringLiteral("old.txt"), false},
            {"rfRecycleBin", QStringLiteral("old dir"), false},
            {"rfRecycleBin", QStringLiteral("Trash"), false},
            {options.home + "/Desktop/work", QStringLiteral("new.txt"), true},
        };
        for (const auto& c : cases) {
            view.SetRoot(c.designator);
            const auto found = view.Model().match(view.Model().index(0, 0), Qt::DisplayRole, c.node,
                                                  1, Qt::MatchRecursive | Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << c.node.toStdString();
            WithContextMenu(view, found.front(), [&](QMenu& menu) {
                QAction* rename = MenuEntry(menu, QStringLiteral("Rename"));
                ASSERT_NE(rename, nullptr);
                EXPECT_EQ(rename->isEnabled(), c.renames) << c.node.toStdString();
            });
        }
    }
    ravelmark::testing::RemoveAt(AT_FDCWD, root.c_str());
}

} // namespace
