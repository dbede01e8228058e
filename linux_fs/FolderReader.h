#pragma once

// How the Linux namespace reads its real folders for a walk. A walk lists a folder, asks right
// after each item whether it has items, and soon after lists those sub-folders. So listing a
// folder is one read: the folder itself, then each of its sub-folders that the walk will ask
// about, read whole and kept for their own listings when small enough. Whatever may reach a file
// system that might never answer (a path, a link, a mount point, a network share or FUSE mount)
// is read on the reader thread (ReaderThread.h): the walk waits for it there, keeping its window
// answering meanwhile, and can abandon a read that does not end. Only below a folder already open
// on a local disk, without crossing a mount, does the walk read itself; it looks where a link
// leads only as far as the link's own mount reaches, and leaves the rest to the reader thread.
// The reader owns what it keeps, within its budgets, and the folders being listed; Clear() lets
// it all go.
//
// A walk never enters a kernel file system (proc, sysfs and the like) mounted below the folder
// it started from: such a mount point is a folder without items.

#include "FolderListing.h"
#include "FolderReading.h"
#include "ReadAhead.h"
#include "ReaderThread.h"
#include "ShellNamespace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ravelmark {

// Where a folder is and how to open it, decided on the walk's thread from what it knows.
struct FolderPlace {
    // Relative to its parent's open folder when the parent is being listed or was listed
    // lately...
    SharedFd parentFd;
    std::string name;
    bool parentLocal = false; // that folder is on a local disk (FolderReading::local)
    // ...else by its absolute path (empty: nothing to open).
    std::string path;
    bool link = false;   // an entry that is a symbolic link: followed, then checked for a loop
    bool follow = false; // a link in the path's last place is followed
    bool below = false;  // an entry below the walk's root: a kernel file system is not entered
    // For a link: the folders above it (its parent's path chain), when the walk knows them;
    // else found from `parentPath`.
    std::optional<std::vector<posix::DevIno>> parentAncestors;
    std::string parentPath;
    // The folder's own path, for the loop check of the links it holds.
    std::string ownPath;
    // Its links are looked at within its mount only; one leading past it is a folder whose
    // contents are not known yet (FolderReading::kLinkUnresolved).
    bool linksWithinMount = false;
};

struct FolderReaderLimits {
    // Readings kept for a later listing hold at most this many bytes of names each; all kept
    // readings together stay under the budget.
    static constexpr std::size_t kKeptLimit = 256 * 1024;
    static constexpr std::size_t kKeptBudget = 1024 * 1024;
    // Kept readings hold their folder open, up to this many descriptors at a time.
    static constexpr std::size_t kKeptFds = 128;
    // What the sub-folders read with one listing may hold until the walk asks about them: no
    // more than the keeping takes over as the walk asks.
    static constexpr std::size_t kPeekBudget = kKeptBudget;
    // Sub-folders read ahead and found to have items, held from the walk's question until it
    // lists them, hold at most this much; beyond it a sub-folder is read again when listed (a
    // folder of many sub-folders is asked about whole before its first sub-folder is listed).
    static constexpr std::size_t kAwaitingBudget = 64 * 1024 * 1024;
};

class FolderReader {
public:
    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Called on the walk's thread while it waits for a read; may throw to abandon the read.
    void SetPoll(std::function<void()> poll) { poll_ = std::move(poll); }

    // The reading kept for `folder` when its parent was listed, taken out of the keeping;
    // nullopt when none is kept. Its descriptor may be missing.
    [[nodiscard]] std::optional<FolderReading> TakeKept(const TShellFolder& folder);
    // Begins listing `folder` with `types`, over `kept` or else over the folder at `place`, read
    // whole now, however large. Null when there is nothing to list (the folder cannot be opened
    // and nothing was kept). The sub-folders that the listing yields are read in the same go.
    [[nodiscard]] std::unique_ptr<FolderListing> List(const TShellFolder& folder,
                                                      std::optional<FolderReading> kept,
                                                      const FolderPlace& place,
                                                      TShellObjectTypes types);
    // A listing of nothing, through which no question goes (no trash yet, no desktop folder).
    [[nodiscard]] static std::unique_ptr<FolderListing> Empty(const TShellFolder& folder);
    // The listing running over `item`, if any: the one its children are asked about through.
    [[nodiscard]] FolderListing* ListingOf(const TShellFolder* item) const noexcept;
    // The open folder of `item` when a listing of it ended lately in this walk (its children
    // are listed right after), with whether it is on a local disk.
    [[nodiscard]] const SharedFd* ListedFdOf(const TShellFolder* item, bool& local) const noexcept;

    // Whether `item` has items, when its parent's listing learned it, or a reading is kept for
    // it. The reading of a sub-folder just yielded is kept for its own listing from here.
    // Nullopt when nothing is known: then ask HasItems.
    [[nodiscard]] std::optional<bool> KnownHasItems(const TShellFolder& item,
                                                    TShellObjectTypes types);
    // Whether the folder at `place` has items: opened and read up to the first entry that
    // counts, on the reader thread.
    [[nodiscard]] bool HasItems(const FolderPlace& place, TShellObjectTypes types);

    // A walk starts at `start`, the folder at `path`, with `plan`: the folders it will list are
    // read ahead of it (ReadAhead.h) until Clear. `below`: `start` is an entry of a folder, which
    // does not enter a kernel file system mounted there.
    void PlanWalk(const TShellFolder& start, std::string path, WalkPlan plan, bool below);

    // The walk is over: drops everything kept. A read in flight is not waited for.
    void Clear();

    // Why the last List, HasItems or KnownHasItems that found nothing could not read the
    // folder, as an errno value; 0 when it was read (or not known). ClearLastError before each.
    [[nodiscard]] int LastError() const noexcept { return lastError_; }
    void ClearLastError() noexcept { lastError_ = 0; }

    // Reads abandoned so far (each left a thread behind).
    [[nodiscard]] std::size_t Abandoned() const noexcept { return thread_.Abandoned(); }

private:
    friend class FolderListing;

    using Limits = FolderReaderLimits;
    static constexpr std::size_t kKeptBudget = Limits::kKeptBudget;
    static constexpr std::size_t kKeptFds = Limits::kKeptFds;
    // The walk thread's getdents64 buffer, for the folders it reads itself.
    static constexpr std::size_t kBufferSize = 64 * 1024;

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
    // The reading kept for that very folder, or kept_.end().
    std::unordered_map<const char*, Kept>::iterator FindKept(const TShellFolder& folder);
    // Opens the real sub-folder at `place` below its parent's open folder on a local disk
    // without crossing a mount, and reads it (or takes `kept`); false when that is not possible
    // here and the reader thread must do it.
    bool OpenBelowLocal(const FolderPlace& place, std::optional<FolderReading>& kept,
                        FolderReading& out);
    // Keeps `item`'s reading for its listing, while the budget allows, with its descriptor
    // while descriptors are left.
    void Keep(const TShellFolder& item, FolderReading&& reading);
    // Drops the readings that the walk, now at `at`, will not ask for again.
    void Prune(const TShellFolder& at);
    void Forget(const Kept& kept) noexcept;
    // Runs a read on the reader thread, waiting with the poll.
    void Read(std::function<void(std::span<std::byte>)> job);

    // The read-ahead's reading of `folder`, when it has one for it; null otherwise.
    std::shared_ptr<AheadFolder> TakeAhead(const TShellFolder& folder, TShellObjectTypes types);
    std::unique_ptr<FolderListing> ListAhead(const TShellFolder& folder,
                                             std::shared_ptr<AheadFolder> ahead,
                                             TShellObjectTypes types);
    // What the read-ahead knows of whether `item` has items; nullopt when it was not read ahead.
    std::optional<bool> AheadHasItems(const TShellFolder& item, TShellObjectTypes types);

    std::unique_ptr<std::byte[]> buffer_;
    ReaderThread thread_;
    // The walk's read-ahead, while one runs; walks are counted, so that a listing from an
    // earlier one is never answered from a later one.
    std::unique_ptr<ReadAhead> ahead_;
    std::uint64_t aheadWalk_ = 0;
    const TShellFolder* aheadStart_ = nullptr;
    const char* aheadStartId_ = nullptr;
    // Sub-folders read ahead and found to have items, which the walk lists later.
    struct Awaiting {
        const TShellFolder* parent;
        std::size_t idSize;
        std::shared_ptr<AheadFolder> folder;
    };
    std::unordered_map<const char*, Awaiting> awaiting_;
    std::size_t awaitingBytes_ = 0;
    std::function<void()> poll_;
    int lastError_ = 0;
    // Folders being listed (normally one); their descriptors serve their children.
    std::vector<FolderListing*> listings_;
    // Folders whose listing ended lately, still open: a walk lists their sub-folders next, which
    // open relative to them, on the walk's own thread when on a local disk.
    struct Listed {
        const TShellFolder* folder;
        const char* id;
        std::size_t idSize;
        SharedFd fd;
        bool local;
    };
    static constexpr std::size_t kListedFds = 32;
    std::vector<Listed> listed_;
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
