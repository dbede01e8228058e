#include "FolderReader.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

namespace ravelmark {

FolderReader::FolderReader() : buffer_(std::make_unique<std::byte[]>(kReadBufferSize)) {}

FolderReader::~FolderReader() = default;

std::optional<FolderReading> FolderReader::TakeKept(const TShellFolder& folder) {
    const auto found = kept_.find(folder.RelativeId().data());
    if (found == kept_.end() || found->second.parent != folder.Parent() ||
        found->second.idSize != folder.RelativeId().size())
        return std::nullopt;
    Forget(found->second);
    std::optional<FolderReading> reading(std::move(found->second.reading));
    kept_.erase(found);
    return reading;
}

std::unique_ptr<FolderListing> FolderReader::List(const TShellFolder& folder,
                                                  std::optional<FolderReading> kept,
                                                  posix::UniqueFd fd, TShellObjectTypes types) {
    FolderReading reading;
    if (kept) {
        reading = std::move(*kept);
        if (!reading.fd && fd.Valid())
            reading.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
    } else if (fd.Valid()) {
        // Read whole however large, like a kept reading, so that its sub-folders can be read
        // ahead. Only a folder with more than 4 GB of names, past what a reading's offsets
        // reach, would list as empty.
        constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
        if (!ReadWholeFolder(fd.Get(), {buffer_.get(), kReadBufferSize}, kNoLimit, reading, true))
            reading = FolderReading();
        reading.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
    } else {
        // Nothing to read (no trash yet, no desktop directory): no question goes through it.
        return std::unique_ptr<FolderListing>(new FolderListing(nullptr, folder, {}));
    }
    // Its sub-folders are asked about next, and listed soon after: read them ahead.
    std::uint32_t level = 0;
    for (const TShellFolder* at = folder.Parent(); at != nullptr; at = at->Parent())
        ++level;
    readAhead_.Promote(reading, level, (types & otHidden) != 0);
    std::unique_ptr<FolderListing> listing(new FolderListing(this, folder, std::move(reading)));
    listings_.push_back(listing.get());
    prunedAt_ = nullptr;
    return listing;
}

void FolderReader::Closed(const FolderListing& listing) noexcept {
    listings_.erase(std::remove(listings_.begin(), listings_.end(), &listing), listings_.end());
    prunedAt_ = nullptr;
}

FolderListing* FolderReader::ListingOf(const TShellFolder* item) const noexcept {
    for (FolderListing* listing : listings_)
        if (listing->Serves(item))
            return listing;
    return nullptr;
}

std::optional<bool> FolderReader::HasItemsReadAhead(const TShellFolder& item,
                                                    TShellObjectTypes types) {
    const FolderListing* parent = ListingOf(item.Parent());
    ReadAheadSlot* slot = parent != nullptr ? parent->AheadFor(item) : nullptr;
    FolderReading reading;
    if (slot == nullptr || !readAhead_.Take(*slot, item.RelativeId(), reading))
        return std::nullopt;
    return Keep(item, std::move(reading), posix::UniqueFd(), types);
}

bool FolderReader::HasItems(const TShellFolder& item, posix::UniqueFd fd, TShellObjectTypes types) {
    if (ListingOf(item.Parent()) != nullptr) {
        FolderReading reading;
        if (ReadWholeFolder(fd.Get(), {buffer_.get(), kReadBufferSize}, kKeptLimit, reading))
            return Keep(item, std::move(reading), std::move(fd), types);
        // Not kept: probed from the start as any other folder.
        if (::lseek(fd.Get(), 0, SEEK_SET) != 0)
            return false;
    }
    return HasItems(fd.Get(), types);
}

bool FolderReader::HasItems(int fd, TShellObjectTypes types) {
    if ((types & (otFolders | otNonFolders)) == 0)
        return false;
    const bool both = (types & otFolders) != 0 && (types & otNonFolders) != 0;
    posix::DirStream stream(fd, {buffer_.get(), kProbeBufferSize});
    posix::HiddenNames hidden;
    while (const auto* entry = stream.Next()) {
        if (entry->d_type == DT_REG && (types & otNonFolders) == 0)
            continue;
        const std::string_view name(entry->d_name);
        if ((types & otHidden) == 0) {
            if (name.front() == '.')
                continue;
            if (!hidden.Loaded())
                hidden.Load(fd);
            if (hidden.Contains(name))
                continue;
        }
        if (both && entry->d_type != DT_UNKNOWN)
            return true; // whatever it is, it counts: no need to learn where a link leads
        const posix::EntryKind kind = posix::ClassifyEntry(fd, entry->d_name, entry->d_type);
        if (kind.exists && (types & (kind.folder ? otFolders : otNonFolders)) != 0)
            return true;
    }
    return false;
}

bool FolderReader::Keep(const TShellFolder& item, FolderReading&& reading, posix::UniqueFd&& fd,
                        TShellObjectTypes types) {
    const bool any = reading.HasItems(types);
    const bool wantsFd = (fd.Valid() || reading.fd) && reading.HasSubFolderEntry();
    if (keptBytes_ + reading.Bytes() > kKeptBudget || (wantsFd && keptFds_ >= kKeptFds))
        Prune(*item.Parent());
    // Over the budget the new reading is not kept: the walk takes the kept ones first, in the
    // order they were made, so dropping the newest costs the fewest second readings.
    if (keptBytes_ + reading.Bytes() > kKeptBudget)
        return any;
    if (wantsFd && keptFds_ < kKeptFds) {
        if (!reading.fd)
            reading.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
        ++keptFds_;
    } else {
        reading.fd.reset(); // its listing opens the folder again if a question needs it
    }
    keptBytes_ += reading.Bytes();
    if (item.Parent() != prunedAt_)
        prunedAt_ = nullptr;
    kept_.insert_or_assign(item.RelativeId().data(),
                           Kept{item.Parent(), item.RelativeId().size(), std::move(reading)});
    return any;
}

void FolderReader::Prune(const TShellFolder& at) {
    // The walk is listing `at`: readings of children of folders off its path (folders the walk
    // has left, or never expanded) will not be asked for again.
    if (&at == prunedAt_)
        return;
    prunedAt_ = &at;
    std::vector<const TShellFolder*> path;
    for (const TShellFolder* item = &at; item != nullptr; item = item->Parent())
        path.push_back(item);
    std::erase_if(kept_, [&](const auto& entry) {
        if (std::find(path.begin(), path.end(), entry.second.parent) != path.end())
            return false;
        Forget(entry.second);
        return true;
    });
}

void FolderReader::Forget(const Kept& kept) noexcept {
    keptBytes_ -= kept.reading.Bytes();
    keptFds_ -= kept.reading.fd ? 1 : 0;
}

void FolderReader::Clear() {
    readAhead_.Clear();
    kept_.clear();
    prunedAt_ = nullptr;
    keptBytes_ = 0;
    keptFds_ = 0;
}

} // namespace ravelmark
