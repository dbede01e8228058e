// A system that refuses openat2 with EPERM (a seccomp profile, as older container runtimes have):
// the walk falls back to the calls it has and lists the same tree as where openat2 works. The
// refused walk runs in a child under such a filter, the one it is compared with in the test.

#include "FolderTree.h"
#include "LinuxNamespace.h"
#include "ListPaneWalk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ravelmark;
namespace fs = std::filesystem;

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// From here on openat2 fails with EPERM in this process; every other call goes through.
bool RefuseOpenat2() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    return ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how) < 0 && errno == EPERM;
}

// Level, text, path and mark of every node of the list pane's walk of `root`, one a line: the
// walk that reads ahead, then the one that reads each folder as it comes to it (as the folder
// tree does).
std::string WalkListing(const std::string& root) {
    std::string out;
    for (const bool planned : {true, false}) {
        LinuxNamespace ns;
        FolderTree tree(ns);
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.Loaded();
        ravelmark::testing::WalkLikeTheListPane(tree, root, 6, "*.*", planned);
        out += planned ? "read ahead:\n" : "read in turn:\n";
        for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
            out += std::to_string(tree.Level(n)) + " " + std::string(tree.Text(n)) + " " +
                   tree.Item(n).ParsingPath() + (tree.Expandable(n) ? " +" : "") + "\n";
    }
    return out;
}

TEST(Openat2RefusedTest, TheWalkListsTheSameTree) {
    if (kAuditArch == 0)
        GTEST_SKIP() << "no seccomp filter written for this processor";
    char pattern[] = "/tmp/ravelmark-openat2-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    for (const char* p : {"a/b/c/d/deep.txt", "a/1.txt", "a/b/2.doc", "e/.hid/x", "f/in/y",
                          "g/h.txt/z", "top.txt"}) {
        fs::create_directories((root / p).parent_path());
        std::ofstream(root / p).put('x');
    }
    fs::create_directories(root / "empty");
    for (int i = 0; i < 200; ++i)
        fs::create_directories(root / "wide" / ("sub " + std::to_string(i)) / (i % 2 ? "in" : ""));
    fs::create_directory_symlink(root / "a", root / "a/b/up");       // back onto its own path
    fs::create_directory_symlink(root / "g", root / "a/b/sideways"); // to a folder elsewhere
    fs::create_directory_symlink(root / "empty", root / "to-empty");
    fs::create_symlink(root / "missing", root / "dangling");

    // The child walks first, while this process has no threads of its own to lose in the fork.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!RefuseOpenat2())
            ::_exit(3);
        const std::string listing = WalkListing(root.string());
        const bool written =
            ::write(pipeFds[1], listing.data(), listing.size()) == ssize_t(listing.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string refused;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        refused.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), 3) << "the filter did not refuse openat2";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::string normal = WalkListing(root.string());
    EXPECT_GT(std::count(normal.begin(), normal.end(), '\n'), 600);
    EXPECT_EQ(refused, normal);
    fs::remove_all(root);
}

} // namespace
