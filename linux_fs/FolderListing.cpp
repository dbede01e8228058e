/*
 * Walks a folder's reading once from front to back and answers questions about the entry just
 * yielded. Next filters the entries and leaves the name and peek of the yielded one in lastName_
 * and lastPeek_, against which the asked item is then matched. The loop checks search the path
 * given through SetAncestors and find nothing before that call.
 */
#include "FolderListing.h"

#include "FolderReader.h"

#include <algorithm>

namespace ravelmark {

FolderListing::FolderListing(FolderReader* reader, const TShellFolder& folder,
                             FolderReading reading, std::vector<FolderPeek> peeks,
                             TShellObjectTypes types)
    : reader_(reader), folder_(&folder), folderId_(folder.RelativeId()), folderKey_(folder.Key()),
      reading_(std::move(reading)), peeks_(std::move(peeks)), types_(types) {}

FolderListing::~FolderListing() {
    // The reader is told that the listing ends, so it must outlive the listing.
    if (reader_ != nullptr)
        reader_->Closed(*this);
}

bool FolderListing::Serves(const TShellFolder* item) const noexcept {
    return item == folder_ && item->Key() == folderKey_ &&
           item->RelativeId().data() == folderId_.data() &&
           item->RelativeId().size() == folderId_.size();
}

bool FolderListing::OnAncestorPath(posix::DevIno dir) const noexcept {
    return ancestors_ &&
           std::find(ancestors_->begin(), ancestors_->end(), dir) != ancestors_->end();
}

std::size_t FolderListing::LevelsAbove(posix::DevIno dir) const noexcept {
    if (!ancestors_)
        return 0;
    // The folder itself is the last of its ancestors; the nearest match counts.
    const auto found = std::find(ancestors_->rbegin(), ancestors_->rend(), dir);
    // With the path /, /a, /a/b, a link in /a/b that leads to /a is found one step from the end
    // and gives 2; one to /a/b itself gives 1. The added 1 keeps 0 free for no match.
    return found == ancestors_->rend() ? 0
                                       : static_cast<std::size_t>(found - ancestors_->rbegin()) + 1;
}

std::int64_t FolderListing::IndexOfLast(const TShellFolder& item) const noexcept {
    // lastName_ has no data until an entry was yielded; without that test an empty identifier
    // would compare equal to it.
    if (next_ == 0 || lastName_.data() == nullptr || item.Parent() != folder_ ||
        item.RelativeId() != lastName_)
        return -1;
    return static_cast<std::int64_t>(next_ - 1);
}

FolderPeek* FolderListing::PeekFor(const TShellFolder& item) noexcept {
    if (lastPeek_ == nullptr || item.Parent() != folder_ || item.RelativeId() != lastName_)
        return nullptr;
    return lastPeek_;
}

bool FolderListing::Next(TShellObjectTypes types, Item& out) {
    // A reading tells every entry's kind: links and unknown kinds were looked at when it was
    // made. The places of the peeks and of the links' targets are counted over every entry,
    // listed or not.
    lastPeek_ = nullptr;
    while (next_ < reading_.entries.size()) {
        const FolderReading::Entry& entry = reading_.entries[next_++];
        const bool folder = FolderReading::IsFolder(entry);
        FolderPeek* peek = nullptr;
        // The peek and target counters move before the filters below. With a hidden sub-folder .x
        // ahead of y and no otHidden, .x still uses up peeks_[0], so y gets peeks_[1]. When peeks_
        // is empty, peek stays null.
        if (folder && nextPeek_ < peeks_.size())
            peek = &peeks_[nextPeek_++];
        const posix::DevIno* target =
            entry.type == DT_LNK && folder ? &reading_.targets[nextTarget_++] : nullptr;
        if ((types & (folder ? otFolders : otNonFolders)) == 0)
            continue;
        if ((types & otHidden) == 0 && entry.hidden)
            continue;
        out = {reading_.Name(entry), &entry, target};
        lastPeek_ = peek;
        lastName_ = out.name;
        return true;
    }
    return false;
}

} // namespace ravelmark
