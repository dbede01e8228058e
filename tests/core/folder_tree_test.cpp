// The folder tree over the fake namespace: loading and expansion with their handlers, the root
// designator, collapsing, and suspended drawing.

#include "FolderTreeTest.h"

#include <algorithm>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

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

TEST_F(FolderTreeTest, ExpandSubtreeOpensOnlyTheNodesBelowItWithinTheHandlersRules) {
    // projects/mid/deep and a sibling folder zeta/sub beside mid, under two depth rules: a
    // subtree opened from mid goes all the way down, or stops where OnExpanding vetoes; zeta,
    // outside it, stays closed either way.
    ns.AddTree(projects, {"zeta/sub/", "zeta/sub/y.txt"});
    tree.Loaded();
    for (const int limit : {1000, 1}) {
        SCOPED_TRACE(limit);
        maxLevel = 1000;
        tree.SetRoot("/home/u/projects");
        const NodeId root = tree.TopNode();
        NodeId mid = kNoNode;
        NodeId zeta = kNoNode;
        for (NodeId child = tree.FirstChild(root); child != kNoNode;
             child = tree.NextSibling(child)) {
            if (tree.Text(child) == "mid")
                mid = child;
            if (tree.Text(child) == "zeta")
                zeta = child;
        }
        ASSERT_NE(mid, kNoNode);
        maxLevel = limit;
        ns.log.clear();
        tree.ExpandSubtree(mid);
        EXPECT_FALSE(tree.Expanded(zeta));
        EXPECT_EQ(tree.ChildCount(zeta), 0u);
        if (limit == 1000) {
            EXPECT_EQ(LogWith("OnExpanding"),
                      (std::vector<std::string>{"OnExpanding mid", "OnExpanding deep"}));
            EXPECT_EQ(Nodes(),
                      (std::vector<std::string>{"projects", " alpha.txt", " beta.doc", " mid",
                                                "  deep", "   x.txt", "  readme.doc", " zeta"}));
        } else {
            // mid (level 1) opens; deep (level 2) is vetoed and, never loaded, loses its mark.
            EXPECT_EQ(LogWith("OnExpanding"),
                      (std::vector<std::string>{"OnExpanding mid", "OnExpanding deep"}));
            EXPECT_EQ(Nodes(),
                      (std::vector<std::string>{"projects", " alpha.txt", " beta.doc", " mid",
                                                "  deep", "  readme.doc", " zeta"}));
            EXPECT_FALSE(tree.Expandable(tree.FirstChild(mid)));
        }
        tree.ClearNodes();
        tree.SetRoot("rfDesktop");
    }
    // A node that is no node does nothing.
    ns.log.clear();
    tree.ExpandSubtree(kNoNode);
    EXPECT_TRUE(ns.log.empty());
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

namespace {

// What a walk will list is told to the namespace once, when the top node's children load, so it
// can read ahead; a tree that opens folder by folder tells each load as a walk of one level.
TEST_F(FolderTreeTest, AWalkPlanIsToldOnceWhenTheTopNodeLoads) {
    tree.Loaded();
    WalkPlan plan;
    plan.listedLevels = 2;
    plan.types = tree.ObjectTypes();
    tree.SetWalkPlan(plan);
    ns.log.clear();
    tree.SetRoot("/home/u/projects");
    tree.ExpandAll();
    EXPECT_EQ(LogWith("PlanWalk"), std::vector<std::string>{"PlanWalk projects 2"});
    // The plan comes before the top node's listing.
    const auto told = std::find(ns.log.begin(), ns.log.end(), "PlanWalk projects 2");
    const auto listed = std::find(ns.log.begin(), ns.log.end(), "Enumerate projects");
    EXPECT_LT(told, listed);

    tree.SetWalkPlan(std::nullopt);
    tree.SetReadAheadEachLoad(true);
    tree.SetRoot("rfDesktop");
    ns.log.clear();
    tree.SetRoot("/home/u/projects");
    tree.ExpandAll();
    EXPECT_EQ(LogWith("PlanWalk"), (std::vector<std::string>{"PlanWalk projects 1",
                                                             "PlanWalk mid 1", "PlanWalk deep 1"}));
}

// A load cut short by a throw: the list pane keeps what it made; a tree that keeps no partial
// load lets it go, and opening the folder again reads it from the start.
TEST_F(FolderTreeTest, ALoadCutShortIsKeptOrLetGoAsTheTreeAsks) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "let go");
        tree.SetKeepPartialLoads(keep);
        tree.Loaded();
        maxLevel = 0; // the root alone opens
        failOnAdd.clear();
        tree.SetRoot("rfDesktop");
        tree.SetRoot("/home/u/projects");
        const NodeId root = tree.TopNode();
        const NodeId mid = tree.Child(root, 2);
        ASSERT_EQ(tree.Text(mid), "mid");
        maxLevel = 1000;
        failOnAdd = "readme.doc"; // mid lists deep/ first, then fails
        tree.Select(mid);
        EXPECT_THROW(tree.Expand(mid), EConvertError);
        EXPECT_FALSE(tree.Expanded(mid));
        // Kept: deep/ and readme.doc, made before its handler failed.
        EXPECT_EQ(tree.ChildCount(mid), keep ? 2u : 0u);
        EXPECT_EQ(tree.Selected(), mid);
        EXPECT_EQ(tree.NodeCount(), keep ? 7u : 5u);

        failOnAdd.clear();
        ns.log.clear();
        EXPECT_TRUE(tree.Expand(mid));
        EXPECT_EQ(LogWith("Enumerate"),
                  keep ? std::vector<std::string>{} : std::vector<std::string>{"Enumerate mid"});
        EXPECT_EQ(tree.ChildCount(mid), 2u);
    }
}

} // namespace
