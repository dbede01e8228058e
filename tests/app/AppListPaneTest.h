#pragma once

// The three windows over an in-memory namespace, for the tests of the list pane's depth box and
// file-type filter: the trees are made by each test, the pane's rebuilds are counted.

#include "AppWindowsTest.h"
#include "Edit.h"
#include "FakeNamespace.h"
#include "FilterComboBox.h"
#include "Namespace.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <string>
#include <vector>

namespace ravelmark::testing {

// The filter list's text at start, written out here independently of the program's own
// copy.
inline constexpr const char* kBuiltInFilter =
    "All files (*.*)|*.*|Programs (*.exe;*.com)|*.exe;*.com|Documents (*.doc)|*.doc|"
    "Quen Drawings (*.dxf;*.ord)|*.dxf;*.ord|"
    "Images "
    "(*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf)|*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf|"
    "Music Files (*.mp3)|*.mp3|Other...|*.";

// Holds the namespace. Listed as a base before WindowsTest, so it is made before the windows
// and destroyed after them: the folder trees keep a reference to it until they go.
struct FakeDesktopHolder {
    FakeNamespace ns;
};

class ListPaneTest : protected FakeDesktopHolder, public WindowsTest {
protected:
    void SetUp() override {
        // The pane starts at the computer, as at start-up.
        const auto computer = ns.AddFolder(FakeNamespace::kDesktop, "Computer");
        ns[computer].parsing = "Computer";
        ns.AddTree(computer, {"disk/", "disk/inner/"});
        ns.SetSpecialFolder(TRootFolder::rfMyComputer, computer);
        previous_ = ReplaceProgramNamespace(&ns);
        WindowsTest::SetUp();
        // Every rebuild and every drop clears the pane inside one suspension of drawing, which
        // the model publishes as one reset; loading a node the user expands does not reset.
        QAbstractItemModel* model = &Form1->tv2->Model();
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { ++resets_; });
    }

    void TearDown() override {
        WindowsTest::TearDown();
        ReplaceProgramNamespace(previous_);
    }

    static FolderTree& Pane() { return Form1->tv2->Tree(); }

    // The pane's nodes in pre-order, each as the path of node texts from the root node.
    static std::vector<std::string> PaneNodes() {
        std::vector<std::string> out;
        const FolderTree& tree = Pane();
        std::vector<std::string> stack;
        for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n)) {
            stack.resize(tree.Level(n));
            stack.emplace_back(tree.Text(n));
            std::string path;
            for (const std::string& part : stack)
                path += (path.empty() ? "" : "/") + part;
            out.push_back(path);
        }
        return out;
    }

    // How many levels the pane shows: the deepest node's level plus one, 0 when it is empty.
    static int PaneLevels() {
        const FolderTree& tree = Pane();
        int levels = 0;
        for (NodeId n = 0; n < tree.NodeCount(); ++n)
            levels = std::max(levels, static_cast<int>(tree.Level(n)) + 1);
        return levels;
    }

    // The pane's node with this path of texts, kNoNode when it has none.
    static NodeId PaneNode(const std::string& path) {
        const FolderTree& tree = Pane();
        for (NodeId n = 0; n < tree.NodeCount(); ++n) {
            std::string own(tree.Text(n));
            for (NodeId p = tree.Parent(n); p != kNoNode; p = tree.Parent(p))
                own = std::string(tree.Text(p)) + "/" + own;
            if (own == path)
                return n;
        }
        return kNoNode;
    }

    // The texts of the error boxes shown so far.
    std::vector<QString> ErrorTexts() const {
        std::vector<QString> out;
        for (const BoxRequest& box : boxes_.boxes) {
            if (box.kind == BoxKind::Error)
                out.push_back(box.text);
        }
        return out;
    }

    int resets_ = 0; // rebuilds and drops of the pane

private:
    ShellNamespace* previous_ = nullptr;
};

} // namespace ravelmark::testing
