#include "Exceptions.h"
#include "FakeNamespace.h"
#include "FolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ravelmark;

namespace {

// A fake namespace with one folder tree over it, whose handlers write into the same log as the
// namespace, so a test sees the order of every question.
class FolderTreeTest : public ::testing::Test {
protected:
    FakeNamespace ns;
    FolderTree tree{ns};
    int maxLevel = 1000;   // OnExpanding vetoes nodes deeper than this
    std::string refused;   // OnAddFolder refuses names containing this
    std::string failOnAdd; // OnAddFolder raises for this name

    void SetUp() override {
        // projects/ with unsorted children, so the sort is visible.
        projects = ns.AddFolder(FakeNamespace::kDesktop, "projects");
        ns.AddTree(projects, {"zeta/", "alpha.txt", "mid/", "mid/deep/", "mid/deep/x.txt",
                              "mid/readme.doc", "beta.doc"});
        ns[projects].parsing = "/home/u/projects";
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.OnExpanding = [this](FolderTree& t, NodeId n, bool& allow) {
            ns.log.push_back("OnExpanding " + std::string(t.Text(n)));
            if (static_cast<int>(t.Level(n)) > maxLevel)
                allow = false;
        };
        tree.OnAddFolder = [this](FolderTree&, const TShellFolder& item, bool& canAdd) {
            const std::string name = item.DisplayName();
            ns.log.push_back("OnAddFolder " + name);
            if (!failOnAdd.empty() && name == failOnAdd)
                throw EConvertError("handler failed");
            if (!refused.empty() && name.find(refused) != std::string::npos)
                canAdd = false;
        };
    }

    // Texts of the nodes in pre-order, each indented by its level.
    std::vector<std::string> Nodes() const {
        std::vector<std::string> out;
        for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
            out.push_back(std::string(tree.Level(n), ' ') + std::string(tree.Text(n)));
        return out;
    }

    std::vector<std::string> LogWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : ns.log) {
            if (line.starts_with(prefix))
                out.push_back(line);
        }
        return out;
    }

    FakeNamespace::ItemId projects = 0;
};

TEST_F(FolderTreeTest, LoadingAsksExpandingThenEachItemRightAfterItsNodeThenSorts) {
    tree.Loaded(); // builds the desktop
    ns.log.clear();
    tree.SetRoot("/home/u/projects");

    const std::vector<std::string> expected = {
        "ResolvePath /home/u/projects",
        "HasItems projects", // the root's mark in a tree that lists files
        "OnExpanding projects",
        "Enumerate projects",
        "Next zeta",
        "HasItems zeta",
        "OnAddFolder zeta",
        "Next alpha.txt",
        "HasSubFolders alpha.txt",
        "OnAddFolder alpha.txt",
        "Next mid",
        "HasItems mid",
        "OnAddFolder mid",
        "Next beta.doc",
        "HasSubFolders beta.doc",
        "OnAddFolder beta.doc",
    };
    std::vector<std::string> seen;
    for (const auto& line : ns.log) {
        if (!line.starts_with("HasSubFolders") || line.find('.') != std::string::npos)
            seen.push_back(line);
    }
    EXPECT_EQ(seen, expected);
    // Sorted after the last question, by the namespace's order.
    EXPECT_EQ(Nodes(),
              (std::vector<std::string>{"projects", " alpha.txt", " beta.doc", " mid", " zeta"}));
    EXPECT_EQ(tree.SelectedPath(), "/home/u/projects");
    EXPECT_TRUE(tree.Expanded(tree.TopNode()));
    // An empty folder has no mark; a folder with items has one.
    const NodeId root = tree.TopNode();
    EXPECT_TRUE(tree.Expandable(tree.Child(root, 2)));
    EXPECT_FALSE(tree.Expandable(tree.Child(root, 3)));
}

TEST_F(FolderTreeTest, ExpandAllVisitsNodesMadeDuringTheWalkAndAsksRootTwice) {
    tree.Loaded();
    tree.SetRoot("/home/u/projects");
    ns.log.clear();
    tree.ExpandAll();
    EXPECT_EQ(
        LogWith("OnExpanding"),
        (std::vector<std::string>{"OnExpanding projects", "OnExpanding mid", "OnExpanding deep"}));
    // The root's children were not enumerated again.
    EXPECT_EQ(LogWith("Enumerate"), (std::vector<std::string>{"Enumerate mid", "Enumerate deep"}));
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"projects", " alpha.txt", " beta.doc", " mid",
                                                 "  deep", "   x.txt", "  readme.doc", " zeta"}));
}

TEST_F(FolderTreeTest, VetoRemovesTheMarkOfANodeWithoutChildrenButNotOfALoadedOne) {
    maxLevel = 0; // only the root may expand
    tree.Loaded();
    tree.SetRoot("/home/u/projects");
    tree.ExpandAll();
    const NodeId mid = tree.Child(tree.TopNode(), 2);
    EXPECT_EQ(tree.Text(mid), "mid");
    EXPECT_FALSE(tree.Expandable(mid));
    EXPECT_EQ(tree.ChildCount(mid), 0u);
    EXPECT_FALSE(tree.Expanded(mid));
    // Nothing can expand it now: no question is asked.
    ns.log.clear();
    maxLevel = 1000;
    EXPECT_FALSE(tree.Expand(mid));
    EXPECT_TRUE(ns.log.empty());

    // A loaded node that is collapsed and then vetoed keeps its mark and children.
    const NodeId root = tree.TopNode();
    ASSERT_TRUE(tree.Collapse(root));
    maxLevel = -1;
    EXPECT_FALSE(tree.Expand(root));
    EXPECT_TRUE(tree.Expandable(root));
    EXPECT_FALSE(tree.Expanded(root));
    EXPECT_EQ(tree.ChildCount(root), 4u);
}

TEST_F(FolderTreeTest, ExpandAllOnEmptyOrVetoedRootAsksNothing) {
    tree.Loaded();
    tree.ClearNodes();
    ns.log.clear();
    tree.ExpandAll();
    EXPECT_TRUE(ns.log.empty());

    maxLevel = -1;
    tree.SetRoot("/home/u/projects");
    EXPECT_EQ(Nodes(), std::vector<std::string>{"projects"});
    EXPECT_FALSE(tree.Expandable(tree.TopNode()));
    EXPECT_EQ(tree.SelectedPath(), "/home/u/projects"); // selected although vetoed
    ns.log.clear();
    tree.ExpandAll();
    EXPECT_TRUE(ns.log.empty());
}

TEST_F(FolderTreeTest, RootAssignmentEqualWithoutCaseDoesNothing) {
    tree.Loaded();
    ASSERT_EQ(tree.Root(), "rfDesktop");
    ns.log.clear();
    tree.SetRoot("rfdesktop");
    tree.SetRoot("RFDESKTOP");
    EXPECT_TRUE(ns.log.empty());
    EXPECT_EQ(tree.Root(), "rfDesktop");

    // Resolving the current designator again builds the root anew.
    ns.log.clear();
    tree.ResolveRoot();
    EXPECT_EQ(ns.log.front(), "ResolveSpecialFolder rfDesktop");
    EXPECT_EQ(tree.Text(tree.TopNode()), "Desktop");

    // From a path, "rfdesktop" roots the tree at the desktop again.
    tree.SetRoot("/home/u/projects");
    tree.SetRoot("rfdesktop");
    EXPECT_EQ(tree.Root(), "rfdesktop");
    EXPECT_EQ(tree.Text(tree.TopNode()), "Desktop");
}

TEST_F(FolderTreeTest, UnresolvableDesignatorKeepsPreviousRootAndRaisesExactText) {
    tree.Loaded();
    tree.SetRoot("/home/u/projects");
    const struct {
        std::string designator;
        std::string message;
    } cases[] = {
        {"/nowhere", "Error setting path: \"/nowhere\""},
        {"", "Error setting path: \"\""},
        {"C:", "Error setting path: \"C:\""}, // nothing appended on Linux
        {"rfControlPanel", "Error setting path: \"rfControlPanel\""},
    };
    for (const auto& c : cases) {
        try {
            tree.SetRoot(c.designator);
            ADD_FAILURE() << "no error for " << c.designator;
        } catch (const EInvalidPath& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(tree.Root(), "/home/u/projects");
        EXPECT_EQ(Nodes().front(), "projects");
        EXPECT_EQ(tree.SelectedPath(), "/home/u/projects");
    }
}

TEST_F(FolderTreeTest, HandlerErrorLeavesChildrenAddedSoFarUnsorted) {
    tree.Loaded();
    failOnAdd = "beta.doc";
    EXPECT_THROW(tree.SetRoot("/home/u/projects"), EConvertError);
    EXPECT_EQ(tree.Root(), "/home/u/projects");
    EXPECT_EQ(Nodes(),
              (std::vector<std::string>{"projects", " zeta", " alpha.txt", " mid", " beta.doc"}));
    EXPECT_EQ(tree.Selected(), kNoNode);
    EXPECT_FALSE(tree.DrawingSuspended());
}

TEST_F(FolderTreeTest, ExpandingErrorWhileBuildingRootLeavesItCollapsedAndUnselected) {
    tree.Loaded();
    tree.OnExpanding = [](FolderTree&, NodeId, bool&) { throw EConvertError("'x' is not"); };
    EXPECT_THROW(tree.SetRoot("/home/u/projects"), EConvertError);
    EXPECT_EQ(tree.Root(), "/home/u/projects");
    EXPECT_EQ(Nodes(), std::vector<std::string>{"projects"});
    EXPECT_FALSE(tree.Expanded(tree.TopNode()));
    EXPECT_EQ(tree.SelectedPath(), "");
}

TEST_F(FolderTreeTest, RefusedItemsAreDeletedAndAnAllRefusedFolderLosesItsMark) {
    tree.Loaded();
    refused = ".doc";
    tree.SetRoot("/home/u/projects");
    tree.ExpandAll();
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"projects", " alpha.txt", " mid", "  deep",
                                                 "   x.txt", " zeta"}));
    refused = "x.txt";
    tree.SetRoot("rfdesktop");
    tree.SetRoot("/home/u/projects");
    tree.ExpandAll();
    const NodeId deep = tree.FirstChild(tree.Child(tree.TopNode(), 2));
    EXPECT_EQ(tree.Text(deep), "deep");
    EXPECT_EQ(tree.ChildCount(deep), 0u);
    EXPECT_FALSE(tree.Expandable(deep));
}

TEST_F(FolderTreeTest, RootMarkFollowsItemsInATreeOfFilesAndSubFoldersOtherwise) {
    const auto filesOnly = ns.AddFolder(FakeNamespace::kDesktop, "files");
    ns.AddTree(filesOnly, {"a.txt", "b.txt"});
    tree.Loaded();
    tree.SetRoot("/desktop/files");
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"files", " a.txt", " b.txt"}));

    FolderTree folders(ns);
    folders.Loaded();
    folders.SetRoot("/desktop/files");
    EXPECT_FALSE(folders.Expandable(folders.TopNode()));
    EXPECT_EQ(folders.NodeCount(), 1u);
}

TEST_F(FolderTreeTest, LoadingRecordsOnlyUntilLoadedThenBuildsTheFinalDesignator) {
    FolderTree late(ns);
    late.SetRoot("/nowhere"); // only recorded
    late.SetRoot("rfMyComputer");
    EXPECT_TRUE(late.Empty());
    const auto computer = ns.AddFolder(FakeNamespace::kDesktop, "Computer");
    ns[computer].parsing = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
    ns.AddTree(computer, {"disk/"});
    ns.SetSpecialFolder(TRootFolder::rfMyComputer, computer);
    late.Loaded();
    EXPECT_EQ(late.Text(late.TopNode()), "Computer");
    // A parsing path in the class-identifier form gives the normal name.
    EXPECT_EQ(late.SelectedPath(), "Computer");
    EXPECT_EQ(late.ChildCount(late.TopNode()), 1u);
}

TEST_F(FolderTreeTest, ClearNodesKeepsDesignatorAndEmptiesSelection) {
    tree.Loaded();
    tree.SetRoot("/home/u/projects");
    ns.log.clear();
    tree.ClearNodes();
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(tree.SelectedPath(), "");
    EXPECT_EQ(tree.Root(), "/home/u/projects");
    EXPECT_TRUE(ns.log.empty());
}

TEST_F(FolderTreeTest, CollapseAsksHandlerAndReExpandingAsksAgainWithoutEnumerating) {
    tree.Loaded();
    tree.SetRoot("/home/u/projects");
    bool allowCollapse = false;
    int collapsing = 0;
    tree.OnCollapsing = [&](FolderTree&, NodeId, bool& allow) {
        ++collapsing;
        allow = allowCollapse;
    };
    const NodeId root = tree.TopNode();
    EXPECT_FALSE(tree.Collapse(root));
    EXPECT_TRUE(tree.Expanded(root));
    allowCollapse = true;
    EXPECT_TRUE(tree.Collapse(root));
    EXPECT_FALSE(tree.Expanded(root));
    EXPECT_EQ(collapsing, 2);
    ns.log.clear();
    EXPECT_TRUE(tree.Expand(root));
    EXPECT_EQ(ns.log, std::vector<std::string>{"OnExpanding projects"});
    EXPECT_EQ(tree.ChildCount(root), 4u);
}

TEST_F(FolderTreeTest, RenameGoesThroughNamespaceOrRaises) {
    tree.Loaded();
    tree.SetRoot("/home/u/projects");
    const NodeId zeta = tree.Child(tree.TopNode(), 3);
    tree.Rename(zeta, "omega");
    EXPECT_EQ(tree.Text(zeta), "omega");
    EXPECT_EQ(tree.Item(zeta).ParsingPath(), "/home/u/projects/omega");

    const NodeId alpha = tree.Child(tree.TopNode(), 0);
    ns[ns.Find("/home/u/projects/alpha.txt")].renameFails = true;
    try {
        tree.Rename(alpha, "b.txt");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Rename to b.txt failed");
    }
    EXPECT_EQ(tree.Text(alpha), "alpha.txt");

    ns[ns.Find("/home/u/projects/beta.doc")].canRename = false;
    const NodeId beta = tree.Child(tree.TopNode(), 1);
    tree.Rename(beta, "gamma.doc");
    EXPECT_EQ(tree.Text(beta), "beta.doc");
}

// The in-place edit starts from the node's text, which may show the name only in part. Ending
// with that text asks the namespace nothing; any other text renames to exactly that text.
TEST_F(FolderTreeTest, AnEditEndingWithTheNodesOwnTextRenamesNothing) {
    const auto tab = ns.AddFile(projects, std::string("tab\there"));
    ns[tab].display = "tab?here";
    const auto bad = ns.AddFile(projects, std::string("bad\xff.txt"));
    tree.Loaded();
    tree.SetRoot("/home/u/projects");
    const auto node = [&](std::string_view text) {
        for (NodeId n = tree.FirstChild(tree.TopNode()); n != kNoNode; n = tree.NextSibling(n))
            if (tree.Text(n) == text)
                return n;
        ADD_FAILURE() << "no node " << text;
        return kNoNode;
    };
    ns.log.clear();
    for (const char* text : {"tab?here", "bad\xff.txt", "zeta"})
        tree.Rename(node(text), text);
    EXPECT_TRUE(LogWith("Rename").empty());
    EXPECT_EQ(ns[tab].name, "tab\there");
    EXPECT_EQ(ns[bad].name, "bad\xff.txt");

    tree.Rename(node("tab?here"), "tab?here2");
    EXPECT_EQ(LogWith("Rename"), std::vector<std::string>{"Rename tab\there tab?here2"});
    EXPECT_EQ(ns[tab].name, "tab?here2");
}

// The pane's next build starts from its designator: after its top node was renamed the
// designator still names that folder, a path by its new path, a special folder by its name
// while that still designates it.
TEST_F(FolderTreeTest, RenamingTheTopNodeKeepsTheDesignatorDesignatingIt) {
    ns.SetSpecialFolder(TRootFolder::rfPersonal, projects);
    tree.Loaded();
    const struct {
        std::string designator;
        std::string newName;
        std::string designatorAfter;
    } cases[] = {
        {"/home/u/projects", "work", "/home/u/work"},
        {"rfPersonal", "projects", "rfPersonal"},
    };
    for (const auto& c : cases) {
        tree.SetRoot(c.designator);
        tree.Rename(tree.TopNode(), c.newName);
        EXPECT_EQ(tree.Root(), c.designatorAfter);
        EXPECT_EQ(tree.Text(tree.TopNode()), c.newName);
        EXPECT_EQ(tree.SelectedPath(), "/home/u/" + c.newName);
        // Rebuilt as the list pane rebuilds: through the desktop and back.
        const std::string designator = tree.Root();
        tree.SetRoot("rfdesktop");
        EXPECT_NO_THROW(tree.SetRoot(designator)) << c.designator;
        EXPECT_EQ(Nodes(), (std::vector<std::string>{c.newName, " alpha.txt", " beta.doc", " mid",
                                                     " zeta"}));
        tree.SetRoot("rfdesktop");
    }
}

TEST_F(FolderTreeTest, SuspensionsNestAndOnlyTheLastResumeRedraws) {
    struct Counter : FolderTreeObserver {
        int suspended = 0, resumed = 0;
        void DrawingSuspended() override { ++suspended; }
        void DrawingResumed() override { ++resumed; }
    } counter;
    tree.SetObserver(&counter);
    tree.Loaded();
    tree.SuspendDrawing();
    tree.SetRoot("/home/u/projects");
    tree.ExpandAll();
    EXPECT_EQ(counter.resumed, 1); // only the desktop built at Loaded() was drawn
    tree.ResumeDrawing();
    EXPECT_EQ(counter.suspended, 2);
    EXPECT_EQ(counter.resumed, 2);
    tree.SetObserver(nullptr);
}

} // namespace
