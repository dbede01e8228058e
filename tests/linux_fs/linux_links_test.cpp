// Symbolic links in the Linux namespace: loops cut where an independent walk cuts them, every
// walk ending, and chains, dangling links and links to files listed as what they reach.

#include "LinuxNamespaceTest.h"

#include <dirent.h>

#include <functional>
#include <set>
#include <utility>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// Walks every folder through the namespace, as an expand-all would, and returns the paths of
// the folders that offered no way in. Fails instead of running for ever.
class Walker {
public:
    using List = std::function<std::optional<std::vector<Listed>>(const TShellFolder&)>;
    explicit Walker(List list) : list_(std::move(list)) {}
    void Walk(const TShellFolder& folder, const std::string& path, int depth) {
        if (stopped)
            return;
        if (depth >= 40 || ++visited >= 10000) {
            stopped = true;
            ADD_FAILURE() << "walk did not end: " << path;
            return;
        }
        const auto listed = list_(folder);
        if (!listed)
            return;
        for (const auto& child : *listed) {
            const std::string childPath = path + "/" + child.display;
            if (!child.item->IsFolder())
                continue;
            if (!child.hasSubFolders && !child.hasItems)
                closed.insert(childPath);
            Walk(*child.item, childPath, depth + 1);
        }
    }
    std::set<std::string> closed;
    int visited = 0;
    bool stopped = false;

private:
    List list_;
};

// An independent walk: readdir and stat, with the visited set of (device, inode) along the path.
void ReferenceWalk(const std::string& path, std::vector<std::pair<dev_t, ino_t>>& ancestors,
                   const std::string& shown, std::set<std::string>& closed) {
    DIR* dir = ::opendir(path.c_str());
    ASSERT_NE(dir, nullptr) << path;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const auto& name : names) {
        struct stat st {};
        if (::stat((path + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
            closed.insert(shown + "/" + name);
            continue;
        }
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

    Walker walker([&](const TShellFolder& f) { return List(f, otFolders); });
    walker.Walk(Path(dir), "", 0);

    std::vector<std::pair<dev_t, ino_t>> ancestors;
    for (std::string prefix = dir;; prefix = std::string(ParentPath(prefix))) {
        struct stat st {};
        ASSERT_EQ(::stat(prefix.c_str(), &st), 0);
        ancestors.emplace_back(st.st_dev, st.st_ino);
        if (prefix == "/")
            break;
    }
    std::set<std::string> expected;
    ReferenceWalk(dir, ancestors, "", expected);
    EXPECT_EQ(walker.closed, expected);
    EXPECT_TRUE(expected.count("/a/up") && expected.count("/a/l1/l2") &&
                expected.count("/b/l2/l1") && expected.count("/b/self") &&
                expected.count("/b/to root"));

    // A cut link is still a folder in the listing, but never opens.
    const auto inA = List(Path(dir + "/a"), kAll);
    ASSERT_TRUE(inA);
    const TShellFolder& up = *Find(*inA, "up")->item;
    EXPECT_TRUE(up.IsFolder());
    EXPECT_EQ(Ns().Enumerate(up, kAll), nullptr);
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
        SCOPED_TRACE(padded ? "larger than a kept reading" : "small");
        const std::string dir = root + (padded ? "/padded" : "/tree");
        if (padded)
            MakeDir(dir);
        MakeDir(dir + "/real");
        WriteFile(dir + "/real/inside.txt");
        WriteFile(dir + "/file.txt");
        MakeLink("real", dir + "/c2");
        MakeLink("c2", dir + "/c1");
        MakeLink("nowhere", dir + "/dangling");
        MakeLink("loop b", dir + "/loop a");
        MakeLink("loop a", dir + "/loop b");
        MakeLink("file.txt", dir + "/to file");
        MakeLink("..", dir + "/up");
        std::size_t padding = 0;
        for (int i = 0; padded && i < 1200; ++i) {
            const std::string name = std::to_string(i) + std::string(240, 'p');
            WriteFile(dir + "/" + name);
            padding += name.size();
        }
        ASSERT_TRUE(!padded || padding > 256 * 1024);

        const auto listed = List(Path(dir), kAll);
        ASSERT_TRUE(listed);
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
            EXPECT_EQ(l->item->Flags() & c.flags, c.flags) << c.name;
            EXPECT_EQ((l->item->Flags() & lfLoopCut) != 0, c.cut) << c.name;
            if (!c.folder || c.cut) {
                EXPECT_EQ(Ns().Enumerate(*l->item, kAll), nullptr) << c.name;
                EXPECT_FALSE(l->hasItems) << c.name;
            }
        }
        EXPECT_EQ(Names(*Find(*listed, "c1")->item, kAll), std::vector<std::string>{"inside.txt"});
        EXPECT_FALSE(Ns().ResolvePath(dir + "/missing"));
        const auto dangling = Ns().ResolvePath(dir + "/dangling");
        ASSERT_TRUE(dangling);
        EXPECT_EQ(dangling->flags & ifFolder, 0);
    }
}

} // namespace
