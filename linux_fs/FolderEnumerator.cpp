/*
 * Turns a folder's entries, or the rows of a drive table, into item records, handed out one per
 * call until the answer is false. The folder walk uses up its leading items first, then pulls
 * entries from the listing and translates kind, link state and loops into flags. Both walks only
 * move forward.
 */
#include "FolderEnumerator.h"

#include <algorithm>

namespace ravelmark {

FolderEnumerator::FolderEnumerator(std::unique_ptr<FolderListing> listing, TShellObjectTypes types,
                                   std::span<const ItemRecord> leading)
    : listing_(std::move(listing)), types_(types), leading_(leading) {}

bool FolderEnumerator::Next(ItemRecord& out) {
    // Leading items go out unchanged: types_ filters only what the listing yields. They are
    // viewed, not copied, so the caller's array must outlive the walk.
    if (nextLeading_ < leading_.size()) {
        out = leading_[nextLeading_++];
        return true;
    }
    FolderListing::Item item;
    if (!listing_->Next(types_, item))
        return false;
    const FolderReading::Entry& entry = *item.entry;
    std::uint8_t flags =
        FolderReading::IsFolder(entry) ? LinuxNamespace::kFolderFlags : std::uint8_t{0};
    if (entry.type == DT_LNK)
        flags |= lfSymlink;
    if ((entry.link & FolderReading::kLinkDangling) != 0)
        flags |= lfDangling;
    if ((entry.link & FolderReading::kLinkUnresolved) != 0)
        flags |= lfUnresolved;
    // Only a link can close a circle: a real directory has one parent.
    std::size_t up = 0;
    // This gives 0 until the listing has been told its ancestors, and the link then goes out
    // without lfLoopCut.
    if (item.target != nullptr)
        up = listing_->LevelsAbove(*item.target);
    if (up != 0)
        flags |= lfLoopCut;
    out = {item.name, lkEntry, flags,
           static_cast<std::uint16_t>(std::min<std::size_t>(up, 0xFFFF))};
    return true;
}

bool DriveEnumerator::Next(ItemRecord& out) {
    if (next_ >= drives_.size())
        return false;
    const Drive& drive = drives_[next_++];
    std::uint8_t flags = ifFolder | ifHasFolder;
    if (drive.network)
        flags |= lfNetwork;
    if (drive.removable)
        flags |= lfRemovable;
    out = {drive.mountPoint, lkDrive, flags};
    return true;
}

} // namespace ravelmark
