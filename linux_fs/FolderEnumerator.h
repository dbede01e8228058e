#pragma once

// The enumerators of the Linux namespace: one over a real folder's listing (with the desktop's
// virtual folders in front for the desktop), one over the drive table.

#include "FolderListing.h"
#include "LinuxNamespace.h"

#include <memory>
#include <span>

namespace ravelmark {

// Yields a folder's entries as the namespace's items, in listing order, from a reading made
// before the first one: no directory is read while it runs. While it runs, its listing serves
// the questions about the folder's children (has items, has sub-folders, asked right after each
// child is yielded).
class FolderEnumerator final : public ItemEnumerator {
public:
    // `leading` items (the desktop's virtual folders) come first.
    FolderEnumerator(std::unique_ptr<FolderListing> listing, TShellObjectTypes types,
                     std::span<const ItemRecord> leading = {});

    [[nodiscard]] bool Next(ItemRecord& out) override;

private:
    std::unique_ptr<FolderListing> listing_;
    TShellObjectTypes types_;
    std::span<const ItemRecord> leading_;
    std::size_t nextLeading_ = 0;
};

// The drives (or the network mounts) of one reading of the mount table.
class DriveEnumerator final : public ItemEnumerator {
public:
    explicit DriveEnumerator(std::vector<Drive> drives) : drives_(std::move(drives)) {}
    [[nodiscard]] bool Next(ItemRecord& out) override;

private:
    std::vector<Drive> drives_;
    std::size_t next_ = 0;
};

} // namespace ravelmark
