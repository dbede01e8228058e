#pragma once

// How the Linux namespace reads its real folders, with as few readings of each directory as a
// walk allows. A walk lists a folder, asks right after each item whether it has items, and soon
// after lists the first of those sub-folders. So a sub-folder asked about while its parent is
// listed is read whole and its reading kept for its own listing, and the read-ahead thread
// (ReadAhead.h) reads the next ones before they are asked about. The reader owns what it keeps,
// within its budgets, and the folders being listed; Clear() lets it all go.
//
// Everything here runs on the walk's thread, but for the read-ahead behind it.

#include "FolderListing.h"
#include "FolderReading.h"
#include "ReadAhead.h"
#include "ShellNamespace.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ravelmark {

class FolderReader {
public:
    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // The reading kept for `folder` by a has-items question or handed over by the read-ahead,
    // taken out of the keeping; nullopt when none is kept. Its descriptor may be missing: then
    // List takes the folder opened again, if it holds sub-folders.
    [[nodiscard]] std::optional<FolderReading> TakeKept(const TShellFolder& folder);
    // Begins listing `folder` with `types`: over `kept` (given `fd` when it has none), or else
    // over the folder open at `fd`, read whole now, however large (an invalid `fd` lists
    // nothing). Its sub-folders are read ahead from here on.
    [[nodiscard]] std::unique_ptr<FolderListing> List(const TShellFolder& folder,
                                                      std::optional<FolderReading> kept,
                                                      posix::UniqueFd fd, TShellObjectTypes types);
    // The listing running over `item`, if any: the one its children are asked about through.
    [[nodiscard]] FolderListing* ListingOf(const TShellFolder* item) const noexcept;

    // Whether `item`, just yielded by the listing of its parent, has items, when the read-ahead
    // thread has read it: its reading is then kept for its own listing. Nullopt when it has not.
    [[nodiscard]] std::optional<bool> HasItemsReadAhead(const TShellFolder& item,
                                                        TShellObjectTypes types);
    // Whether the folder open at `fd` has items. While `item`'s parent is listed, the folder is
    // read whole and the reading kept for its own listing, unless it is too large or holds a
    // link; otherwise it is read only up to the first entry that counts.
    [[nodiscard]] bool HasItems(const TShellFolder& item, posix::UniqueFd fd,
                                TShellObjectTypes types);
    // The same for a folder asked about on its own: read up to the first entry that counts.
    [[nodiscard]] bool HasItems(int fd, TShellObjectTypes types);

    // The walk is over: drops everything kept and read ahead.
    void Clear();

private:
    friend class FolderListing;

    // getdents64 buffers: one for the walk's readings, which never run inside one another; its
    // first part for the probes, which stop at the first entry that counts, so that most of a
    // small folder stays unread.
    static constexpr std::size_t kReadBufferSize = 64 * 1024;
    static constexpr std::size_t kProbeBufferSize = 8 * 1024;
    // Readings kept for a later listing hold at most this many bytes of names each; all kept
    // readings together stay under the budget.
    static constexpr std::size_t kKeptLimit = 256 * 1024;
    static constexpr std::size_t kKeptBudget = 1024 * 1024;
    // Kept readings hold their folder open, up to this many descriptors at a time.
    static constexpr std::size_t kKeptFds = 128;
    // The readings of the read-ahead thread that the walk has not taken yet.
    static constexpr std::size_t kReadAheadBudget = 256 * 1024;
    static constexpr std::size_t kReadAheadFds = 128;

    // A reading kept for a folder's listing, and the item it was read for: its parent item and
    // the address of its identifier's bytes (the map's key). Not the item's own address: a
    // folder's new children are sorted after they were asked about, which moves the items but
    // not their identifiers' bytes.
    struct Kept {
        const TShellFolder* parent;
        std::size_t idSize;
        FolderReading reading;
    };

    void Closed(const FolderListing& listing) noexcept;
    // Keeps `item`'s reading for its listing, while the budget allows, with the folder's
    // descriptor (`fd`, or the one the reading holds) when it holds sub-folders and descriptors
    // are left. Says whether the reading holds an item that `types` would list.
    bool Keep(const TShellFolder& item, FolderReading&& reading, posix::UniqueFd&& fd,
              TShellObjectTypes types);
    // Drops the readings that the walk, now at `at`, will not ask for again.
    void Prune(const TShellFolder& at);
    void Forget(const Kept& kept) noexcept;

    std::unique_ptr<std::byte[]> buffer_;
    // Folders being listed (normally one); their descriptors serve their children.
    std::vector<FolderListing*> listings_;
    // Before the kept readings, which own its slots: it outlives them.
    ReadAhead readAhead_{kKeptLimit, kReadAheadBudget, kReadAheadFds};
    std::unordered_map<const char*, Kept> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t keptFds_ = 0; // descriptors that the kept readings hold
    // The folder last pruned at, while nothing has been kept since for another parent: every
    // kept reading then belongs to a folder on its path, and pruning there again would scan
    // them all to drop none (once the budget is full, at every child of a wide folder). Reset
    // whenever a listing starts or ends, since an item's address may later serve another item.
    const TShellFolder* prunedAt_ = nullptr;
};

} // namespace ravelmark
