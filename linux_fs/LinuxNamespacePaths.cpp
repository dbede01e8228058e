// What the window asks of single items by their paths: resolving a path as a root, whether an
// item may take a new name, and renaming it. Each of them stats or opens something that may lie
// on a mount that does not answer, so the calls run on the namespace's question thread
// (ReaderThread.h) while the caller waits with the namespace's poll: the window keeps answering,
// and a stop abandons the call. A job owns copies of everything it reads and writes, since an
// abandoned one may run on long after its caller has gone on.

#include "LinuxNamespace.h"

#include "PathText.h"
#include "PosixDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace ravelmark {

namespace {

// What a path leads to, as the resolve of a root needs it.
struct PathFacts {
    bool found = false;   // the path's own entry exists
    bool link = false;    // it is a symbolic link
    bool reached = false; // the link's target, or the entry itself, was stat'ed
    bool failed = false;  // the entry or its target cannot be reached because of an error
    struct stat st {};    // what it leads to, when reached
};

// A link whose target is missing, or lies where the user may not look, leads nowhere: it is an
// item of its own that is no folder. Any other errno says that the target could not be asked
// (a share whose server went away, an I/O error), not what it is.
bool LeadsNowhere(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EACCES ||
           error == ENAMETOOLONG;
}

PathFacts LookAt(const std::string& path) {
    PathFacts facts;
    struct stat own {};
    if (!posix::StatPath(path, own, false))
        return facts;
    facts.found = true;
    facts.link = S_ISLNK(own.st_mode);
    if (!facts.link) {
        facts.st = own;
        facts.reached = true;
    } else if (posix::StatPath(path, facts.st, true)) {
        facts.reached = true;
    } else {
        facts.failed = !LeadsNowhere(errno);
        return facts;
    }
    if (S_ISDIR(facts.st.st_mode)) {
        // A folder that can no longer be opened because of an error is not listed as anything
        // else; one that the user may not read stays a folder without items.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0)
            ::close(fd);
        else if (errno != EACCES && errno != EPERM && errno != ENAMETOOLONG)
            facts.failed = true;
    }
    return facts;
}

// Whether the item at `path` is the home trash's directory or its files folder, or lies in
// either, however the path reaches it (a link to the trash or into it): by the identity of those
// folders against the item's real ancestors, not by the path's text.
bool InTrash(const std::string& trashDir, const std::string& trashFiles, const std::string& path) {
    if (path.starts_with(trashDir) &&
        (path.size() == trashDir.size() || path[trashDir.size()] == '/'))
        return true;
    // No trash, nothing in it.
    struct stat st {};
    if (::stat(trashDir.c_str(), &st) != 0)
        return false;
    const posix::DevIno trashId = posix::IdentityOf(st);
    std::optional<posix::DevIno> filesId;
    if (::stat(trashFiles.c_str(), &st) == 0)
        filesId = posix::IdentityOf(st);
    const auto isTrash = [&](const posix::DevIno& id) { return id == trashId || id == filesId; };
    // The item itself: a link to the trash is the link's own entry, and may take a new name.
    if (::lstat(path.c_str(), &st) == 0 && isTrash(posix::IdentityOf(st)))
        return true;
    // Its folder, reached as the path reaches it, then that folder's real parents up to the top
    // of the tree: a link to a folder deep in the trash has the trash among them, though not in
    // its text.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    posix::UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The depth a path can reach bounds the climb, whatever the file system answers.
    for (int depth = 0; dir.Valid() && depth < 4096; ++depth) {
        if (::fstat(dir.Get(), &st) != 0)
            return false;
        const posix::DevIno id = posix::IdentityOf(st);
        if (isTrash(id))
            return true;
        posix::UniqueFd parent(::openat(dir.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat up {};
        if (!parent.Valid() || ::fstat(parent.Get(), &up) != 0 || posix::IdentityOf(up) == id)
            return false; // the top: its ".." is itself
        dir = std::move(parent);
    }
    return false;
}

} // namespace

void LinuxNamespace::Ask(std::function<void()> job) {
    auto run = [job = std::move(job)](std::span<std::byte>) { job(); };
    const auto poll = [this] { WhileWaiting(); };
    if (asking_) {
        ReaderThread own;
        own.Run(std::move(run), poll);
        return;
    }
    asking_ = true;
    struct Done {
        bool& asking;
        ~Done() { asking = false; }
    } done{asking_};
    questions_.Run(std::move(run), poll);
}

std::optional<OwnedItem> LinuxNamespace::ResolvePath(std::string_view text) {
    std::optional<std::string> path = NormaliseAbsolutePath(text);
    if (!path)
        return std::nullopt;
    auto facts = std::make_shared<PathFacts>();
    Ask([facts, owned = *path] { *facts = LookAt(owned); });
    if (!facts->found || facts->failed)
        return std::nullopt;
    std::uint8_t flags = facts->link ? lfSymlink : 0;
    if (!facts->reached)
        return OwnedItem{std::move(*path), lkPath, static_cast<std::uint8_t>(flags | lfDangling)};
    if (S_ISDIR(facts->st.st_mode)) {
        flags |= kFolderFlags;
        // The mount table is the kernel's own (/proc/self/mountinfo): reading it never waits on
        // a mount.
        ReadDrivesNow();
        if (const Drive* drive = FindDrive(*path)) {
            std::uint8_t driveFlags = kFolderFlags;
            if (drive->network)
                driveFlags |= lfNetwork;
            if (drive->removable)
                driveFlags |= lfRemovable;
            return OwnedItem{std::move(*path), lkDrive, driveFlags};
        }
    }
    return OwnedItem{std::move(*path), lkPath, flags};
}

bool LinuxNamespace::CanRename(const TShellFolder& item) {
    // What the trash holds keeps its names: a trashed item's name is also the name of its
    // ".trashinfo" file, which a rename would leave without its item.
    std::string path;
    bool mountRootKeepsName = false;
    if (item.Key() == lkEntry) {
        const TShellFolder* base = item.Parent();
        while (base != nullptr && base->Key() == lkEntry)
            base = base->Parent();
        if (base == nullptr || base->Key() == lkTrash || !FolderPath(item, path))
            return false;
    } else if (item.Key() == lkPath) {
        if (item.RelativeId() == "/")
            return false;
        path.assign(item.RelativeId());
        mountRootKeepsName = true;
    } else {
        return false; // virtual folders and drives keep their names
    }
    auto can = std::make_shared<bool>(false);
    Ask([can, path, mountRootKeepsName, trashDir = trashDir_, trashFiles = trashFiles_] {
        *can = !(mountRootKeepsName && posix::IsMountRoot(path)) &&
               !InTrash(trashDir, trashFiles, path);
    });
    return *can;
}

std::optional<OwnedItem> LinuxNamespace::Rename(const TShellFolder& item,
                                                std::string_view newName) {
    if (!IsAcceptableEntryName(newName) || !CanRename(item))
        return std::nullopt;
    std::string directory;
    std::string_view oldName;
    if (item.Key() == lkEntry) {
        if (item.Parent() == nullptr || !FolderPath(*item.Parent(), directory))
            return std::nullopt;
        oldName = item.RelativeId();
    } else {
        directory = ParentPath(item.RelativeId());
        oldName = LastComponent(item.RelativeId());
    }
    OwnedItem renamed{std::string(newName), item.Key(), item.Flags()};
    if (item.Key() == lkPath) {
        renamed.name = directory;
        AppendComponent(renamed.name, newName);
    }
    if (oldName == newName)
        return renamed;
    auto done = std::make_shared<bool>(false);
    Ask([done, directory, from = std::string(oldName), to = std::string(newName)] {
        const posix::UniqueFd dir = posix::OpenDirectoryHandle(directory);
        *done = dir.Valid() && posix::RenameNoReplace(dir.Get(), from.c_str(), to.c_str());
    });
    if (!*done)
        return std::nullopt;
    return renamed;
}

bool IsDirectoryPath(std::string_view text) {
    const std::optional<std::string> path = NormaliseAbsolutePath(text);
    struct stat st {};
    return path && posix::StatPath(*path, st, true) && S_ISDIR(st.st_mode);
}

} // namespace ravelmark
