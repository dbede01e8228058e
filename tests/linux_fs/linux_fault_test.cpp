// The folder tree over the real Linux namespace on trees that go wrong or are odd: folders that
// change while the pane loads them, paths deeper than PATH_MAX, a very large folder, symbolic
// links that dangle, chain or loop, special files that must never be opened, and names that are
// not text.

#include "LinuxFaultTest.h"

#include "DeepChain.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <future>
#include <vector>

using namespace ravelmark;
using namespace ravelmark::testing;
namespace fs = std::filesystem;

namespace {

// --- a folder that changes while the pane loads it ---

enum class Change { Removed, Emptied, ReplacedByFile };
enum class When { BeforeItsLoad, DuringItsLoad };

struct ChangeCase {
    Change change;
    When when;
};

class FolderChangedWhileLoading : public LinuxFaultTest,
                                  public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FolderChangedWhileLoading, GivesTheEarlierReadingOrNothingAndTheRestWhole) {
    const Change change = GetParam().change;
    const When when = GetParam().when;
    const std::string victim = root + "/victim";
    for (const char* dir : {"victim/sub", "other/inner"})
        fs::create_directories(fs::path(root) / dir);
    for (const char* file : {"victim/a.txt", "victim/b.txt", "victim/sub/c.txt", "other/d.txt",
                             "other/inner/e.txt", "top.txt"})
        Touch(fs::path(root) / file);
    Walk();
    const std::set<std::string> before = ListedPaths();
    ASSERT_EQ(before.size(), 11u);

    bool changed = false;
    auto apply = [&] {
        if (changed)
            return;
        changed = true;
        fs::remove_all(victim);
        if (change == Change::Emptied)
            fs::create_directory(victim);
        if (change == Change::ReplacedByFile)
            Touch(victim);
    };
    // Before its load: when the pane is about to expand it. During its load: when its first
    // item has just been read.
    tree.OnExpanding = [&](FolderTree& t, NodeId n, bool&) {
        if (when == When::BeforeItsLoad && t.Item(n).ParsingPath() == victim)
            apply();
    };
    tree.OnAddFolder = [&](FolderTree&, const TShellFolder& item, bool&) {
        if (when == When::DuringItsLoad && item.Parent() != nullptr &&
            item.Parent()->ParsingPath() == victim)
            apply();
    };
    ASSERT_NO_THROW(Walk());
    ASSERT_TRUE(changed);

    // Nothing that was not there is listed; everything outside the victim is there.
    const std::set<std::string> after = ListedPaths();
    for (const std::string& path : after) {
        EXPECT_TRUE(before.count(path)) << path;
    }
    for (const std::string& path : before) {
        if (!path.starts_with(victim)) {
            EXPECT_TRUE(after.count(path)) << path;
        }
    }
    // The victim's own items: its earlier reading whole, or none of it.
    const auto nodes = Listed();
    ASSERT_TRUE(nodes.count(victim));
    const std::uint32_t children = tree.ChildCount(nodes.at(victim));
    EXPECT_TRUE(children == 0 || children == 3) << children;
    // Its text stays one line per node.
    const std::string listing = Listing();
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'),
              static_cast<long>(tree.NodeCount()));

    // The next walk, with no handler at work, sees the folder as it now is.
    tree.OnExpanding = nullptr;
    tree.OnAddFolder = nullptr;
    Walk();
    std::set<std::string> now;
    for (const std::string& path : before) {
        if (!path.starts_with(victim + "/"))
            now.insert(path);
    }
    if (change == Change::Removed)
        now.erase(victim);
    EXPECT_EQ(ListedPaths(), now);
}

INSTANTIATE_TEST_SUITE_P(Faults, FolderChangedWhileLoading,
                         ::testing::Values(ChangeCase{Change::Removed, When::BeforeItsLoad},
                                           ChangeCase{Change::Emptied, When::BeforeItsLoad},
                                           ChangeCase{Change::ReplacedByFile, When::BeforeItsLoad},
                                           ChangeCase{Change::Removed, When::DuringItsLoad},
                                           ChangeCase{Change::Emptied, When::DuringItsLoad},
                                           ChangeCase{Change::ReplacedByFile,
                                                      When::DuringItsLoad}));

// --- deep, large ---

TEST_F(LinuxFaultTest, APathManyTimesDeeperThanPathMaxIsWalkedWhole) {
    const int levels = 3 * PATH_MAX / 200;
    std::string deep;
    ASSERT_NO_FATAL_FAILURE(ravelmark::testing::MakeDeepChain(root, levels, deep));
    ASSERT_GT(deep.size(), 3u * PATH_MAX - 400);

    Walk();
    // The root, every level, and the leaf at the bottom: one chain.
    ASSERT_EQ(tree.NodeCount(), static_cast<std::size_t>(levels) + 2);
    const NodeId leaf = static_cast<NodeId>(tree.NodeCount() - 1);
    EXPECT_EQ(tree.Level(leaf), static_cast<std::uint32_t>(levels) + 1);
    EXPECT_EQ(tree.Text(leaf), "leaf.txt");
    EXPECT_EQ(tree.Item(leaf).ParsingPath(), deep + "/leaf.txt");
    std::printf("deepest path walked: %zu bytes, %d levels\n", deep.size() + 9, levels + 1);
}

TEST_F(LinuxFaultTest, AFolderOfTwoHundredThousandEntriesIsLoadedWholeAndInOrder) {
    constexpr int kFiles = 200'000;
    const std::string big = root + "/big";
    fs::create_directory(big);
    const int fd = ::open(big.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        const int file = ::openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << name;
        ::close(file);
    }
    ::close(fd);
    fs::create_directory(big + "/zz folder");

    Walk(big);
    ASSERT_EQ(tree.ChildCount(tree.TopNode()), static_cast<std::uint32_t>(kFiles) + 1);
    // The folder first, then the files by number.
    const NodeId first = tree.FirstChild(tree.TopNode());
    EXPECT_EQ(tree.Text(first), "zz folder");
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(tree.Text(first + 1 + i), "f" + std::to_string(i));
    const std::string listing = Listing();
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), kFiles + 2);
    std::printf("largest folder loaded: %d entries\n", kFiles + 1);
}

// --- links ---

TEST_F(LinuxFaultTest, DanglingLinksChainsAndLoopsThroughTwoFoldersEndAndListWhatTheyReach) {
    for (const char* dir : {"a", "b", "target"})
        fs::create_directory(fs::path(root) / dir);
    Touch(fs::path(root) / "target/t.txt");
    fs::create_symlink("../b", fs::path(root) / "a/to b");
    fs::create_symlink("../a", fs::path(root) / "b/to a");
    fs::create_symlink("nowhere", fs::path(root) / "missing");
    fs::create_symlink("target", fs::path(root) / "chain3");
    fs::create_symlink("chain3", fs::path(root) / "chain2");
    fs::create_symlink("chain2", fs::path(root) / "chain1");
    fs::create_symlink("self", fs::path(root) / "self");

    Walk();
    const std::set<std::string> expected = {
        root,
        root + "/a",
        root + "/a/to b",      // b, which is not on a's path
        root + "/a/to b/to a", // back to a: cut
        root + "/b",
        root + "/b/to a",
        root + "/b/to a/to b",
        root + "/chain1",
        root + "/chain1/t.txt",
        root + "/chain2",
        root + "/chain2/t.txt",
        root + "/chain3",
        root + "/chain3/t.txt",
        root + "/missing",
        root + "/self",
        root + "/target",
        root + "/target/t.txt",
    };
    EXPECT_EQ(ListedPaths(), expected);
    const auto nodes = Listed();
    for (const char* cut : {"/a/to b/to a", "/b/to a/to b", "/missing", "/self"}) {
        EXPECT_EQ(tree.ChildCount(nodes.at(root + cut)), 0u) << cut;
        EXPECT_FALSE(tree.Expandable(nodes.at(root + cut))) << cut;
    }
    EXPECT_TRUE(tree.Item(nodes.at(root + "/chain1")).IsFolder());
    EXPECT_FALSE(tree.Item(nodes.at(root + "/missing")).IsFolder());
}

// --- special files ---

TEST_F(LinuxFaultTest, AFifoASocketAndADeviceNodeAreListedAsItemsAndNeverOpened) {
    const std::string dir = root + "/specials";
    fs::create_directory(dir);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir + "/socket";
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    std::set<std::string> names = {"pipe", "socket"};
    // A character device like /dev/null; a container may refuse to make one.
    if (::mknod((dir + "/device").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0)
        names.insert("device");
    else
        std::printf("no device node: mknod refused (%s)\n", std::strerror(errno));

    // Walked on another thread: a walk that opened the FIFO would block in open() until a
    // writer came. If it has not come back long after it should, a writer releases it and the
    // test fails rather than hang.
    auto walk = std::async(std::launch::async, [this] { Walk(); });
    if (walk.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the walk is blocked, most likely opening the FIFO";
        ::close(::open((dir + "/pipe").c_str(), O_WRONLY | O_NONBLOCK));
    }
    walk.get();
    ::close(sock);

    const auto nodes = Listed();
    ASSERT_TRUE(nodes.count(dir));
    EXPECT_EQ(tree.ChildCount(nodes.at(dir)), names.size());
    for (const std::string& name : names) {
        ASSERT_TRUE(nodes.count(dir + "/" + name)) << name;
        const NodeId node = nodes.at(dir + "/" + name);
        EXPECT_FALSE(tree.Item(node).IsFolder()) << name;
        EXPECT_FALSE(tree.Expandable(node)) << name;
        EXPECT_EQ(tree.Text(node), name);
    }
}

// --- names ---

TEST_F(LinuxFaultTest, NamesThatAreNotTextAreListedOneLineEachWithTheirBytesKept) {
    struct Case {
        std::string name;
        std::string shown;
    };
    std::vector<Case> cases = {
        {"\xff\xfe bytes", "\xff\xfe bytes"},
        {"half \xc3", "half \xc3"},
        {"\xc3\x28 bad pair", "\xc3\x28 bad pair"},
        {"\xed\xa0\x80 surrogate", "\xed\xa0\x80 surrogate"},
        {std::string(255, 'n'), std::string(255, 'n')},
        {std::string(254, 'm') + '\n', std::string(254, 'm') + '?'},
    };
    // Every control byte, each in a name of its own.
    for (int c = 1; c < 0x20; ++c)
        cases.push_back({"ctl " + std::to_string(c) + " " + char(c) + " end",
                         "ctl " + std::to_string(c) + " ? end"});
    cases.push_back({"ctl 127 \x7f end", "ctl 127 ? end"});
    for (const Case& c : cases) {
        const std::string path = root + "/" + c.name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << c.shown;
        ::close(fd);
    }

    Walk();
    const auto nodes = Listed();
    ASSERT_EQ(tree.NodeCount(), cases.size() + 1);
    for (const Case& c : cases) {
        ASSERT_TRUE(nodes.count(root + "/" + c.name)) << c.shown;
        EXPECT_EQ(tree.Text(nodes.at(root + "/" + c.name)), c.shown);
    }
    // One line per node: no name breaks a line or adds a level.
    const std::string listing = Listing();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = listing.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, tree.NodeCount());
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), static_cast<long>(lines));
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\t'), static_cast<long>(cases.size()));
}

} // namespace
