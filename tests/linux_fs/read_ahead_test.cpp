// Walks that read ahead on a pool of threads: the same listing as a walk that reads each folder
// when it comes to it, nothing read that the walk will not list, reads in flight together, and a
// read that never returns holding only its own thread.

#include "FileFilter.h"
#include "FolderTree.h"
#include "LinuxNamespace.h"
#include "ListPaneWalk.h"
#include "ReadAhead.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ravelmark;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Stopped {};

// What the readers were asked to open, and how many were inside a read at once. A folder can be
// made slow, or made never to answer until the test lets it go.
class ReadLog {
public:
    ReadLog() {
        ReadAhead::SetReadHookForTesting([this](const std::string& path) { Read(path); });
    }
    ~ReadLog() {
        ReadAhead::SetReadHookForTesting(nullptr);
        Release();
    }
    ReadLog(const ReadLog&) = delete;
    ReadLog& operator=(const ReadLog&) = delete;

    std::chrono::milliseconds delay{0};
    std::string stuckBelow; // a read of this path or one below it waits until Release

    std::set<std::string> Paths() {
        const std::lock_guard lock(mutex_);
        return paths_;
    }
    int MostAtOnce() {
        const std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }
    int Stuck() {
        const std::lock_guard lock(mutex_);
        return stuck_;
    }
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }

private:
    void Read(const std::string& path) {
        std::unique_lock lock(mutex_);
        paths_.insert(path);
        mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
        const bool stuck =
            !stuckBelow.empty() && (path == stuckBelow || path.starts_with(stuckBelow + "/"));
        if (stuck) {
            ++stuck_;
            wake_.wait(lock, [&] { return released_; });
        } else if (delay.count() > 0) {
            lock.unlock();
            std::this_thread::sleep_for(delay);
            lock.lock();
        }
        --atOnce_;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> paths_;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
    int stuck_ = 0;
    bool released_ = false;
};

class ReadAheadTest : public ::testing::Test {
protected:
    fs::path root;
    LinuxNamespace ns;
    FolderTree tree{ns};
    std::string mask = "*.*";

    void SetUp() override {
        char pattern[] = "/tmp/ravelmark-ahead-XXXXXX";
        root = mkdtemp(pattern);
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.Loaded();
    }
    void TearDown() override {
        ns.SetWhileWaiting(nullptr);
        ns.ReleaseCache();
        fs::remove_all(root);
        if (!otherMount.empty())
            fs::remove_all(otherMount);
    }
    fs::path otherMount; // a folder on another file system, when a test made one

    static void Touch(const fs::path& p) { std::ofstream(p).put('x'); }
    void Make(const std::vector<std::string>& paths) {
        for (const std::string& p : paths) {
            fs::create_directories((root / p).parent_path());
            if (!p.ends_with("/"))
                Touch(root / p);
        }
    }

    // Level, text and path of every node in the pane's order.
    std::vector<std::string> Nodes() {
        std::vector<std::string> out;
        for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
            out.push_back(std::to_string(tree.Level(n)) + " " + std::string(tree.Text(n)) + " " +
                          tree.Item(n).ParsingPath() + (tree.Expandable(n) ? " +" : ""));
        return out;
    }

    // The list pane's walk; `planned` tells the namespace what it will list.
    std::vector<std::string> Walk(int depth, bool planned) {
        ravelmark::testing::WalkLikeTheListPane(tree, root.string(), depth, mask, planned);
        return Nodes();
    }

    // How many levels below the root a path lies (the root is 0).
    int LevelOf(const std::string& path) const {
        const std::string rel = fs::path(path).lexically_relative(root).string();
        return rel == "." ? 0 : static_cast<int>(std::count(rel.begin(), rel.end(), '/')) + 1;
    }
};

} // namespace

TEST_F(ReadAheadTest, ListsWhatAWalkWithoutItLists) {
    Make({"a/",      "a/b/",      "a/b/c/",    "a/b/c/d/",  "a/b/c/d/deep.txt",
          "a/1.txt", "a/b/2.doc", "e/",        "e/.hid/",   "e/.hid/x",
          "e/.dot",  "empty/",    "f.doc/",    "f.doc/in/", "f.doc/in/y",
          "g/",      "g/h.txt/",  "g/h.txt/z", "top.txt",   "wide/"});
    for (int i = 0; i < 300; ++i)
        Make({"wide/sub " + std::to_string(i) + "/", "wide/sub " + std::to_string(i) + "/f"});
    fs::create_directory_symlink(root / "a", root / "a/b/up");       // back onto its own path
    fs::create_directory_symlink(root / "g", root / "a/b/sideways"); // to a folder elsewhere
    fs::create_symlink(root / "missing", root / "dangling");
    fs::create_directory_symlink("/proc", root / "proc-link"); // a kernel file system below
    // A folder on another mount, through links in a wide folder and in a small one: the walk
    // and the readers' batches read within a folder's mount only, and hand these on.
    char other[] = "/dev/shm/ravelmark-ahead-XXXXXX";
    const bool haveOther = ::mkdtemp(other) != nullptr;
    if (haveOther) {
        otherMount = other;
        Touch(otherMount / "on-shm.txt");
        fs::create_directories(otherMount / "inner");
        fs::create_directory_symlink(otherMount, root / "wide/sub 150/to-shm");
        fs::create_directory_symlink(otherMount, root / "g/to-shm");
    }
    Touch(root / "e/.hidden");
    std::ofstream(root / ".hidden") << "g\n";

    struct Case {
        int depth;
        std::string mask;
    };
    for (const Case& c : std::vector<Case>{{1, "*.*"},
                                           {2, "*.*"},
                                           {3, "*.*"},
                                           {6, "*.*"},
                                           {12, "*.*"},
                                           {6, "*.doc"},
                                           {6, "*.txt;*.md"}}) {
        mask = c.mask;
        const std::vector<std::string> plain = Walk(c.depth, false);
        // As it runs: the walk reads what nobody has started, the readers read in batches.
        EXPECT_EQ(Walk(c.depth, true), plain) << "depth " << c.depth << " mask " << c.mask;
        // Every folder through the readers, each read a little late.
        ReadLog log;
        log.delay = 1ms;
        EXPECT_EQ(Walk(c.depth, true), plain) << "readers, depth " << c.depth;
        EXPECT_EQ(Walk(c.depth, true), plain) << "again, depth " << c.depth;
    }
}

TEST_F(ReadAheadTest, ReadsNothingTheWalkWillNotList) {
    Make({"a/", "a/b/", "a/b/c/", "a/b/c/d/", "a/b/c/d/e/", "x.doc/", "x.doc/inner/",
          "x.doc/inner/more/", "y.txt/", "y.txt/inner/", ".hidden-dir/", ".hidden-dir/in/"});
    fs::create_directory_symlink("/proc", root / "a/proc-link");
    struct Case {
        int depth;
        std::string mask;
    };
    for (const Case& c : std::vector<Case>{{2, "*.*"}, {3, "*.doc"}, {4, "*.*"}, {9, "*.txt"}}) {
        mask = c.mask;
        ReadLog log;
        (void)Walk(c.depth, true);
        ns.ReleaseCache();
        for (const std::string& path : log.Paths()) {
            // The deepest folders the walk asks about are at depth - 1, asked whether they have
            // items; none below them.
            EXPECT_LE(LevelOf(path), c.depth - 1) << path << " depth " << c.depth;
            EXPECT_EQ(path.find("/.hidden-dir"), std::string::npos) << path;
            EXPECT_FALSE(path.starts_with("/proc") || path.find("proc-link/") != std::string::npos)
                << path;
            // A folder the filter refuses is asked whether it has items, and nothing below it.
            for (const char* refused : {"x.doc", "y.txt"}) {
                if (!PassesMask(refused, mask)) {
                    EXPECT_EQ(path.find("/" + std::string(refused) + "/"), std::string::npos)
                        << path << " " << mask;
                }
            }
        }
        EXPECT_FALSE(log.Paths().empty());
    }
}

TEST_F(ReadAheadTest, ReadsManyFoldersAtOnceAndListsTheSame) {
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 3; ++j)
            Make({"d" + std::to_string(i) + "/s" + std::to_string(j) + "/file"});
    const std::vector<std::string> plain = Walk(5, false);
    ReadLog log;
    log.delay = 20ms;
    EXPECT_EQ(Walk(5, true), plain);
    EXPECT_GE(log.MostAtOnce(), 2);
}

TEST_F(ReadAheadTest, AReadThatNeverReturnsHoldsOnlyItsThreadAndTheWalkStops) {
    for (int i = 0; i < 30; ++i)
        Make({"d" + std::to_string(i) + "/s/file"});
    ReadLog log;
    log.stuckBelow = (root / "d1").string();
    // The poll stands for the window's: it stops the walk once the other folders were read, and
    // watches the process's CPU time meanwhile.
    const auto cpu = [] {
        rusage use{};
        ::getrusage(RUSAGE_SELF, &use);
        return std::chrono::seconds(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               std::chrono::microseconds(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
    };
    const auto started = std::chrono::steady_clock::now();
    std::chrono::microseconds cpuAtRest{};
    std::chrono::steady_clock::time_point restStarted{};
    ns.SetWhileWaiting([&] {
        const std::size_t others = log.Paths().size();
        const auto now = std::chrono::steady_clock::now();
        if (restStarted == std::chrono::steady_clock::time_point{} && others >= 30) {
            restStarted = now;
            cpuAtRest = cpu();
        }
        if (restStarted != std::chrono::steady_clock::time_point{} && now - restStarted >= 2s)
            throw Stopped();
        if (now - started > 60s)
            throw Stopped(); // never reached when the others are read
    });
    EXPECT_THROW((void)Walk(4, true), Stopped);
    const auto rest = std::chrono::steady_clock::now() - restStarted;
    const auto used = cpu() - cpuAtRest;
    ns.SetWhileWaiting(nullptr);

    const std::set<std::string> paths = log.Paths();
    for (int i = 0; i < 30; ++i) {
        if (i != 1) {
            EXPECT_TRUE(paths.count((root / ("d" + std::to_string(i))).string()))
                << "d" << i << " was not read past the stuck one";
        }
    }
    EXPECT_GE(log.Stuck(), 1);
    // Waiting on a read that does not return costs next to nothing: no reader and no walk spins.
    EXPECT_LT(std::chrono::duration<double>(used).count(),
              0.05 * std::chrono::duration<double>(rest).count());

    // The pane keeps what was listed; the next walk gets readers of its own.
    ns.ReleaseCache();
    log.stuckBelow.clear();
    log.Release();
    const std::vector<std::string> plain = Walk(4, false);
    EXPECT_EQ(Walk(4, true), plain);
}
