#include "ReadAheadPool.h"

#include "PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace ravelmark::ahead {

namespace {

// Whether the folder opened for `job`, reached through a link, is one on its own path: a walk
// following it would go round in a circle.
bool LeadsBack(const Job& job, posix::DevIno self) {
    return job.link && job.parentAncestors &&
           std::find(job.parentAncestors->begin(), job.parentAncestors->end(), self) !=
               job.parentAncestors->end();
}

// The device and inode of an open folder, as the kernel knows them already: on a share a stat
// that asks the server would cost a round trip for what the open has just learned.
bool Identify(int fd, struct stat& st) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &stx) == 0 &&
        (stx.stx_mask & STATX_INO) != 0) {
        st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        st.st_ino = stx.stx_ino;
        return true;
    }
    return ::fstat(fd, &st) == 0;
}

} // namespace

bool WillList(const ReadAhead::Pool& pool, const Job& job) {
    const AheadFolder& folder = *job.folder;
    if (folder.level >= pool.plan.listedLevels)
        return false;
    if (folder.level == 0 || !pool.plan.admits)
        return true;
    std::string shown;
    AppendShownName(shown, job.name);
    return pool.plan.admits(shown);
}

namespace {

// The rest of a folder read whole: its answers, its path for the links it holds, and its open
// descriptor when it has sub-folders to read. `self` is the folder's identity when known; else
// it is learned here if the folders below need it. False when it cannot be learned.
bool Finish(const ReadAhead::Pool& pool, const Job& job, std::optional<posix::DevIno> self,
            posix::UniqueFd fd, Outcome& out) {
    out.reading.local = out.local;
    out.whole = true;
    out.anyListed = out.reading.HasItems(pool.plan.types);
    bool sub = false;
    for (const FolderReading::Entry& entry : out.reading.entries)
        sub = sub || Qualifies(entry, pool.plan.types);
    // The path is known to the folders that are walked below and to those whose links are
    // checked against it; a folder of files needs none (a wide folder holds many such).
    if (sub || !out.reading.targets.empty()) {
        if (!self) {
            struct stat st {};
            if (::fstat(fd.Get(), &st) != 0)
                return false;
            self = posix::IdentityOf(st);
        }
        auto ancestors = std::make_shared<std::vector<posix::DevIno>>(
            job.folder->level == 0
                ? posix::PathChain(job.folder->path)
                : (job.parentAncestors ? *job.parentAncestors : std::vector<posix::DevIno>()));
        if (ancestors->empty() || ancestors->back() != *self)
            ancestors->push_back(*self);
        out.ancestors = std::move(ancestors);
    }
    if (sub)
        out.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
    return true;
}

} // namespace

std::optional<Outcome> ReadHere(const ReadAhead::Pool& pool, const Job& job,
                                std::span<std::byte> buffer) {
    if (!job.parentFd || !job.parentLocal)
        return std::nullopt;
    // A link is followed as far as its parent's mount reaches; what leads past it goes to the
    // readers.
    posix::UniqueFd fd =
        job.link ? posix::OpenDirectoryWithinMount(job.parentFd->Get(), job.name.c_str())
                 : posix::OpenDirectoryBelow(job.parentFd->Get(), job.name.c_str());
    if (!fd.Valid())
        return std::nullopt;
    Outcome out;
    // Opened without crossing a mount: on its parent's device. Its inode is asked only where a
    // loop check needs it: for a link now, for a folder with sub-folders or links once read.
    std::optional<posix::DevIno> self;
    if (job.link) {
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0)
            return std::nullopt;
        self = posix::IdentityOf(st);
        if (LeadsBack(job, *self))
            return out; // leads back onto its own path: not opened
    }
    out.opened = true;
    out.dev = job.parentDev;
    out.local = true;
    if (!WillList(pool, job)) {
        // Small folders are read whole to answer; a large one is left to a reader's probe.
        FolderReading probe;
        if (!ReadWholeFolder(fd.Get(), buffer, kProbeLimit, probe, LinkLookup::kWithinMount))
            return std::nullopt;
        out.anyListed = probe.HasItems(pool.plan.types);
        return out;
    }
    if (!ReadWholeFolder(fd.Get(), buffer, std::numeric_limits<std::size_t>::max(), out.reading,
                         LinkLookup::kWithinMount) ||
        !Finish(pool, job, self, std::move(fd), out))
        return std::nullopt;
    return out;
}

Outcome Read(const ReadAhead::Pool& pool, const Job& job, std::span<std::byte> buffer) {
    Outcome out;
    const AheadFolder& folder = *job.folder;
    if (pool.hook)
        pool.hook(folder.path);
    const bool start = folder.level == 0;
    posix::UniqueFd fd;
    if (start)
        fd = posix::OpenDirectory(folder.path, true);
    else if (job.parentFd)
        // A real directory opens without following, so that one replaced by a link meanwhile
        // cannot slip past the loop check.
        fd = posix::OpenDirectoryAt(job.parentFd->Get(), job.name.c_str(), job.link);
    else
        fd = posix::OpenDirectory(folder.path, job.link);
    struct stat st {};
    if (!fd.Valid() || !Identify(fd.Get(), st)) {
        out.error = errno;
        return out;
    }
    out.dev = st.st_dev;
    if (start) {
        struct stat parent {};
        if (pool.below && posix::OnKernelFileSystem(fd.Get()) &&
            (!posix::StatPath(ParentPath(folder.path), parent, true) || parent.st_dev != st.st_dev))
            return out;
        out.local = posix::OnLocalFileSystem(fd.Get());
    } else if (st.st_dev != job.parentDev) {
        // Another mount: a kernel file system below the start is not entered; whether it is on
        // this machine's disks is learned once here, and its folders inherit it.
        if (posix::OnKernelFileSystem(fd.Get()))
            return out;
        out.local = posix::OnLocalFileSystem(fd.Get());
    } else {
        out.local = job.parentLocal;
    }
    const posix::DevIno self = posix::IdentityOf(st);
    if (LeadsBack(job, self))
        return out; // leads back onto its own path
    out.opened = true;
    if (!WillList(pool, job)) {
        out.anyListed = ProbeFolder(fd.Get(), buffer, pool.plan.types);
        return out;
    }
    if (!ReadWholeFolder(fd.Get(), buffer, std::numeric_limits<std::size_t>::max(), out.reading,
                         LinkLookup::kAnywhere))
        out.reading = FolderReading();
    if (!Finish(pool, job, self, std::move(fd), out))
        out = Outcome(); // lists as nothing, as a folder that could not be read
    return out;
}

} // namespace ravelmark::ahead
