#pragma once

// The directory syscalls under the Linux namespace: self-closing descriptors, opening by an
// absolute path of any length, the raw entry stream of getdents64, the entry kind from d_type,
// a folder's ".hidden" list, and the (device, inode) pairs along a path for the link-loop check.

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravelmark::posix {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    [[nodiscard]] int Get() const noexcept { return fd_; }
    [[nodiscard]] bool Valid() const noexcept { return fd_ >= 0; }
    void Reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

struct DevIno {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const DevIno&) const = default;
};

[[nodiscard]] inline DevIno IdentityOf(const struct stat& st) noexcept {
    return {st.st_dev, st.st_ino};
}

// Opens the directory at an absolute path for reading (O_DIRECTORY, so nothing else is ever
// opened: a FIFO is refused before it could block). A path longer than PATH_MAX is opened piece
// by piece with openat. With followLast false a symbolic link in the last place is refused.
[[nodiscard]] UniqueFd OpenDirectory(std::string_view absPath, bool followLast = true);
// Opens `name` inside an open directory the same way.
[[nodiscard]] UniqueFd OpenDirectoryAt(int dirFd, const char* name, bool followLast);

// Opens the real directory `name` inside an open directory only when it lies on the same mount:
// a name where another file system is mounted is refused (errno EXDEV) without anything being
// asked of that file system, a link is refused (ELOOP). Errno ENOSYS where the system cannot
// tell a mount point without crossing it.
[[nodiscard]] UniqueFd OpenDirectoryBelow(int dirFd, const char* name);
// The same, following symbolic links on the way as long as they stay on that mount.
[[nodiscard]] UniqueFd OpenDirectoryWithinMount(int dirFd, const char* name);

// Whether the open directory belongs to a kernel file system that describes the running system
// (proc, sysfs, cgroup, debugfs, tracefs, securityfs, configfs, bpf, pstore and the like).
[[nodiscard]] bool OnKernelFileSystem(int fd);

// Whether the open directory belongs to a file system kept on this machine's own memory or
// disks (ext4, xfs, btrfs, tmpfs and the like), whose calls return as soon as the device answers,
// unlike a network share or a FUSE server, which may never answer.
[[nodiscard]] bool OnLocalFileSystem(int fd);

// An O_PATH descriptor of the directory at an absolute path: enough to name entries in it
// (renameat), without the right to read it.
[[nodiscard]] UniqueFd OpenDirectoryHandle(std::string_view absPath);

// stat or lstat of an absolute path of any length.
[[nodiscard]] bool StatPath(std::string_view absPath, struct stat& st, bool follow);

// Whether something is mounted at the absolute path (the path is the root of a mount).
[[nodiscard]] bool IsMountRoot(std::string_view absPath);

// Renames `from` to `to` inside one directory, never replacing an existing `to`. Errno tells
// why on failure (EEXIST when the name is taken).
[[nodiscard]] bool RenameNoReplace(int dirFd, const char* from, const char* to);

// The identities of "/" and of every directory that the path's components lead to, the path's
// own last one included, following symbolic links as a walk down the path does. Stops at the
// first component that cannot be reached.
[[nodiscard]] std::vector<DevIno> PathChain(std::string_view absPath);

// A regular file's contents, at most `limit` bytes; false when it is missing, is not a regular
// file (never opened then, so a FIFO cannot block) or cannot be read.
[[nodiscard]] bool ReadRegularFile(int dirFd, const char* path, std::string& out,
                                   std::size_t limit);

// What a directory entry is, learned from d_type; fstatat only when the type is unknown
// (without following) and for symbolic links (following, to learn whether they lead to a
// directory).
struct EntryKind {
    bool exists = true;  // false when the entry vanished before it could be examined
    bool folder = false; // a directory, or a symbolic link to one
    bool symlink = false;
    bool dangling = false; // a symbolic link whose target cannot be reached
    DevIno target;         // the directory a folder link leads to
};
[[nodiscard]] EntryKind ClassifyEntry(int dirFd, const char* name, unsigned char dType);
// The same for a symbolic link in the open directory, learned without leaving the directory's
// mount (openat2 RESOLVE_NO_XDEV): nothing is asked of another file system, so on a local disk
// it returns as soon as the disk answers. Nullopt when the answer lies past a mount (the link
// leads across one, or the system cannot tell): then only ClassifyEntry can tell.
[[nodiscard]] std::optional<EntryKind> ClassifyLinkWithinMount(int dirFd, const char* name);

// The entries of an open directory through getdents64, in a buffer that the caller owns and
// reuses (aligned for dirent64). Skips "." and "..". A read error ends the stream like its end:
// the entries so far stand.
class DirStream {
public:
    DirStream(int fd, std::span<std::byte> buffer) noexcept : fd_(fd), buffer_(buffer) {}
    // The next entry; valid until the following call. Null at the end.
    [[nodiscard]] const struct dirent64* Next() noexcept;

private:
    int fd_;
    std::span<std::byte> buffer_;
    std::size_t pos_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
};

// The names a folder's ".hidden" file lists, one a line, as file managers read it.
class HiddenNames {
public:
    // Reads the list of the open directory; a missing or unreadable list hides nothing.
    void Load(int dirFd);
    [[nodiscard]] bool Loaded() const noexcept { return loaded_; }
    [[nodiscard]] bool Contains(std::string_view name) const noexcept;

private:
    std::vector<std::string> names_; // sorted
    bool loaded_ = false;
};

} // namespace ravelmark::posix
