// Walks that end: a walk over a folder holding a mount that never answers waits for it on the
// reader thread, polling, and ends when the poll stops it, with what was listed so far; kernel
// file systems mounted below the walk's root are listed as folders without items.

#include "DetailsReader.h"
#include "Exceptions.h"
#include "FolderTree.h"
#include "LinuxNamespace.h"
#include "ListPaneWalk.h"
#include "ListingForms.h"
#include "StuckMount.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

using namespace ravelmark;
namespace fs = std::filesystem;

namespace {

class WalkEndsTest : public ::testing::Test {
protected:
    LinuxNamespace ns;
    FolderTree tree{ns};

    void SetUp() override {
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.Loaded();
    }

    // The walk is stopped at its `at`-th wait, as the user's Stop would; `polls` counts them.
    void StopAtWait(int& polls, int at) {
        ns.SetWhileWaiting([&polls, at] {
            if (++polls == at)
                throw EStopped("stopped");
        });
    }

    void Rebuild(const std::string& root, int depth) {
        tree.OnExpanding = [depth](FolderTree& t, NodeId n, bool& allow) {
            if (static_cast<int>(t.Level(n)) > depth - 2)
                allow = false;
        };
        const FolderTree::DrawingSuspension suspension(tree);
        tree.ClearNodes();
        tree.SetRoot("rfdesktop");
        tree.SetRoot(root);
        tree.ExpandAll();
    }

    // Each node's path, with whether it can be expanded and how many children it has.
    std::map<std::string, std::pair<bool, std::uint32_t>> Nodes() {
        std::map<std::string, std::pair<bool, std::uint32_t>> out;
        for (NodeId n = 0; n < tree.NodeCount(); ++n)
            out[tree.Item(n).ParsingPath()] = {tree.Expandable(n), tree.ChildCount(n)};
        return out;
    }
};

TEST_F(WalkEndsTest, AMountThatNeverAnswersIsWaitedForWithPollsAndAbandonedOnStop) {
    // A walk that blocked would never end: the alarm ends the test instead.
    ::alarm(100);
    ravelmark::testing::StuckMount stuck;
    if (!stuck.Available())
        GTEST_SKIP() << stuck.Reason();
    int polls = 0;
    StopAtWait(polls, 4);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(Rebuild(stuck.Parent(), 3), EStopped);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(polls, 4);
    // Not a timing check of the program: only that the walk came back while the mount still
    // does not answer (a blocked walk would not come back at all).
    EXPECT_LT(took, std::chrono::seconds(30));

    // What was listed before the mount point stays: the folder before it, read whole, and the
    // mount point's own node, whose question was the one abandoned.
    const auto nodes = Nodes();
    EXPECT_TRUE(nodes.count(stuck.Parent()));
    EXPECT_TRUE(nodes.count(stuck.Parent() + "/a-folder"));
    EXPECT_TRUE(nodes.count(stuck.MountPoint()));
    EXPECT_FALSE(nodes.count(stuck.Parent() + "/z-folder"));
    // That folder did not answer, and a listing of what was listed says so.
    for (NodeId n = 0; n < tree.NodeCount(); ++n) {
        if (tree.Item(n).ParsingPath() == stuck.MountPoint()) {
            EXPECT_EQ(tree.ReadState(n), FolderRead::kNoAnswer);
        }
    }
    std::string json;
    WriteForm(tree, ListingForm::kJson, {}, {},
              [&](std::string_view bytes) { json.append(bytes); });
    EXPECT_NE(json.find("\"unread\":\"no answer\",\"children\":[]}"), std::string::npos) << json;

    // The next walk does not wait for the abandoned read: with the mount released, it lists
    // everything, the mount point as an empty folder.
    stuck.Release();
    polls = 0;
    Rebuild(stuck.Parent(), 3);
    const auto after = Nodes();
    EXPECT_TRUE(after.count(stuck.Parent() + "/z-folder/inner"));
    EXPECT_TRUE(after.count(stuck.Parent() + "/a-folder/file.txt"));
    EXPECT_EQ(after.at(stuck.MountPoint()), std::make_pair(false, 0u));
    ::alarm(0);
}

TEST_F(WalkEndsTest, AMountThatNeverAnswersAmongManyFoldersHoldsOnlyItsOwnRead) {
    // The pane's walk reads ahead on many threads: the one read stuck in the mount must not hold
    // the reads of the folders beside it, which are read while the walk waits (watched through
    // inotify: each folder reports its own opening).
    ::alarm(100);
    ravelmark::testing::StuckMount stuck;
    if (!stuck.Available())
        GTEST_SKIP() << stuck.Reason();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::map<int, std::string> watched;
    std::vector<std::string> after; // the folders the walk comes to after the mount point
    for (int i = 0; i < 40; ++i) {
        for (const char* side : {"b", "y"}) {
            const std::string name = side + std::to_string(100 + i);
            fs::create_directory(stuck.Parent() + "/" + name);
            std::ofstream(stuck.Parent() + "/" + name + "/f.txt") << "x";
            const int wd = ::inotify_add_watch(watch, (stuck.Parent() + "/" + name).c_str(),
                                               IN_OPEN | IN_ONLYDIR);
            ASSERT_GE(wd, 0);
            watched[wd] = name;
            if (*side == 'y')
                after.push_back(name);
        }
    }
    std::set<std::string> opened;
    const auto started = std::chrono::steady_clock::now();
    ns.SetWhileWaiting([&] {
        alignas(inotify_event) char events[16384];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len == 0 && watched.count(event->wd))
                    opened.insert(watched[event->wd]);
                at += sizeof(inotify_event) + event->len;
            }
        const bool allAfter = std::all_of(after.begin(), after.end(),
                                          [&](const std::string& n) { return opened.count(n); });
        if (allAfter || std::chrono::steady_clock::now() - started > std::chrono::seconds(60))
            throw EStopped("stopped");
    });
    EXPECT_THROW(ravelmark::testing::WalkLikeTheListPane(tree, stuck.Parent(), 3, "*.*", true),
                 EStopped);
    ns.SetWhileWaiting(nullptr);
    ::close(watch);
    for (const std::string& name : after)
        EXPECT_TRUE(opened.count(name)) << name << " was not read while the mount held a read";
    // What the walk listed before the mount point stays.
    const auto nodes = Nodes();
    EXPECT_TRUE(nodes.count(stuck.Parent() + "/b139"));
    EXPECT_TRUE(nodes.count(stuck.MountPoint()));
    stuck.Release();
    ns.ReleaseCache();
    ::alarm(0);
}

TEST_F(WalkEndsTest, SizesAndDatesGoOnPastAMountThatNeverAnswers) {
    // A save in a form with details asks every item: the mount point's own stat never comes
    // back, and the save must go on with it pending, polling all the while.
    ::alarm(100);
    ravelmark::testing::StuckMount stuck;
    if (!stuck.Available())
        GTEST_SKIP() << stuck.Reason();
    int polls = 0;
    StopAtWait(polls, 8);
    EXPECT_THROW(Rebuild(stuck.Parent(), 3), EStopped);
    ns.SetWhileWaiting(nullptr);
    std::vector<NodeId> ids;
    for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
        ids.push_back(n);
    const auto at = [&](const std::string& path) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (tree.Item(ids[i]).ParsingPath() == path)
                return i;
        ADD_FAILURE() << path << " is not in the pane";
        return std::size_t{0};
    };
    std::vector<ItemDetails> out(ids.size());
    int detailPolls = 0;
    DetailsReader reader([&] { ++detailPolls; });
    reader.Read(tree, ids, out);
    EXPECT_GT(detailPolls, 10); // it waited with polls, not blocked
    EXPECT_EQ(out[at(stuck.MountPoint())].state, DetailsState::kPending);
    EXPECT_EQ(out[at(stuck.MountPoint())].kind, ItemKind::kFolder);
    EXPECT_EQ(out[at(stuck.Parent() + "/a-folder")].state, DetailsState::kKnown);
    EXPECT_EQ(out[at(stuck.Parent())].state, DetailsState::kKnown);

    // Asked again, what lies in the stuck folder is pending at once: no wait, no new reader.
    const auto started = std::chrono::steady_clock::now();
    const NodeId mountNode = ids[at(stuck.MountPoint())];
    std::vector<ItemDetails> again(1);
    reader.Read(tree, std::span<const NodeId>(&mountNode, 1), again);
    EXPECT_EQ(again[0].state, DetailsState::kPending);
    EXPECT_LT(std::chrono::steady_clock::now() - started, DetailsReader::kPatience);

    // Stop while a read is out ends the block at once.
    DetailsReader stopping([] { throw EStopped("stopped"); });
    EXPECT_THROW(stopping.Read(tree, ids, out), EStopped);

    // A folder whose name merely begins with the stuck one's is not inside it: asked as usual.
    fs::create_directory(stuck.Parent() + "/stuck2");
    std::ofstream(stuck.Parent() + "/stuck2/file.txt") << "x";
    Rebuild(stuck.Parent() + "/stuck2", 2);
    std::vector<NodeId> beside;
    for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
        beside.push_back(n);
    EXPECT_EQ(beside.size(), 2u); // the folder and its file
    std::vector<ItemDetails> besideOut(beside.size());
    reader.Read(tree, beside, besideOut);
    for (const ItemDetails& d : besideOut)
        EXPECT_EQ(d.state, DetailsState::kKnown);
    stuck.Release();
    ns.ReleaseCache();
    ::alarm(0);
}

TEST_F(WalkEndsTest, AMountThatNeverAnswersDeeperInTheTreeIsNotReadOnTheWalksThread) {
    // Below the root, the folder holding the mount is open on a local disk, and the walk reads
    // its sub-folders itself: the mount point among them must still go to the reader thread.
    ::alarm(100);
    char pattern[] = "/tmp/ravelmark-walk-ends-XXXXXX";
    const std::string top = ::mkdtemp(pattern);
    const char* tmp = std::getenv("TMPDIR");
    const std::string saved = tmp ? tmp : "";
    ::setenv("TMPDIR", top.c_str(), 1);
    {
        ravelmark::testing::StuckMount stuck;
        tmp ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
        if (!stuck.Available())
            GTEST_SKIP() << stuck.Reason();
        ASSERT_EQ(fs::path(stuck.Parent()).parent_path(), fs::path(top));
        int polls = 0;
        StopAtWait(polls, 4);
        EXPECT_THROW(Rebuild(top, 4), EStopped);
        const auto nodes = Nodes();
        EXPECT_TRUE(nodes.count(stuck.Parent() + "/a-folder"));
        EXPECT_TRUE(nodes.count(stuck.MountPoint()));
        stuck.Release();
    }
    fs::remove_all(top);
    ::alarm(0);
}

TEST_F(WalkEndsTest, LinksIntoAMountThatNeverAnswersAreNotFollowedOnTheWalksThread) {
    // The walk reads the folders below a local folder itself, links and all, as long as where a
    // link leads stays on the folder's own mount. Links into the mount that never answers, by
    // absolute and by relative path, must still be looked at on the reader thread.
    ::alarm(100);
    ravelmark::testing::StuckMount stuck;
    if (!stuck.Available())
        GTEST_SKIP() << stuck.Reason();
    char pattern[] = "/tmp/ravelmark-walk-links-XXXXXX";
    const std::string top = ::mkdtemp(pattern);
    const std::string holder = top + "/a/holder";
    fs::create_directories(holder);
    std::ofstream(holder + "/a-file") << "x";
    fs::create_directory_symlink(stuck.MountPoint(), holder + "/into");
    fs::create_symlink(stuck.MountPoint() + "/deeper/file", holder + "/deep");
    // Worked out from the text alone: a look at the mount point would block.
    fs::create_directory_symlink(fs::path(stuck.MountPoint()).lexically_relative(holder),
                                 holder + "/rel");

    int polls = 0;
    StopAtWait(polls, 4);
    EXPECT_THROW(Rebuild(top, 5), EStopped);
    EXPECT_EQ(polls, 4);
    EXPECT_TRUE(Nodes().count(top + "/a"));

    // Released, the mount point is an empty folder: the links to it are folders, the one past
    // it leads nowhere and is listed as an item.
    stuck.Release();
    Rebuild(top, 5);
    const auto after = Nodes();
    EXPECT_EQ(after.at(holder + "/into"), std::make_pair(false, 0u));
    EXPECT_EQ(after.at(holder + "/rel"), std::make_pair(false, 0u));
    EXPECT_TRUE(after.count(holder + "/deep"));
    EXPECT_TRUE(after.count(holder + "/a-file"));
    fs::remove_all(top);
    ::alarm(0);
}

TEST_F(WalkEndsTest, KernelFileSystemsBelowTheRootAreFoldersWithoutItems) {
    // The stuck mount's fixture has put this process in a private mount namespace.
    ravelmark::testing::StuckMount fixture;
    if (!fixture.Available())
        GTEST_SKIP() << fixture.Reason();
    const fs::path root = fs::path(fixture.Parent()) / "walk";
    fs::create_directories(root / "proc");
    fs::create_directories(root / "plain/sub");
    std::ofstream(root / "plain/sub/file");
    if (::mount("proc", (root / "proc").c_str(), "proc", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount proc here";
    fs::create_directory_symlink(root / "proc", root / "to-proc");
    fs::create_directory_symlink("/proc/self", root / "to-self");

    Rebuild(root.string(), 4);
    const auto nodes = Nodes();
    ::umount2((root / "proc").c_str(), MNT_DETACH);
    // Listed, as folders without items; nothing below them.
    for (const char* name : {"proc", "to-proc", "to-self"}) {
        const std::string path = (root / name).string();
        ASSERT_TRUE(nodes.count(path)) << path;
        EXPECT_EQ(nodes.at(path), std::make_pair(false, 0u)) << path;
    }
    // Ordinary folders beside them are walked as ever.
    EXPECT_TRUE(nodes.count((root / "plain/sub/file").string()));

    // Dropped itself, such a folder is listed to the depth.
    ASSERT_EQ(::mount("proc", (root / "proc").c_str(), "proc", 0, nullptr), 0);
    Rebuild((root / "proc").string(), 2);
    const auto own = Nodes();
    ::umount2((root / "proc").c_str(), MNT_DETACH);
    EXPECT_TRUE(own.count((root / "proc/self").string()));
    EXPECT_TRUE(own.count((root / "proc/version").string()));
}

} // namespace

namespace {

// A root whose folder cannot be reached because of an error (here a share whose server went away,
// so every call fails with ENOTCONN) is not resolved: assigning it fails as for a path that
// designates nothing, with the previous root kept. A link whose target is merely missing is an
// item of its own that is no folder, as before.
struct UnreachableRootCase {
    const char* name;
    const char* root; // below the stuck mount's parent folder
    bool resolves;
};

class UnreachableRootTest : public ::testing::TestWithParam<UnreachableRootCase> {};

TEST_P(UnreachableRootTest, ARootThatAnErrorKeepsFromOpeningFailsAsAnUnresolvablePath) {
    ravelmark::testing::StuckMount mount;
    if (!mount.Available())
        GTEST_SKIP() << mount.Reason();
    const std::string parent = mount.Parent();
    fs::create_directory_symlink(mount.MountPoint(), parent + "/link-to-share");
    fs::create_directory_symlink(mount.MountPoint() + "/inner", parent + "/link-into-share");
    fs::create_directory_symlink(parent + "/missing", parent + "/dangling");
    mount.Disconnect();

    LinuxNamespace ns;
    const std::string root = parent + "/" + GetParam().root;
    EXPECT_EQ(ns.ResolvePath(root).has_value(), GetParam().resolves);

    FolderTree tree(ns);
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.Loaded();
    tree.SetRoot(mount.OrdinaryFolders()[0]);
    if (GetParam().resolves) {
        tree.SetRoot(root);
        EXPECT_EQ(tree.Root(), root);
        return;
    }
    try {
        tree.SetRoot(root);
        FAIL() << "the root was resolved";
    } catch (const EInvalidPath& e) {
        EXPECT_EQ(std::string(e.what()), "Error setting path: \"" + root + "\"");
    }
    EXPECT_EQ(tree.Root(), mount.OrdinaryFolders()[0]);
    EXPECT_EQ(tree.Text(tree.TopNode()), "a-folder");
}

INSTANTIATE_TEST_SUITE_P(
    Roots, UnreachableRootTest,
    ::testing::Values(UnreachableRootCase{"TheMountPoint", "stuck", false},
                      UnreachableRootCase{"AFolderInside", "stuck/inner", false},
                      UnreachableRootCase{"ALinkToTheMountPoint", "link-to-share", false},
                      UnreachableRootCase{"ALinkIntoTheMount", "link-into-share", false},
                      UnreachableRootCase{"ADanglingLink", "dangling", true}),
    [](const ::testing::TestParamInfo<UnreachableRootCase>& param) { return param.param.name; });

} // namespace
