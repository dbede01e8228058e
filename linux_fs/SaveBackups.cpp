/*
 * Keeps the link between a backup and its target in the folder itself: a save writes a small
 * record beside its backup, and a later scan pairs the two again. The scan starts from the backup
 * names, so a record without its backup is not reported. Entries are opened relative to the
 * folder's descriptor, and the path text serves only to build the results.
 */
#include "SaveBackups.h"

#include "PathText.h"
#include "PosixDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ravelmark {

namespace {

constexpr std::size_t kRandomLetters = 8;

// The prefix has 18 characters, so a backup's name has exactly 26; its record, with ".of" added,
// has 29 and is not taken for a backup.
bool IsBackupName(std::string_view name) {
    if (name.size() != kBackupPrefix.size() + kRandomLetters || !name.starts_with(kBackupPrefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kBackupPrefix.size()), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string Joined(const std::string& folderPath, const std::string& name) {
    return (folderPath == "/" ? "" : folderPath) + "/" + name;
}

} // namespace

bool RecordBackup(int folder, const std::string& backupName, const std::string& targetName) {
    const std::string record = backupName + std::string(kBackupRecordSuffix);
    // O_EXCL makes an existing record a failure, so the unlink below can only remove the file made
    // here.
    posix::UniqueFd fd(::openat(folder, record.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid())
        return false;
    const std::string text = targetName + "\n";
    std::size_t done = 0;
    // A write may take only part of the text, so the loop goes on from what was taken; an error
    // other than EINTR leaves `done` short, which counts as failure.
    while (done < text.size()) {
        const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done == text.size() && ::fsync(fd.Get()) == 0)
        return true;
    ::unlinkat(folder, record.c_str(), 0);
    return false;
}

std::vector<InterruptedSave> FindInterruptedSaves(int folder, const std::string& folderPath) {
    std::vector<InterruptedSave> found;
    // A descriptor of its own, because closedir closes it and the caller's must stay open.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return found;
    DIR* stream = ::fdopendir(listed); // owns the descriptor from here on
    if (stream == nullptr) {
        ::close(listed);
        return found;
    }
    std::vector<std::string> backups;
    while (const dirent* entry = ::readdir(stream))
        if (IsBackupName(entry->d_name))
            backups.emplace_back(entry->d_name);
    ::closedir(stream);
    // readdir gives no particular order.
    std::sort(backups.begin(), backups.end());

    for (const std::string& backup : backups) {
        std::string target;
        const std::string record = backup + std::string(kBackupRecordSuffix);
        if (!posix::ReadRegularFile(folder, record.c_str(), target, 4096) ||
            !target.ends_with('\n'))
            continue;
        // The newline is written last, so its presence showed that the name was not cut short.
        target.pop_back();
        if (!IsAcceptableEntryName(target))
            continue;
        // Neither blocks nor follows: the name was a regular file when its save made it.
        posix::UniqueFd fd(::openat(folder, backup.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A save still running holds its backup locked.
        if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;
        // A flock failure other than EWOULDBLOCK also leads here, so the backup is reported rather
        // than hidden. A shared lock taken above ends when `fd` closes.
        found.push_back({Joined(folderPath, target), Joined(folderPath, backup)});
    }
    return found;
}

} // namespace ravelmark
