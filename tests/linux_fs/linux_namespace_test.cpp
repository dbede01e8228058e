#include "LinuxNamespaceTest.h"

#include "DeepChain.h"
#include "Mounts.h"
#include "NaturalCompare.h"
#include "UserDirs.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <set>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// An entry counts as hidden for either of two reasons, a leading dot or a line in the folder's
// ".hidden" file, and the table covers both for files and for folders.
TEST_F(LinuxNamespaceTest, HiddenItemsAreListedOnlyWithTheHiddenType) {
    const std::string dir = root + "/tree";
    WriteFile(dir + "/visible.txt");
    WriteFile(dir + "/.dotfile");
    MakeDir(dir + "/.dotdir");
    WriteFile(dir + "/listed.txt");
    MakeDir(dir + "/listed dir");
    MakeDir(dir + "/shown dir");
    // The blank line and "not here", which matches no entry, must neither hide anything nor stop
    // the lines around them from working.
    WriteFile(dir + "/.hidden", "listed.txt\n\nlisted dir\nnot here\n");

    // The lists are compared in order: folders first, then files. otHidden adds to the kinds asked
    // for and selects nothing else, so otFolders | otHidden still leaves out ".dotfile". The
    // ".hidden" file is itself hidden by its dot and appears only in the last case.
    const struct {
        TShellObjectTypes types;
        std::vector<std::string> expected;
    } cases[] = {
        {otFolders, {"shown dir"}},
        {kAll, {"shown dir", "visible.txt"}},
        {otNonFolders, {"visible.txt"}},
        {otFolders | otHidden, {".dotdir", "listed dir", "shown dir"}},
        {kAll | otHidden,
         {".dotdir", "listed dir", "shown dir", ".dotfile", ".hidden", "listed.txt",
          "visible.txt"}},
    };
    const TShellFolder& folder = Path(dir);
    for (const auto& c : cases)
        EXPECT_EQ(Names(folder, c.types), c.expected) << int(c.types);
}

// Checks the order as a folder listing gives it; the comparison alone has its own test below.
TEST_F(LinuxNamespaceTest, FoldersComeFirstThenNamesInNaturalCaseFreeOrder) {
    const std::string dir = root + "/tree";
    for (const char* name : {"b", "A10", "a2", "Ä1"})
        MakeDir(dir + "/" + name);
    // Pairs that are equal apart from case or leading zeros need a fixed order too: "Z" comes
    // before "z" and "x07" before "x7". Digit runs count as numbers, so "File2" stands between
    // "file1" and "file10".
    for (const char* name : {"file10", "File2", "file1", "z", "Z", "x07", "x7", "é", "E"})
        WriteFile(dir + "/" + name);
    // The link leads to a folder, so it is expected among the folders, between "b" and "Ä1", and
    // not after them with the files.
    MakeLink(dir + "/b", dir + "/link to b");
    // Letters outside ASCII sort by their (case-folded) code points, after the ASCII ones.
    EXPECT_EQ(Names(Path(dir), kAll),
              (std::vector<std::string>{"a2", "A10", "b", "link to b", "Ä1", "E", "file1", "File2",
                                        "file10", "x07", "x7", "Z", "z", "é"}));
}

// The comparison has to be usable as a sort order, so besides single pairs the test checks
// symmetry and agreement over a whole set.
TEST(NaturalCompareTest, DigitRunsAsNumbersCaseFoldedAndATotalOrder) {
    // A digit run against another is compared by value: "v1.10" is above "v1.9", and
    // 12345678901234567890 is above 9 although it does not fit a signed 64-bit integer. With equal
    // values, more leading zeros come first, so "x007" < "x07" < "x7". A digit against another
    // character goes by its byte: "-" (0x2d) is below "1" (0x31), and ":" (0x3a) is above it.
    const struct {
        std::string_view a, b;
        int sign;
    } cases[] = {
        {"file2", "file10", -1},
        {"file10", "file9", 1},
        {"a", "B", -1},
        {"A", "a", -1}, // equal as text: the bytes decide
        {"a", "a", 0},
        {"x7", "x07", 1},
        {"x007", "x07", -1},
        {"v1.10", "v1.9", 1},
        {"12345678901234567890", "9", 1},
        {"ab", "abc", -1},
        {"\xc3\xa9", "\xc3\x89", 1}, // é after É, equal when folded
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9u", -1},
        {"\xd0\x96", "\xd0\xb6z", -1}, // Cyrillic Ж folds to ж
        {"\xff", "z", 1},              // a stray byte sorts after text
        {"a1b", "a1", 1},
        {"a-", "a1", -1},
        {"a:", "a1", 1},
    };
    for (const auto& c : cases) {
        const int got = NaturalCompare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because the table fixes only the sign.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must give the exact negative, which is stricter than just the
        // opposite sign; for equal names both are 0.
        EXPECT_EQ(NaturalCompare(c.b, c.a), -got) << c.b << " vs " << c.a;
    }
    // A strict order over a mixed set: sorting it gives a sequence that every pair agrees with.
    std::vector<std::string> names = {"a", "A", "a1", "a01", "a001", "a10",      "a2", "a-", "a:",
                                      "",  "9", "09", "b",   "\xff", "\xc3\xa4", "Z",  "z0"};
    // std::sort requires a strict weak ordering; an inconsistent comparison here would be
    // undefined behaviour and not just a wrong order.
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return NaturalCompare(x, y) < 0; });
    // Checks all pairs and not just neighbours, since a comparison that is not transitive can look
    // right between neighbours and still fail further apart. The names all differ, so a result of
    // 0 for any pair is a failure as well.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            EXPECT_LT(NaturalCompare(names[i], names[j]), 0) << names[i] << " / " << names[j];
}

// Each folder isolates one kind of content, so that a wrong answer points to the kind that was
// misjudged. The same questions are asked by two routes, which have to agree.
TEST_F(LinuxNamespaceTest, HasSubFoldersAndHasItemsAreExact) {
    const std::string dir = root + "/tree";
    // Creates one folder under the tree with the given empty files and sub-folders; links and
    // FIFOs are added by hand afterwards.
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
    // Hides the two entries that have no dot, so all the contents are hidden, half of them by name
    // and half by this list.
    WriteFile(dir + "/only hidden/.hidden", "listed\nlisted dir\n");
    make("only files", {"a.txt", "b.txt"}, {});
    make("only folder", {}, {"sub"});
    make("only link to folder", {}, {});
    // The target is the tree itself, which lies on the folder's own path. Such a link cannot be
    // opened, yet the table expects it to count as a sub-folder of the folder that holds it.
    MakeLink("..", dir + "/only link to folder/up");
    make("only dangling link", {}, {});
    // The target is never made. A link that leads nowhere counts as an item that is not a folder.
    MakeLink("missing", dir + "/only dangling link/gone");
    make("only fifo", {}, {});
    // mkfifo only creates the entry and does not open it, so this call cannot block.
    ASSERT_EQ(::mkfifo((dir + "/only fifo/pipe").c_str(), 0644), 0);

    // hasItems is the answer for kAll, hasNonFolders the one for otNonFolders, and hasHidden the
    // one for kAll | otHidden. The last is therefore also true for "only files", where nothing but
    // plain files exists; it is false just for the empty folder.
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
    // Cancels the pending alarm. Left armed, its signal would end the process during some later
    // test.
    alarm(0);
}

// Covers items that were valid when they were made but whose folder has since been removed or
// replaced by a file. The namespace has to look at the disk again and must not rely on what the
// item once was.
TEST_F(LinuxNamespaceTest, VanishedFolderGivesNoEnumeratorAndNoItems) {
    const std::string dir = root + "/tree";
    MakeDir(dir + "/gone");
    WriteFile(dir + "/gone/x");
    MakeDir(dir + "/now a file");
    WriteFile(dir + "/now a file/x");

    const auto listed = List(Path(dir), kAll);
    ASSERT_TRUE(listed);
    // These references are used after the listing's walk is over and after ReleaseCache, so the
    // items must live on independently of both.
    const TShellFolder& gone = *Find(*listed, "gone")->item;
    const TShellFolder& nowFile = *Find(*listed, "now a file")->item;
    const TShellFolder& goneByPath = Path(dir + "/gone");
    RemoveAt(AT_FDCWD, (dir + "/gone").c_str());
    RemoveAt(AT_FDCWD, (dir + "/now a file").c_str());
    // Puts a plain file at the old folder's path. The path exists again, but an item that still
    // calls itself a folder must not open there.
    WriteFile(dir + "/now a file");
    Ns().ReleaseCache(); // a new walk: nothing read by the last one is kept

    // Three ways to hold a stale item: from a listing with the folder gone, from a listing with a
    // file in its place, and resolved by path with the folder gone.
    for (const TShellFolder* item : {&gone, &nowFile, &goneByPath}) {
        EXPECT_EQ(Ns().Enumerate(*item, kAll), nullptr);
        EXPECT_FALSE(Ns().HasItems(*item, kAll));
        EXPECT_FALSE(Ns().HasSubFolders(*item));
    }
    // A fresh lookup of the removed path gives nothing at all, unlike the old items, which still
    // exist but answer no.
    EXPECT_FALSE(Ns().ResolvePath(dir + "/gone"));
}

TEST_F(LinuxNamespaceTest, FolderWithoutReadPermissionGivesNoEnumerator) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file modes do not stop root";
    const std::string dir = root + "/tree";
    MakeDir(dir + "/locked");
    WriteFile(dir + "/locked/x");
    // Mode 0 takes away reading and searching. The mode is set back at the end, since without it
    // an ordinary user could not list the folder to delete the file inside.
    ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0), 0);
    // Looking up the folder needs search permission only on the folders above it, so the item can
    // still be made; the refusal comes when it is opened.
    const TShellFolder& locked = Path(dir + "/locked");
    EXPECT_EQ(Ns().Enumerate(locked, kAll), nullptr);
    // The folder does hold a file, but what cannot be read is reported as having no items.
    EXPECT_FALSE(Ns().HasItems(locked, kAll));
    ::chmod((dir + "/locked").c_str(), 0755);
}

// Walks every folder through the namespace, as an expand-all would, and returns the paths of
// the folders that offered no way in. Fails instead of running for ever.
class Walker {
public:
    using List = std::function<std::optional<std::vector<Listed>>(const TShellFolder&)>;
    explicit Walker(List list) : list_(std::move(list)) {}
    // path is built from display names and starts empty, so the first level gives "/a" and "/b".
    // ReferenceWalk builds its paths in the same form, which lets the two sets be compared
    // directly.
    void Walk(const TShellFolder& folder, const std::string& path, int depth) {
        if (stopped)
            return;
        // The depth limit catches a single endless chain, the visit count a tree that branches
        // without end. Once stopped is set, each call still pending returns at its top, so the
        // failure is reported once and the recursion unwinds quickly.
        if (depth >= 40 || ++visited >= 10000) {
            stopped = true;
            ADD_FAILURE() << "walk did not end: " << path;
            return;
        }
        // No listing means that the folder did not open, so there is nothing below it to follow.
        const auto listed = list_(folder);
        if (!listed)
            return;
        for (const auto& child : *listed) {
            const std::string childPath = path + "/" + child.display;
            if (!child.item->IsFolder())
                continue;
            // An empty real folder would be recorded here too, so the set holds just the cut links
            // only if each real folder in the tree has a sub-folder or a link to one. A closed
            // folder is still walked into below: if it answered no but opened all the same, the
            // walk would carry on and show it.
            if (!child.hasSubFolders && !child.hasItems)
                closed.insert(childPath);
            Walk(*child.item, childPath, depth + 1);
        }
    }
    std::set<std::string> closed;
    // Counts over the whole walk, not along one branch.
    int visited = 0;
    bool stopped = false;

private:
    List list_;
};

// An independent walk: readdir and stat, with the visited set of (device, inode) along the path.
void ReferenceWalk(const std::string& path, std::vector<std::pair<dev_t, ino_t>>& ancestors,
                   const std::string& shown, std::set<std::string>& closed) {
    // Uses only system calls, so a mistake in the namespace's own loop detection cannot hide
    // itself in the expected result.
    DIR* dir = ::opendir(path.c_str());
    ASSERT_NE(dir, nullptr) << path;
    std::vector<std::string> names;
    // Leaves out "." and ".." as well as hidden names. The names are collected first and the
    // directory closed before the recursion, so no stream stays open while deeper levels are read.
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const auto& name : names) {
        struct stat st {};
        // stat follows links, so a link to a folder passes as a folder here, while dangling links
        // and files are skipped.
        if (::stat((path + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // Device and inode together identify a folder by whatever path it is reached, which
        // comparing path texts would not do across links.
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
            closed.insert(shown + "/" + name);
            continue;
        }
        // The list holds just the folders on the current path. Without the pop after the call,
        // "b", first reached as "/a/l1", would still be listed when "/b" comes up, and that
        // ordinary folder would wrongly count as a loop.
        ancestors.push_back(id);
        ReferenceWalk(path + "/" + name, ancestors, shown + "/" + name, closed);
        ancestors.pop_back();
    }
}

TEST_F(LinuxNamespaceTest, SymbolicLinkLoopsAreCutAndEveryWalkEnds) {
    const std::string dir = root + "/tree";
    MakeDir(dir + "/a");
    MakeDir(dir + "/b");
    MakeLink("..", dir + "/a/up");   // to an ancestor
    MakeLink("../b", dir + "/a/l1"); // a/l1 -> b, b/l2 -> a: a loop through two folders
    MakeLink("../a", dir + "/b/l2");
    MakeLink(".", dir + "/b/self");    // to its own folder
    MakeLink("/", dir + "/b/to root"); // to the top of everything, which the path runs through

    // Lists folders only, so hasItems in the walk is about sub-folders too and files play no part.
    Walker walker([&](const TShellFolder& f) { return List(f, otFolders); });
    walker.Walk(Path(dir), "", 0);

    std::vector<std::pair<dev_t, ino_t>> ancestors;
    // Collects the starting folder and everything above it up to "/". Without these, the links
    // "up", "self" and "to root" would look like new folders to the reference walk.
    for (std::string prefix = dir;; prefix = std::string(ParentPath(prefix))) {
        struct stat st {};
        ASSERT_EQ(::stat(prefix.c_str(), &st), 0);
        ancestors.emplace_back(st.st_dev, st.st_ino);
        if (prefix == "/")
            break;
    }
    std::set<std::string> expected;
    // For this tree the result has eight paths. Through "a" they are "/a/up" and, below "/a/l1",
    // "l2", "self" and "to root"; through "b" they are "/b/self", "/b/to root" and, below "/b/l2",
    // "up" and "l1".
    ReferenceWalk(dir, ancestors, "", expected);
    EXPECT_EQ(walker.closed, expected);
    // Names some of the expected paths outright, so that two walks which agreed on an empty or
    // much too small set would not pass.
    EXPECT_TRUE(expected.count("/a/up") && expected.count("/a/l1/l2") &&
                expected.count("/b/l2/l1") && expected.count("/b/self") &&
                expected.count("/b/to root"));

    // A cut link is still a folder in the listing, but never opens.
    const auto inA = List(Path(dir + "/a"), kAll);
    ASSERT_TRUE(inA);
    const TShellFolder& up = *Find(*inA, "up")->item;
    EXPECT_TRUE(up.IsFolder());
    EXPECT_EQ(Ns().Enumerate(up, kAll), nullptr);
    // Not even hidden entries may be found behind a cut link, though its target, the tree, does
    // have entries.
    EXPECT_FALSE(Ns().HasItems(up, kAll | otHidden));
    EXPECT_FALSE(Ns().HasSubFolders(up));
    // The same link asked about by path, without its parent's enumeration open.
    EXPECT_EQ(
        Ns().Enumerate(
            Make(&Path(dir + "/a"), "up", lkEntry, LinuxNamespace::kFolderFlags | lfSymlink), kAll),
        nullptr);
}

TEST_F(LinuxNamespaceTest, LinkChainsDanglingLinksAndLinksToFiles) {
    // Once as a small folder, once padded with so many long names that no reading of it would
    // be kept for a later listing: the same kinds either way.
    for (const bool padded : {false, true}) {
        // Names the round in any failure message, as both rounds run the same checks on the same
        // names.
        SCOPED_TRACE(padded ? "larger than a kept reading" : "small");
        const std::string dir = root + (padded ? "/padded" : "/tree");
        // Only the padded folder has to be made here; "/tree" is already there.
        if (padded)
            MakeDir(dir);
        MakeDir(dir + "/real");
        WriteFile(dir + "/real/inside.txt");
        WriteFile(dir + "/file.txt");
        MakeLink("real", dir + "/c2");
        // A chain of two links: c1 leads to c2, which leads to "real".
        MakeLink("c2", dir + "/c1");
        MakeLink("nowhere", dir + "/dangling");
        // The two links name each other, so following either never arrives anywhere. The table
        // expects "loop a" to be a dangling entry that is not a folder.
        MakeLink("loop b", dir + "/loop a");
        MakeLink("loop a", dir + "/loop b");
        MakeLink("file.txt", dir + "/to file");
        MakeLink("..", dir + "/up");
        std::size_t padding = 0;
        // With padded false the condition fails at once, so the small round adds no files.
        for (int i = 0; padded && i < 1200; ++i) {
            // The leading number keeps the names distinct. At 241 to 244 bytes each they stay
            // below the usual limit of 255 bytes for a file name.
            const std::string name = std::to_string(i) + std::string(240, 'p');
            WriteFile(dir + "/" + name);
            padding += name.size();
        }
        // The 1200 names add up to 1200 * 240 bytes of "p" plus 3690 digits, 291690 in all,
        // against a limit of 262144. The check stops the test if a change to the padding makes
        // this round no different from the small one.
        ASSERT_TRUE(!padded || padding > 256 * 1024);

        const auto listed = List(Path(dir), kAll);
        ASSERT_TRUE(listed);
        // The nine are "real", "file.txt" and the seven links; "inside.txt" lies one level deeper
        // and does not count.
        EXPECT_EQ(listed->size(), 9u + (padded ? 1200u : 0u));
        const struct {
            const char* name;
            bool folder;
            std::uint8_t flags; // namespace bits expected set
            bool cut;           // a link back onto the folder's own path
        } cases[] = {
            {"c1", true, lfSymlink, false},
            {"c2", true, lfSymlink, false},
            {"real", true, 0, false},
            {"dangling", false, lfSymlink | lfDangling, false},
            {"loop a", false, lfDangling, false},
            {"to file", false, lfSymlink, false},
            {"file.txt", false, 0, false},
            {"up", true, lfSymlink, true},
        };
        for (const auto& c : cases) {
            const Listed* l = Find(*listed, c.name);
            ASSERT_NE(l, nullptr) << c.name;
            EXPECT_EQ(l->item->IsFolder(), c.folder) << c.name;
            // Masked with the expected bits, so further flags on an item do not fail the test. An
            // entry with 0 in the table makes no demand here.
            EXPECT_EQ(l->item->Flags() & c.flags, c.flags) << c.name;
            // The loop flag, by contrast, is checked in both directions: it must be set on "up"
            // and absent from all the others in the table.
            EXPECT_EQ((l->item->Flags() & lfLoopCut) != 0, c.cut) << c.name;
            // Entries that are not folders and folders that are cut behave alike when opened: no
            // enumerator, and no items reported by the parent's listing.
            if (!c.folder || c.cut) {
                EXPECT_EQ(Ns().Enumerate(*l->item, kAll), nullptr) << c.name;
                EXPECT_FALSE(l->hasItems) << c.name;
            }
        }
        // Opening c1 has to go through both links and show what "real" contains.
        EXPECT_EQ(Names(*Find(*listed, "c1")->item, kAll), std::vector<std::string>{"inside.txt"});
        EXPECT_FALSE(Ns().ResolvePath(dir + "/missing"));
        // The link itself exists, so the path resolves, unlike "missing" above, but without the
        // folder flag because its target does not exist.
        const auto dangling = Ns().ResolvePath(dir + "/dangling");
        ASSERT_TRUE(dangling);
        EXPECT_EQ(dangling->flags & ifFolder, 0);
    }
}

// The two answers and the full listing come from readings of different extent, and a shortcut
// taken for the answers must not leave the listing short.
TEST_F(LinuxNamespaceTest, ChildrenTooLargeToKeepAreAnsweredExactlyAndListedWhole) {
    // Children with more bytes of names than a reading kept for a later listing holds: asked
    // about while their parent is listed, they are read past that limit only as far as the
    // answer needs, and their own listing still reads every entry.
    const std::string dir = root + "/tree";
    constexpr int kPadding = 1200;
    std::vector<std::string> padding;
    for (int i = 0; i < kPadding; ++i)
        padding.push_back(std::to_string(i) + std::string(240, 'p'));
    // Counts only the repeated letters, 1200 * 240 = 288000, which already exceeds 262144 before
    // the digits are added.
    ASSERT_GT(kPadding * 240, 256 * 1024);
    // Making the sub-folder before or after the padding lets it turn up at different places in the
    // directory's own order, depending on the file system. The expected answers are the same for
    // both, so a reader that gave up at the limit without finding "zz sub" would fail.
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
        // Called on one side or the other of the padding loop below, according to folderFirst.
        const auto folders = [&] {
            for (const std::string& folder : c.folders)
                MakeDir(big + "/" + folder);
        };
        if (c.folderFirst)
            folders();
        // The added dot turns the same padding into hidden files, which leaves "only hidden" with
        // no visible entry at all.
        for (const std::string& name : padding)
            WriteFile(big + "/" + (c.hidden ? "." : "") + name);
        if (!c.folderFirst)
            folders();
        // Every case gets this file, but only "hidden folders" has an entry that it names.
        WriteFile(big + "/.hidden", "listed\n");
    }

    // A braced list in a range-for needs elements of one type, hence the explicit conversion of
    // otFolders.
    for (const TShellObjectTypes types : {kAll, TShellObjectTypes{otFolders}}) {
        SCOPED_TRACE(types == kAll ? "folders and files" : "folders only");
        const auto listed = List(Path(dir), types);
        ASSERT_TRUE(listed);
        for (const auto& c : cases) {
            const Listed* child = Find(*listed, c.name);
            ASSERT_NE(child, nullptr) << c.name;
            EXPECT_EQ(child->hasSubFolders, c.hasSubFolders) << c.name;
            // When only folders are asked for, files do not count as items, so the answer equals
            // the one for sub-folders. For "hidden folders" it changes from true, because of the
            // padding files, to false.
            EXPECT_EQ(child->hasItems, types == kAll ? c.hasItems : c.hasSubFolders) << c.name;
            // Asks for more kinds than the listing did, so an answer worked out for the listing's
            // types cannot simply be reused.
            EXPECT_EQ(Ns().HasItems(*child->item, kAll | otHidden), c.hasHidden) << c.name;
            // Listed whole, in order: its shown sub-folder first, then the files by number.
            std::vector<std::string> expected;
            if (c.hasSubFolders)
                expected.push_back("zz sub");
            // The padding was generated in ascending number, which is also the natural order, so
            // it can be appended without sorting: "2ppp..." comes before "10ppp...".
            if (types == kAll && !c.hidden)
                expected.insert(expected.end(), padding.begin(), padding.end());
            EXPECT_EQ(Names(*child->item, types), expected) << c.name;
        }
        // Ends the walk, so that the second round reads the folders again instead of relying on
        // what the first one left behind.
        Ns().ReleaseCache();
    }
}

// A FIFO can be met in two roles, as an entry in a listing and as the ".hidden" file that a
// listing consults. Neither may lead to an open that waits for a writer.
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
    // Resolving the path on its own has to find out the kind of entry without the help of the
    // parent's listing.
    const TShellFolder& byPath = Path(dir + "/pipe");
    EXPECT_FALSE(byPath.IsFolder());
    EXPECT_EQ(Ns().Enumerate(byPath, kAll), nullptr);
    EXPECT_FALSE(Ns().HasItems(byPath, kAll));
    EXPECT_FALSE(IsDirectoryPath(dir + "/pipe"));
    // A ".hidden" that is a FIFO hides nothing and is not read.
    EXPECT_EQ(Names(Path(dir + "/fifo list"), kAll), std::vector<std::string>{"shown"});
    alarm(0);
}

TEST_F(LinuxNamespaceTest, NamesShowControlBytesAsQuestionMarksAndPathsKeepTheBytes) {
    const std::string dir = root + "/tree";
    // 255 bytes is the longest name that common Linux file systems accept; it must come through
    // without being shortened.
    const std::string longName(255, 'n');
    // Each control byte becomes one question mark and the rest stays: in "esc\x1b[0m" only the
    // first byte of the sequence is replaced and "[0m" remains. Bytes above 0x7f are left alone,
    // even where they are not valid UTF-8. The display texts are all different, so the lookup by
    // display name below is unambiguous.
    const struct {
        std::string name;
        std::string display;
    } cases[] = {
        {"tab\there.txt", "tab?here.txt"},
        {"line\nfeed", "line?feed"},
        {"cr\r", "cr?"},
        {"del\x7f", "del?"},
        {"esc\x1b[0m", "esc?[0m"},
        {"bad \xff\xfe utf8", "bad \xff\xfe utf8"},
        {"caf\xc3\xa9.doc", "caf\xc3\xa9.doc"},
        {longName, longName},
    };
    for (const auto& c : cases)
        WriteFile(dir + "/" + c.name);
    const auto listed = List(Path(dir), kAll);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), std::size(cases));
    for (const auto& c : cases) {
        const Listed* l = Find(*listed, c.display);
        ASSERT_NE(l, nullptr) << c.display;
        EXPECT_EQ(l->item->NormalName(), c.display);
        // The parsing path carries the original bytes. A path built from the display text, such as
        // "tab?here.txt", would name a file that does not exist.
        EXPECT_EQ(l->item->ParsingPath(), dir + "/" + c.name);
        EXPECT_TRUE(Exists(l->item->ParsingPath()));
    }
}

TEST_F(LinuxNamespaceTest, PathsLongerThanPathMaxStillWork) {
    // With a PATH_MAX of 4096 this gives 20 + 3 = 23 levels. The check on the finished path below
    // makes sure that it really exceeds the limit.
    const int levels = PATH_MAX / 200 + 3;
    std::string deep;
    // A fatal assertion inside the helper returns from the helper only; this wrapper makes the
    // test stop as well.
    ASSERT_NO_FATAL_FAILURE(ravelmark::testing::MakeDeepChain(root + "/tree", levels, deep));
    ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));

    // Down through the items, each one below the last.
    const TShellFolder* folder = &Path(root + "/tree");
    // Goes down one level at a time from item to item, while the lookup further below is handed
    // the whole path at once. Both routes have to cope with a path too long for a single system
    // call.
    for (int i = 0; i < levels; ++i) {
        const auto listed = List(*folder, kAll);
        ASSERT_TRUE(listed) << i;
        ASSERT_EQ(listed->size(), 1u);
        EXPECT_TRUE(listed->front().hasItems);
        // The vector ends with each pass of the loop, but the item it pointed to must stay valid,
        // since the next pass lists it.
        folder = listed->front().item;
    }
    EXPECT_EQ(folder->ParsingPath(), deep);
    EXPECT_EQ(Names(*folder, kAll), std::vector<std::string>{"leaf.txt"});

    const TShellFolder& byPath = Path(deep);
    EXPECT_TRUE(Ns().HasItems(byPath, kAll));
    // The trailing slash must not change the answer, even at this length.
    EXPECT_TRUE(IsDirectoryPath(deep + "/"));
    const auto leaf = List(byPath, kAll);
    ASSERT_TRUE(leaf && leaf->size() == 1u);
    // Takes the new name alone and not a path; the item's own folder says where the rename
    // happens.
    const auto renamed = Ns().Rename(*leaf->front().item, "renamed.txt");
    ASSERT_TRUE(renamed);
    // ReleaseCache is not called in between, so the listing has to show the new name by itself.
    EXPECT_EQ(Names(byPath, kAll), std::vector<std::string>{"renamed.txt"});
}

TEST_F(LinuxNamespaceTest, DesktopListsHomeComputerNetworkTrashThenItsDirectory) {
    MakeDir(home + "/.config");
    // In the file the value reads "$HOME/My \"Desk\"", with backslashes before the inner quotes.
    // Parsing removes the backslashes, so the folder's name has plain quotes in it.
    WriteFile(home + "/.config/user-dirs.dirs", "# written by hand\n"
                                                "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    const std::string desk = home + "/My \"Desk\"";
    MakeDir(desk);
    MakeDir(desk + "/zeta");
    WriteFile(desk + "/alpha.txt");
    WriteFile(desk + "/.dot");
    MakeDir(home + "/inside home");

    const TShellFolder& desktop = Ns().Desktop();
    EXPECT_EQ(desktop.NormalName(), "Desktop");
    EXPECT_EQ(desktop.ParsingPath(), desk);

    // The enumeration's own order, before any sort.
    auto enumerator = Ns().Enumerate(desktop, kAll);
    ASSERT_TRUE(enumerator);
    std::vector<std::uint32_t> keys;
    ItemRecord record;
    // Next fills the same record each time and returns false at the end, so whatever is needed
    // later must be copied out within the loop.
    while (enumerator->Next(record))
        keys.push_back(record.key);
    enumerator.reset();
    // Guards the begin() + 4 below, which would run past the end if fewer keys came back.
    ASSERT_GE(keys.size(), 4u);
    // Only the first four are fixed. What follows comes from the desktop directory, whose raw
    // order depends on the file system.
    EXPECT_EQ(std::vector<std::uint32_t>(keys.begin(), keys.begin() + 4),
              (std::vector<std::uint32_t>{lkHome, lkComputer, lkNetwork, lkTrash}));

    const auto listed = List(desktop, kAll);
    ASSERT_TRUE(listed);
    std::vector<std::string> shown;
    for (const auto& l : *listed)
        shown.push_back(l.display + " = " + l.item->ParsingPath());
    // Home has a real path, whereas Computer, Network and Trash use their plain names as parsing
    // paths. "zeta" and "alpha.txt" come from the directory and ".dot" stays out.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Home = " + home,
                         "Computer = Computer",
                         "Network = Network",
                         "Trash = Trash",
                         "zeta = " + desk + "/zeta",
                         "alpha.txt = " + desk + "/alpha.txt",
                     }));
    // The first entry is Home. Its ".config" is hidden by the dot, and "Docs" is named in the
    // settings but never created, so two folders remain.
    EXPECT_EQ(Names(*listed->front().item, otFolders),
              (std::vector<std::string>{"inside home", "My \"Desk\""}));
    EXPECT_EQ(Names(desktop, otFolders),
              (std::vector<std::string>{"Home", "Computer", "Network", "Trash", "zeta"}));
}

TEST_F(LinuxNamespaceTest, EntriesListedUnderAFileRootAreTheDesktopDirectorysEntries) {
    // A root that cannot be opened as a folder lists the desktop's items, which the folder tree
    // then hangs under the root's own item.
    MakeDir(home + "/Desktop");
    MakeDir(home + "/Desktop/project");
    WriteFile(home + "/Desktop/project/notes.txt");
    WriteFile(root + "/tree/file.txt");
    const TShellFolder& fileRoot = Path(root + "/tree/file.txt");
    // This is the condition that the test is about, so it stops here if the file could be opened
    // as a folder after all.
    ASSERT_FALSE(fileRoot.HasFolder());

    auto enumerator = Ns().Enumerate(Ns().Desktop(), kAll);
    ASSERT_TRUE(enumerator);
    ItemRecord record;
    const TShellFolder* project = nullptr;
    // The item must be made while the record still describes "project", as the next call to Next
    // overwrites it.
    while (enumerator->Next(record))
        if (record.name == "project")
            project = &Make(&fileRoot, record.name, record.key, record.flags);
    enumerator.reset();
    ASSERT_NE(project, nullptr);
    // The parent given to Make is the file, yet the path has to lead to the desktop directory and
    // not to something below "file.txt".
    EXPECT_EQ(project->ParsingPath(), home + "/Desktop/project");
    EXPECT_TRUE(Ns().HasItems(*project, kAll));
    EXPECT_EQ(Names(*project, kAll), std::vector<std::string>{"notes.txt"});
}

// No user-dirs.dirs file is written here, so the location has to come from the default and not
// from a setting.
TEST_F(LinuxNamespaceTest, DesktopDirectoryDefaultsToDesktopInHome) {
    MakeDir(home + "/Desktop");
    WriteFile(home + "/Desktop/note");
    EXPECT_EQ(Ns().Desktop().ParsingPath(), home + "/Desktop");
    EXPECT_EQ(Names(Ns().Desktop(), otNonFolders), std::vector<std::string>{"note"});
}

TEST_F(LinuxNamespaceTest, SpecialFoldersResolveToTheUserAndSystemFolders) {
    MakeDir(home + "/.config");
    // Sets documents and templates but not the desktop, which therefore falls back to "Desktop" in
    // the home folder. One value uses $HOME and the other an absolute path.
    WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                                "XDG_TEMPLATES_DIR=\"" +
                                                    root + "/templates\"\n");
    // Some values share a folder: programs and start menu are both "applications", once for the
    // user and once for the system.
    const std::map<TRootFolder, std::string> folders = {
        {TRootFolder::rfDesktopDirectory, home + "/Desktop"},
        {TRootFolder::rfPersonal, home + "/Docs"},
        {TRootFolder::rfTemplates, root + "/templates"},
        {TRootFolder::rfAppData, home + "/.local/share"},
        {TRootFolder::rfPrograms, home + "/.local/share/applications"},
        {TRootFolder::rfStartMenu, home + "/.local/share/applications"},
        {TRootFolder::rfStartup, home + "/.config/autostart"},
        {TRootFolder::rfCommonPrograms, root + "/usr-share/applications"},
        {TRootFolder::rfCommonStartMenu, root + "/usr-share/applications"},
        {TRootFolder::rfCommonStartup, root + "/etc-xdg/autostart"},
        {TRootFolder::rfFonts, root + "/usr-share/fonts"},
    };
    const std::map<TRootFolder, std::uint32_t> virtualFolders = {
        {TRootFolder::rfDesktop, lkDesktop},
        {TRootFolder::rfMyComputer, lkComputer},
        {TRootFolder::rfNetwork, lkNetwork},
        {TRootFolder::rfRecycleBin, lkTrash},
    };
    // created tells whether the folders on disk exist yet. The virtual ones must resolve either
    // way, the others only after they have been made.
    const auto check = [&](bool created) {
        // Goes through all the named values and not just those in the two maps, so a value that is
        // in neither map is checked as well: it must resolve to nothing.
        for (std::size_t i = 0; i < kRootFolderNames.size(); ++i) {
            const auto rf = static_cast<TRootFolder>(i);
            const auto item = Ns().ResolveSpecialFolder(rf);
            const std::string_view name = RootFolderName(rf);
            if (const auto v = virtualFolders.find(rf); v != virtualFolders.end()) {
                ASSERT_TRUE(item) << name;
                EXPECT_EQ(item->key, v->second) << name;
            } else if (const auto f = folders.find(rf); f != folders.end() && created) {
                ASSERT_TRUE(item) << name;
                EXPECT_EQ(Make(*item).ParsingPath(), f->second) << name;
            } else {
                EXPECT_FALSE(item) << name; // no counterpart, or its folder does not exist
            }
        }
    };
    // Running the check before any folder is made shows that a configured path alone is not
    // enough; the folder has to exist.
    check(false);
    // Parents stand before their children, for instance ".local", then ".local/share", then
    // "applications", because each entry adds just one level.
    for (const std::string& path :
         {home + "/Desktop", home + "/Docs", root + "/templates", home + "/.local",
          home + "/.local/share", home + "/.local/share/applications", home + "/.config/autostart",
          root + "/usr-share", root + "/usr-share/applications", root + "/etc-xdg",
          root + "/etc-xdg/autostart", root + "/usr-share/fonts"})
        MakeDir(path);
    check(true);
}

TEST(UserDirsTest, ParsesTheForms) {
    // The commented line must not set the desktop, spaces before a name are allowed, and a
    // trailing slash is dropped. A value that is neither absolute nor under $HOME is refused and
    // leaves the field empty, and \" in the file becomes a plain quote.
    const UserDirs dirs = ParseUserDirs("# comment XDG_DESKTOP_DIR=\"/wrong\"\n"
                                        "  XDG_DESKTOP_DIR=\"$HOME/Bureau/\"\n"
                                        "XDG_DOCUMENTS_DIR=\"relative/not/allowed\"\n"
                                        "XDG_TEMPLATES_DIR=\"/srv/t\\\"q\"\n",
                                        "/home/u");
    EXPECT_EQ(dirs.desktop, "/home/u/Bureau");
    EXPECT_EQ(dirs.documents, "");
    EXPECT_EQ(dirs.templates, "/srv/t\"q");
    // "$HOME/" on its own gives the home folder without its slash. The parser reports it as it is;
    // what it means is decided when the folder is resolved, as the next test shows.
    EXPECT_EQ(ParseUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u").documents, "/home/u");
}

TEST_F(LinuxNamespaceTest, DisabledUserDirectoryDoesNotResolve) {
    MakeDir(home + "/.config");
    // A directory set to the home folder itself counts as switched off, so nothing resolves
    // although the home folder exists.
    WriteFile(home + "/.config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/\"\n");
    EXPECT_FALSE(Ns().ResolveSpecialFolder(TRootFolder::rfTemplates));
}

TEST_F(LinuxNamespaceTest, ResolvePathTakesAbsolutePathsOnly) {
    const std::string dir = root + "/tree";
    MakeDir(dir + "/Computer");
    MakeDir(dir + "/drive:");
    WriteFile(dir + "/file.txt");
    // A relative text must not be found through the working directory, which holds it here.
    char* previous = ::getcwd(nullptr, 0);
    // The working directory belongs to the whole process, so it is set back at the end; otherwise
    // later tests would run from inside this tree.
    ASSERT_EQ(::chdir(dir.c_str()), 0);

    // Where parsing is nullopt, the key is just a filler and is not compared. "Computer" and
    // "drive:" exist in the working directory and still must not resolve. Repeated slashes, "."
    // and ".." are tidied away: "Computer/../drive:/" becomes "drive:", and "/.." stays at "/",
    // which gets the drive key instead of the path key.
    const struct {
        std::string text;
        std::optional<std::string> parsing; // nullopt: nothing resolves
        std::uint32_t key;
        bool directory;
    } cases[] = {
        {"", std::nullopt, 0, false},
        {"Computer", std::nullopt, 0, false},
        {"./Computer", std::nullopt, 0, false},
        {"drive:", std::nullopt, 0, false},
        {dir + "/missing", std::nullopt, 0, false},
        {dir + "/Computer", dir + "/Computer", lkPath, true},
        {dir + "/Computer/", dir + "/Computer", lkPath, true},
        {dir + "//Computer/./", dir + "/Computer", lkPath, true},
        {dir + "/drive:", dir + "/drive:", lkPath, true},
        {dir + "/Computer/../drive:/", dir + "/drive:", lkPath, true},
        {"/..", "/", lkDrive, true},
        {dir + "/file.txt", dir + "/file.txt", lkPath, false},
        {"/", "/", lkDrive, true},
        {"//", "/", lkDrive, true},
    };
    for (const auto& c : cases) {
        const auto item = Ns().ResolvePath(c.text);
        EXPECT_EQ(item.has_value(), c.parsing.has_value()) << c.text;
        EXPECT_EQ(IsDirectoryPath(c.text), c.directory) << c.text;
        // Either side may be empty, and a mismatch has already been reported above; going on would
        // read an empty optional.
        if (!item || !c.parsing)
            continue;
        EXPECT_EQ(item->key, c.key) << c.text;
        EXPECT_EQ(Make(*item).ParsingPath(), *c.parsing) << c.text;
    }
    EXPECT_EQ(Path("/").NormalName(), "File System");
    EXPECT_EQ(Path(dir + "/drive:").NormalName(), "drive:");
    EXPECT_EQ(::chdir(previous), 0);
    // getcwd with a null buffer allocates the text with malloc, so it has to be released with
    // free.
    std::free(previous);
}

TEST(MountInfoTest, ParsesFieldsAndEscapes) {
    // The first line has two optional fields before the "-" and the last has none, so the file
    // system type must be found from the separator and not by counting fields. \040 is the octal
    // escape for a space. The line that does not fit is skipped without losing the one after it.
    const auto mounts = ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 shared:2 - ext3 /dev/root rw\n"
        "garbage line\n"
        "37 35 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n");
    ASSERT_EQ(mounts.size(), 2u);
    // The device field "98:0" splits into major and minor; likewise 8:17 below gives a minor of
    // 17.
    EXPECT_EQ(mounts[0].major, 98u);
    EXPECT_EQ(mounts[0].root, "/mnt1");
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/with space");
    EXPECT_EQ(mounts[0].fsType, "ext3");
    EXPECT_EQ(mounts[0].source, "/dev/root");
    EXPECT_EQ(mounts[1].minor, 17u);
}

TEST_F(LinuxNamespaceTest, ComputerListsStorageAndNetworkListsNetworkMounts) {
    // Only some of these rows should surface. The proc, tmpfs and squashfs mounts are left out, as
    // is the one whose root is a path inside its file system, "/etc/hosts". "/old" appears twice:
    // the tmpfs with parent 42 lies on top of the disk, so neither is listed. The nfs4 and sshfs
    // rows belong to the network folder.
    WriteFile(options.mountInfoPath,
              "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
              "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
              "27 28 0:25 / /run rw - tmpfs tmpfs rw\n"
              "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
              "40 28 8:17 / /media/u/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
              "41 28 8:2 / /data rw shared:5 - ext4 /dev/sda2 rw\n"
              "42 28 8:3 / /old rw - ext4 /dev/sda3 rw\n"
              "43 42 0:60 / /old rw - tmpfs tmpfs rw\n"
              "44 28 0:50 / /mnt/nas rw - nfs4 server:/export rw\n"
              "45 28 0:51 / /home/u/remote rw - fuse.sshfs u@host: rw\n"
              "46 28 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
              "47 28 254:0 /var/lib/containers/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
              "48 28 8:33 / /srv/a rw - ext4 /dev/sdc1 rw\n");
    MakeDir(options.diskByLabelDir);
    // The link's name is the label and the end of its target the device: sdb1 matches the source
    // /dev/sdb1, so the mount at "/media/u/USB STICK" is shown as "MYUSB".
    MakeLink("../../sdb1", options.diskByLabelDir + "/MYUSB");
    // The link's name really contains the four characters \x20, which must be decoded to show
    // "DATA DISK".
    MakeLink("../../sda2", options.diskByLabelDir + "/DATA\\x20DISK");
    MakeLink("../../sdc1", options.diskByLabelDir + "/zip 10");

    // Puts name, path and icon of each entry into one text, so that a single comparison covers all
    // three and the order.
    const auto drives = [&](TRootFolder rf) {
        std::vector<std::string> out;
        const auto listed = List(Special(rf), otFolders);
        // A fatal assertion cannot be used in a lambda that returns a value, so a missing listing
        // is reported here and then treated as an empty one.
        EXPECT_TRUE(listed);
        for (const auto& l : listed.value_or(std::vector<Listed>{}))
            out.push_back(l.display + " = " + l.item->ParsingPath() + " " +
                          Ns().IconName(*l.item, false));
        return out;
    };
    // Ordered by the names they show, as a folder's entries are (natural order, case aside),
    // not by their mount points.
    EXPECT_EQ(drives(TRootFolder::rfMyComputer),
              (std::vector<std::string>{
                  "DATA DISK = /data drive-harddisk",
                  "File System = / drive-harddisk",
                  "MYUSB = /media/u/USB STICK drive-removable-media",
                  "zip 10 = /srv/a drive-harddisk",
              }));
    // Network mounts are named after the last part of the mount point, "nas" and "remote", and not
    // after their source such as "server:/export".
    EXPECT_EQ(drives(TRootFolder::rfNetwork), (std::vector<std::string>{
                                                  "nas = /mnt/nas folder-remote",
                                                  "remote = /home/u/remote folder-remote",
                                              }));

    // Without a table the root file system is still there, and the network is empty.
    WriteFile(options.mountInfoPath, "");
    // The file was rewritten without a call to ReleaseCache, so the listing has to take the new
    // table into account by itself.
    EXPECT_EQ(drives(TRootFolder::rfMyComputer),
              std::vector<std::string>{"File System = / drive-harddisk"});
    EXPECT_TRUE(drives(TRootFolder::rfNetwork).empty());
    EXPECT_FALSE(Ns().HasItems(Special(TRootFolder::rfNetwork), kAll));
}

TEST_F(LinuxNamespaceTest, TrashListsTheTrashedFiles) {
    const TShellFolder& trash = Special(TRootFolder::rfRecycleBin);
    EXPECT_EQ(trash.ParsingPath(), "Trash");
    const auto empty = List(trash, kAll);
    ASSERT_TRUE(empty); // no trash directory yet: an empty trash
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(Ns().HasItems(trash, kAll));

    const std::string files = home + "/.local/share/Trash/files";
    // Each level is listed after its parent, down to "files" and the trashed folder in it.
    for (const std::string& path : {home + "/.local", home + "/.local/share",
                                    home + "/.local/share/Trash", files, files + "/old dir"})
        MakeDir(path);
    WriteFile(files + "/old.txt");
    const auto listed = List(trash, kAll);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    // The trash itself goes by the name "Trash", but its entries carry their real paths below
    // "files". The folder comes before the file, as in other listings.
    EXPECT_EQ((*listed)[0].item->ParsingPath(), files + "/old dir");
    EXPECT_EQ((*listed)[1].display, "old.txt");
    EXPECT_TRUE(Ns().HasSubFolders(trash));
}

// Names listed in a folder's ".hidden" stay hidden however the folder is read: the desktop
// directory, read behind the desktop's own folders, and a folder with more names than a whole
// reading holds, listed and probed straight from the directory.
TEST_F(LinuxNamespaceTest, HiddenListsHideInTheDesktopAndInAFolderTooWideToReadWhole) {
    const std::string desk = home + "/Desktop";
    MakeDir(desk);
    MakeDir(desk + "/secret dir");
    WriteFile(desk + "/secret.txt");
    WriteFile(desk + "/shown.txt");
    WriteFile(desk + "/.hidden", "secret dir\nsecret.txt\n");

    // Over 256 KB of names: 1200 names of 240 bytes.
    const auto longName = [](int i) {
        // Adding 10000 gives each number five digits, so the names are distinct and alike in
        // shape: "n10007" followed by "x" up to 240 bytes.
        std::string name = "n" + std::to_string(10000 + i);
        name.resize(240, 'x');
        return name;
    };
    const std::string wide = root + "/tree/wide";
    const std::string allHidden = root + "/tree/all hidden";
    MakeDir(wide);
    MakeDir(allHidden);
    std::string wideList = "hidden dir\n";
    std::string allList;
    for (int i = 0; i < 1200; ++i) {
        WriteFile(wide + "/" + longName(i));
        WriteFile(allHidden + "/" + longName(i));
        // Number 7 is left out of the list and is thus the one name in the wide folder that must
        // show.
        if (i != 7)
            wideList += longName(i) + "\n";
        allList += longName(i) + "\n";
    }
    MakeDir(wide + "/hidden dir");
    // The list is long as well: 1199 lines of 241 bytes plus 11 for "hidden dir" make 288970
    // bytes. If only the first 256 KB of it were read, names from its end would show up in the
    // listing.
    WriteFile(wide + "/.hidden", wideList);
    WriteFile(allHidden + "/.hidden", allList);

    // The hiding applies to the desktop directory's entries, while the four fixed folders in front
    // of them stay.
    EXPECT_EQ(Names(Ns().Desktop(), kAll),
              (std::vector<std::string>{"Home", "Computer", "Network", "Trash", "shown.txt"}));
    EXPECT_EQ(Names(Ns().Desktop(), otNonFolders), std::vector<std::string>{"shown.txt"});
    EXPECT_EQ(Names(Path(wide), kAll), std::vector<std::string>{longName(7)});
    EXPECT_TRUE(Names(Path(allHidden), kAll).empty());
    // The only sub-folder is a hidden one, so the answer is no although the directory does contain
    // a folder.
    EXPECT_FALSE(Ns().HasSubFolders(Path(wide)));
    // Asked as a child while its parent is read, as the folder tree asks.
    const auto tree = List(Path(root + "/tree"), kAll);
    ASSERT_TRUE(tree);
    ASSERT_NE(Find(*tree, "all hidden"), nullptr);
    // Over a thousand files are there, but each of them is on the list; the answer may not be a
    // guess from the number of names.
    EXPECT_FALSE(Find(*tree, "all hidden")->hasItems);
    EXPECT_TRUE(Find(*tree, "wide")->hasItems);
    EXPECT_FALSE(Find(*tree, "wide")->hasSubFolders);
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
    // The one entry is read and the enumerator is kept open, which is the state that the next
    // steps depend on.
    ASSERT_TRUE(enumerator->Next(record));
    const TShellFolder& child = Make(&parent, record.name, record.key, record.flags);
    // From here on the child's path no longer exists on disk, so a lookup by path would fail and
    // the yes below can only come through the open parent.
    ASSERT_EQ(::rename((dir + "/parent").c_str(), (dir + "/moved").c_str()), 0);
    EXPECT_TRUE(Ns().HasItems(child, kAll));
    EXPECT_FALSE(enumerator->Next(record));
    // Closes the parent, so the child's listing that follows cannot go through it any more.
    enumerator.reset();
    // Within the same walk, the child's own load takes what its has-items question read.
    auto reading = Ns().Enumerate(child, kAll);
    // Neither the path nor the parent's descriptor can lead to the child now. The listing has to
    // come from what the question above already read and kept.
    ASSERT_TRUE(reading);
    ASSERT_TRUE(reading->Next(record));
    EXPECT_EQ(record.name, "x");
    EXPECT_FALSE(reading->Next(record));
    reading.reset();
    // Once the walk is over, nothing of it is kept.
    Ns().ReleaseCache();
    // With that reading dropped, only the old path is left to go by, and it leads nowhere since
    // the rename.
    EXPECT_FALSE(Ns().HasItems(child, kAll));
    EXPECT_EQ(Ns().Enumerate(child, kAll), nullptr);
}

} // namespace
