// The mount that never answers, which the tests of reads that may not return stand on: the calls
// that reach it block until it is released and then fail; the folder around it stays readable;
// a process with a thread stuck in it still ends; and nothing outside the process sees it.

#include "StuckMount.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#define RAVELMARK_LEAK_CHECK_AT_EXIT 1
#endif
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

// How long a call that blocks in the mount is watched before it counts as blocked. The fixture
// only has to block for real; how fast the program under test gives up is not measured here.
constexpr auto kWatched = 300ms;
// Far longer than any call that returns at all takes, even on a loaded machine.
constexpr auto kReturns = 20s;

struct Outcome {
    int rc;
    int error; // errno when rc < 0
};

// Runs `call` on a thread of its own. The thread is detached, so a call that never returns fails
// the test at the wait instead of hanging it; calls therefore capture only copies.
std::future<Outcome> OnThread(std::function<int()> call) {
    std::promise<Outcome> promise;
    std::future<Outcome> outcome = promise.get_future();
    std::thread([call = std::move(call), promise = std::move(promise)]() mutable {
        const int rc = call();
        promise.set_value({rc, rc < 0 ? errno : 0});
    }).detach();
    return outcome;
}

int StatAt(int dirFd, const std::string& name, int flags) {
    struct stat st;
    return ::fstatat(dirFd, name.c_str(), &st, flags);
}

// Should a call ever hang past the waits, SIGALRM's default action ends the process, and a thread
// blocked in the mount waits killably, so it goes too.
struct Watchdog {
    Watchdog() { ::alarm(60); }
    ~Watchdog() { ::alarm(0); }
};

class StuckMountTest : public ::testing::Test {
protected:
    Watchdog watchdog; // made first, gone last: it also covers the mount's release
    StuckMount mount;
    int parentFd = -1;

    void SetUp() override {
        if (!mount.Available())
            GTEST_SKIP() << "no stuck mount: " << mount.Reason();
        parentFd = ::open(mount.Parent().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(parentFd, 0);
    }
    void TearDown() override {
        if (parentFd >= 0)
            ::close(parentFd);
    }
};

TEST_F(StuckMountTest, CallsThatReachTheMountBlockUntilReleasedThenFail) {
    const std::string at = mount.MountPoint();
    const int parent = parentFd;
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"open(O_DIRECTORY) of the mount point",
         [at] { return ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }},
        {"stat of a name inside the mount", [at] { return StatAt(AT_FDCWD, at + "/name", 0); }},
        {"fstatat(AT_SYMLINK_NOFOLLOW) of the mount point in its parent",
         [parent] { return StatAt(parent, "stuck", AT_SYMLINK_NOFOLLOW); }},
        {"statfs of the mount point",
         [at] {
             struct statfs fs;
             return ::statfs(at.c_str(), &fs);
         }},
    };
    std::vector<std::future<Outcome>> running;
    for (const auto& [name, call] : calls)
        running.push_back(OnThread(call));

    std::this_thread::sleep_for(kWatched);
    for (std::size_t i = 0; i < running.size(); ++i)
        EXPECT_EQ(running[i].wait_for(0s), std::future_status::timeout)
            << calls[i].first << " returned: the mount answered";

    mount.Release();
    for (std::size_t i = 0; i < running.size(); ++i) {
        ASSERT_EQ(running[i].wait_for(kReturns), std::future_status::ready)
            << calls[i].first << " still blocked after the release";
        const Outcome outcome = running[i].get();
        EXPECT_EQ(outcome.rc, -1) << calls[i].first;
        EXPECT_EQ(outcome.error, ENOTCONN)
            << calls[i].first << ": " << std::strerror(outcome.error);
    }

    // Released, the mount point is an ordinary empty folder again.
    auto reopened = OnThread([at] {
        const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd < 0 ? fd : ::close(fd);
    });
    ASSERT_EQ(reopened.wait_for(kReturns), std::future_status::ready);
    EXPECT_EQ(reopened.get().rc, 0);
}

TEST_F(StuckMountTest, TheFolderAroundTheMountStaysReadableWhileACallIsStuck) {
    const std::string at = mount.MountPoint();
    auto stuck = OnThread([at] { return StatAt(AT_FDCWD, at, 0); });
    std::this_thread::sleep_for(kWatched);
    ASSERT_EQ(stuck.wait_for(0s), std::future_status::timeout) << "the stat of the mount returned";

    // The parent's entries, with their types, read as a directory reader reads them.
    const std::string parentPath = mount.Parent();
    auto types = std::make_shared<std::map<std::string, unsigned char>>();
    auto listed = OnThread([parentPath, types] {
        DIR* dir = ::opendir(parentPath.c_str());
        if (!dir)
            return -1;
        while (const dirent* entry = ::readdir(dir))
            (*types)[entry->d_name] = entry->d_type;
        return ::closedir(dir);
    });
    ASSERT_EQ(listed.wait_for(kReturns), std::future_status::ready) << "reading the parent blocked";
    EXPECT_EQ(listed.get().rc, 0);
    std::set<std::string> names;
    for (const auto& [name, type] : *types)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a-folder", "stuck", "z-folder"}));
    // The entry says "folder" (where the file system gives types at all) without asking the mount.
    EXPECT_EQ((*types)["stuck"], (*types)["a-folder"]);

    const int parent = parentFd;
    const std::string first = mount.OrdinaryFolders().at(0);
    const std::string second = mount.OrdinaryFolders().at(1);
    struct Prompt {
        const char* name;
        std::function<int()> call;
        int error; // 0: succeeds
    };
    const Prompt prompt[] = {
        {"openat2(RESOLVE_NO_XDEV) of the mount point, refused as another file system",
         [parent] {
             open_how how{};
             how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
             how.resolve = RESOLVE_NO_XDEV;
             return static_cast<int>(::syscall(SYS_openat2, parent, "stuck", &how, sizeof how));
         },
         EXDEV},
        {"open(O_PATH) of the mount point",
         [at] {
             const int fd = ::open(at.c_str(), O_PATH | O_CLOEXEC);
             return fd < 0 ? fd : ::close(fd);
         },
         0},
        {"statx(AT_STATX_DONT_SYNC) of the mount point",
         [at] {
             struct statx sx;
             const int rc =
                 ::statx(AT_FDCWD, at.c_str(), AT_STATX_DONT_SYNC, STATX_TYPE | STATX_MODE, &sx);
             return rc == 0 && !S_ISDIR(sx.stx_mode) ? -1 : rc;
         },
         0},
        {"a file in an ordinary folder",
         [first] { return StatAt(AT_FDCWD, first + "/file.txt", 0); }, 0},
        {"opening an ordinary folder's sub-folder",
         [second] {
             const int fd = ::open((second + "/inner").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             return fd < 0 ? fd : ::close(fd);
         },
         0},
    };
    for (const Prompt& p : prompt) {
        auto outcome = OnThread(p.call);
        ASSERT_EQ(outcome.wait_for(kReturns), std::future_status::ready) << p.name << " blocked";
        const Outcome o = outcome.get();
        EXPECT_EQ(o.rc < 0 ? o.error : 0, p.error) << p.name << ": " << std::strerror(o.error);
    }

    EXPECT_EQ(stuck.wait_for(0s), std::future_status::timeout) << "the stat of the mount returned";
    mount.Release();
    ASSERT_EQ(stuck.wait_for(kReturns), std::future_status::ready);
}

TEST_F(StuckMountTest, AProcessWithAThreadStuckInTheMountExitsPromptly) {
    const std::string at = mount.MountPoint();
    const pid_t child = ::fork();
    if (child == 0) {
#ifdef RAVELMARK_LEAK_CHECK_AT_EXIT
        // LeakSanitizer's check at exit stops every thread with ptrace and waits for each to
        // stop; a thread in a FUSE wait never does, so that check would hang the exit this test
        // times. The check is done here instead, before any thread is stuck, which also turns the
        // one at exit off.
        __lsan_do_leak_check();
#endif
        static std::atomic<bool> returned{false};
        std::thread([at] {
            StatAt(AT_FDCWD, at, 0);
            returned = true;
        }).detach();
        std::this_thread::sleep_for(kWatched);
        // 2: the thread was not stuck, so the exit would prove nothing.
        std::exit(returned ? 2 : 0);
    }
    ASSERT_GT(child, 0);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kReturns;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (reaped == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "a process with a thread stuck in the mount did not end on exit(0)";
    }
    ASSERT_EQ(reaped, child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the child's thread was not stuck";
}

// The file system type of the mount at `at` in a mountinfo file, or "" when it is not there.
std::string MountedType(const std::string& mountinfo, const std::string& at) {
    std::ifstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        const auto dash = line.find(" - ");
        if (mountPoint == at && dash != std::string::npos)
            return line.substr(dash + 3, line.find(' ', dash + 3) - dash - 3);
    }
    return {};
}

TEST(StuckMount, ShowsInTheProcessMountTableOnlyAndGoesWithItsFolders) {
    const Watchdog watchdog;
    for (const auto& [subtype, type] : {std::pair{"", "fuse"}, std::pair{"sshfs", "fuse.sshfs"}}) {
        std::string parent;
        std::future<Outcome> stuck;
        {
            StuckMount mount(subtype);
            if (!mount.Available())
                GTEST_SKIP() << "no stuck mount: " << mount.Reason();
            parent = mount.Parent();
            EXPECT_EQ(MountedType("/proc/self/mountinfo", mount.MountPoint()), type);
            // The first process of the system (or of the container) is outside the test's mount
            // namespace.
            EXPECT_EQ(MountedType("/proc/1/mountinfo", mount.MountPoint()), "");
            const std::string at = mount.MountPoint();
            stuck = OnThread([at] { return StatAt(AT_FDCWD, at + "/name", 0); });
            std::this_thread::sleep_for(kWatched);
            EXPECT_EQ(stuck.wait_for(0s), std::future_status::timeout) << type;
        } // not released by hand: the end of the fixture releases it
        ASSERT_EQ(stuck.wait_for(kReturns), std::future_status::ready) << type;
        EXPECT_EQ(stuck.get().error, ENOTCONN) << type;
        EXPECT_FALSE(std::filesystem::exists(parent)) << type;
    }
}

} // namespace
