// Renaming in the Linux namespace: which items can take a new name (not the virtual folders,
// drives and mount points, nor what the trash holds, reached by its path or through a link), names
// refused, nothing ever replaced, and a folder tree whose top node is renamed built again at the
// renamed folder.

#include "LinuxNamespaceTest.h"

#include "Exceptions.h"
#include "FolderTree.h"

#include <iterator>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

TEST_F(LinuxNamespaceTest, TrashedItemsKeepTheirNames) {
    const std::string trash = home + "/.local/share/Trash";
    for (const std::string& path : {home + "/.local", home + "/.local/share", trash,
                                    trash + "/files", trash + "/info", trash + "/files/old dir"})
        MakeDir(path);
    WriteFile(trash + "/files/old.txt");
    WriteFile(trash + "/files/old dir/inner.txt");
    WriteFile(trash + "/info/old.txt.trashinfo", "[Trash Info]\nPath=/somewhere/old.txt\n");
    // A folder whose name only begins like the trash's is no part of it.
    MakeDir(home + "/.local/share/Trash2");
    WriteFile(home + "/.local/share/Trash2/free.txt");

    const auto listed = List(Special(TRootFolder::rfRecycleBin), kAll);
    ASSERT_TRUE(listed && listed->size() == 2u);
    const TShellFolder& oldDir = *(*listed)[0].item;
    const TShellFolder& oldTxt = *(*listed)[1].item;
    const auto inner = List(oldDir, kAll);
    ASSERT_TRUE(inner && inner->size() == 1u);
    const auto free = List(Path(home + "/.local/share/Trash2"), kAll);
    ASSERT_TRUE(free && free->size() == 1u);
    // Links into the trash, as a desktop link to its files folder: what they reach is in the
    // trash all the same. The links themselves are entries of their own folder.
    MakeLink(trash + "/files", home + "/to files");
    MakeLink(trash, home + "/to trash");
    MakeLink(trash + "/files/old dir", home + "/to old dir");
    MakeLink(home + "/to files", home + "/to link");
    const auto throughLink = List(Path(home + "/to files"), kAll);
    ASSERT_TRUE(throughLink && throughLink->size() == 2u);
    const auto deepLink = List(Path(home + "/to old dir"), kAll);
    ASSERT_TRUE(deepLink && deepLink->size() == 1u);
    const struct {
        const TShellFolder* item;
        bool can;
    } cases[] = {
        {&oldTxt, false},
        {&oldDir, false},
        {inner->front().item, false},
        {&Path(trash + "/files/old.txt"), false}, // the same item reached by its path
        {&Path(trash + "/files"), false},
        {&Path(trash), false},
        {&Path(home + "/.local/share/Trash2"), true},
        {free->front().item, true},
        {(*throughLink)[0].item, false},
        {(*throughLink)[1].item, false},
        {&Path(home + "/to files/old.txt"), false},
        {&Path(home + "/to files/old dir/inner.txt"), false},
        {&Path(home + "/to trash/files"), false},
        {&Path(home + "/to trash/info/old.txt.trashinfo"), false},
        {deepLink->front().item, false}, // a link to a trashed folder: the trash is its parent's
        {&Path(home + "/to old dir/inner.txt"), false},
        {&Path(home + "/to link/old.txt"), false},
        {&Path(home + "/to files"), true},
        {&Path(home + "/to old dir"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ns().CanRename(*c.item), c.can) << c.item->ParsingPath();
        if (!c.can) {
            EXPECT_FALSE(Ns().Rename(*c.item, "renamed")) << c.item->ParsingPath();
        }
    }
    EXPECT_TRUE(Exists(trash + "/files/old.txt"));
    EXPECT_TRUE(Exists(trash + "/files/old dir/inner.txt"));
    EXPECT_FALSE(Exists(trash + "/files/renamed"));
    EXPECT_FALSE(Exists(trash + "/renamed"));
}

TEST_F(LinuxNamespaceTest, RenameRefusesBadNamesAndNeverReplaces) {
    const std::string dir = root + "/tree";
    WriteFile(dir + "/old.txt", "old");
    WriteFile(dir + "/taken", "keep");
    MakeDir(dir + "/taken dir");
    const auto listed = List(Path(dir), kAll);
    ASSERT_TRUE(listed);
    const TShellFolder& item = *Find(*listed, "old.txt")->item;
    EXPECT_TRUE(Ns().CanRename(item));

    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("/"),
          std::string("nul\0byte", 8), std::string("taken"), std::string("taken dir")}) {
        EXPECT_FALSE(Ns().Rename(item, name)) << name;
        EXPECT_TRUE(Exists(dir + "/old.txt")) << name;
    }
    std::ifstream taken(dir + "/taken");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "keep");

    const auto renamed = Ns().Rename(item, "new name.txt");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, "new name.txt");
    EXPECT_EQ(renamed->key, lkEntry);
    EXPECT_FALSE(Exists(dir + "/old.txt"));
    EXPECT_TRUE(Exists(dir + "/new name.txt"));

    // A root given by path renames in its parent folder and comes back as a path.
    MakeDir(dir + "/rooted");
    const auto path = Ns().Rename(Path(dir + "/rooted"), "rerooted");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->name, dir + "/rerooted");
    EXPECT_TRUE(IsDirectoryPath(dir + "/rerooted"));
}

// A pane whose top node is renamed builds again at the renamed folder: from its designator,
// which a path keeps as the new path and a special folder that no longer designates the folder
// gives up for it, and from the kept root item when a later assignment fails.
TEST_F(LinuxNamespaceTest, ARenamedTopNodeIsBuiltAgainUnderItsNewName) {
    MakeDir(home + "/Documents");
    WriteFile(home + "/Documents/letter.txt");
    MakeDir(root + "/tree/before");
    WriteFile(root + "/tree/before/inside.txt");
    FolderTree tree(Ns());
    tree.SetObjectTypes(kAll);
    tree.Loaded();
    const struct {
        std::string designator;
        std::string folderAfter;
        std::string child;
    } cases[] = {
        {root + "/tree/before", root + "/tree/after", "inside.txt"},
        {root + "/tree//after/", root + "/tree/again", "inside.txt"},
        {"rfPersonal", home + "/Papers", "letter.txt"},
    };
    for (const auto& c : cases) {
        tree.SetRoot(c.designator);
        tree.Rename(tree.TopNode(), std::string(LastComponent(c.folderAfter)));
        EXPECT_TRUE(IsDirectoryPath(c.folderAfter)) << c.designator;
        EXPECT_EQ(tree.Root(), c.folderAfter);
        EXPECT_EQ(tree.SelectedPath(), c.folderAfter);
        // A failed assignment builds the root it had again: the renamed folder.
        EXPECT_THROW(tree.SetRoot(root + "/nowhere"), Exception);
        EXPECT_EQ(tree.SelectedPath(), c.folderAfter);
        EXPECT_EQ(tree.ChildCount(tree.TopNode()), 1u) << c.designator;

        const std::string designator = tree.Root();
        tree.SetRoot("rfdesktop");
        ASSERT_NO_THROW(tree.SetRoot(designator)) << c.designator;
        EXPECT_EQ(tree.Text(tree.TopNode()), LastComponent(c.folderAfter));
        ASSERT_EQ(tree.ChildCount(tree.TopNode()), 1u) << c.designator;
        EXPECT_EQ(tree.Text(tree.FirstChild(tree.TopNode())), c.child);
        tree.SetRoot("rfdesktop");
    }
}

TEST_F(LinuxNamespaceTest, OnlyEntriesAndPlainPathsCanBeRenamed) {
    const struct {
        const TShellFolder* item;
        bool can;
    } cases[] = {
        {&Ns().Desktop(), false},
        {&Special(TRootFolder::rfMyComputer), false},
        {&Special(TRootFolder::rfRecycleBin), false},
        {&Path("/"), false},
        {&Path("/proc"), false}, // a mount point
        {&Path(root + "/tree"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ns().CanRename(*c.item), c.can) << c.item->ParsingPath();
    EXPECT_FALSE(Ns().Rename(Path("/"), "x"));
    EXPECT_FALSE(Ns().IsShared(Path(root + "/tree")));
}

} // namespace
