#pragma once

// What the read-ahead's pool and the reads of single folders share (ReadAhead.cpp keeps the pool
// and serves the walk; ReadAheadReads.cpp reads one folder). Not for use elsewhere.

#include "BriefLock.h"
#include "ReadAhead.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ravelmark::ahead {

inline constexpr std::size_t kBufferSize = 64 * 1024;
// A reader claims up to this many sub-folders of a local folder at a time.
inline constexpr std::size_t kLocalBatch = 8;
// A folder that the walk only asks whether it has items is read whole on its own thread up to
// this many bytes of names.
inline constexpr std::size_t kProbeLimit = 64 * 1024;
using Clock = std::chrono::steady_clock;

inline bool Qualifies(const FolderReading::Entry& entry, TShellObjectTypes types) noexcept {
    return (types & otFolders) != 0 && FolderReading::IsFolder(entry) &&
           ((types & otHidden) != 0 || !entry.hidden);
}

// The first entry from `from` on that the read-ahead reads and nobody claimed yet; the entries'
// count when none is.
inline std::uint32_t NextQualifying(const AheadFolder& folder, const FolderReading& reading,
                                    std::uint32_t from, TShellObjectTypes types) noexcept {
    const auto count = static_cast<std::uint32_t>(reading.entries.size());
    while (from < count && (!Qualifies(reading.entries[from], types) ||
                            (from < folder.children.size() && folder.children[from])))
        ++from;
    return from;
}

// What a reader needs to read one folder, copied when it claims the folder, so that it owns all
// it uses: a reader left in a read that never returns holds nothing that the walk frees.
struct Job {
    std::shared_ptr<AheadFolder> folder;
    std::string name;  // in its parent; empty for the start, which opens by its path
    SharedFd parentFd; // null: opened by its path
    bool link = false;
    dev_t parentDev = 0;
    bool parentLocal = true;
    std::shared_ptr<const std::vector<posix::DevIno>> parentAncestors;
    std::vector<std::uint32_t> order; // its place in the walk's order, should it be a source
};

// What a read brings back, made without the lock.
struct Outcome {
    bool opened = false;
    bool whole = false;
    bool anyListed = false;
    int error = 0; // not opened: why
    FolderReading reading;
    std::shared_ptr<const std::vector<posix::DevIno>> ancestors;
    SharedFd fd; // kept when its sub-folders are to be read
    dev_t dev = 0;
    bool local = true;
};

// A folder whose sub-folders are being read, in the walk's order: by their place in the folder.
struct Source {
    std::shared_ptr<AheadFolder> folder;
    SharedFd fd;
    dev_t dev = 0;
    bool local = true;
    std::uint32_t next = 0; // the next entry to claim
};

} // namespace ravelmark::ahead

namespace ravelmark {

struct ReadAhead::Pool {
    Pool(std::string startPath, WalkPlan walkPlan, bool startBelow,
         std::function<void(const std::string&)> readHook)
        : path(std::move(startPath)), plan(std::move(walkPlan)), below(startBelow),
          hook(std::move(readHook)) {}

    // Set once, read by every thread.
    const std::string path;
    const WalkPlan plan;
    const bool below;
    const std::function<void(const std::string&)> hook;

    BriefMutex mutex;
    BriefCondition work;  // readers wait here for a folder to read
    BriefCondition ready; // the walk waits here for a folder read
    bool closed = false;
    std::shared_ptr<AheadFolder> start;
    bool startClaimed = false;
    // Ordered as the walk lists them: a folder before the folders below it, which come in the
    // order of their places, depth first.
    std::map<std::vector<std::uint32_t>, ahead::Source> sources;
    // Sub-folders the walk claimed but could not read itself: the readers take them first.
    std::vector<ahead::Job> handed;
    std::size_t bytes = 0;
    std::size_t fds = 0;
    int waiting = 0; // the walk waits for a folder: read on, whatever the budget
    int threads = 0;
    int idle = 0;
    bool remote = false;
    ahead::Clock::time_point lastDone = ahead::Clock::now();

    [[nodiscard]] bool HasWork() const noexcept {
        return !startClaimed || !handed.empty() ||
               (!sources.empty() && (bytes < kBudget || waiting > 0));
    }
};

} // namespace ravelmark

namespace ravelmark::ahead {

// Whether the walk will list the folder, so that it is read whole.
[[nodiscard]] bool WillList(const ReadAhead::Pool& pool, const Job& job);
// Reads a folder for a reader; what cannot be opened comes back not opened.
[[nodiscard]] Outcome Read(const ReadAhead::Pool& pool, const Job& job,
                           std::span<std::byte> buffer);
// Reads a sub-folder on the walk's own thread: only a real directory on the same mount as its
// parent, on this machine's disks, whose links need no look past that mount. Nullopt when the
// readers must do it.
[[nodiscard]] std::optional<Outcome> ReadHere(const ReadAhead::Pool& pool, const Job& job,
                                              std::span<std::byte> buffer);

} // namespace ravelmark::ahead
