// Renaming through the folder tree over the fake namespace: through the namespace or refused,
// an in-place edit that changes nothing, and a renamed top node that its designator still names.

#include "FolderTreeTest.h"

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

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

} // namespace
