/*
 * Drives a shown TShellTreeView with mouse clicks, key presses and model calls over a fake
 * namespace, and checks that view, model and core tree agree. SetUp builds the same small tree for
 * each test, roots the view at "projects" and hooks the core's expand and collapse events. Those
 * handlers log to `asked`, and the guard logs caught exceptions to `errors`. A test steers the
 * handlers by changing `vetoed` or `allowCollapse` before it acts, then compares the logs with
 * what the view shows.
 */
#include "Exceptions.h"
#include "FakeNamespace.h"
#include "ShellTreeView.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace ravelmark;

namespace {

class ShellTreeViewTest : public ::testing::Test {
protected:
    // Declared before the view that is built on it, so it is destroyed after the view.
    FakeNamespace ns;
    std::unique_ptr<TShellTreeView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<std::string> asked;
    std::vector<std::string> errors;
    std::string vetoed = "locked";
    bool allowCollapse = true;

    void SetUp() override {
        const auto projects = ns.AddFolder(FakeNamespace::kDesktop, "projects");
        ns.AddTree(projects, {"mid/", "mid/deep/", "mid/deep/x.txt", "mid/a.txt", "locked/",
                              "locked/inner/", "notes.txt"});
        view = std::make_unique<TShellTreeView>(ns);
        // Turns an Exception from a guarded action into an entry in `errors`; an exception of
        // another type would pass through.
        view->SetGuard([this](const std::function<void()>& action) {
            try {
                action();
            } catch (const Exception& e) {
                errors.push_back(e.Message());
            }
        });
        // Attached before the tree has a root, so it also watches the first build. In Fatal mode
        // an inconsistent model aborts the program instead of failing one expectation.
        tester = std::make_unique<QAbstractItemModelTester>(
            &view->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        FolderTree& tree = view->Tree();
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.OnExpanding = [this](FolderTree& t, NodeId n, bool& allow) {
            // Logged before the veto is decided, so a refused expansion shows up in `asked` too.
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->Loaded();
        view->SetRoot("/desktop/projects");
        // Drops whatever building the root asked, so that each test sees only the questions its
        // own actions raise.
        asked.clear();
    }

    void TearDown() override {
        // The tester watches the view's model, so it goes first.
        tester.reset();
        view.reset();
    }

    // Searches from the root row down and returns the first exact match, or an invalid index when
    // there is none.
    QModelIndex Find(const QString& text) const {
        const auto found = view->Model().match(view->Model().index(0, 0), Qt::DisplayRole, text, 1,
                                               Qt::MatchRecursive | Qt::MatchExactly);
        return found.isEmpty() ? QModelIndex() : found.front();
    }

    // The row must be visible, under expanded parents: the click lands at the centre of its visual
    // rectangle.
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
    // Direct children only: mid, locked and notes.txt.
    EXPECT_EQ(view->Model().rowCount(root), 3);
    EXPECT_EQ(view->Tree().SelectedPath(), "/desktop/projects");
}

TEST_F(ShellTreeViewTest, DoubleClickExpandsThroughTheCoreAndAVetoRemovesTheMark) {
    const QModelIndex mid = Find("mid");
    ASSERT_TRUE(mid.isValid());
    EXPECT_TRUE(view->Model().hasChildren(mid));
    DoubleClick(mid);
    EXPECT_EQ(asked, std::vector<std::string>{"expand mid"});
    EXPECT_TRUE(view->isExpanded(mid));
    EXPECT_EQ(view->Model().rowCount(mid), 2);

    asked.clear();
    const QModelIndex locked = Find("locked");
    DoubleClick(locked);
    EXPECT_EQ(asked, std::vector<std::string>{"expand locked"});
    EXPECT_FALSE(view->isExpanded(locked));
    // The namespace does hold locked/inner; the refusal alone takes the children away, so the
    // second double-click has nothing to expand and asks nothing.
    EXPECT_FALSE(view->Model().hasChildren(locked));
    asked.clear();
    DoubleClick(locked);
    EXPECT_TRUE(asked.empty());
}

TEST_F(ShellTreeViewTest, KeyboardCollapsesThroughOnCollapsingWhichMayVeto) {
    const QModelIndex mid = Find("mid");
    // Keys act on the current row, which is still the root after SetUp.
    view->setCurrentIndex(mid);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_TRUE(view->isExpanded(mid));
    EXPECT_EQ(asked, std::vector<std::string>{"expand mid"});

    asked.clear();
    allowCollapse = false;
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(asked, std::vector<std::string>{"collapse mid"});
    EXPECT_TRUE(view->isExpanded(mid));
    // The core must stay expanded along with the view, or the next Left key would start from two
    // different states.
    EXPECT_TRUE(view->Tree().Expanded(FolderTreeModel::NodeOf(mid)));

    allowCollapse = true;
    QTest::keyClick(view.get(), Qt::Key_Left);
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
    // Lifts the veto on "locked", which ExpandAll must open here.
    vetoed.clear();
    view->SuspendDrawing();
    view->ClearNodes();
    view->SetRoot("rfdesktop");
    view->SetRoot("/desktop/projects");
    view->ExpandAll();
    EXPECT_EQ(resets.count(), 0);
    view->ResumeDrawing();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    for (const char* name : {"mid", "deep", "locked"})
        EXPECT_TRUE(view->isExpanded(Find(name))) << name;
    // A model reset makes a Qt view forget its current index and expanded rows, so both have to be
    // put back after it.
    EXPECT_EQ(view->currentIndex(), view->Model().index(0, 0));
}

TEST_F(ShellTreeViewTest, RenameThroughTheModelAndARefusalReported) {
    const QModelIndex notes = Find("notes.txt");
    EXPECT_TRUE(view->Model().setData(notes, "todo.txt"));
    EXPECT_EQ(notes.data().toString(), "todo.txt");
    // The fake's Find gives -1 for a path it does not have, so this shows that the rename reached
    // the namespace.
    EXPECT_EQ(ns.Find("/desktop/projects/todo.txt") != static_cast<FakeNamespace::ItemId>(-1),
              true);

    // Looked up by the new name, since the first rename has already moved the item.
    ns[ns.Find("/desktop/projects/todo.txt")].renameFails = true;
    view->Model().setData(notes, "other.txt");
    EXPECT_EQ(errors, std::vector<std::string>{"Rename to other.txt failed"});
    EXPECT_EQ(notes.data().toString(), "todo.txt");
}

TEST_F(ShellTreeViewTest, ModelIndexesCarryNodeIds) {
    const QModelIndex deepParent = Find("mid");
    // Opens mid so that its child deep can be found.
    DoubleClick(deepParent);
    const QModelIndex deep = Find("deep");
    const NodeId node = FolderTreeModel::NodeOf(deep);
    EXPECT_EQ(view->Tree().Text(node), "deep");
    // Completes the round trip: index to node id and back to an equal index.
    EXPECT_EQ(view->IndexOf(node), deep);
    EXPECT_EQ(view->Model().parent(deep), deepParent);
}

} // namespace
