// What the Linux namespace reads in a folder: whether it has sub-folders or items, exactly, for
// folders that vanished, cannot be read, hold a FIFO, are too large to keep a reading of or lie
// deeper than PATH_MAX, and children asked about through their open parent.

#include "LinuxNamespaceTest.h"
#include "TestUsers.h"

#include "DeepChain.h"

#include <climits>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

TEST_F(LinuxNamespaceTest, HasSubFoldersAndHasItemsAreExact) {
    const std::string dir = root + "/tree";
    const auto make = [&](const std::string& name, std::initializer_list<const char*> files,
                          std::initializer_list<const char*> dirs) {
        MakeDir(dir + "/" + name);
        for (const char* f : files)
            WriteFile(dir + "/" + name + "/" + f);
        for (const char* d : dirs)
            MakeDir(dir + "/" + name + "/" + d);
    };
    make("empty", {}, {});
    make("only hidden", {".dot", "listed"}, {".dotdir", "listed dir"});
    WriteFile(dir + "/only hidden/.hidden", "listed\nlisted dir\n");
    make("only files", {"a.txt", "b.txt"}, {});
    make("only folder", {}, {"sub"});
    make("only link to folder", {}, {});
    MakeLink("..", dir + "/only link to folder/up");
    make("only dangling link", {}, {});
    MakeLink("missing", dir + "/only dangling link/gone");
    make("only fifo", {}, {});
    ASSERT_EQ(::mkfifo((dir + "/only fifo/pipe").c_str(), 0644), 0);

    const struct {
        const char* name;
        bool hasSubFolders, hasItems, hasNonFolders, hasHidden;
    } cases[] = {
        {"empty", false, false, false, false},
        {"only hidden", false, false, false, true},
        {"only files", false, true, true, true},
        {"only folder", true, true, false, true},
        {"only link to folder", true, true, false, true},
        {"only dangling link", false, true, true, true},
        {"only fifo", false, true, true, true},
    };
    alarm(60); // a FIFO opened by mistake would block for ever
    const auto listed = List(Path(dir), kAll);
    ASSERT_TRUE(listed);
    for (const auto& c : cases) {
        // Asked while the parent is being read, and again by path after it was.
        const Listed* child = Find(*listed, c.name);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->hasSubFolders, c.hasSubFolders) << c.name;
        EXPECT_EQ(child->hasItems, c.hasItems) << c.name;
        const TShellFolder& byPath = Path(dir + "/" + c.name);
        EXPECT_EQ(Ns().HasSubFolders(byPath), c.hasSubFolders) << c.name;
        EXPECT_EQ(Ns().HasItems(byPath, kAll), c.hasItems) << c.name;
        EXPECT_EQ(Ns().HasItems(byPath, otNonFolders), c.hasNonFolders) << c.name;
        EXPECT_EQ(Ns().HasItems(byPath, kAll | otHidden), c.hasHidden) << c.name;
    }
    alarm(0);
}

TEST_F(LinuxNamespaceTest, VanishedFolderGivesNoEnumeratorAndNoItems) {
    const std::string dir = root + "/tree";
    MakeDir(dir + "/gone");
    WriteFile(dir + "/gone/x");
    MakeDir(dir + "/now a file");
    WriteFile(dir + "/now a file/x");

    const auto listed = List(Path(dir), kAll);
    ASSERT_TRUE(listed);
    const TShellFolder& gone = *Find(*listed, "gone")->item;
    const TShellFolder& nowFile = *Find(*listed, "now a file")->item;
    const TShellFolder& goneByPath = Path(dir + "/gone");
    RemoveAt(AT_FDCWD, (dir + "/gone").c_str());
    RemoveAt(AT_FDCWD, (dir + "/now a file").c_str());
    WriteFile(dir + "/now a file");
    Ns().ReleaseCache(); // a new walk: nothing read by the last one is kept

    for (const TShellFolder* item : {&gone, &nowFile, &goneByPath}) {
        EXPECT_EQ(Ns().Enumerate(*item, kAll), nullptr);
        EXPECT_FALSE(Ns().HasItems(*item, kAll));
        EXPECT_FALSE(Ns().HasSubFolders(*item));
    }
    EXPECT_FALSE(Ns().ResolvePath(dir + "/gone"));
}

TEST_F(LinuxNamespaceTest, FolderWithoutReadPermissionGivesNoEnumerator) {
    const std::string dir = root + "/tree";
    MakeDir(dir + "/locked");
    WriteFile(dir + "/locked/x");
    MakeDir(dir + "/open");
    WriteFile(dir + "/open/x");
    ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0), 0);
    const auto look = [&] {
        const TShellFolder& locked = Path(dir + "/locked");
        const TShellFolder& open = Path(dir + "/open");
        std::string seen = Ns().Enumerate(locked, kAll) ? "locked listed" : "locked refused";
        seen += Ns().HasItems(locked, kAll) ? ", has items" : ", no items";
        seen += Ns().Enumerate(open, kAll) ? "; open listed" : "; open refused";
        return seen;
    };
    // Modes do not stop root: as root a user made for the test looks, in a child of its own
    // (with a namespace of its own, made there), the tree's top opened to that user.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    const auto seen = RunWhereModesStop("rmns" + std::to_string(::getpid() % 100000), look);
    ASSERT_TRUE(seen) << "useradd failed";
    EXPECT_EQ(*seen, "locked refused, no items; open listed");
    ::chmod((dir + "/locked").c_str(), 0755);
}

TEST_F(LinuxNamespaceTest, ChildrenTooLargeToKeepAreAnsweredExactlyAndListedWhole) {
    // Children with more bytes of names than a reading kept for a later listing holds: asked
    // about while their parent is listed, they are read past that limit only as far as the
    // answer needs, and their own listing still reads every entry.
    const std::string dir = root + "/tree";
    constexpr int kPadding = 1200;
    std::vector<std::string> padding;
    for (int i = 0; i < kPadding; ++i)
        padding.push_back(std::to_string(i) + std::string(240, 'p'));
    ASSERT_GT(kPadding * 240, 256 * 1024);
    const struct {
        const char* name;
        bool folderFirst; // the sub-folder made before the padding, else after it
        bool hidden;      // the padding names begin with "."
        std::vector<std::string> folders;
        bool hasSubFolders, hasItems, hasHidden;
    } cases[] = {
        {"folder made first", true, false, {"zz sub"}, true, true, true},
        {"folder made last", false, false, {"zz sub"}, true, true, true},
        // Only folders that are hidden, by a dot or by the ".hidden" list.
        {"hidden folders", false, false, {".git", "listed"}, false, true, true},
        {"only hidden", false, true, {}, false, false, true},
    };
    for (const auto& c : cases) {
        const std::string big = dir + "/" + c.name;
        MakeDir(big);
        const auto folders = [&] {
            for (const std::string& folder : c.folders)
                MakeDir(big + "/" + folder);
        };
        if (c.folderFirst)
            folders();
        for (const std::string& name : padding)
            WriteFile(big + "/" + (c.hidden ? "." : "") + name);
        if (!c.folderFirst)
            folders();
        WriteFile(big + "/.hidden", "listed\n");
    }

    for (const TShellObjectTypes types : {kAll, TShellObjectTypes{otFolders}}) {
        SCOPED_TRACE(types == kAll ? "folders and files" : "folders only");
        const auto listed = List(Path(dir), types);
        ASSERT_TRUE(listed);
        for (const auto& c : cases) {
            const Listed* child = Find(*listed, c.name);
            ASSERT_NE(child, nullptr) << c.name;
            EXPECT_EQ(child->hasSubFolders, c.hasSubFolders) << c.name;
            EXPECT_EQ(child->hasItems, types == kAll ? c.hasItems : c.hasSubFolders) << c.name;
            EXPECT_EQ(Ns().HasItems(*child->item, kAll | otHidden), c.hasHidden) << c.name;
            // Listed whole, in order: its shown sub-folder first, then the files by number.
            std::vector<std::string> expected;
            if (c.hasSubFolders)
                expected.push_back("zz sub");
            if (types == kAll && !c.hidden)
                expected.insert(expected.end(), padding.begin(), padding.end());
            EXPECT_EQ(Names(*child->item, types), expected) << c.name;
        }
        Ns().ReleaseCache();
    }
}

TEST_F(LinuxNamespaceTest, FifoIsListedAsAnItemAndNeverOpened) {
    const std::string dir = root + "/tree";
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
    MakeDir(dir + "/fifo list");
    WriteFile(dir + "/fifo list/shown");
    ASSERT_EQ(::mkfifo((dir + "/fifo list/.hidden").c_str(), 0644), 0);

    alarm(60); // opening a FIFO with no writer blocks: the test would never end
    const auto listed = List(Path(dir), kAll);
    ASSERT_TRUE(listed);
    const Listed* pipe = Find(*listed, "pipe");
    ASSERT_NE(pipe, nullptr);
    EXPECT_FALSE(pipe->item->IsFolder());
    EXPECT_FALSE(pipe->hasItems);
    EXPECT_EQ(Ns().Enumerate(*pipe->item, kAll), nullptr);
    const TShellFolder& byPath = Path(dir + "/pipe");
    EXPECT_FALSE(byPath.IsFolder());
    EXPECT_EQ(Ns().Enumerate(byPath, kAll), nullptr);
    EXPECT_FALSE(Ns().HasItems(byPath, kAll));
    EXPECT_FALSE(IsDirectoryPath(dir + "/pipe"));
    // A ".hidden" that is a FIFO hides nothing and is not read.
    EXPECT_EQ(Names(Path(dir + "/fifo list"), kAll), std::vector<std::string>{"shown"});
    alarm(0);
}

TEST_F(LinuxNamespaceTest, PathsLongerThanPathMaxStillWork) {
    const int levels = PATH_MAX / 200 + 3;
    std::string deep;
    ASSERT_NO_FATAL_FAILURE(ravelmark::testing::MakeDeepChain(root + "/tree", levels, deep));
    ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));

    // Down through the items, each one below the last.
    const TShellFolder* folder = &Path(root + "/tree");
    for (int i = 0; i < levels; ++i) {
        const auto listed = List(*folder, kAll);
        ASSERT_TRUE(listed) << i;
        ASSERT_EQ(listed->size(), 1u);
        EXPECT_TRUE(listed->front().hasItems);
        folder = listed->front().item;
    }
    EXPECT_EQ(folder->ParsingPath(), deep);
    EXPECT_EQ(Names(*folder, kAll), std::vector<std::string>{"leaf.txt"});

    const TShellFolder& byPath = Path(deep);
    EXPECT_TRUE(Ns().HasItems(byPath, kAll));
    EXPECT_TRUE(IsDirectoryPath(deep + "/"));
    const auto leaf = List(byPath, kAll);
    ASSERT_TRUE(leaf && leaf->size() == 1u);
    const auto renamed = Ns().Rename(*leaf->front().item, "renamed.txt");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(Names(byPath, kAll), std::vector<std::string>{"renamed.txt"});
}

TEST_F(LinuxNamespaceTest, ChildrenAreAskedAboutThroughTheOpenParent) {
    const std::string dir = root + "/tree";
    MakeDir(dir + "/parent");
    MakeDir(dir + "/parent/child");
    WriteFile(dir + "/parent/child/x");
    const TShellFolder& parent = Path(dir + "/parent");

    // While the parent is read, its children are reached through its descriptor, so a move of
    // the parent meanwhile does not matter; once the reading ends, nothing of it is kept.
    auto enumerator = Ns().Enumerate(parent, kAll);
    ASSERT_TRUE(enumerator);
    ItemRecord record;
    ASSERT_TRUE(enumerator->Next(record));
    const TShellFolder& child = Make(&parent, record.name, record.key, record.flags);
    ASSERT_EQ(::rename((dir + "/parent").c_str(), (dir + "/moved").c_str()), 0);
    EXPECT_TRUE(Ns().HasItems(child, kAll));
    EXPECT_FALSE(enumerator->Next(record));
    enumerator.reset();
    // Within the same walk, the child's own load takes what its has-items question read.
    auto reading = Ns().Enumerate(child, kAll);
    ASSERT_TRUE(reading);
    ASSERT_TRUE(reading->Next(record));
    EXPECT_EQ(record.name, "x");
    EXPECT_FALSE(reading->Next(record));
    reading.reset();
    // Once the walk is over, nothing of it is kept.
    Ns().ReleaseCache();
    EXPECT_FALSE(Ns().HasItems(child, kAll));
    EXPECT_EQ(Ns().Enumerate(child, kAll), nullptr);
}

} // namespace
