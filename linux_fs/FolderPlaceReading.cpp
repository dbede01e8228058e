#include "FolderPlaceReading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace ravelmark {

namespace {

bool Contains(const std::vector<posix::DevIno>& dirs, posix::DevIno dir) {
    return std::find(dirs.begin(), dirs.end(), dir) != dirs.end();
}

bool IdentityOfFd(int fd, posix::DevIno& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    out = posix::IdentityOf(st);
    return true;
}

// The device of an open folder; 0 when it cannot be told.
dev_t DeviceOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_dev : 0;
}

// Whether the open folder lies on a kernel file system that the walk reached from another file
// system (its parent on a different device): such a mount is not entered.
bool EntersKernelFileSystem(int fd, dev_t parentDev) {
    return posix::OnKernelFileSystem(fd) && DeviceOf(fd) != parentDev;
}

dev_t DeviceOfPlaceParent(const FolderPlace& place) {
    struct stat st {};
    if (place.parentFd ? ::fstat(place.parentFd->Get(), &st) == 0
                       : posix::StatPath(place.parentPath, st, true))
        return st.st_dev;
    return 0;
}

// Reads each sub-folder of `reading` that its listing will yield, as the walk will ask about
// it: whole when small enough (kept for its own listing), else up to the first item that counts.
//
// On the walk's own thread (`onWalkThread`, for a folder on a local file system) nothing is done
// that could reach another file system: a sub-folder that a link leads to, or whose reading would
// have to look where its links lead, is left to be asked about on its own.
void PeekSubFolders(const FolderReading& reading, const std::vector<posix::DevIno>* ancestors,
                    TShellObjectTypes types, std::size_t budget, std::size_t fdLimit,
                    std::size_t keptLimit, std::span<std::byte> buffer, bool onWalkThread,
                    std::vector<FolderPeek>& peeks,
                    std::vector<std::pair<std::size_t, std::string>>& deferred) {
    const int dirFd = reading.fd->Get();
    const dev_t dirDev = DeviceOf(dirFd);
    std::size_t bytes = 0;
    std::size_t fds = 0;
    std::size_t nextTarget = 0;
    for (const FolderReading::Entry& entry : reading.entries) {
        if (!FolderReading::IsFolder(entry))
            continue;
        const posix::DevIno* target =
            entry.type == DT_LNK ? &reading.targets[nextTarget++] : nullptr;
        FolderPeek& peek = peeks.emplace_back();
        if (entry.hidden && (types & otHidden) == 0)
            continue; // never yielded, never asked about
        peek.known = true;
        const std::string name(reading.Name(entry));
        posix::UniqueFd fd;
        if (target != nullptr && (onWalkThread || (entry.link & FolderReading::kLinkUnresolved))) {
            peek.known = false;
            continue;
        }
        bool local = reading.local;
        if (target != nullptr) {
            // A link that leads back onto the path is cut: it has no items.
            posix::DevIno opened;
            if (ancestors == nullptr || Contains(*ancestors, *target))
                continue;
            fd = posix::OpenDirectoryAt(dirFd, name.c_str(), true);
            if (!fd.Valid()) {
                peek.error = errno;
                continue;
            }
            if (!IdentityOfFd(fd.Get(), opened) || Contains(*ancestors, opened) ||
                EntersKernelFileSystem(fd.Get(), dirDev))
                continue;
            local = posix::OnLocalFileSystem(fd.Get());
        } else {
            // Without crossing into another mount. A mount point is asked about on its own
            // when the walk comes to it: its file system may be one that never answers, and the
            // folder's other entries are listed meanwhile.
            fd = posix::OpenDirectoryBelow(dirFd, name.c_str());
            if (!fd.Valid() && (errno == EXDEV || errno == ENOSYS)) {
                peek.known = false;
                continue;
            }
            if (!fd.Valid()) {
                peek.error = errno;
                continue;
            }
        }
        FolderReading sub;
        if (ReadWholeFolder(fd.Get(), buffer, keptLimit, sub, LinkLookup::kWithinMount)) {
            peek.anyListed = sub.HasItems(types);
            peek.anyFolders = sub.HasItems(otFolders);
            // Over the budget only the answers are kept: the folder is read again when listed.
            if (bytes >= budget)
                continue;
            sub.local = local;
            if (sub.HasSubFolderEntry() && fds < fdLimit) {
                sub.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
                ++fds;
            }
            bytes += sub.Bytes();
            peek.reading = std::move(sub);
            continue;
        }
        // Too large to keep, or it holds a link that leads past its mount: probed from the
        // start, as any other folder, where a probe may look where links lead.
        if (onWalkThread) {
            peek.known = false;
            deferred.emplace_back(peeks.size() - 1, name);
            continue;
        }
        if (::lseek(fd.Get(), 0, SEEK_SET) != 0)
            continue;
        peek.anyListed = ProbeFolder(fd.Get(), buffer, types);
        if (types == otFolders)
            peek.anyFolders = peek.anyListed;
        else if (::lseek(fd.Get(), 0, SEEK_SET) == 0)
            peek.anyFolders = ProbeFolder(fd.Get(), buffer, otFolders);
    }
}

} // namespace

posix::UniqueFd OpenPlace(const FolderPlace& place) {
    posix::UniqueFd fd;
    if (place.parentFd)
        // A real directory opens without following, so that one replaced by a link meanwhile
        // cannot slip past the loop check.
        fd = posix::OpenDirectoryAt(place.parentFd->Get(), place.name.c_str(), place.link);
    else if (!place.path.empty())
        fd = posix::OpenDirectory(place.path, place.follow);
    if (!fd.Valid())
        return {}; // errno says why
    // The parent's device is looked up only for a folder on a kernel file system. What is not
    // entered is a folder without items, not one that failed: errno 0, as after a loop.
    if (place.below && posix::OnKernelFileSystem(fd.Get()) &&
        DeviceOf(fd.Get()) != DeviceOfPlaceParent(place)) {
        errno = 0;
        return {};
    }
    if (!place.link)
        return fd;
    // Checked on the opened directory itself, so that the answer holds for what is read. The
    // folders above: the parent's path as the walk came (links followed), so that "/" and the
    // folders above the root count too, and the parent's open descriptor in case it moved.
    posix::DevIno target;
    if (!IdentityOfFd(fd.Get(), target))
        return {};
    std::vector<posix::DevIno> above;
    if (place.parentAncestors) {
        above = *place.parentAncestors;
    } else {
        above = posix::PathChain(place.parentPath);
        posix::DevIno parent;
        if (place.parentFd && IdentityOfFd(place.parentFd->Get(), parent))
            above.push_back(parent);
    }
    errno = 0;
    return Contains(above, target) ? posix::UniqueFd() : std::move(fd);
}

// Lists a folder: over `kept`, or over the folder at `place`, opened and read whole however
// large (only a folder with more than 4 GB of names, past what a reading's offsets reach, would
// list as empty); then reads its sub-folders as the walk will ask about them. `onWalkThread`:
// see PeekSubFolders.
void ListFolder(std::optional<FolderReading> kept, const FolderPlace& place,
                TShellObjectTypes types, std::span<std::byte> buffer, bool onWalkThread,
                ListOutcome& outcome) {
    FolderReading& reading = outcome.reading;
    const bool wasKept = kept.has_value();
    if (wasKept)
        reading = std::move(*kept);
    if (!wasKept || (!reading.fd && reading.HasSubFolderEntry())) {
        posix::UniqueFd fd = OpenPlace(place);
        if (!wasKept && !fd.Valid()) {
            outcome.error = errno;
            return;
        }
        const LinkLookup links =
            place.linksWithinMount ? LinkLookup::kWithinMountElseFolder : LinkLookup::kAnywhere;
        if (!wasKept && !ReadWholeFolder(fd.Get(), buffer, std::numeric_limits<std::size_t>::max(),
                                         reading, links))
            reading = FolderReading();
        if (fd.Valid()) {
            reading.local = posix::OnLocalFileSystem(fd.Get());
            reading.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
        }
    }
    outcome.listed = true;
    if ((types & otFolders) == 0 || !reading.fd)
        return;
    // Its links to folders are checked against its path as they are listed.
    if (!reading.targets.empty()) {
        std::vector<posix::DevIno> ancestors = posix::PathChain(place.ownPath);
        posix::DevIno own;
        if (IdentityOfFd(reading.fd->Get(), own))
            ancestors.push_back(own);
        outcome.ancestors = std::move(ancestors);
    }
    PeekSubFolders(reading, outcome.ancestors ? &*outcome.ancestors : nullptr, types,
                   FolderReaderLimits::kPeekBudget, FolderReaderLimits::kKeptFds,
                   FolderReaderLimits::kKeptLimit, buffer, onWalkThread, outcome.peeks,
                   outcome.deferred);
}

} // namespace ravelmark
