#pragma once

// Reads folders on a second thread, a step ahead of a walk. When a walk lists a folder it asks at
// once whether each of its sub-folders has items (which reads them whole, see FolderReader), and
// soon after loads the first of them and asks the same about its sub-folders. The thread reads
// those sub-folders, and theirs, while the walk sorts and builds nodes; the walk takes each
// reading when it asks, or reads the folder itself when the thread has not come to it yet, so it
// never waits for more than the one folder the thread is reading at that moment.
//
// Only real directories (d_type DT_DIR, opened without following links) are read ahead: a link
// needs the walk's own loop check. Everything held is dropped by Clear(), so nothing read here
// outlives the rebuild that read it.

#include "FolderReading.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ravelmark {

class ReadAhead;

// A lock for short critical sections between two threads on few cores: spins, and yields the
// processor only when the holder seems to have been put to sleep.
class SpinMutex {
public:
    void lock() noexcept;
    [[nodiscard]] bool try_lock() noexcept {
        return !locked_.load(std::memory_order_relaxed) &&
               !locked_.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};

// One sub-folder to read ahead: its name inside its parent's open directory, and its reading once
// read. Owned by the reading of the parent (FolderReading::ahead); the thread's queue only points
// at it, so a reading the walk has dropped is never read.
struct ReadAheadSlot {
    enum class State : std::uint8_t {
        Queued,  // waiting for the thread
        Reading, // the thread is reading it
        Done,    // `reading` holds it
        Failed,  // not opened, or not worth keeping: the walk reads it itself
        Claimed, // the walk came first and reads it itself
        Taken,   // the walk took the reading
    };

    ReadAheadSlot(ReadAhead& owner_, SharedFd parentFd_, std::string_view name_,
                  std::uint32_t level_)
        : owner(owner_), parentFd(std::move(parentFd_)), name(name_), level(level_) {}
    ~ReadAheadSlot();
    ReadAheadSlot(const ReadAheadSlot&) = delete;
    ReadAheadSlot& operator=(const ReadAheadSlot&) = delete;

    ReadAhead& owner;
    const SharedFd parentFd; // kept open while this slot may still be read
    const std::string name;
    const std::uint32_t level; // how deep the folder lies in the walk
    // Changed only under the owner's mutex; atomic so that a wait for a folder being read can spin
    // on it without taking the mutex.
    std::atomic<State> state{State::Queued};
    // The rest is guarded by the owner's mutex.
    FolderReading reading;
    // The slots of the reading's own sub-folders, planned when it was read and queued when the
    // thread has read this slot's siblings: the walk's order.
    std::vector<std::weak_ptr<ReadAheadSlot>> planned;
    std::size_t heldBytes = 0; // what `reading` counts against the budget while Done
};

// Must outlive every reading that holds slots it planned.
class ReadAhead {
public:
    // Readings of more than `readingLimit` bytes of names are not kept; the readings not yet taken
    // stay under `budget` bytes and hold at most `fdLimit` descriptors.
    ReadAhead(std::size_t readingLimit, std::size_t budget, std::size_t fdLimit);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The walk is about to list `reading`'s folder, `level` deep: its sub-folders are asked about
    // now and loaded next. Queues them first (unless they are hidden and `hiddenToo` is false).
    // The thread then follows the walk's order on its own: a folder's sub-folders, then those of
    // the first of them, and so on, but never more than a level below the deepest folder the
    // walk has listed, as a walk limited in depth would not ask for them.
    void Promote(FolderReading& reading, std::uint32_t level, bool hiddenToo);
    // The reading of the sub-folder `name`: true with `out` filled when the thread read it (the
    // walk waits if the thread is reading it right now); false when the walk must read the
    // folder itself.
    [[nodiscard]] bool Take(ReadAheadSlot& slot, std::string_view name, FolderReading& out);
    // Forgets the queue and waits until the thread holds nothing; the slots, with what was read
    // into them, go with the readings of their parent folders, which own them.
    void Clear();

private:
    friend struct ReadAheadSlot;

    // Slots of one folder's sub-folders, read from the end while the walk asks from the front.
    struct Batch {
        std::vector<std::weak_ptr<ReadAheadSlot>> folders;
        std::size_t left = 0; // folders[0, left) are still to be read
    };

    void Run();
    // Makes a slot for each sub-folder of a reading that has its folder open, `level` deep, in
    // the reading's order, which is the walk's. The reading must not be shared yet, or the mutex
    // must be held.
    [[nodiscard]] std::vector<std::weak_ptr<ReadAheadSlot>> Plan(FolderReading& parent,
                                                                 std::uint32_t level);
    // The next slot to read; a batch read through is replaced by the batches planned for its
    // folders, the first in the walk's order on top.
    [[nodiscard]] std::shared_ptr<ReadAheadSlot> PopLocked();
    [[nodiscard]] bool Read(const ReadAheadSlot& slot, FolderReading& out);
    void Release(const ReadAheadSlot& slot) noexcept;
    // After something was queued or freed, under the mutex: tells the thread.
    void WakeLocked();

    const std::size_t readingLimit_;
    const std::size_t budget_;
    const std::size_t fdLimit_;
    std::unique_ptr<std::byte[]> buffer_; // the thread's getdents64 buffer
    // What the readings not yet taken hold. Atomic, not guarded: a slot gives its share back when
    // it is destroyed, on whichever thread drops it last, possibly while the mutex is held.
    std::atomic<std::size_t> heldBytes_{0};
    std::atomic<std::size_t> heldFds_{0};

    // Held for a few steps at a time by either side: spun on rather than slept on.
    SpinMutex mutex_;
    std::condition_variable_any work_; // the thread waits here for slots and budget
    std::condition_variable_any done_; // the walk waits here for a slot being read, or idleness
    // Guarded by mutex_:
    // The newest batch is read first.
    std::vector<Batch> queue_;
    std::atomic<std::uint32_t> deepest_{0}; // the deepest level the walk has listed
    std::atomic<bool> hiddenToo_{false};
    bool busy_ = false;     // the thread holds a slot
    bool sleeping_ = false; // the thread waits on work_, and must be woken
    bool stop_ = false;
    // Bumped whenever something is queued or budget is freed: the idle thread spins on it a short
    // while before it sleeps, since waking a sleeping thread costs more than reading a folder.
    std::atomic<std::uint64_t> changes_{0};
    std::thread thread_; // started by the first promotion
};

} // namespace ravelmark
