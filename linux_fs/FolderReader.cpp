/*
 * Answers a folder walk's two questions, what a folder holds and whether it has items, from a
 * read-ahead, an earlier reading, a read on the calling thread below an open local folder, or a
 * read on the reader thread. List builds a listing and registers it; KnownHasItems then answers
 * about its children through that listing and keeps their readings, with HasItems as the fallback
 * probe. TakeKept hands a kept reading over for the child's own List, and Closed retains the
 * folder's descriptor so that its sub-folders can be opened relative to it. PlanWalk begins a
 * walk's read-ahead and Clear drops what the walk gathered.
 */
#include "FolderReader.h"

#include "FolderPlaceReading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace ravelmark {

FolderReader::FolderReader() : buffer_(std::make_unique<std::byte[]>(kBufferSize)) {}

FolderReader::~FolderReader() = default;

// The poll may throw and abandon the read while the job still runs. A job therefore holds what it
// reads and writes by value or through shared_ptr, and uses the buffer it is given rather than
// buffer_; a reference to a caller's local would dangle.
void FolderReader::Read(std::function<void(std::span<std::byte>)> job) {
    thread_.Run(std::move(job), poll_);
}

std::unordered_map<const char*, FolderReader::Kept>::iterator
FolderReader::FindKept(const TShellFolder& folder) {
    // The map hashes the address of the identifier's bytes, not their text. An address can come to
    // serve another item, so the parent and the size must agree too before the reading counts as
    // this folder's.
    const auto found = kept_.find(folder.RelativeId().data());
    if (found == kept_.end() || found->second.parent != folder.Parent() ||
        found->second.idSize != folder.RelativeId().size())
        return kept_.end();
    return found;
}

std::optional<FolderReading> FolderReader::TakeKept(const TShellFolder& folder) {
    const auto found = FindKept(folder);
    if (found == kept_.end())
        return std::nullopt;
    Forget(found->second);
    std::optional<FolderReading> reading(std::move(found->second.reading));
    kept_.erase(found);
    return reading;
}

std::unique_ptr<FolderListing> FolderReader::Empty(const TShellFolder& folder) {
    return std::unique_ptr<FolderListing>(new FolderListing(nullptr, folder, {}, {}, 0));
}

void FolderReader::PlanWalk(const TShellFolder& start, std::string path, WalkPlan plan,
                            bool below) {
    // The old read-ahead and what awaited from it go first, even when the new plan lists no
    // levels. In that case ahead_ stays null, which TakeAhead and AheadHasItems test before
    // anything else.
    ahead_.reset();
    awaiting_.clear();
    awaitingBytes_ = 0;
    if (plan.listedLevels == 0)
        return;
    ahead_ = std::make_unique<ReadAhead>(std::move(path), std::move(plan), below);
    ++aheadWalk_;
    aheadStart_ = &start;
    aheadStartId_ = start.RelativeId().data();
}

// Two ways in: the walk's start folder, which has no parent listing to be asked through, and
// sub-folders that AheadHasItems put in awaiting_. The types must equal the plan's, since a
// partial reading was judged by those alone.
std::shared_ptr<AheadFolder> FolderReader::TakeAhead(const TShellFolder& folder,
                                                     TShellObjectTypes types) {
    if (!ahead_ || types != ahead_->Types())
        return nullptr;
    if (&folder == aheadStart_ && folder.RelativeId().data() == aheadStartId_) {
        aheadStart_ = nullptr; // listed once; a second listing reads it anew
        return ahead_->Start(poll_);
    }
    const auto found = awaiting_.find(folder.RelativeId().data());
    if (found == awaiting_.end() || found->second.parent != folder.Parent() ||
        found->second.idSize != folder.RelativeId().size())
        return nullptr;
    std::shared_ptr<AheadFolder> ahead = std::move(found->second.folder);
    awaiting_.erase(found);
    // The count is unsigned: taking 120 from 100 would wrap to a huge number and block the budget
    // for good. With the min it stops at 0.
    awaitingBytes_ -= std::min(awaitingBytes_, ahead->reading.Bytes());
    return ahead;
}

// Turns a folder read ahead into a registered listing. Failure gives null with the folder's error
// and reports the folder as done at once; on success the listing holds the folder, and Closed
// reports it done when the listing ends.
std::unique_ptr<FolderListing> FolderReader::ListAhead(const TShellFolder& folder,
                                                       std::shared_ptr<AheadFolder> ahead,
                                                       TShellObjectTypes types) {
    if (!ahead->opened || !ahead->whole) {
        lastError_ = ahead->error;
        ahead_->Done(*ahead);
        return nullptr;
    }
    // A copy: the readers still read the names of its sub-folders from it.
    std::unique_ptr<FolderListing> listing(
        new FolderListing(this, folder, ahead->reading, {}, types));
    if (ahead->ancestors)
        listing->SetAncestors(*ahead->ancestors);
    listing->ahead_ = std::move(ahead);
    listing->aheadWalk_ = aheadWalk_;
    listings_.push_back(listing.get());
    prunedAt_ = nullptr;
    return listing;
}

// Works through the parent's listing, which must itself come from the current walk's read-ahead,
// as the child is found by its index in that listing. A nullopt sends KnownHasItems on to its
// other sources.
std::optional<bool> FolderReader::AheadHasItems(const TShellFolder& item, TShellObjectTypes types) {
    if (!ahead_)
        return std::nullopt;
    FolderListing* parent = ListingOf(item.Parent());
    if (parent == nullptr || parent->Ahead() == nullptr || parent->AheadWalk() != aheadWalk_)
        return std::nullopt;
    const std::int64_t index = parent->IndexOfLast(item);
    if (index < 0)
        return std::nullopt;
    const std::shared_ptr<AheadFolder> child =
        ahead_->Child(*parent->Ahead(), static_cast<std::uint32_t>(index), poll_);
    if (!child)
        return std::nullopt;
    std::optional<bool> any;
    // A folder that could not be opened counts as having no items, with the reason in lastError_.
    // One read whole can answer for any types; one read in part can answer for the walk's own
    // types only, and for others the answer stays open.
    if (!child->opened) {
        any = false;
        lastError_ = child->error;
    } else if (child->whole)
        any = child->reading.HasItems(types);
    else if (types == ahead_->Types())
        any = child->anyListed;
    // Held for its listing only when the walk would list it: it has items, was read whole and was
    // asked about with the walk's types. With 60 MB awaiting, a 5 MB reading passes the 64 MB
    // budget and is reported done instead.
    if (any && *any && child->whole && types == ahead_->Types() &&
        awaitingBytes_ + child->reading.Bytes() <= FolderReaderLimits::kAwaitingBudget) {
        auto [at, made] = awaiting_.try_emplace(item.RelativeId().data());
        // Asked about a second time: the earlier entry's bytes come off before the new ones are
        // added, so one folder is not counted twice.
        if (!made)
            awaitingBytes_ -= std::min(awaitingBytes_, at->second.folder->reading.Bytes());
        at->second = Awaiting{item.Parent(), item.RelativeId().size(), child};
        awaitingBytes_ += child->reading.Bytes();
    } else {
        ahead_->Done(*child);
    }
    return any;
}

// Tries the sources from cheapest to dearest: the read-ahead, a kept reading that needs no more
// looks, a read on this thread where no other file system can be reached, and last the reader
// thread. Whichever runs fills the same outcome, from which the listing is built at the end. Null
// means nothing could be listed, with the reason in lastError_.
std::unique_ptr<FolderListing> FolderReader::List(const TShellFolder& folder,
                                                  std::optional<FolderReading> kept,
                                                  const FolderPlace& place,
                                                  TShellObjectTypes types) {
    if (std::shared_ptr<AheadFolder> ahead = TakeAhead(folder, types))
        return ListAhead(folder, std::move(ahead), types);
    // Without folders among the types no sub-folder is yielded, so a kept reading is enough by
    // itself, whether or not it has a descriptor.
    const bool folders = (types & otFolders) != 0;
    auto outcome = std::make_shared<ListOutcome>();
    if (kept && (!folders || (!kept->fd && !kept->HasSubFolderEntry()))) {
        // Kept whole, and nothing below it to ask about: nothing to read.
        outcome->listed = true;
        outcome->reading = std::move(*kept);
    } else if (kept && kept->fd && kept->local && kept->targets.empty()) {
        // Open on a local file system, its sub-folders reached without crossing a mount or
        // following a link: read here, without a hand-over.
        ListFolder(std::move(*kept), place, types, {buffer_.get(), kBufferSize}, true, *outcome);
    } else if (FolderReading reading; place.parentFd && place.parentLocal && !place.link &&
                                      (!kept || kept->targets.empty()) &&
                                      OpenBelowLocal(place, kept, reading)) {
        // A real sub-folder of a folder open on a local disk, on the same mount, with no entry
        // whose kind needs a look elsewhere: the same, opened here.
        ListFolder(std::move(reading), place, types, {buffer_.get(), kBufferSize}, true, *outcome);
    } else {
        // OpenBelowLocal leaves `kept` in place when it fails to open the folder, so it can still
        // be handed on here. The shared holder lets the job move the reading out although its
        // captures are const, and keeps it alive if the wait is abandoned.
        auto given = std::make_shared<std::optional<FolderReading>>(std::move(kept));
        Read([outcome, given, place, types](std::span<std::byte> buffer) {
            ListFolder(std::move(*given), place, types, buffer, false, *outcome);
        });
    }
    // Second pass for sub-folders that ListFolder left open on this thread. They are opened by
    // name below the folder just read, so its descriptor is needed.
    if (!outcome->deferred.empty() && outcome->reading.fd) {
        auto deferred = std::make_shared<std::vector<std::pair<std::size_t, std::string>>>(
            std::move(outcome->deferred));
        // Starts as false and false, with errors at 0, so a sub-folder that fails to open needs
        // just its error written. The results reach the peeks after Read returns, so an abandoned
        // job cannot write into a listing.
        auto answers = std::make_shared<std::vector<std::pair<bool, bool>>>(deferred->size());
        auto errors = std::make_shared<std::vector<int>>(deferred->size());
        // The job shares ownership of the folder's descriptor, which stays open for it even if
        // this call has been abandoned.
        Read([deferred, answers, errors, dir = outcome->reading.fd,
              types](std::span<std::byte> buffer) {
            for (std::size_t i = 0; i < deferred->size(); ++i) {
                // Opened on the walk's thread below its folder a moment ago: the same mount.
                const posix::UniqueFd fd =
                    posix::OpenDirectoryAt(dir->Get(), (*deferred)[i].second.c_str(), false);
                if (!fd.Valid()) {
                    (*errors)[i] = errno;
                    continue;
                }
                const bool listed = ProbeFolder(fd.Get(), buffer, types);
                bool subFolders = listed;
                // The first probe has moved the directory's position, so a second one must start
                // again from the beginning or it would miss entries already passed. When the types
                // are exactly folders, the first answer serves for both and no second probe is
                // made.
                if (types != otFolders)
                    subFolders = ::lseek(fd.Get(), 0, SEEK_SET) == 0 &&
                                 ProbeFolder(fd.Get(), buffer, otFolders);
                (*answers)[i] = {listed, subFolders};
            }
        });
        // Each entry carries its place in the peeks: a deferred pair of 4 and a name fills
        // peeks[4]. A failed one is marked known too, so KnownHasItems answers false with its
        // error instead of asking again.
        for (std::size_t i = 0; i < deferred->size(); ++i) {
            FolderPeek& peek = outcome->peeks[(*deferred)[i].first];
            peek.known = true;
            peek.anyListed = (*answers)[i].first;
            peek.anyFolders = (*answers)[i].second;
            peek.error = (*errors)[i];
        }
    }
    if (!outcome->listed) {
        lastError_ = outcome->error;
        return nullptr;
    }
    std::unique_ptr<FolderListing> listing(new FolderListing(
        this, folder, std::move(outcome->reading), std::move(outcome->peeks), types));
    if (outcome->ancestors)
        listing->SetAncestors(std::move(*outcome->ancestors));
    // The pointer does not own the listing. It stays here until Closed removes it, and meanwhile
    // ListingOf finds the listing for questions about its children.
    listings_.push_back(listing.get());
    prunedAt_ = nullptr;
    return listing;
}

// Succeeds only if the folder opens below its parent without crossing a mount and its entries can
// all be judged here. `kept` is consumed only once the folder is open; a reading made here and
// then refused is dropped, and the reader thread reads the folder again.
bool FolderReader::OpenBelowLocal(const FolderPlace& place, std::optional<FolderReading>& kept,
                                  FolderReading& out) {
    posix::UniqueFd fd = posix::OpenDirectoryBelow(place.parentFd->Get(), place.name.c_str());
    if (!fd.Valid())
        return false; // a mount point, a link by now, or gone: the reader thread looks
    if (kept) {
        out = std::move(*kept);
        kept.reset();
    } else if (!ReadWholeFolder(fd.Get(), {buffer_.get(), kBufferSize},
                                std::numeric_limits<std::size_t>::max(), out,
                                LinkLookup::kWithinMount) ||
               !out.targets.empty()) {
        // It holds a link that leads past its mount, or links to folders, which are checked
        // against the folder's path: both are looked at on the reader thread.
        return false;
    }
    // Inherited from the parent: List calls this only for a parent on a local disk, and the open
    // did not leave that mount.
    out.local = true;
    out.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
    return true;
}

// Takes the listing off the register, releases its read-ahead folder if the same walk is still
// running, and retains the descriptor when there are sub-folders to open from it. It is noexcept,
// so a failed allocation while retaining is swallowed below.
void FolderReader::Closed(const FolderListing& listing) noexcept {
    listings_.erase(std::remove(listings_.begin(), listings_.end(), &listing), listings_.end());
    prunedAt_ = nullptr;
    if (listing.Ahead() != nullptr && ahead_ && listing.AheadWalk() == aheadWalk_)
        ahead_->Done(*listing.Ahead());
    const FolderReading& reading = listing.Reading();
    if (!reading.fd || !reading.HasSubFolderEntry())
        return;
    try {
        if (listed_.size() >= kListedFds) {
            // The walk lists the sub-folders of the folders on this one's path after this
            // one's: those stay open, and the longest closed of the others goes. Without this a
            // walk deep below a folder closed it before listing its next sub-folder, which then
            // had to be opened by its path.
            std::vector<const TShellFolder*> path;
            for (const TShellFolder* item = listing.Folder().Parent();
                 item != nullptr && path.size() < kListedFds; item = item->Parent())
                path.push_back(item);
            // The order of the tests matters: a remembered folder's address may be out of date, so
            // it is followed only after it was found among the live items on the path. The
            // identifier then shows whether it is still the same folder.
            const auto onPath = [&](const Listed& listed) {
                return std::find(path.begin(), path.end(), listed.folder) != path.end() &&
                       listed.id == listed.folder->RelativeId().data();
            };
            // The list runs from the longest closed to the latest. With the parent first and two
            // folders off the path after it, the second entry goes; if all 32 are on the path, the
            // first goes.
            const auto gone = std::find_if_not(listed_.begin(), listed_.end(), onPath);
            listed_.erase(gone == listed_.end() ? listed_.begin() : gone);
        }
        listed_.push_back({&listing.Folder(), listing.FolderId().data(), listing.FolderId().size(),
                           reading.fd, reading.local});
    } catch (...) {
        // Only a faster way to open its sub-folders is lost.
    }
}

// Searches from the latest closed, so the newest descriptor wins if a folder was listed twice.
// `local` is written only on a match. The pointer leads into listed_, so it must be used or copied
// before the next Closed or Clear changes that list.
const SharedFd* FolderReader::ListedFdOf(const TShellFolder* item, bool& local) const noexcept {
    if (item == nullptr)
        return nullptr;
    for (auto it = listed_.rbegin(); it != listed_.rend(); ++it) {
        if (it->folder == item && it->id == item->RelativeId().data() &&
            it->idSize == item->RelativeId().size()) {
            local = it->local;
            return &it->fd;
        }
    }
    return nullptr;
}

FolderListing* FolderReader::ListingOf(const TShellFolder* item) const noexcept {
    for (FolderListing* listing : listings_)
        if (listing->Serves(item))
            return listing;
    return nullptr;
}

// Asks the read-ahead first, then what the parent's listing learned, then the kept readings. The
// peek's error comes before its other fields, since they say nothing when the folder could not be
// read.
std::optional<bool> FolderReader::KnownHasItems(const TShellFolder& item, TShellObjectTypes types) {
    if (const std::optional<bool> any = AheadHasItems(item, types))
        return any;
    if (FolderListing* parent = ListingOf(item.Parent())) {
        if (FolderPeek* peek = parent->PeekFor(item); peek != nullptr && peek->known) {
            std::optional<bool> any;
            if (peek->error != 0) {
                any = false;
                lastError_ = peek->error;
            } else if (peek->reading) {
                // The question is answered before Keep takes the reading away. The reset then
                // makes a repeated question fall back on the peek's flags or the kept reading, not
                // on an emptied one.
                any = peek->reading->HasItems(types);
                Keep(item, std::move(*peek->reading));
                peek->reading.reset();
            } else if (types == parent->Types()) {
                // Without a reading just two answers exist: for the types the parent is listed
                // with, and for folders alone. Other types leave `any` unset, and the search goes
                // on to the kept readings.
                any = peek->anyListed;
            } else if (types == otFolders) {
                any = peek->anyFolders;
            }
            if (any)
                return any;
        }
    }
    if (const auto found = FindKept(item); found != kept_.end())
        return found->second.reading.HasItems(types);
    return std::nullopt;
}

// The answer and its errno travel together in one shared pair, as errno belongs to the thread that
// made the call and must be copied there. A folder that opens leaves 0, which also clears an
// earlier error.
bool FolderReader::HasItems(const FolderPlace& place, TShellObjectTypes types) {
    auto any = std::make_shared<std::pair<bool, int>>(false, 0);
    Read([any, place, types](std::span<std::byte> buffer) {
        const posix::UniqueFd fd = OpenPlace(place);
        if (!fd.Valid())
            any->second = errno;
        else
            any->first = ProbeFolder(fd.Get(), buffer, types);
    });
    lastError_ = any->second;
    return any->first;
}

// With 900 KB kept, a reading of 200 KB passes the 1024 KB budget, so Prune runs first. If it
// frees at least 76 KB the reading is kept; otherwise it is dropped and the folder is read again
// when listed.
void FolderReader::Keep(const TShellFolder& item, FolderReading&& reading) {
    const bool wantsFd = reading.fd && reading.HasSubFolderEntry();
    if (keptBytes_ + reading.Bytes() > kKeptBudget || (wantsFd && keptFds_ >= kKeptFds))
        Prune(*item.Parent());
    // Over the budget the new reading is not kept: the walk takes the kept ones first, in the
    // order they were made, so dropping the newest costs the fewest second readings.
    if (keptBytes_ + reading.Bytes() > kKeptBudget)
        return;
    // Names and descriptors have separate limits: once 128 descriptors are held, the names are
    // still kept and the folder is closed. A folder without sub-folder entries gives up its
    // descriptor in any case.
    if (wantsFd && keptFds_ < kKeptFds)
        ++keptFds_;
    else
        reading.fd.reset(); // its listing opens the folder again if a question needs it
    keptBytes_ += reading.Bytes();
    if (item.Parent() != prunedAt_)
        prunedAt_ = nullptr;
    kept_.insert_or_assign(item.RelativeId().data(),
                           Kept{item.Parent(), item.RelativeId().size(), std::move(reading)});
}

void FolderReader::Prune(const TShellFolder& at) {
    // The walk is listing `at`: readings of children of folders off its path (folders the walk
    // has left, or never expanded) will not be asked for again.
    if (&at == prunedAt_)
        return;
    prunedAt_ = &at;
    // The path includes `at` itself, so readings of its children stay. At b inside a, readings
    // whose parent is b, a or a folder above stay, while those whose parent is a sibling of b go.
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

// Takes the size and the descriptor from the reading itself, so it must run before the reading is
// moved out or erased; afterwards the totals would no longer match the map.
void FolderReader::Forget(const Kept& kept) noexcept {
    keptBytes_ -= kept.reading.Bytes();
    keptFds_ -= kept.reading.fd ? 1 : 0;
}

// Running listings stay registered, as they remove themselves through Closed. aheadWalk_ keeps its
// value, so the next PlanWalk gets a new number and a listing left from this walk cannot match it.
void FolderReader::Clear() {
    awaiting_.clear();
    awaitingBytes_ = 0;
    ahead_.reset();
    aheadStart_ = nullptr;
    listed_.clear();
    kept_.clear();
    prunedAt_ = nullptr;
    keptBytes_ = 0;
    keptFds_ = 0;
}

} // namespace ravelmark
