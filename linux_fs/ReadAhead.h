#pragma once

// Reads the folders a walk will list before the walk asks for them, on a pool of threads, so that
// many reads are in flight at once: on a network share or a FUSE mount each read costs a round
// trip, and one read after another pays them all in sequence.
//
// The walk (FolderReader, on the window's thread) still takes the readings in its own depth-first
// order, so what it lists is what it would list reading each folder itself. The readers serve
// the walk's order too: of the folders whose sub-folders are still to be read, the one the walk
// lists first goes first, all its sub-folders in entry order, since the walk asks about each of
// them before it lists the first. What the walk will not list is never read: nothing below the
// plan's levels, nothing below a folder whose name the plan refuses (that folder itself is only
// probed for whether it has items, as the walk asks), no link back onto its own path, and no
// kernel file system mounted below the start.
//
// On this machine's own disks, where a read returns as soon as the device answers, the walk does
// not wait for a sub-folder that no reader has started: it reads it itself, without crossing a
// mount or following a link (what needs either goes to the readers).
//
// Nothing here waits for a read unbounded: the walk waits with its poll, which may throw to end
// the walk, and a read that never returns holds its own thread only. Once every reader has been
// busy for a while with nothing done, the walk adds one, so that a dead mount among the folders
// does not stop the others. Threads are detached and own what they use; none is ever joined.
//
// Readings not yet taken by the walk hold at most kBudget bytes, beyond what the walk is waiting
// for, and open folders are kept for at most kFds sources at a time. Dropping the ReadAhead ends
// it: what is queued is forgotten, and reads in flight end on their own threads.

#include "FolderReading.h"
#include "ShellNamespace.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ravelmark {

// One folder read for the walk: whole when the walk will list it, else only whether it has items.
// Written by the thread that reads it, read by the walk once done (both under the pool's lock;
// after `done` only the walk touches the results).
struct AheadFolder {
    std::string path;    // absolute, as the walk reached it
    std::uint32_t level; // the start is 0
    std::uint32_t index; // its entry's place in its parent's reading (0 for the start)

    bool done = false;
    bool local = true;   // on this machine's own disks
    bool opened = false; // could be opened and may be listed (false: it has no items)
    bool whole = false;  // `reading` holds it; else only `anyListed` is known
    bool anyListed = false;
    int error = 0; // not opened: why (an errno value; 0 for a loop or a kernel file system)
    FolderReading reading;
    // The folders on its path, itself last: the links it holds are checked against them.
    std::shared_ptr<const std::vector<posix::DevIno>> ancestors;
    // Set by the readers while its sub-folders are being read; by entry index, once claimed.
    std::vector<std::shared_ptr<AheadFolder>> children;
    bool sourced = false;             // its sub-folders are (or were) read ahead
    std::vector<std::uint32_t> order; // a source's place in the walk's order
    bool exhausted = false;           // every one of them has been claimed
    bool walkDone = false;            // the walk has what it needs of it
    std::size_t bytes = 0;            // counted against the budget
};

class ReadAhead {
public:
    // The walk's other readings kept for later (FolderReaderLimits) hold no more.
    static constexpr std::size_t kBudget = 1024 * 1024;
    static constexpr std::size_t kFds = 256;
    // Readers: a few on this machine's own disks, where more only queue at the device; many
    // where every read is a round trip (remote and FUSE file systems).
    static constexpr int kLocalReaders = 2;
    static constexpr int kRemoteReaders = 16;
    // A reader added when every reader has been busy this long with nothing done, up to this.
    static constexpr std::chrono::milliseconds kStuckAfter{1000};
    static constexpr int kMostReaders = 64;
    static constexpr std::chrono::milliseconds kPollInterval{25};

    // Reads ahead of a walk that starts at the folder at `path` (absolute) with `plan`. `below`:
    // that folder is an entry of its parent, and a kernel file system mounted there is not
    // entered, as below it.
    ReadAhead(std::string path, WalkPlan plan, bool below = false);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    [[nodiscard]] const std::string& StartPath() const noexcept;
    [[nodiscard]] TShellObjectTypes Types() const noexcept;

    // The start folder, read; waits for it with `poll` (which may throw).
    [[nodiscard]] std::shared_ptr<AheadFolder> Start(const std::function<void()>& poll);
    // The sub-folder at `index` of `parent`'s reading, read; waits with `poll`. Null when the
    // read-ahead does not read it (not a folder, hidden, or `parent` is not read ahead).
    [[nodiscard]] std::shared_ptr<AheadFolder> Child(AheadFolder& parent, std::uint32_t index,
                                                     const std::function<void()>& poll);
    // The walk needs nothing more of `folder`: its reading leaves the budget once the readers
    // are done with it too.
    void Done(AheadFolder& folder);

    // Called by every reader with a folder's path before it opens it; for tests that make a
    // folder slow or never answering. Taken when a ReadAhead is made; while one is set, the walk
    // reads nothing itself.
    static void SetReadHookForTesting(std::function<void(const std::string& path)> hook);

    // What the walk and the readers share; the readers co-own it (ReadAhead.cpp).
    struct Pool;

private:
    // Waits, polling, until `done` holds (asked under the pool's lock).
    void WaitUntil(const std::function<bool()>& done, const std::function<void()>& poll);

    std::shared_ptr<Pool> pool_;
    std::unique_ptr<std::byte[]> buffer_; // for the reads the walk makes itself
};

} // namespace ravelmark
