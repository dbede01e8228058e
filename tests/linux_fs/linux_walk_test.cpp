// The folder tree over the real Linux namespace on temporary trees: what a full walk lists,
// checked against an independent walk of the same tree, and rebuilt afresh every time.

#include "FolderTree.h"
#include "LinuxNamespace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace ravelmark;
namespace fs = std::filesystem;

namespace {

class LinuxWalkTest : public ::testing::Test {
protected:
    fs::path root;
    LinuxNamespace ns;
    // Members are built in declaration order, so ns has to stand above the tree that is
    // constructed from it.
    FolderTree tree{ns};

    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/ravelmark-walk-XXXXXX";
        root = mkdtemp(pattern);
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.Loaded();
    }
    void TearDown() override { fs::remove_all(root); }

    static void Touch(const fs::path& p) { std::ofstream(p).put('x'); }

    // Every node's path below the root, from the tree's parsing paths.
    std::set<std::string> Listed() {
        // A set, so the order of siblings plays no part when this is compared with Walked.
        std::set<std::string> out;
        for (NodeId n = 0; n < tree.NodeCount(); ++n)
            out.insert(tree.Item(n).ParsingPath());
        return out;
    }

    // The same tree walked with std::filesystem, hidden names left out, down to `levels`.
    std::set<std::string> Walked(int levels) {
        // The iterator never yields its starting folder, so the root goes in by hand.
        std::set<std::string> out{root.string()};
        for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
            const std::string name = it->path().filename().string();
            // depth() is 0 for the root's direct children, so levels 0 leaves the root alone.
            // Recursion is switched off as well as the entry skipped; otherwise e/.hid/x, whose
            // own name has no dot, would be listed.
            if (name.front() == '.' || it.depth() >= levels) {
                it.disable_recursion_pending();
                continue;
            }
            out.insert(it->path().string());
        }
        return out;
    }

    void Rebuild(int depth) {
        // The handler stays in the tree after this call returns, so it holds depth by value.
        tree.OnExpanding = [depth](FolderTree& t, NodeId n, bool& allow) {
            // Nodes down to level depth - 2 may expand, which puts the deepest listed ones at
            // depth - 1. At depth 1 the bound is -1, so even the root at level 0 stays closed.
            if (static_cast<int>(t.Level(n)) > depth - 2)
                allow = false;
        };
        tree.SuspendDrawing();
        tree.ClearNodes();
        tree.SetRoot("rfdesktop");
        tree.SetRoot(root.string());
        tree.ExpandAll();
        tree.ResumeDrawing();
    }
};

TEST_F(LinuxWalkTest, AFullWalkListsWhatAnIndependentWalkFinds) {
    for (const char* dir : {"a", "a/b", "a/b/c", "a/b/c/d", "e", "e/.hid", "empty", "f"})
        fs::create_directories(root / dir);
    for (const char* file :
         {"a/1.txt", "a/b/2.doc", "a/b/c/3", "a/b/c/d/4", "e/.hid/x", "e/.dot", "f/5", "top.txt"})
        Touch(root / file);
    // Depth 1 lists the root only; depth 6 just reaches a/b/c/d/4 at level 5.
    for (int depth : {1, 2, 3, 6}) {
        Rebuild(depth);
        EXPECT_EQ(Listed(), Walked(depth - 1)) << "depth " << depth;
    }
}

TEST_F(LinuxWalkTest, EveryRebuildReadsTheTreeAfresh) {
    fs::create_directories(root / "a/b");
    Touch(root / "a/b/old");
    Rebuild(10);
    EXPECT_TRUE(Listed().count((root / "a/b/old").string()));
    // The disk changes between two rebuilds of the same tree object, so nodes kept from the first
    // would show up below.
    fs::remove(root / "a/b/old");
    Touch(root / "a/b/new");
    fs::create_directories(root / "a/c");
    Rebuild(10);
    const auto listed = Listed();
    EXPECT_FALSE(listed.count((root / "a/b/old").string()));
    EXPECT_TRUE(listed.count((root / "a/b/new").string()));
    EXPECT_TRUE(listed.count((root / "a/c").string()));
    EXPECT_EQ(listed, Walked(9));
}

} // namespace
