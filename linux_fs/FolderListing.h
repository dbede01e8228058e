#pragma once

// One folder being listed: its reading, walked entry by entry. While it runs, its reader knows it
// (FolderReader::ListingOf), so the questions asked about the entry it has just yielded go
// through it: the entry is opened relative to its descriptor, a link is checked against the
// folders on its path, and what the read-ahead thread read of the entry is handed over.

#include "FolderReading.h"
#include "ShellNamespace.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ravelmark {

class FolderReader;

class FolderListing {
public:
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    struct Item {
        std::string_view name; // valid while the listing lives
        const FolderReading::Entry* entry = nullptr;
        const posix::DevIno* target = nullptr; // for a link to a folder: the folder it leads to
    };
    // The next entry that an enumeration with `types` yields, in listing order; false at the end.
    [[nodiscard]] bool Next(TShellObjectTypes types, Item& out);

    [[nodiscard]] const TShellFolder& Folder() const noexcept { return *folder_; }
    [[nodiscard]] const FolderReading& Reading() const noexcept { return reading_; }
    // The open folder; -1 when it could not be opened.
    [[nodiscard]] int Fd() const noexcept { return reading_.fd ? reading_.fd->Get() : -1; }

    // The folders on the folder's own path, the folder among them: a link to one of them would
    // lead a walk in a circle. Told by the namespace, which knows the path the walk came by;
    // it must be told before a link to a folder is checked.
    [[nodiscard]] bool AncestorsKnown() const noexcept { return ancestors_.has_value(); }
    void SetAncestors(std::vector<posix::DevIno> ancestors) { ancestors_ = std::move(ancestors); }
    [[nodiscard]] bool OnAncestorPath(posix::DevIno dir) const noexcept;

private:
    friend class FolderReader;

    // `reader` is null for a listing that no question goes through (a folder that could not be
    // opened, listed as empty).
    FolderListing(FolderReader* reader, const TShellFolder& folder, FolderReading reading);

    // Whether this listing runs over that very item.
    [[nodiscard]] bool Serves(const TShellFolder* item) const noexcept;
    // The read-ahead place of the item just yielded, when it is that sub-folder and one was
    // planned for it.
    [[nodiscard]] ReadAheadSlot* AheadFor(const TShellFolder& item) const noexcept;

    FolderReader* reader_;
    const TShellFolder* folder_;
    // The folder's identity when the listing began; a different item that happened to be made
    // at the same address is not served.
    std::string_view folderId_;
    std::uint32_t folderKey_;
    FolderReading reading_;
    std::optional<std::vector<posix::DevIno>> ancestors_;
    std::size_t next_ = 0;
    std::size_t nextAhead_ = 0;          // the place in reading_.ahead of the next DT_DIR entry
    std::size_t nextTarget_ = 0;         // that in reading_.targets of the next folder link
    ReadAheadSlot* lastAhead_ = nullptr; // that of the entry yielded last
};

} // namespace ravelmark
