#include "LinuxNamespace.h"

#include "FolderEnumerator.h"
#include "PathText.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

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
    reader_.SetPoll([this] { WhileWaiting(); });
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

FolderPlace LinuxNamespace::PlaceOf(const TShellFolder& item) const {
    FolderPlace place;
    const bool entry = item.Key() == lkEntry;
    if (!item.IsFolder() || (entry && (item.Flags() & lfLoopCut) != 0))
        return place;
    place.link = entry && (item.Flags() & lfSymlink) != 0;
    place.below = entry;
    // A child asked about while its parent is being listed opens relative to the parent: one
    // name to look up instead of the whole path.
    const FolderListing* parent = entry ? reader_.ListingOf(item.Parent()) : nullptr;
    bool listedLocal = false;
    const SharedFd* listed =
        entry && parent == nullptr ? reader_.ListedFdOf(item.Parent(), listedLocal) : nullptr;
    if (parent != nullptr && parent->SharedFolderFd()) {
        place.parentFd = parent->SharedFolderFd();
        place.parentLocal = parent->Reading().local;
        place.name.assign(item.RelativeId());
        if (place.link && parent->AncestorsKnown())
            place.parentAncestors = parent->Ancestors();
    } else if (listed != nullptr && *listed) {
        place.parentFd = *listed;
        place.parentLocal = listedLocal;
        place.name.assign(item.RelativeId());
    } else {
        if (!FolderPath(item, place.path))
            return {};
        place.follow = !entry || place.link;
    }
    if (entry && (item.Parent() == nullptr || !FolderPath(*item.Parent(), place.parentPath)))
        return {};
    if (!FolderPath(item, place.ownPath))
        return {};
    return place;
}

FolderPlace LinuxNamespace::PlaceAt(const std::string& path) {
    FolderPlace place;
    place.path = path;
    place.ownPath = path;
    place.follow = true;
    return place;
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
    reader_.ClearLastError();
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
        // The window shows the desktop before anything else: a link on it into a mount that
        // does not answer must not keep it from showing. After a short wait such links are
        // listed as folders not looked into; should even that not end, the desktop shows its
        // own folders alone.
        std::unique_ptr<FolderListing> listing;
        if (!Patiently([&] {
                listing = reader_.List(folder, std::nullopt, PlaceAt(options_.desktopDir), types);
            })) {
            FolderPlace place = PlaceAt(options_.desktopDir);
            place.linksWithinMount = true;
            if (!Patiently([&] { listing = reader_.List(folder, std::nullopt, place, types); }))
                listing.reset();
        }
        return std::make_unique<FolderEnumerator>(
            listing ? std::move(listing) : FolderReader::Empty(folder), types, leading);
    }
    case lkTrash: {
        // No trash directory yet is an empty trash, not a failure.
        std::unique_ptr<FolderListing> listing =
            reader_.List(folder, std::nullopt, PlaceAt(trashFiles_), types);
        if (reader_.LastError() == ENOENT)
            reader_.ClearLastError();
        return std::make_unique<FolderEnumerator>(
            listing ? std::move(listing) : FolderReader::Empty(folder), types);
    }
    default: {
        std::optional<FolderReading> kept;
        if (folder.Key() == lkEntry)
            kept = reader_.TakeKept(folder);
        std::unique_ptr<FolderListing> listing =
            reader_.List(folder, std::move(kept), PlaceOf(folder), types);
        if (!listing)
            return nullptr;
        return std::make_unique<FolderEnumerator>(std::move(listing), types);
    }
    }
}

bool LinuxNamespace::HasSubFolders(const TShellFolder& item) {
    return HasItems(item, otFolders);
}

bool LinuxNamespace::HasItems(const TShellFolder& item, TShellObjectTypes types) {
    reader_.ClearLastError();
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
        return reader_.HasItems(PlaceAt(options_.desktopDir), types);
    case lkTrash: {
        bool any = true; // not known yet after the wait: the user may open it and see
        (void)Patiently([&] { any = reader_.HasItems(PlaceAt(trashFiles_), types); });
        if (reader_.LastError() == ENOENT)
            reader_.ClearLastError();
        return any;
    }
    default: {
        // An entry that is no folder has nothing to open (the folder tree asks about every
        // item it makes: most are files).
        if (!item.IsFolder())
            return false;
        // Learned when its parent was read, in the common case of a walk.
        if (item.Key() == lkEntry)
            if (const std::optional<bool> any = reader_.KnownHasItems(item, types))
                return *any;
        if ((item.Flags() & lfUnresolved) != 0 && item.Key() == lkEntry)
            return true; // not looked into: opening it tells
        const FolderPlace place = PlaceOf(item);
        if (!place.parentFd && place.path.empty())
            return false;
        // The desktop's own items (those of the desktop folder, and its mount points) are asked
        // about before the window can show, and so are the drives that Computer lists in the
        // list pane, while the window is made and nothing keeps it answering (no poll): a mount
        // point or a drive that does not answer then is taken to have items; opening it tells.
        // The desktop's own node is an item of its own (the tree's root), so the parent is known
        // by its kind, not by its address.
        const bool beforeShowing = (item.Key() == lkDrive && !WaitsWithPoll()) ||
                                   (item.Parent() != nullptr && item.Parent()->Key() == lkDesktop);
        if (!beforeShowing)
            return reader_.HasItems(place, types);
        bool any = true;
        (void)Patiently([&] { any = reader_.HasItems(place, types); });
        return any;
    }
    }
}

FolderFailure LinuxNamespace::LastFailure() const {
    const int error = reader_.LastError();
    if (error == 0)
        return {};
    // Gone since its parent was read, or replaced by something that is no folder.
    if (error == ENOENT || error == ENOTDIR)
        return {ReadFailure::kVanished, 0};
    return {ReadFailure::kError, static_cast<std::uint16_t>(error)};
}

bool LinuxNamespace::Patiently(const std::function<void()>& read) {
    struct OutOfPatience {};
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    reader_.SetPoll([this, deadline] {
        WhileWaiting();
        if (std::chrono::steady_clock::now() >= deadline)
            throw OutOfPatience();
    });
    struct Restore {
        LinuxNamespace& ns;
        ~Restore() {
            ns.reader_.SetPoll([&ns = ns] { ns.WhileWaiting(); });
        }
    } restore{*this};
    try {
        read();
        return true;
    } catch (const OutOfPatience&) {
        return false;
    }
}

void LinuxNamespace::PlanWalk(const TShellFolder& start, const WalkPlan& plan) {
    // Real folders; the desktop, the trash and the drive lists keep to the reads they make as
    // they go, and a link cut as leading back onto its own path is never opened.
    const bool entry = start.Key() == lkEntry;
    if (!start.IsFolder() || (entry && (start.Flags() & lfLoopCut) != 0) ||
        (!entry && start.Key() != lkPath && start.Key() != lkHome && start.Key() != lkDrive))
        return;
    std::string path;
    if (!FolderPath(start, path))
        return;
    reader_.PlanWalk(start, std::move(path), plan, entry);
}

void LinuxNamespace::ReleaseCache() {
    reader_.Clear();
}

} // namespace ravelmark
