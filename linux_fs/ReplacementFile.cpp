#include "ReplacementFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

namespace ravelmark {

namespace {

// Short names, so that they fit beside a target whose own name has the full 255 bytes.
constexpr std::string_view kTemporaryPrefix = ".ravelmark-";
constexpr int kNameAttempts = 100;
constexpr std::size_t kCopyBlock = 256 * 1024;

// The names only have to differ: O_EXCL and linkat refuse a name that exists, whoever made it.
std::string RandomName(std::string_view prefix) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string name(prefix);
    for (int i = 0; i < 8; ++i)
        name += kLetters[random() % kLetters.size()];
    return name;
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file is given its name through /proc/self/fd; without /proc it could never get one.
bool UnnamedFilesUsable() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

// A new file under a fresh name in the folder; `name` receives the name.
posix::UniqueFd CreateNamed(int folder, std::string_view prefix, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = RandomName(prefix);
        posix::UniqueFd fd(::openat(folder, candidate.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.Valid()) {
            name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace

int FileCalls::OpenUnnamed(int folder, mode_t mode) {
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

ssize_t FileCalls::WriteAt(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}

int FileCalls::Reserve(int fd, off_t size) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
}

int FileCalls::Truncate(int fd, off_t size) {
    return ::ftruncate(fd, size);
}

int FileCalls::Sync(int fd) {
    return ::fsync(fd);
}

FileCalls& FileCalls::System() {
    static FileCalls calls;
    return calls;
}

ReplacementFile::~ReplacementFile() {
    RemoveName(temporaryName_);
    RemoveBackup();
}

bool ReplacementFile::Open(std::string_view path) {
    auto found = FindSaveTarget(path);
    if (!found)
        return false;
    target_ = std::move(*found);
    interrupted_ = FindInterruptedSaves(target_.folder.Get(), target_.folderPath);
    struct stat st {};
    if (::fstatat(target_.folder.Get(), target_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && MakeTemporary(0666); // 0666 less the umask, as any new file
    // Anything but a regular file is only looked at: opening a FIFO blocks, opening a device
    // can act on it.
    if (!S_ISREG(st.st_mode))
        return false;
    // Should the name turn into a FIFO or a link after the look, the open neither blocks nor
    // follows, and fstat sees the change.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    existing_.Reset(::openat(target_.folder.Get(), target_.name.c_str(), O_RDWR | flags));
    readable_ = existing_.Valid();
    if (!readable_ && errno == EACCES)
        existing_.Reset(::openat(target_.folder.Get(), target_.name.c_str(), O_WRONLY | flags));
    if (!existing_.Valid() || ::fstat(existing_.Get(), &existingStat_) != 0 ||
        !S_ISREG(existingStat_.st_mode) ||
        posix::IdentityOf(existingStat_) != posix::IdentityOf(st))
        return false;
    if (!MakeTemporary(0600))
        return false;
    // Decided now, so that a target that cannot be written either way is refused before
    // anything is written: with more names than one a rename would part them.
    inPlace_ = existingStat_.st_nlink > 1 || !TakeAttributesOfTarget();
    return !inPlace_ || readable_; // writing in place first copies the earlier contents
}

bool ReplacementFile::MakeTemporary(mode_t mode) {
    if (UnnamedFilesUsable()) {
        temporary_.Reset(calls_.OpenUnnamed(target_.folder.Get(), mode));
        if (temporary_.Valid())
            return true;
        // The ways in which a kernel or a file system says it has no unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    temporary_ = CreateNamed(target_.folder.Get(), kTemporaryPrefix, mode, temporaryName_);
    return temporary_.Valid();
}

// Extended attributes (ACLs, security labels) are not copied: a target that has any is written
// in place instead, which keeps them all.
bool ReplacementFile::TakeAttributesOfTarget() {
    const int fd = temporary_.Get();
    const mode_t mode = existingStat_.st_mode & 07777;
    struct stat st {};
    // The owner first: changing it clears the set-user-ID and set-group-ID bits. Giving a file
    // to another user takes root; fstat catches a set-group-ID bit that fchmod dropped quietly.
    return ::flistxattr(existing_.Get(), nullptr, 0) <= 0 &&
           ::fchown(fd, existingStat_.st_uid, existingStat_.st_gid) == 0 &&
           ::fchmod(fd, mode) == 0 && ::fstat(fd, &st) == 0 && st.st_uid == existingStat_.st_uid &&
           st.st_gid == existingStat_.st_gid && (st.st_mode & 07777) == mode;
}

void ReplacementFile::Append(std::string_view bytes) {
    while (!failed_ && !bytes.empty()) {
        const ssize_t n = calls_.WriteAt(temporary_.Get(), bytes.data(), bytes.size(), size_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        size_ += n;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

ReplacementFile::Outcome ReplacementFile::Commit() {
    if (failed_ || !temporary_.Valid())
        return Outcome::CannotWrite;
    // The attributes again now that every byte is written: a write by anyone but root has
    // cleared a set-user-ID bit.
    if (existing_.Valid() && !inPlace_ && !TakeAttributesOfTarget())
        inPlace_ = true;
    if (calls_.Sync(temporary_.Get()) != 0)
        return Outcome::CannotWrite;
    if (!existing_.Valid())
        return PlaceNew();
    return inPlace_ ? WriteInPlace() : RenameOverTarget();
}

ReplacementFile::Outcome ReplacementFile::PlaceNew() {
    const int folder = target_.folder.Get();
    bool placed;
    if (temporaryName_.empty()) {
        placed = ::linkat(AT_FDCWD, ProcPath(temporary_.Get()).c_str(), folder,
                          target_.name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    } else {
        placed = posix::RenameNoReplace(folder, temporaryName_.c_str(), target_.name.c_str());
        if (placed)
            temporaryName_.clear();
    }
    if (!placed)
        return errno == EEXIST ? Outcome::CannotCreate : Outcome::CannotWrite;
    SyncFolder();
    return Outcome::Placed;
}

bool ReplacementFile::NameTemporary() {
    const std::string from = ProcPath(temporary_.Get());
    for (int attempt = 0; temporaryName_.empty() && attempt < kNameAttempts; ++attempt) {
        std::string name = RandomName(kTemporaryPrefix);
        if (::linkat(AT_FDCWD, from.c_str(), target_.folder.Get(), name.c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
            temporaryName_ = std::move(name);
        else if (errno != EEXIST)
            return false;
    }
    return !temporaryName_.empty();
}

// Whether the target's name still holds the file that Open looked at: what came there
// meanwhile was never looked at, and is not replaced.
bool ReplacementFile::TargetUnchanged() const {
    struct stat st {};
    return ::fstatat(target_.folder.Get(), target_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           posix::IdentityOf(st) == posix::IdentityOf(existingStat_);
}

ReplacementFile::Outcome ReplacementFile::RenameOverTarget() {
    const int folder = target_.folder.Get();
    if (!NameTemporary())
        return Outcome::CannotWrite;
    if (!TargetUnchanged())
        return Outcome::CannotCreate;
    if (::renameat(folder, temporaryName_.c_str(), folder, target_.name.c_str()) != 0) {
        // A file mounted at the target's name (a bind mount) cannot be renamed over.
        if (errno == EBUSY)
            return WriteInPlace();
        return Outcome::CannotWrite;
    }
    temporaryName_.clear();
    SyncFolder();
    return Outcome::Placed;
}

ReplacementFile::Outcome ReplacementFile::WriteInPlace() {
    if (!readable_)
        return Outcome::CannotWrite;
    const int target = existing_.Get();
    // 1. The earlier contents go to a backup beside the target, synced together with its name
    //    and the record of the target it belongs to before the target is touched: from then on
    //    a failure, a kill or a crash finds them there, and the next save into this folder tells
    //    the user. Only the owner may read it, whatever the target's mode. The lock, held until
    //    this save returns, tells a running save from a killed one.
    posix::UniqueFd backup = CreateNamed(target_.folder.Get(), kBackupPrefix, 0600, backupName_);
    if (backup.Valid())
        (void)::flock(backup.Get(), LOCK_EX | LOCK_NB); // a file just made: nobody else holds it
    off_t earlierSize = 0;
    if (!backup.Valid() || !CopyFile(target, backup.Get(), earlierSize) ||
        calls_.Sync(backup.Get()) != 0 ||
        !RecordBackup(target_.folder.Get(), backupName_, target_.name) || !SyncFolder()) {
        RemoveBackup();
        return Outcome::CannotWrite;
    }
    // 2. Room for the new contents, so that a full disk fails here, before an earlier byte
    //    changes. Some file systems cannot reserve; there a full disk fails in step 3.
    if (size_ > 0 && calls_.Reserve(target, size_) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        RemoveBackup();
        return Outcome::CannotWrite;
    }
    // 3. The new contents over the old, from the first byte.
    off_t written = 0;
    if (CopyFile(temporary_.Get(), target, written) && calls_.Truncate(target, size_) == 0 &&
        calls_.Sync(target) == 0) {
        RemoveBackup();
        return Outcome::Placed;
    }
    // 4. The earlier contents back from the backup.
    off_t restored = 0;
    if (CopyFile(backup.Get(), target, restored) && calls_.Truncate(target, earlierSize) == 0 &&
        calls_.Sync(target) == 0) {
        RemoveBackup();
        return Outcome::CannotWrite;
    }
    // Even that failed: the backup stays, and the caller names it. Its record goes: the user is
    // told now, and a later save need not tell of it as of an interrupted one.
    const std::string& folderPath = target_.folderPath;
    keptPath_ = (folderPath == "/" ? "" : folderPath) + "/" + backupName_;
    ::unlinkat(target_.folder.Get(), (backupName_ + std::string(kBackupRecordSuffix)).c_str(), 0);
    backupName_.clear();
    return Outcome::EarlierContentsKept;
}

// Copies the whole of `from` over the start of `to`; `size` receives the bytes copied.
bool ReplacementFile::CopyFile(int from, int to, off_t& size) {
    std::vector<char> block(kCopyBlock);
    size = 0;
    for (;;) {
        const ssize_t got = ::pread(from, block.data(), block.size(), size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = calls_.WriteAt(to, block.data() + done,
                                               static_cast<std::size_t>(got - done), size + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
        size += got;
    }
}

// The backup first, then its record: a record left alone by a kill in between names no backup,
// and is never reported.
void ReplacementFile::RemoveBackup() {
    if (backupName_.empty())
        return;
    std::string record = backupName_ + std::string(kBackupRecordSuffix);
    RemoveName(backupName_);
    RemoveName(record);
}

void ReplacementFile::RemoveName(std::string& name) {
    if (!name.empty())
        ::unlinkat(target_.folder.Get(), name.c_str(), 0);
    name.clear();
}

// Makes a name just made or changed in the folder last through a crash. A folder that may not
// be read cannot be opened to sync it; its file system's own course then has to do.
bool ReplacementFile::SyncFolder() {
    posix::UniqueFd folder(::openat(target_.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return !folder.Valid() || calls_.Sync(folder.Get()) == 0;
}

} // namespace ravelmark
