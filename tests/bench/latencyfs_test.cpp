// ravelmark_latencyfs over a real folder: what the mount shows is what the folder holds (odd
// names, links as links, files' bytes), nothing can be written through it, and its request log
// names the folders that were opened. Run as the benchmark runs it: mounted by the program, which
// returns once the mount is there, and unmounted with fusermount3.

#include "RemoveTree.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ravelmark::testing::RunProgram;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names that a share must carry unchanged: spaces, a line feed, a backslash, a byte that is not
// UTF-8, a hidden name.
const std::vector<std::string> kOddNames = {"two words", "line\nfeed", "back\\slash", "latin1-\xe9",
                                            ".hidden"};

class LatencyFsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no usable /dev/fuse";
        char pattern[] = "/tmp/latencyfs-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        top_ = pattern;
        source_ = top_ + "/source";
        mount_ = top_ + "/mount";
        log_ = top_ + "/requests.log";
        fs::create_directories(source_ + "/folder/inner");
        fs::create_directory(mount_);
        for (const auto& name : kOddNames) {
            fs::create_directory(source_ + "/folder/" + name);
            std::ofstream(source_ + "/folder/" + name + "/file") << "in " << name;
        }
        std::ofstream(source_ + "/file.txt", std::ios::binary) << std::string("bytes\0\xff", 7);
        fs::create_directory_symlink("folder/inner", source_ + "/inside-link");
        fs::create_directory_symlink("/etc", source_ + "/outside-link");
        fs::create_symlink("missing", source_ + "/broken-link");
        ASSERT_EQ(::mkfifo((source_ + "/fifo").c_str(), 0644), 0);
        ASSERT_EQ(
            RunProgram({LATENCYFS_PROGRAM, "--delay-ms", "1", "--log", log_, source_, mount_}), 0);
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            EXPECT_EQ(RunProgram({"fusermount3", "-u", mount_}), 0);
        }
        if (!top_.empty())
            ravelmark::testing::RemoveAt(AT_FDCWD, top_.c_str());
    }

    // Every entry below `root`, links not followed: its kind, and a link's target or a file's
    // bytes.
    static std::map<std::string, std::string> Walk(const std::string& root) {
        std::map<std::string, std::string> seen;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
            const std::string relative = fs::relative(it->path(), root).string();
            const auto status = it->symlink_status();
            if (fs::is_symlink(status))
                seen[relative] = "link " + fs::read_symlink(it->path()).string();
            else if (fs::is_directory(status))
                seen[relative] = "folder";
            else if (fs::is_regular_file(status))
                seen[relative] = "file " + Contents(it->path().string());
            else
                seen[relative] = "other " + std::to_string(static_cast<int>(status.type()));
        }
        return seen;
    }

    std::string top_, source_, mount_, log_;
    bool mounted_ = false;
};

TEST_F(LatencyFsTest, ShowsTheFolderAsItIsWithLinksAsLinks) {
    struct stat mountStat {
    }, topStat{};
    ASSERT_EQ(::stat(mount_.c_str(), &mountStat), 0);
    ASSERT_EQ(::stat(top_.c_str(), &topStat), 0);
    EXPECT_NE(mountStat.st_dev, topStat.st_dev) << "not mounted when the program returned";

    const auto expected = Walk(source_);
    ASSERT_EQ(expected.count("folder/line\nfeed/file"), 1u); // the walk saw the odd names
    EXPECT_EQ(Walk(mount_), expected);
    // A link is resolved by the reader, inside the mount where it is relative.
    EXPECT_TRUE(fs::is_directory(mount_ + "/inside-link"));
    EXPECT_EQ(fs::canonical(mount_ + "/inside-link").string(), mount_ + "/folder/inner");
}

TEST_F(LatencyFsTest, WritesNothing) {
    const struct {
        const char* what;
        std::function<int(const std::string&)> attempt;
    } cases[] = {
        {"create",
         [](const std::string& m) {
             return ::open((m + "/new").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         }},
        {"open for writing",
         [](const std::string& m) { return ::open((m + "/file.txt").c_str(), O_RDWR); }},
        {"mkdir", [](const std::string& m) { return ::mkdir((m + "/new").c_str(), 0755); }},
        {"unlink", [](const std::string& m) { return ::unlink((m + "/file.txt").c_str()); }},
        {"rmdir", [](const std::string& m) { return ::rmdir((m + "/folder/inner").c_str()); }},
        {"rename",
         [](const std::string& m) {
             return ::rename((m + "/file.txt").c_str(), (m + "/renamed").c_str());
         }},
        {"symlink",
         [](const std::string& m) { return ::symlink("file.txt", (m + "/new").c_str()); }},
        {"chmod", [](const std::string& m) { return ::chmod((m + "/file.txt").c_str(), 0600); }},
    };
    const auto before = Walk(source_);
    for (const auto& c : cases) {
        errno = 0;
        const int result = c.attempt(mount_);
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_EQ(errno, EROFS) << c.what;
    }
    EXPECT_EQ(Walk(source_), before);
}

TEST_F(LatencyFsTest, LogsEachOpenedFolderAndLookup) {
    const std::string opened = "folder/back\\slash";
    const std::string looked = "folder/line\nfeed/file";
    ASSERT_FALSE(fs::is_empty(mount_ + "/" + opened));
    struct stat st {};
    ASSERT_EQ(::stat((mount_ + "/" + looked).c_str(), &st), 0);
    // A name that is not there is asked for all the same.
    EXPECT_NE(::access((mount_ + "/absent").c_str(), F_OK), 0);

    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    auto logged = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(logged("opendir /folder/back\\\\slash"));
    EXPECT_TRUE(logged("lookup /folder/line\\nfeed/file"));
    EXPECT_TRUE(logged("lookup /absent"));
    // Nothing was opened but the folder listed.
    for (const auto& line : lines) {
        if (line.rfind("opendir ", 0) == 0) {
            EXPECT_EQ(line, "opendir /folder/back\\\\slash");
        }
    }
}

} // namespace
