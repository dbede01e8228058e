// Symbolic links in the Linux namespace: loops cut where an independent walk cuts them, every
// walk ending, and chains, dangling links and links to files listed as what they reach.

#include "FolderReading.h"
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

TEST_F(LinuxNamespaceTest, LinksLookedAtWithinTheirMountReadAsAFullLookUpReadsThem) {
    // The walk reads a folder on a local disk itself when its links can be looked at without
    // leaving the folder's mount; the reading must be the one the reader thread would make.
    const std::string dir = root + "/tree";
    MakeDir(dir + "/real");
    WriteFile(dir + "/file.txt");
    MakeLink("real", dir + "/to folder");
    MakeLink("to folder", dir + "/chain to folder");
    MakeLink("file.txt", dir + "/to file");
    MakeLink("to file", dir + "/chain to file");
    MakeLink("nowhere", dir + "/dangling");
    MakeLink("file.txt/inside", dir + "/through a file");
    MakeLink("../tree/real/../file.txt", dir + "/up and back");
    MakeLink(".", dir + "/itself");
    MakeLink("..", dir + "/up");
    // Absolute links start again at "/": left to the full look-up unless the system can follow
    // them without leaving the mount.
    const std::string absolute = root + "/absolute";
    MakeDir(absolute);
    MakeLink(dir + "/real", absolute + "/to folder");
    MakeLink(dir + "/file.txt", absolute + "/to file");
    MakeLink(dir + "/nowhere", absolute + "/dangling");

    std::vector<std::byte> buffer(64 * 1024);
    for (const auto& [folder, mustAnswer] : {std::pair{dir, true}, std::pair{absolute, false}}) {
        SCOPED_TRACE(folder);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Each reading from the folder's start.
        const auto read = [&](FolderReading& out, LinkLookup links) {
            return ::lseek(fd, 0, SEEK_SET) == 0 &&
                   ReadWholeFolder(fd, buffer, 1 << 20, out, links);
        };
        FolderReading full, within;
        ASSERT_TRUE(read(full, LinkLookup::kAnywhere));
        const bool answered = read(within, LinkLookup::kWithinMount);
        EXPECT_TRUE(answered || !mustAnswer);
        if (answered) {
            ASSERT_EQ(within.entries.size(), full.entries.size());
            for (std::size_t i = 0; i < full.entries.size(); ++i) {
                const auto& a = full.entries[i];
                const auto& b = within.entries[i];
                SCOPED_TRACE(std::string(full.Name(a)));
                EXPECT_EQ(within.Name(b), full.Name(a));
                EXPECT_EQ(b.type, a.type);
                EXPECT_EQ(b.link, a.link);
            }
            EXPECT_EQ(within.targets, full.targets);
        }
        // What the full look-up says, so that the comparison means something.
        const auto entry = [&](std::string_view name) {
            const auto found = std::find_if(full.entries.begin(), full.entries.end(),
                                            [&](const auto& e) { return full.Name(e) == name; });
            return found == full.entries.end() ? std::optional<FolderReading::Entry>()
                                               : std::optional(*found);
        };
        for (const char* name : {"to folder", "chain to folder", "itself", "up"})
            if (const auto e = entry(name)) {
                EXPECT_EQ(e->link, FolderReading::kLinkFolder) << name;
            }
        for (const char* name : {"to file", "chain to file", "up and back"})
            if (const auto e = entry(name)) {
                EXPECT_EQ(e->link, 0) << name;
            }
        for (const char* name : {"dangling", "through a file"})
            if (const auto e = entry(name)) {
                EXPECT_EQ(e->link, FolderReading::kLinkDangling) << name;
            }
        ::close(fd);
    }

    // A loop is not told apart from a magic link there: left to the full look-up, which finds
    // it leads nowhere.
    MakeLink("loop b", dir + "/loop a");
    MakeLink("loop a", dir + "/loop b");
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FolderReading looped;
    EXPECT_FALSE(ReadWholeFolder(fd, buffer, 1 << 20, looped, LinkLookup::kWithinMount));
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    ASSERT_TRUE(ReadWholeFolder(fd, buffer, 1 << 20, looped, LinkLookup::kAnywhere));
    EXPECT_EQ(looped.entries.size(), 13u);
    ::close(fd);
}

} // namespace
