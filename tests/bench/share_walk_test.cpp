// The list pane's walk over a share: a folder passed through the latency share (a FUSE mount that
// answers every request a millisecond late, as a network server does) lists exactly what the
// folder itself lists, read by many readers at once; and the share's own request log shows that
// no folder below the depth, below a folder the filter refuses, or hidden, was ever opened.

#include "FileFilter.h"
#include "FolderTree.h"
#include "LinuxNamespace.h"
#include "ListPaneWalk.h"
#include "RemoveTree.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ravelmark;
namespace fs = std::filesystem;

namespace {

class ShareWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no usable /dev/fuse";
        char pattern[] = "/tmp/ravelmark-share-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        top_ = pattern;
        source_ = top_ + "/source";
        mount_ = top_ + "/mount";
        log_ = top_ + "/requests.log";
        for (int i = 0; i < 12; ++i) {
            const std::string d = source_ + "/d" + std::to_string(i);
            fs::create_directories(d + "/a/b/c/d");
            std::ofstream(d + "/a/b/c/d/deep.txt") << "x";
            std::ofstream(d + "/a/notes " + std::to_string(i) + ".txt") << "x";
            std::ofstream(d + "/report.doc") << "x";
        }
        fs::create_directories(source_ + "/kept.doc/inner/more");
        fs::create_directories(source_ + "/refused.txt/inner/more");
        fs::create_directories(source_ + "/.hidden-folder/inner");
        fs::create_directories(source_ + "/odd\tname/and\nline");
        // A link back onto its own path, which is cut. (The share logs the folders a link leads
        // to by their own paths, so links to elsewhere would blur the levels the log shows.)
        fs::create_directory_symlink("..", source_ + "/d2/up");
        fs::create_directory(mount_);
        ASSERT_EQ(ravelmark::testing::RunProgram(
                      {LATENCYFS_PROGRAM, "--delay-ms", "1", "--log", log_, source_, mount_}),
                  0);
        mounted_ = true;
        tree_.SetObjectTypes(otFolders | otNonFolders);
        tree_.Loaded();
    }
    void TearDown() override {
        ns_.ReleaseCache();
        if (mounted_) {
            EXPECT_EQ(ravelmark::testing::RunProgram({"fusermount3", "-u", mount_}), 0);
        }
        if (!top_.empty())
            ravelmark::testing::RemoveAt(AT_FDCWD, top_.c_str());
    }

    // The list pane's walk of `root` with its depth and filter rules, telling the namespace what
    // it will list when `planned`; every node's level, text and path below `root`.
    std::vector<std::string> Walk(const std::string& root, int depth, const std::string& mask,
                                  bool planned) {
        ravelmark::testing::WalkLikeTheListPane(tree_, root, depth, mask, planned);
        std::vector<std::string> nodes;
        for (NodeId n = tree_.TopNode(); n != kNoNode; n = tree_.NextInPreOrder(n)) {
            const std::string path = tree_.Item(n).ParsingPath();
            nodes.push_back(std::to_string(tree_.Level(n)) + " " + std::string(tree_.Text(n)) +
                            " " + path.substr(std::min(path.size(), root.size())) +
                            (tree_.Expandable(n) ? " +" : ""));
        }
        nodes.front() = "the root";
        return nodes;
    }

    // The folders the share was asked to open since the last call, below its top.
    std::vector<std::string> OpenedFolders() {
        std::ifstream in(log_);
        std::vector<std::string> opened;
        std::string line;
        for (std::size_t n = 0; std::getline(in, line); ++n)
            if (n >= logLinesSeen_ && line.starts_with("opendir "))
                opened.push_back(line.substr(8));
        logLinesSeen_ = 0;
        std::ifstream again(log_);
        while (std::getline(again, line))
            ++logLinesSeen_;
        return opened;
    }

    std::string top_, source_, mount_, log_;
    bool mounted_ = false;
    std::size_t logLinesSeen_ = 0;
    LinuxNamespace ns_;
    FolderTree tree_{ns_};
};

TEST_F(ShareWalkTest, ListsWhatTheFolderItselfListsAndOpensNothingItDoesNotList) {
    struct Case {
        int depth;
        std::string mask;
    };
    for (const Case& c : std::vector<Case>{{2, "*.*"}, {3, "*.doc"}, {4, "*.*"}, {12, "*.txt"}}) {
        const std::vector<std::string> local = Walk(source_, c.depth, c.mask, false);
        (void)OpenedFolders();
        EXPECT_EQ(Walk(mount_, c.depth, c.mask, true), local)
            << "depth " << c.depth << " mask " << c.mask;
        const std::vector<std::string> opened = OpenedFolders();
        EXPECT_FALSE(opened.empty());
        for (const std::string& path : opened) {
            // "/" is the top; each further "/" a level below it. The walk asks whether the
            // folders of the last level it lists have items, and opens none below them.
            const auto level = path == "/" ? 0 : std::count(path.begin(), path.end(), '/');
            EXPECT_LE(level, c.depth - 1) << path << " depth " << c.depth;
            EXPECT_FALSE(path.starts_with("/.hidden-folder")) << path;
            if (!PassesMask("refused.txt", c.mask)) {
                EXPECT_FALSE(path.starts_with("/refused.txt/")) << path << " mask " << c.mask;
            }
            if (!PassesMask("kept.doc", c.mask)) {
                EXPECT_FALSE(path.starts_with("/kept.doc/")) << path << " mask " << c.mask;
            }
        }
    }
}

} // namespace
