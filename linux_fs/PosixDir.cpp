#include "PosixDir.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace ravelmark::posix {

namespace {

// openat2(2), retried when a signal interrupts it.
long OpenAt2(int dirFd, const char* name, const struct open_how& how) {
    long fd;
    do
        fd = ::syscall(SYS_openat2, dirFd, name, &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Each syscall gets at most this many bytes of path, so that one more name still fits in
// PATH_MAX.
constexpr std::size_t kPieceLimit = PATH_MAX - 256;

// A path short enough goes to the syscall whole, relative to nothing. A longer one is walked:
// its leading pieces are opened with O_PATH, and `tail` keeps the rest, relative to `base`.
bool SplitLongPath(std::string_view absPath, UniqueFd& base, std::string& tail) {
    if (absPath.size() < kPieceLimit) {
        tail.assign(absPath);
        return true;
    }
    if (absPath.empty() || absPath.front() != '/')
        return false;
    base.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base.Valid())
        return false;
    std::string_view rest = absPath.substr(1);
    std::string piece;
    while (rest.size() >= kPieceLimit) {
        const std::size_t cut = rest.rfind('/', kPieceLimit);
        if (cut == std::string_view::npos || cut == 0)
            return false; // a component longer than any name can be
        piece.assign(rest.substr(0, cut));
        UniqueFd next(::openat(base.Get(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.Valid())
            return false;
        base = std::move(next);
        rest.remove_prefix(cut + 1);
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
    }
    tail.assign(rest.empty() ? std::string_view(".") : rest);
    return true;
}

int BaseFd(const UniqueFd& base) noexcept {
    return base.Valid() ? base.Get() : AT_FDCWD;
}

} // namespace

void UniqueFd::Reset(int fd) noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

UniqueFd OpenDirectory(std::string_view absPath, bool followLast) {
    UniqueFd base;
    std::string tail;
    if (!SplitLongPath(absPath, base, tail))
        return {};
    return OpenDirectoryAt(BaseFd(base), tail.c_str(), followLast);
}

UniqueFd OpenDirectoryAt(int dirFd, const char* name, bool followLast) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
    int fd;
    do
        fd = ::openat(dirFd, name, flags);
    while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

UniqueFd OpenDirectoryBelow(int dirFd, const char* name) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = OpenAt2(dirFd, name, how);
    // Refused by a filter or an old kernel: the caller cannot learn the answer without crossing.
    if (fd < 0 && (errno == EPERM || errno == EINVAL || errno == E2BIG))
        errno = ENOSYS;
    return UniqueFd(static_cast<int>(fd));
}

UniqueFd OpenDirectoryWithinMount(int dirFd, const char* name) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    const long fd = OpenAt2(dirFd, name, how);
    if (fd < 0 && (errno == EPERM || errno == EINVAL || errno == E2BIG))
        errno = ENOSYS;
    return UniqueFd(static_cast<int>(fd));
}

bool OnKernelFileSystem(int fd) {
    // Not in every version of <linux/magic.h>.
    constexpr unsigned long kConfigFs = 0x62656570;
    constexpr unsigned long kFuseCtl = 0x65735543;
    constexpr unsigned long kMqueue = 0x19800202;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case kConfigFs:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case kFuseCtl:
    case NSFS_MAGIC:
    case kMqueue:
    case DEVPTS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

bool OnLocalFileSystem(int fd) {
    constexpr unsigned long kZfs = 0x2fc12fc1;
    constexpr unsigned long kBcachefs = 0xca451a4e;
    constexpr unsigned long kJfs = 0x3153464a;
    constexpr unsigned long kNtfs3 = 0x7366746e;
    constexpr unsigned long kHfsPlus = 0x482b;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case EROFS_SUPER_MAGIC_V1:
    case ISOFS_SUPER_MAGIC:
    case UDF_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case kZfs:
    case kBcachefs:
    case kJfs:
    case kNtfs3:
    case kHfsPlus:
        return true;
    default:
        return false;
    }
}

UniqueFd OpenDirectoryHandle(std::string_view absPath) {
    UniqueFd base;
    std::string tail;
    if (!SplitLongPath(absPath, base, tail))
        return {};
    return UniqueFd(::openat(BaseFd(base), tail.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool IsMountRoot(std::string_view absPath) {
    UniqueFd base;
    std::string tail;
    if (!SplitLongPath(absPath, base, tail))
        return false;
    struct statx stx {};
    if (::statx(BaseFd(base), tail.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &stx) == 0 &&
        (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Kernels before 5.8 do not say; a mount of another file system at least changes st_dev.
    struct stat self {};
    struct stat parent {};
    const std::string parentPath = tail + "/..";
    return ::fstatat(BaseFd(base), tail.c_str(), &self, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(self.st_mode) && ::fstatat(BaseFd(base), parentPath.c_str(), &parent, 0) == 0 &&
           (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino);
}

bool RenameNoReplace(int dirFd, const char* from, const char* to) {
    if (::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // The file system cannot promise not to replace (some network and FUSE ones).
    struct stat st {};
    if (::fstatat(dirFd, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        // A hard link is made only where no name exists, atomically; then the old name goes.
        if (::linkat(dirFd, from, dirFd, to, 0) == 0) {
            if (::unlinkat(dirFd, from, 0) == 0)
                return true;
            const int error = errno;
            ::unlinkat(dirFd, to, 0);
            errno = error;
            return false;
        }
        if (errno == EEXIST)
            return false;
    }
    // Last resort where links cannot be made: look, then rename. A name that appears in the
    // moment between would be replaced; nothing better exists on such a file system.
    if (::fstatat(dirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    return ::renameat(dirFd, from, dirFd, to) == 0;
}

bool StatPath(std::string_view absPath, struct stat& st, bool follow) {
    UniqueFd base;
    std::string tail;
    if (!SplitLongPath(absPath, base, tail))
        return false;
    return ::fstatat(BaseFd(base), tail.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<DevIno> PathChain(std::string_view absPath) {
    std::vector<DevIno> chain;
    UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!dir.Valid() || ::fstat(dir.Get(), &st) != 0)
        return chain;
    chain.push_back(IdentityOf(st));
    std::string component;
    std::size_t pos = 0;
    while (pos < absPath.size()) {
        const std::size_t end = std::min(absPath.find('/', pos), absPath.size());
        component.assign(absPath.substr(pos, end - pos));
        pos = end + 1;
        if (component.empty() || component == ".")
            continue;
        UniqueFd next(::openat(dir.Get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.Valid() || ::fstat(next.Get(), &st) != 0)
            break;
        chain.push_back(IdentityOf(st));
        dir = std::move(next);
    }
    return chain;
}

bool ReadRegularFile(int dirFd, const char* path, std::string& out, std::size_t limit) {
    struct stat st {};
    // Looked at before it is opened: opening a FIFO would block, opening a device may act.
    if (::fstatat(dirFd, path, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    UniqueFd fd(::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.clear();
    char chunk[16384];
    while (out.size() < limit) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        out.append(chunk, std::min(static_cast<std::size_t>(n), limit - out.size()));
    }
    return true;
}

EntryKind ClassifyEntry(int dirFd, const char* name, unsigned char dType) {
    EntryKind kind;
    struct stat st {};
    if (dType == DT_UNKNOWN) {
        // Some file systems (older XFS, some FUSE ones) leave the type out.
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            kind.exists = false;
            return kind;
        }
        if (S_ISDIR(st.st_mode))
            dType = DT_DIR;
        else if (S_ISLNK(st.st_mode))
            dType = DT_LNK;
        else
            return kind;
    }
    if (dType == DT_DIR) {
        kind.folder = true;
    } else if (dType == DT_LNK) {
        kind.symlink = true;
        if (::fstatat(dirFd, name, &st, 0) != 0) {
            kind.dangling = true; // missing target, or a chain of links that loops (ELOOP)
        } else if (S_ISDIR(st.st_mode)) {
            kind.folder = true;
            kind.target = IdentityOf(st);
        }
    }
    return kind;
}

std::optional<EntryKind> ClassifyLinkWithinMount(int dirFd, const char* name) {
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC; // names the target without opening it: nothing can block
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    const long fd = OpenAt2(dirFd, name, how);
    EntryKind kind;
    kind.symlink = true;
    if (fd < 0) {
        // The lookup stayed on the mount up to the failure, so a stat that follows the link
        // fails there the same way: the link leads nowhere.
        if (errno == ENOENT || errno == ENOTDIR) {
            kind.dangling = true;
            return kind;
        }
        // EXDEV (a mount on the way), ELOOP (a loop, or a magic link that a stat would follow),
        // a refused openat2, anything else.
        return std::nullopt;
    }
    const UniqueFd target(static_cast<int>(fd));
    struct stat st {};
    if (::fstat(target.Get(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode)) {
        kind.folder = true;
        kind.target = IdentityOf(st);
    }
    return kind;
}

const struct dirent64* DirStream::Next() noexcept {
    for (;;) {
        if (pos_ >= filled_) {
            if (ended_)
                return nullptr;
            ssize_t n;
            do
                n = ::getdents64(fd_, buffer_.data(), buffer_.size());
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                ended_ = true;
                return nullptr;
            }
            filled_ = static_cast<std::size_t>(n);
            pos_ = 0;
        }
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.data() + pos_);
        pos_ += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        return entry;
    }
}

void HiddenNames::Load(int dirFd) {
    loaded_ = true;
    names_.clear();
    std::string text;
    // A list of a megabyte is already far beyond any that a file manager writes.
    if (!ReadRegularFile(dirFd, ".hidden", text, std::size_t{1} << 20))
        return;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        if (end > pos)
            names_.emplace_back(text, pos, end - pos);
        pos = end + 1;
    }
    std::sort(names_.begin(), names_.end());
}

bool HiddenNames::Contains(std::string_view name) const noexcept {
    return std::binary_search(names_.begin(), names_.end(), name,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

} // namespace ravelmark::posix
