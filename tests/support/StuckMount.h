#pragma once

// A mount whose file system never answers, like a FUSE server that hangs or a dead network share:
// every open, stat, statfs or directory read that reaches it sleeps in the kernel until the mount
// is released, and then fails with ENOTCONN.
//
// It is a FUSE mount made with mount(2) over an open /dev/fuse descriptor, so no FUSE library or
// server program is needed. Only root can make it. Two kinds of server:
//   Unread: nobody reads the descriptor. The kernel's INIT request stays unanswered, and every
//     later request waits for the connection to be initialised; such a wait is interrupted by a
//     fatal signal.
//   Holding: a thread of the test answers INIT, then takes every request and never answers it,
//     as a stopped sshfs or a FUSE server blocked in its own work does. A request once taken can
//     no longer be interrupted: the thread that made it waits in the kernel, unkillable, until the
//     connection is aborted (Release).
//
// The mount lives in a private mount namespace that the test process enters before main() (see
// StuckMount.cpp): nothing outside the process sees it, and it goes away with the process however
// the process ends. Every thread of the process is in that namespace, unless a thread calls
// unshare(CLONE_NEWNS) or setns() itself. A thread outside it would see the mount point as an
// ordinary empty folder.
//
// What blocks and what does not (measured on Linux 6.18):
//   blocks: open(O_DIRECTORY) of the mount point or of anything below it, stat/lstat/fstatat
//     (AT_SYMLINK_NOFOLLOW too) of the mount point, statfs, access;
//   returns at once: reading the parent folder (the mount point is listed, type DT_DIR),
//     open(O_PATH) of the mount point, statx with AT_STATX_DONT_SYNC, and
//     openat2(parent, name, RESOLVE_NO_XDEV), which fails with EXDEV.
// A thread blocked in one of them waits killably: the process can still exit, and a signal that
// kills the process (a watchdog's SIGALRM, ctest's timeout) ends it.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravelmark::testing {

enum class StuckServer { Unread, Holding };

struct StuckMountOptions {
    // When given, the file system type is "fuse.<subtype>" in the mount table (for example
    // "sshfs", to pass for a network mount); otherwise it is plain "fuse".
    std::string subtype;
    StuckServer server = StuckServer::Unread;
    // The mount's source in the mount table: a path below /dev/ makes it pass for a disk, which
    // "Computer" lists.
    std::string source = "ravelmark-stuck";
    // An existing folder to mount over, as a share that stops answering after it was listed: no
    // folders are made, and the folder is left as it was once the mount goes. Empty: a temporary
    // folder holding the mount point "stuck" and the ordinary folders below.
    std::string over;
};

class StuckMount {
public:
    explicit StuckMount(const std::string& subtype = {});
    explicit StuckMount(StuckMountOptions options);
    // Releases the mount and removes the folders.
    ~StuckMount();
    StuckMount(const StuckMount&) = delete;
    StuckMount& operator=(const StuckMount&) = delete;

    // False when the mount could not be made (not root, no /dev/fuse in a container, no FUSE in
    // the kernel); Reason() then says why, for GTEST_SKIP.
    [[nodiscard]] bool Available() const { return reason_.empty(); }
    [[nodiscard]] const std::string& Reason() const { return reason_; }

    // A temporary folder holding the mount point and ordinary folders beside it.
    [[nodiscard]] const std::string& Parent() const { return parent_; }
    // The mount point: Parent() + "/stuck".
    [[nodiscard]] const std::string& MountPoint() const { return mountPoint_; }
    // The ordinary folders in Parent(), one sorting before the mount point's name and one after
    // it: "a-folder" holds the file "file.txt", "z-folder" the empty folder "inner".
    [[nodiscard]] const std::vector<std::string>& OrdinaryFolders() const { return ordinary_; }

    // The requests that the holding server has taken so far (INIT not counted); 0 for an unread
    // one. A count above 0 shows that a call reached the server and now waits on it.
    [[nodiscard]] std::size_t Held() const { return held_.load(); }

    // The server goes away and the mount stays, as when a share's server was killed: the
    // connection is aborted (the unread server's descriptor closed), and every call that reaches
    // the mount fails with ENOTCONN at once. For the unread server only.
    void Disconnect();

    // Aborts the connection, so every thread blocked in the mount wakes with ENOTCONN, and
    // unmounts it; the mount point is then an ordinary empty folder. Safe to call from any thread
    // and more than once. It never blocks on the mount.
    void Release();

private:
    void Mount(const StuckMountOptions& options);
    bool MakeFolders();
    // The holding server: answers INIT, then takes every request and answers none.
    void Serve();

    std::string reason_;
    std::string parent_;
    std::string mountPoint_;
    std::vector<std::string> ordinary_;
    bool madeFolders_ = false; // the folders are the mount's own, removed with it
    int fuseFd_ = -1;
    bool mounted_ = false; // guarded by releaseMutex_ once the mount is made
    std::mutex releaseMutex_;
    std::thread server_; // the holding server
    std::atomic<std::size_t> held_{0};
};

} // namespace ravelmark::testing
