#include "StuckMount.h"

#include "RemoveTree.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ravelmark::testing {

namespace {

std::string Failed(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The process's own mount namespace. unshare(CLONE_NEWNS) moves only the calling thread (and the
// threads it makes later), so it is done before main(), while the process has its one thread:
// then every thread of the test, the code under test's reader threads too, sees the stuck mount.
// Making "/" private, recursively, keeps the mounts made here from propagating back to the
// system's namespace; the namespace and its mounts end with the process.
// Inside a chroot (a freshly made system that a build runs in) "/" is a folder of a mount that
// lies outside the root, not a mount of its own, so it cannot be named to make it private
// (EINVAL). The namespace is the process's own all the same; a mount made in it reaches the
// system's namespace only if that outer mount is shared, and then it goes away there too, as
// the test unmounts it (an unmount propagates like a mount) or the process ends (the
// connection aborts). So the stuck mounts are made there rather than not at all.
// The mount table lists a mount at "/" when the root is one; a chroot's root is not listed.
bool RootIsAMountPoint() {
    FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (!table)
        return true;
    char* line = nullptr;
    size_t size = 0;
    bool found = false;
    while (!found && ::getline(&line, &size, table) > 0) {
        // "id parent major:minor root mount-point ...": the fifth field is the mount point.
        char mountPoint[4096];
        if (std::sscanf(line, "%*s %*s %*s %*s %4095s", mountPoint) == 1)
            found = std::strcmp(mountPoint, "/") == 0;
    }
    std::free(line);
    std::fclose(table);
    return found;
}

struct PrivateMountNamespace {
    std::string error; // empty once the process is in its own namespace

    PrivateMountNamespace() {
        if (::unshare(CLONE_NEWNS) != 0)
            error = Failed("cannot make a private mount namespace");
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            const int failure = errno;
            if (failure != EINVAL || RootIsAMountPoint()) {
                errno = failure;
                error = Failed("cannot make the mount namespace private");
            }
        }
    }
};

const PrivateMountNamespace privateMountNamespace;

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/ravelmark-stuck-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

StuckMount::StuckMount(const std::string& subtype) {
    StuckMountOptions options;
    options.subtype = subtype;
    Mount(options);
}

StuckMount::StuckMount(StuckMountOptions options) {
    Mount(options);
}

StuckMount::~StuckMount() {
    Release();
    // A mount that could not be taken away is left with its folder rather than walked into.
    if (parent_.empty() || mounted_ || !madeFolders_)
        return;
    const std::filesystem::path parent(parent_);
    const int fd = ::open(parent.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        RemoveAt(fd, parent.filename().c_str());
        ::close(fd);
    }
}

void StuckMount::Mount(const StuckMountOptions& options) {
    if (!privateMountNamespace.error.empty()) {
        reason_ = privateMountNamespace.error;
        return;
    }
    if (!options.over.empty()) {
        mountPoint_ = options.over;
        parent_ = std::filesystem::path(options.over).parent_path().string();
    } else if (!MakeFolders()) {
        return;
    }
    // The descriptor is the "server": the kernel queues its requests on it, and nobody reads them
    // or the holding server takes them (Serve).
    // O_CLOEXEC keeps programs that the code under test starts from holding the connection open.
    fuseFd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuseFd_ < 0) {
        reason_ = Failed("cannot open /dev/fuse");
        return;
    }
    // rootmode=40000: the root is a folder, known without asking the server. allow_other: a user
    // that a test makes reaches the mount (and blocks) like root, instead of being refused.
    const std::string mountOptions =
        "fd=" + std::to_string(fuseFd_) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    const std::string type = options.subtype.empty() ? "fuse" : "fuse." + options.subtype;
    if (::mount(options.source.c_str(), mountPoint_.c_str(), type.c_str(), MS_NOSUID | MS_NODEV,
                mountOptions.c_str()) != 0) {
        reason_ = Failed("cannot mount " + type);
        ::close(fuseFd_);
        fuseFd_ = -1;
        return;
    }
    mounted_ = true;
    if (options.server == StuckServer::Holding)
        server_ = std::thread([this] { Serve(); });
}

bool StuckMount::MakeFolders() {
    parent_ = TemporaryFolder();
    if (parent_.empty()) {
        reason_ = Failed("cannot make a temporary folder");
        return false;
    }
    madeFolders_ = true;
    mountPoint_ = parent_ + "/stuck";
    ordinary_ = {parent_ + "/a-folder", parent_ + "/z-folder"};
    for (const std::string& dir :
         {mountPoint_, ordinary_[0], ordinary_[1], ordinary_[1] + "/inner"})
        if (::mkdir(dir.c_str(), 0755) != 0) {
            reason_ = Failed("cannot make " + dir);
            return false;
        }
    const int file =
        ::open((ordinary_[0] + "/file.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (file < 0) {
        reason_ = Failed("cannot make a file in " + ordinary_[0]);
        return false;
    }
    ::close(file);
    return true;
}

void StuckMount::Serve() {
    // A read of /dev/fuse must offer room for the largest request the kernel may send.
    std::vector<char> buffer(std::size_t{1} << 20 | 0x1000);
    for (;;) {
        const ssize_t got = ::read(fuseFd_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < static_cast<ssize_t>(sizeof(fuse_in_header)))
            return; // ENODEV once the connection is aborted
        fuse_in_header in{};
        std::memcpy(&in, buffer.data(), sizeof in);
        if (in.opcode != FUSE_INIT) {
            // Taken, and never answered.
            if (in.opcode != FUSE_INTERRUPT && in.opcode != FUSE_FORGET &&
                in.opcode != FUSE_BATCH_FORGET)
                ++held_;
            continue;
        }
        fuse_init_in init{};
        std::memcpy(&init, buffer.data() + sizeof in,
                    std::min(sizeof init, static_cast<std::size_t>(got) - sizeof in));
        struct {
            fuse_out_header header;
            fuse_init_out body;
        } reply{};
        reply.header.len = sizeof reply;
        reply.header.unique = in.unique;
        reply.body.major = FUSE_KERNEL_VERSION;
        reply.body.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        reply.body.max_readahead = init.max_readahead;
        reply.body.max_background = 16;
        reply.body.congestion_threshold = 12;
        reply.body.max_write = 128 * 1024;
        reply.body.time_gran = 1;
        if (::write(fuseFd_, &reply, sizeof reply) != static_cast<ssize_t>(sizeof reply))
            return;
    }
}

void StuckMount::Disconnect() {
    const std::lock_guard lock(releaseMutex_);
    // Closing the last descriptor of the connection aborts it; the mount is left in place.
    if (fuseFd_ >= 0 && !server_.joinable()) {
        ::close(fuseFd_);
        fuseFd_ = -1;
    }
}

void StuckMount::Release() {
    const std::lock_guard lock(releaseMutex_);
    if (mounted_) {
        // A forced unmount makes FUSE abort the connection first, which fails every waiting and
        // every later request with ENOTCONN; the unmount itself then usually fails with EBUSY,
        // because the woken calls still hold the mount, so it is detached from the tree as well.
        // Neither asks the server anything.
        ::umount2(mountPoint_.c_str(), MNT_FORCE);
        if (::umount2(mountPoint_.c_str(), MNT_DETACH) == 0 || errno == EINVAL)
            mounted_ = false;
    }
    // The holding server's read ends with the connection's abort.
    if (server_.joinable())
        server_.join();
    // Closing the last descriptor of the connection aborts it too, should the forced unmount not
    // have (a child forked without exec holds a copy until it ends).
    if (fuseFd_ >= 0) {
        ::close(fuseFd_);
        fuseFd_ = -1;
    }
}

} // namespace ravelmark::testing
