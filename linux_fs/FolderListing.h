#pragma once

// One folder being listed: its reading, walked entry by entry. While it runs, its reader knows it
// (FolderReader::ListingOf), so the questions asked about the entry it has just yielded go
// through it: what was learned of the entry when the folder was read is handed over, and an
// entry asked about anew is opened relative to its descriptor; a link is checked against the
// folders on its path.

#include "FolderReading.h"
#include "ReadAhead.h"
#include "ShellNamespace.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
    [[nodiscard]] const SharedFd& SharedFolderFd() const noexcept { return reading_.fd; }
    // The types it lists with.
    [[nodiscard]] TShellObjectTypes Types() const noexcept { return types_; }

    // The read-ahead's reading of the folder, when it was listed from one, and the read-ahead it
    // came from (FolderReader counts them); its sub-folders are then asked about through it.
    [[nodiscard]] AheadFolder* Ahead() const noexcept { return ahead_.get(); }
    [[nodiscard]] std::uint64_t AheadWalk() const noexcept { return aheadWalk_; }
    // The place in the reading of the entry yielded last when that is `item`; else -1.
    [[nodiscard]] std::int64_t IndexOfLast(const TShellFolder& item) const noexcept;

    // The folders on the folder's own path, the folder among them: a link to one of them would
    // lead a walk in a circle. Told by the namespace, which knows the path the walk came by;
    // it must be told before a link to a folder is checked.
    [[nodiscard]] bool AncestorsKnown() const noexcept { return ancestors_.has_value(); }
    void SetAncestors(std::vector<posix::DevIno> ancestors) { ancestors_ = std::move(ancestors); }
    [[nodiscard]] bool OnAncestorPath(posix::DevIno dir) const noexcept;
    // How many levels above the folder's entries `dir` is (1: the folder itself); 0 when it is
    // not on the path.
    [[nodiscard]] std::size_t LevelsAbove(posix::DevIno dir) const noexcept;
    [[nodiscard]] const std::vector<posix::DevIno>& Ancestors() const { return *ancestors_; }

private:
    friend class FolderReader;

    // `reader` is null for a listing that no question goes through (a folder that could not be
    // opened, listed as empty).
    FolderListing(FolderReader* reader, const TShellFolder& folder, FolderReading reading,
                  std::vector<FolderPeek> peeks, TShellObjectTypes types);

    // Whether this listing runs over that very item.
    [[nodiscard]] bool Serves(const TShellFolder* item) const noexcept;
    [[nodiscard]] std::string_view FolderId() const noexcept { return folderId_; }
    // What was learned of the item just yielded, when it is that sub-folder.
    [[nodiscard]] FolderPeek* PeekFor(const TShellFolder& item) noexcept;

    FolderReader* reader_;
    const TShellFolder* folder_;
    // The folder's identity when the listing began; a different item that happened to be made
    // at the same address is not served.
    std::string_view folderId_;
    std::uint32_t folderKey_;
    FolderReading reading_;
    // One for each sub-folder entry (real or through a link), in entry order; or none.
    std::vector<FolderPeek> peeks_;
    TShellObjectTypes types_;
    std::optional<std::vector<posix::DevIno>> ancestors_;
    std::size_t next_ = 0;
    std::size_t nextPeek_ = 0;       // the place in peeks_ of the next sub-folder entry
    std::size_t nextTarget_ = 0;     // that in reading_.targets of the next folder link
    FolderPeek* lastPeek_ = nullptr; // that of the entry yielded last
    std::string_view lastName_;      // the entry yielded last
    std::shared_ptr<AheadFolder> ahead_;
    std::uint64_t aheadWalk_ = 0;
};

} // namespace ravelmark
