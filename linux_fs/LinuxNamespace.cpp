#include "LinuxNamespace.h"

#include "FolderEnumerator.h"
#include "PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    : options_(std::move(options)), desktop_(*this, nullptr, kDesktopTag, lkDesktop, kFolderFlags),
      probeBuffer_(std::make_unique<std::byte[]>(kProbeBufferSize)) {
    options_.Complete();
    // The home trash of the freedesktop trash layout; trashed files keep their names in files/.
    trashDir_ = options_.dataHome + "/Trash";
    trashFiles_ = trashDir_ + "/files";
}

LinuxNamespace::~LinuxNamespace() = default;

std::unique_ptr<std::byte[]> LinuxNamespace::TakeBuffer() {
    if (spareBuffers_.empty())
        return std::make_unique<std::byte[]>(kReadBufferSize);
    auto buffer = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
    return buffer;
}

void LinuxNamespace::ReturnBuffer(std::unique_ptr<std::byte[]> buffer) {
    if (buffer)
        spareBuffers_.push_back(std::move(buffer));
}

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

FolderEnumerator* LinuxNamespace::OpenEnumeration(const TShellFolder* item) const noexcept {
    for (FolderEnumerator* enumeration : openEnumerations_)
        if (enumeration->Serves(item))
            return enumeration;
    return nullptr;
}

posix::UniqueFd LinuxNamespace::OpenFolder(const TShellFolder& item) {
    const bool entry = item.Key() == lkEntry;
    if (!item.IsFolder() || (entry && (item.Flags() & lfLoopCut) != 0))
        return {};
    const bool link = entry && (item.Flags() & lfSymlink) != 0;
    // A child asked about while its parent is being read opens relative to the parent: one
    // name to look up instead of the whole path. A real directory opens without following, so
    // that one replaced by a link meanwhile cannot slip past the loop check.
    FolderEnumerator* parent = entry ? OpenEnumeration(item.Parent()) : nullptr;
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

bool LinuxNamespace::AnyItem(int dirFd, TShellObjectTypes types) {
    if ((types & (otFolders | otNonFolders)) == 0)
        return false;
    const bool both = (types & otFolders) != 0 && (types & otNonFolders) != 0;
    posix::DirStream stream(dirFd, {probeBuffer_.get(), kProbeBufferSize});
    posix::HiddenNames hidden;
    while (const auto* entry = stream.Next()) {
        if (entry->d_type == DT_REG && (types & otNonFolders) == 0)
            continue;
        const std::string_view name(entry->d_name);
        if ((types & otHidden) == 0) {
            if (name.front() == '.')
                continue;
            if (!hidden.Loaded())
                hidden.Load(dirFd);
            if (hidden.Contains(name))
                continue;
        }
        if (both && entry->d_type != DT_UNKNOWN)
            return true; // whatever it is, it counts: no need to learn where a link leads
        const posix::EntryKind kind = posix::ClassifyEntry(dirFd, entry->d_name, entry->d_type);
        if (kind.exists && (types & (kind.folder ? otFolders : otNonFolders)) != 0)
            return true;
    }
    return false;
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
            *this, folder, posix::OpenDirectory(options_.desktopDir), types, leading);
    }
    case lkTrash:
        // No trash directory yet is an empty trash, not a failure.
        return std::make_unique<FolderEnumerator>(*this, folder, posix::OpenDirectory(trashFiles_),
                                                  types, std::span<const ItemRecord>());
    default: {
        std::optional<FolderPeek> peek;
        if (folder.Key() == lkEntry)
            peek = TakePeek(folder);
        if (!peek) {
            posix::UniqueFd fd = OpenFolder(folder);
            if (!fd.Valid())
                return nullptr;
            // Read whole, like a kept reading, so that its sub-folders can be read ahead. A
            // folder with more names than a reading holds is listed straight from the directory.
            FolderPeek whole;
            if (!ReadWhole(fd.Get(), whole, true)) {
                if (::lseek(fd.Get(), 0, SEEK_SET) != 0)
                    return nullptr;
                return std::make_unique<FolderEnumerator>(*this, folder, std::move(fd), types,
                                                          std::span<const ItemRecord>());
            }
            whole.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
            peek = std::move(whole);
        } else if (!peek->fd && peek->HasSubFolderEntry()) {
            // Kept without its descriptor: its sub-folders are asked about now, relative to it.
            if (posix::UniqueFd fd = OpenFolder(folder); fd.Valid())
                peek->fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
        }
        // In the order it is listed, so the walk only checks it; a reading made ahead came so.
        if (!peek->sorted)
            SortPeek(*peek);
        // Its sub-folders are asked about next, and loaded soon after: read them ahead.
        std::uint32_t level = 0;
        for (const TShellFolder* at = folder.Parent(); at != nullptr; at = at->Parent())
            ++level;
        readAhead_.Promote(*peek, level, (types & otHidden) != 0);
        return std::make_unique<FolderEnumerator>(*this, folder, std::move(*peek), types);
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
    default:
        if (item.Key() == lkEntry) {
            // Read ahead already, or being read: no second reading of the folder.
            const FolderEnumerator* parent = OpenEnumeration(item.Parent());
            ReadAheadSlot* slot = parent != nullptr ? parent->AheadFor(item) : nullptr;
            FolderPeek peek;
            if (slot != nullptr && readAhead_.Take(*slot, item.RelativeId(), peek))
                return KeepPeek(item, std::move(peek), posix::UniqueFd(), types);
        }
        fd = OpenFolder(item);
        if (fd.Valid() && item.Key() == lkEntry && OpenEnumeration(item.Parent()) != nullptr) {
            // Asked while its parent loads: read it whole, and keep the reading for its own load.
            FolderPeek peek;
            if (ReadWhole(fd.Get(), peek, false))
                return KeepPeek(item, std::move(peek), std::move(fd), types);
            // Not kept: probed from the start as any other folder.
            if (::lseek(fd.Get(), 0, SEEK_SET) != 0)
                return false;
        }
        break;
    }
    return fd.Valid() && AnyItem(fd.Get(), types);
}

bool LinuxNamespace::AnyPeeked(const FolderPeek& peek, TShellObjectTypes types) {
    for (const FolderPeek::Entry& entry : peek.entries) {
        const std::string_view name = peek.Name(entry);
        if ((types & otHidden) == 0 && (name.front() == '.' || peek.hidden.Contains(name)))
            continue;
        if ((types & (FolderPeek::IsFolder(entry) ? otFolders : otNonFolders)) != 0)
            return true;
    }
    return false;
}

bool LinuxNamespace::ReadWhole(int fd, FolderPeek& out, bool resolveLinks) {
    auto buffer = TakeBuffer();
    const bool read =
        ReadPeek(fd, {buffer.get(), kReadBufferSize}, kPeekLimit, out, resolveLinks);
    ReturnBuffer(std::move(buffer));
    return read;
}

bool LinuxNamespace::KeepPeek(const TShellFolder& item, FolderPeek&& peek, posix::UniqueFd&& fd,
                              TShellObjectTypes types) {
    const bool any = AnyPeeked(peek, types);
    peek.parent = item.Parent();
    peek.idData = item.RelativeId().data();
    peek.idSize = item.RelativeId().size();
    const bool wantsFd = (fd.Valid() || peek.fd) && peek.HasSubFolderEntry();
    if (peekBytes_ + peek.Bytes() > kPeekBudget || (wantsFd && peekFds_ >= kPeekFds))
        PrunePeeks(*peek.parent);
    // Over the budget the new reading is not kept: the walk takes the kept ones first, in the
    // order they were made, so dropping the newest costs the fewest second readings.
    if (peekBytes_ + peek.Bytes() > kPeekBudget)
        return any;
    if (wantsFd && peekFds_ < kPeekFds) {
        if (!peek.fd)
            peek.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
        ++peekFds_;
    } else {
        peek.fd.reset(); // its load opens the folder again if a question needs it
    }
    peekBytes_ += peek.Bytes();
    const char* key = peek.idData;
    peeks_.insert_or_assign(key, std::move(peek));
    return any;
}

void LinuxNamespace::PrunePeeks(const TShellFolder& at) {
    // The walk is loading `at`: readings of children of folders off its path (folders the walk
    // has left, or never expanded) will not be asked for again.
    std::vector<const TShellFolder*> path;
    for (const TShellFolder* item = &at; item != nullptr; item = item->Parent())
        path.push_back(item);
    std::erase_if(peeks_, [&](const auto& entry) {
        const FolderPeek& peek = entry.second;
        if (std::find(path.begin(), path.end(), peek.parent) != path.end())
            return false;
        peekBytes_ -= peek.Bytes();
        peekFds_ -= peek.fd ? 1 : 0;
        return true;
    });
}

std::optional<FolderPeek> LinuxNamespace::TakePeek(const TShellFolder& folder) {
    const auto found = peeks_.find(folder.RelativeId().data());
    if (found == peeks_.end() || !found->second.IsFor(folder))
        return std::nullopt;
    std::optional<FolderPeek> peek(std::move(found->second));
    peeks_.erase(found);
    peekBytes_ -= peek->Bytes();
    peekFds_ -= peek->fd ? 1 : 0;
    return peek;
}

void LinuxNamespace::ReleaseCache() {
    readAhead_.Clear();
    peeks_.clear();
    peekBytes_ = 0;
    peekFds_ = 0;
}

} // namespace ravelmark
