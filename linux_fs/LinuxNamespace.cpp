#include "LinuxNamespace.h"

#include "FolderEnumerator.h"
#include "PathText.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace ravelmark {

namespace {

// The desktop lists these before its directory's entries, in this order.
constexpr std::array<ItemRecord, 4> kDesktopFolders = {{
    {LinuxNamespace::kHomeTag, lkHome, LinuxNamespace::kFolderFlags},
    {LinuxNamespace::kComputerTag, lkComputer, LinuxNamespace::kFolderFlags},
    {LinuxNamespace::kNetworkTag, lkNetwork, LinuxNamespace::kFolderFlags},
    {LinuxNamespace::kTrashTag, lkTrash, LinuxNamespace::kFolderFlags},
}};

} // namespace

LinuxNamespace::LinuxNamespace(LinuxNamespaceOptions options)
    : options_(std::move(options)), desktop_(*this, nullptr, kDesktopTag, lkDesktop, kFolderFlags) {
    options_.Complete();
    // The home trash of the freedesktop trash layout; trashed files keep their names in files/.
    trashDir_ = options_.dataHome + "/Trash";
    trashFiles_ = trashDir_ + "/files";
}

LinuxNamespace::~LinuxNamespace() = default;

bool LinuxNamespace::FolderPath(const TShellFolder& item, std::string& out) const {
    // Entries hang in a chain under an item with a path of its own; names are gathered upward
    // and appended downward.
    std::array<std::string_view, 64> near{};
    std::vector<std::string_view> far;
    std::size_t count = 0;
    const TShellFolder* at = &item;
    for (; at != nullptr && at->Key() == lkEntry; at = at->Parent()) {
        if (count < near.size())
            near[count] = at->RelativeId();
        else
            far.push_back(at->RelativeId());
        ++count;
    }
    if (at == nullptr || !BasePath(*at, out))
        return false;
    for (std::size_t i = count; i-- > 0;)
        AppendComponent(out, i < near.size() ? near[i] : far[i - near.size()]);
    return true;
}

bool LinuxNamespace::BasePath(const TShellFolder& base, std::string& out) const {
    switch (base.Key()) {
    case lkDesktop:
        out = options_.desktopDir;
        return true;
    case lkHome:
        out = options_.home;
        return true;
    case lkTrash:
        out = trashFiles_;
        return true;
    case lkDrive:
        out.assign(base.RelativeId());
        return true;
    case lkPath:
        // A root that cannot be opened as a folder lists the desktop's folder in its place, so
        // the entries found under a file come from the desktop directory.
        if (!base.IsFolder())
            out = options_.desktopDir;
        else
            out.assign(base.RelativeId());
        return true;
    default:
        return false; // Computer and Network list mounts, not entries
    }
}

posix::UniqueFd LinuxNamespace::OpenFolder(const TShellFolder& item) {
    const bool entry = item.Key() == lkEntry;
    if (!item.IsFolder() || (entry && (item.Flags() & lfLoopCut) != 0))
        return {};
    const bool link = entry && (item.Flags() & lfSymlink) != 0;
    // A child asked about while its parent is being listed opens relative to the parent: one
    // name to look up instead of the whole path. A real directory opens without following, so
    // that one replaced by a link meanwhile cannot slip past the loop check.
    FolderListing* parent = entry ? reader_.ListingOf(item.Parent()) : nullptr;
    posix::UniqueFd fd;
    if (parent != nullptr) {
        const std::string name(item.RelativeId());
        fd = posix::OpenDirectoryAt(parent->Fd(), name.c_str(), link);
    } else {
        std::string path;
        if (!FolderPath(item, path))
            return {};
        fd = posix::OpenDirectory(path, !entry || link);
    }
    if (!fd.Valid() || !link)
        return fd;
    // Checked on the opened directory itself, so that the answer holds for what is read.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return {};
    const posix::DevIno target = posix::IdentityOf(st);
    bool loops;
    if (parent != nullptr) {
        KnowAncestors(*parent);
        loops = parent->OnAncestorPath(target);
    } else {
        std::string parentPath;
        if (item.Parent() == nullptr || !FolderPath(*item.Parent(), parentPath))
            return {};
        const auto chain = posix::PathChain(parentPath);
        loops = std::find(chain.begin(), chain.end(), target) != chain.end();
    }
    return loops ? posix::UniqueFd() : std::move(fd);
}

void LinuxNamespace::KnowAncestors(FolderListing& listing) const {
    if (listing.AncestorsKnown())
        return;
    // The path as the walk came (links followed), so that "/" and the folders above the root
    // count too; the open descriptor itself in case the path moved meanwhile.
    std::vector<posix::DevIno> ancestors;
    std::string path;
    if (FolderPath(listing.Folder(), path))
        ancestors = posix::PathChain(path);
    struct stat st {};
    if (::fstat(listing.Fd(), &st) == 0)
        ancestors.push_back(posix::IdentityOf(st));
    listing.SetAncestors(std::move(ancestors));
}

std::unique_ptr<FolderListing> LinuxNamespace::List(const TShellFolder& folder,
                                                    std::optional<FolderReading> kept,
                                                    posix::UniqueFd fd, TShellObjectTypes types) {
    std::unique_ptr<FolderListing> listing =
        reader_.List(folder, std::move(kept), std::move(fd), types);
    // Its links to folders are checked against its path as they are listed.
    if ((types & otFolders) != 0 && !listing->Reading().targets.empty())
        KnowAncestors(*listing);
    return listing;
}

const std::vector<Drive>& LinuxNamespace::ReadDrivesNow() {
    drives_ =
        ReadDrives({options_.mountInfoPath, options_.diskByLabelDir, options_.sysDevBlockDir});
    return drives_;
}

const Drive* LinuxNamespace::FindDrive(std::string_view mountPoint) const noexcept {
    const auto it = std::find_if(drives_.begin(), drives_.end(),
                                 [&](const Drive& d) { return d.mountPoint == mountPoint; });
    return it == drives_.end() ? nullptr : &*it;
}

std::unique_ptr<ItemEnumerator> LinuxNamespace::Enumerate(const TShellFolder& folder,
                                                          TShellObjectTypes types) {
    switch (folder.Key()) {
    case lkComputer:
    case lkNetwork: {
        std::vector<Drive> drives;
        if ((types & otFolders) != 0)
            for (const Drive& drive : ReadDrivesNow())
                if (drive.network == (folder.Key() == lkNetwork))
                    drives.push_back(drive);
        return std::make_unique<DriveEnumerator>(std::move(drives));
    }
    case lkDesktop: {
        // The desktop's own folders are listed even when its directory cannot be read.
        std::span<const ItemRecord> leading;
        if ((types & otFolders) != 0)
            leading = kDesktopFolders;
        return std::make_unique<FolderEnumerator>(
            List(folder, std::nullopt, posix::OpenDirectory(options_.desktopDir), types), types,
            leading);
    }
    case lkTrash:
        // No trash directory yet is an empty trash, not a failure.
        return std::make_unique<FolderEnumerator>(
            List(folder, std::nullopt, posix::OpenDirectory(trashFiles_), types), types);
    default: {
        std::optional<FolderReading> kept;
        if (folder.Key() == lkEntry)
            kept = reader_.TakeKept(folder);
        posix::UniqueFd fd;
        // Opened to be read now, or for a reading kept without its descriptor: its sub-folders
        // are asked about now, relative to it.
        if (!kept || (!kept->fd && kept->HasSubFolderEntry())) {
            fd = OpenFolder(folder);
            if (!kept && !fd.Valid())
                return nullptr;
        }
        return std::make_unique<FolderEnumerator>(
            List(folder, std::move(kept), std::move(fd), types), types);
    }
    }
}

bool LinuxNamespace::HasSubFolders(const TShellFolder& item) {
    return HasItems(item, otFolders);
}

bool LinuxNamespace::HasItems(const TShellFolder& item, TShellObjectTypes types) {
    posix::UniqueFd fd;
    switch (item.Key()) {
    case lkComputer:
    case lkNetwork: {
        if ((types & otFolders) == 0)
            return false;
        const bool network = item.Key() == lkNetwork;
        const auto& drives = ReadDrivesNow();
        return std::any_of(drives.begin(), drives.end(),
                           [&](const Drive& d) { return d.network == network; });
    }
    case lkDesktop:
        if ((types & otFolders) != 0)
            return true;
        fd = posix::OpenDirectory(options_.desktopDir);
        break;
    case lkTrash:
        fd = posix::OpenDirectory(trashFiles_);
        break;
    default: {
        const bool entry = item.Key() == lkEntry;
        // Read ahead already, or being read: no second reading of the folder.
        if (entry)
            if (const std::optional<bool> any = reader_.HasItemsReadAhead(item, types))
                return *any;
        fd = OpenFolder(item);
        // Asked while its parent is listed, it may be read whole and kept for its own listing.
        if (fd.Valid() && entry)
            return reader_.HasItems(item, std::move(fd), types);
        break;
    }
    }
    return fd.Valid() && reader_.HasItems(fd.Get(), types);
}

void LinuxNamespace::ReleaseCache() {
    reader_.Clear();
}

} // namespace ravelmark
