/*
 * Builds a fresh fake tree and view for each test, rooted at the projects folder, and logs each
 * expand or collapse request that the tree raises. Tests drive the view, then compare that log and
 * the shown rows with what they expect. Nodes are looked up by their text.
 */
#pragma once

// A folder tree view over a small fake tree, shown offscreen, for the tests of its rows.

#include "FakeNamespace.h"
#include "ShellTreeView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace ravelmark::testing {

class RowsTest : public ::testing::Test {
protected:
    // Declared before the view built on it, so it is destroyed after the view.
    FakeNamespace ns;
    std::unique_ptr<TShellTreeView> view;
    std::vector<std::string> asked;

    // projects/ holds locked/ (inner/), mid/ (a.txt, deep/ (x.txt)) and notes.txt, in that order.
    // "locked" refuses to open.
    void SetUp() override {
        const auto projects = ns.AddFolder(FakeNamespace::kDesktop, "projects");
        // The order given here is not the row order: mid/ comes before locked/, yet the tests
        // expect locked first.
        ns.AddTree(projects, {"mid/", "mid/deep/", "mid/deep/x.txt", "mid/a.txt", "locked/",
                              "locked/inner/", "notes.txt"});
        view = std::make_unique<TShellTreeView>(ns);
        FolderTree& tree = view->Tree();
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.OnExpanding = [this](FolderTree& t, NodeId n, bool& allow) {
            // Logged before the veto, so a refused expansion of "locked" is recorded too.
            asked.push_back("expand " + std::string(t.Text(n)));
            allow = t.Text(n) != "locked";
        };
        tree.OnCollapsing = [this](FolderTree& t, NodeId n, bool&) {
            asked.push_back("collapse " + std::string(t.Text(n)));
        };
        view->SetShowRoot(false);
        view->resize(300, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->Loaded();
        view->SetRoot("/desktop/projects");
        // Drops whatever setting the root logged, so a test starts with an empty log.
        asked.clear();
    }

    // Walks the tree in pre-order, not the shown rows; the first of equal texts wins. A miss fails
    // the test without stopping it, and the caller goes on with kNoNode.
    NodeId Node(const std::string& text) const {
        const FolderTree& tree = view->Tree();
        for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
            if (tree.Text(n) == text)
                return n;
        ADD_FAILURE() << "no node " << text;
        return kNoNode;
    }

    QStringList Rows() const {
        QStringList rows;
        for (int row = 0; row < view->RowCount(); ++row) {
            const std::string_view text = view->Tree().Text(view->RowNode(row));
            rows << QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
        return rows;
    }

    std::string Current() const {
        const NodeId node = FolderTreeModel::NodeOf(view->currentIndex());
        return node == kNoNode ? "" : std::string(view->Tree().Text(node));
    }

    void SetTreeLook(bool buttonsAndLines) {
        view->SetShowButtons(buttonsAndLines);
        view->SetShowLines(buttonsAndLines);
    }
};

} // namespace ravelmark::testing
