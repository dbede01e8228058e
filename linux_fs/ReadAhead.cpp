#include "ReadAhead.h"

#include <algorithm>
#include <chrono>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ravelmark {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

using Clock = std::chrono::steady_clock;

// How long a waiting side spins before it sleeps: about as long as reading a few small folders.
// Putting a thread to sleep and waking it costs more than that.
constexpr auto kSpinTime = std::chrono::microseconds(200);

void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until `done` holds or the spin time is over; says whether it holds.
template <typename Done>
bool SpinUntil(Done done) {
    const auto until = Clock::now() + kSpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done())
                return true;
            CpuRelax();
        }
        if (Clock::now() >= until)
            return done();
    }
}

} // namespace

void SpinMutex::lock() noexcept {
    for (int spins = 0; !try_lock(); ++spins) {
        if (spins < 4096)
            CpuRelax();
        else
            std::this_thread::yield();
    }
}

ReadAheadSlot::~ReadAheadSlot() {
    // The last owner is alone with the slot: no lock is needed to see its state.
    if (state.load() == State::Done)
        owner.Release(*this);
}

ReadAhead::ReadAhead(std::size_t readingLimit, std::size_t budget, std::size_t fdLimit)
    : readingLimit_(readingLimit), budget_(budget), fdLimit_(fdLimit),
      buffer_(std::make_unique<std::byte[]>(kBufferSize)) {}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
        ++changes_;
    }
    work_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ReadAhead::Release(const ReadAheadSlot& slot) noexcept {
    heldBytes_ -= slot.heldBytes;
    if (slot.reading.fd)
        --heldFds_;
}

void ReadAhead::WakeLocked() {
    ++changes_;
    if (sleeping_)
        work_.notify_one();
}

std::vector<std::weak_ptr<ReadAheadSlot>> ReadAhead::Plan(FolderReading& parent,
                                                          std::uint32_t level) {
    std::vector<std::weak_ptr<ReadAheadSlot>> batch;
    if (!parent.fd || !parent.ahead.empty() || !parent.HasSubFolderEntry())
        return batch;
    const bool hiddenToo = hiddenToo_;
    // The reading is in listing order, so the batch is in the order the walk loads the
    // sub-folders.
    for (const FolderReading::Entry& entry : parent.entries) {
        if (entry.type != DT_DIR)
            continue;
        const std::string_view name = parent.Name(entry);
        if (!hiddenToo && entry.hidden) {
            parent.ahead.push_back(nullptr);
            continue;
        }
        // Not make_shared: the queue's weak references would keep the slot's memory too.
        parent.ahead.push_back(
            std::shared_ptr<ReadAheadSlot>(new ReadAheadSlot(*this, parent.fd, name, level)));
        batch.push_back(parent.ahead.back());
    }
    return batch;
}

void ReadAhead::Promote(FolderReading& reading, std::uint32_t level, bool hiddenToo) {
    const std::lock_guard lock(mutex_);
    hiddenToo_ = hiddenToo;
    if (level > deepest_)
        deepest_ = level;
    Batch now;
    if (reading.ahead.empty()) {
        now.folders = Plan(reading, level + 1);
    } else {
        // Planned by the thread already. Those it read before the walk came this deep get their
        // own sub-folders planned now.
        for (const auto& slot : reading.ahead) {
            if (!slot)
                continue;
            if (slot->state.load() == ReadAheadSlot::State::Done && slot->planned.empty())
                slot->planned = Plan(slot->reading, slot->level + 1);
            now.folders.push_back(slot);
        }
    }
    if (now.folders.empty())
        return;
    // On top: the walk asks for these now, and those already read pass their planned batches on.
    now.left = now.folders.size();
    queue_.push_back(std::move(now));
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
    WakeLocked();
}

bool ReadAhead::Take(ReadAheadSlot& slot, std::string_view name, FolderReading& out) {
    using State = ReadAheadSlot::State;
    std::unique_lock lock(mutex_);
    for (;;) {
        switch (slot.state.load()) {
        case State::Queued:
            slot.state = State::Claimed;
            return false;
        case State::Reading:
            lock.unlock();
            if (!SpinUntil([&] { return slot.state.load() != State::Reading; })) {
                lock.lock();
                done_.wait(lock, [&] { return slot.state.load() != State::Reading; });
                continue;
            }
            lock.lock();
            continue;
        case State::Done:
            if (slot.name != name)
                return false;
            Release(slot);
            slot.state = State::Taken;
            out = std::move(slot.reading);
            WakeLocked(); // the budget it held is free again
            return true;
        default:
            return false;
        }
    }
}

void ReadAhead::Clear() {
    std::unique_lock lock(mutex_);
    // Released, not just emptied: how deep the queue grew depends on the threads' timing, and a
    // rebuild should leave behind the same memory whatever it was.
    std::vector<Batch>().swap(queue_);
    deepest_ = 0;
    done_.wait(lock, [this] { return !busy_; });
}

std::shared_ptr<ReadAheadSlot> ReadAhead::PopLocked() {
    // Slots passed over here may be the last references when the walk has just let them go;
    // their destructors take no lock, so dropping them under the mutex is safe.
    while (!queue_.empty()) {
        Batch& batch = queue_.back();
        while (batch.left > 0) {
            std::shared_ptr<ReadAheadSlot> slot = batch.folders[--batch.left].lock();
            if (slot && slot->state.load() == ReadAheadSlot::State::Queued)
                return slot;
        }
        // Read through: the walk loads these folders next, in the batch's order, so their
        // planned sub-folders follow in that order, the first on top.
        std::vector<std::weak_ptr<ReadAheadSlot>> folders = std::move(batch.folders);
        queue_.pop_back();
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            const std::shared_ptr<ReadAheadSlot> slot = it->lock();
            if (!slot || slot->planned.empty())
                continue;
            Batch planned;
            planned.folders = std::move(slot->planned);
            slot->planned.clear();
            planned.left = planned.folders.size();
            queue_.push_back(std::move(planned));
        }
    }
    return nullptr;
}

bool ReadAhead::Read(const ReadAheadSlot& slot, FolderReading& out) {
    // Opened without following: a sub-folder listed as a directory that was replaced by a link
    // meanwhile is left to the walk and its loop check.
    posix::UniqueFd fd = posix::OpenDirectoryAt(slot.parentFd->Get(), slot.name.c_str(), false);
    if (!fd.Valid())
        return false;
    // Links are looked at (a call each) only in folders at a level the walk lists: elsewhere the
    // walk asks whether the folder has items, which needs no link followed.
    if (!ReadWholeFolder(fd.Get(), {buffer_.get(), kBufferSize}, readingLimit_, out,
                         slot.level <= deepest_))
        return false;
    // Kept open when it holds sub-folders, for their reads and for the walk's questions.
    if (out.HasSubFolderEntry() && heldFds_ < fdLimit_) {
        out.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
        ++heldFds_;
    }
    return true;
}

void ReadAhead::Run() {
    for (;;) {
        std::shared_ptr<ReadAheadSlot> slot;
        std::uint64_t seen;
        {
            const std::lock_guard lock(mutex_);
            if (stop_)
                return;
            // Over the budget the thread waits for the walk to take readings.
            if (heldBytes_ < budget_)
                slot = PopLocked();
            if (slot) {
                slot->state = ReadAheadSlot::State::Reading;
                busy_ = true;
            }
            seen = changes_;
        }
        if (!slot) {
            if (SpinUntil([&] { return changes_ != seen; }))
                continue;
            std::unique_lock lock(mutex_);
            sleeping_ = true;
            const auto woken = [&] { return stop_ || changes_ != seen; };
            if (queue_.empty())
                work_.wait(lock, woken);
            else // held back by the budget, which dropped readings give back without a word
                work_.wait_for(lock, std::chrono::milliseconds(20), woken);
            sleeping_ = false;
            continue;
        }

        FolderReading reading;
        const bool read = Read(*slot, reading);
        // Its sub-folders are wanted only where the walk goes that deep.
        std::vector<std::weak_ptr<ReadAheadSlot>> planned;
        if (read && slot->level <= deepest_)
            planned = Plan(reading, slot->level + 1);
        {
            const std::lock_guard lock(mutex_);
            if (read) {
                slot->heldBytes = reading.Bytes();
                heldBytes_ += slot->heldBytes;
                slot->reading = std::move(reading);
                slot->planned = std::move(planned);
                slot->state = ReadAheadSlot::State::Done;
            } else {
                slot->state = ReadAheadSlot::State::Failed;
            }
        }
        done_.notify_all();
        // Dropped outside the lock: the slot may be the last owner of descriptors to close.
        slot.reset();
        reading = FolderReading();
        {
            const std::lock_guard lock(mutex_);
            busy_ = false;
        }
        done_.notify_all();
    }
}

} // namespace ravelmark
