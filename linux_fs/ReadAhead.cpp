#include "ReadAhead.h"

#include "ReadAheadPool.h"

#include "PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ravelmark {

using namespace ahead;

namespace {

std::mutex hookMutex;
std::function<void(const std::string&)> readHook; // guarded by hookMutex

// The hook that a read-ahead made now passes to its readers.
std::function<void(const std::string&)> CurrentHook() {
    const std::lock_guard lock(hookMutex);
    return readHook;
}

using PoolPtr = std::shared_ptr<ReadAhead::Pool>;

void Serve(const PoolPtr& pool);

// Adds readers up to `count` in all; a thread that cannot be made is done without.
void Spawn(const PoolPtr& pool, int count) {
    while (pool->threads < count) {
        try {
            std::thread([pool] { Serve(pool); }).detach();
        } catch (...) {
            return;
        }
        ++pool->threads;
    }
}

// The reading's answers are kept until the walk and the readers are both done with them.
void FreeIfDone(ReadAhead::Pool& pool, AheadFolder& folder) {
    if (!folder.walkDone || (folder.sourced && !folder.exhausted))
        return;
    pool.bytes -= folder.bytes;
    folder.bytes = 0;
    folder.reading = FolderReading();
    std::vector<std::shared_ptr<AheadFolder>>().swap(folder.children);
}

using SourceAt = std::map<std::vector<std::uint32_t>, Source>::iterator;

// Claims the sub-folder at `index` of the source `at` for whoever reads it; the source goes once
// every sub-folder it has is claimed.
Job ClaimChild(ReadAhead::Pool& pool, SourceAt at, std::uint32_t index) {
    Source& source = at->second;
    AheadFolder& parent = *source.folder;
    const FolderReading::Entry& entry = parent.reading.entries[index];
    auto child = std::make_shared<AheadFolder>();
    child->path = parent.path;
    AppendComponent(child->path, parent.reading.Name(entry));
    child->level = parent.level + 1;
    child->index = index;
    parent.children[index] = child;

    Job job;
    job.folder = std::move(child);
    job.name.assign(parent.reading.Name(entry));
    job.parentFd = source.fd;
    job.link = entry.type == DT_LNK;
    job.parentDev = source.dev;
    job.parentLocal = source.local;
    job.parentAncestors = parent.ancestors;
    job.order = at->first;
    job.order.push_back(index);

    if (index == source.next)
        source.next = NextQualifying(parent, parent.reading, index + 1, pool.plan.types);
    if (source.next == parent.reading.entries.size()) {
        parent.exhausted = true;
        if (source.fd)
            --pool.fds;
        const std::shared_ptr<AheadFolder> done = std::move(source.folder);
        pool.sources.erase(at);
        FreeIfDone(pool, *done);
    }
    return job;
}

// The next folder a reader reads: what the walk handed over, the start, then the sources'
// sub-folders in the walk's order.
Job Claim(ReadAhead::Pool& pool) {
    if (!pool.handed.empty()) {
        Job job = std::move(pool.handed.back());
        pool.handed.pop_back();
        return job;
    }
    if (!pool.startClaimed) {
        pool.startClaimed = true;
        Job job;
        job.folder = pool.start;
        return job;
    }
    const SourceAt first = pool.sources.begin();
    return ClaimChild(pool, first, first->second.next);
}

void Store(const PoolPtr& pool, const Job& job, Outcome&& out) {
    AheadFolder& folder = *job.folder;
    folder.opened = out.opened;
    folder.whole = out.whole;
    folder.anyListed = out.anyListed;
    folder.error = out.error;
    folder.reading = std::move(out.reading);
    folder.ancestors = std::move(out.ancestors);
    folder.local = out.local;
    folder.done = true;
    pool->lastDone = Clock::now();
    if (folder.whole) {
        folder.bytes = folder.reading.Bytes();
        pool->bytes += folder.bytes;
    }
    if (!out.fd)
        std::string().swap(folder.path); // only a source's sub-folders need it
    if (out.fd && !pool->closed) {
        folder.sourced = true;
        folder.order = job.order;
        folder.children.resize(folder.reading.entries.size());
        Source source{job.folder, nullptr, out.dev, out.local,
                      NextQualifying(folder, folder.reading, 0, pool->plan.types)};
        if (pool->fds < ReadAhead::kFds) {
            source.fd = std::move(out.fd);
            ++pool->fds;
        }
        pool->sources.emplace(job.order, std::move(source));
        pool->work.notify_all();
    }
    if (!out.local && !pool->remote) {
        pool->remote = true;
        Spawn(pool, std::max(pool->threads, ReadAhead::kRemoteReaders));
    }
}

// Whether a reader that has claimed `job` claims the next sub-folder of the same folder too: on
// this machine's disks reads are short, and claiming and storing a few at a time keeps the
// readers and the walk from taking turns at the lock for each one. Such a batch is read as the
// walk reads (ReadHere): within the folder's mount, so that no read in it can wait on another
// file system (a mount that never answers would hold the whole batch); what needs more goes back
// to the readers one by one. A read that is a round trip goes alone, for the other readers to
// take the next ones at once.
// Links are not batched: what a folder reached through one holds is usually links again (a tree
// of links), which a reader looks at where they lead in one call, and a batch's read within the
// mount in three.
bool Batches(const ReadAhead::Pool& pool, const Job& job) {
    return !pool.hook && job.parentLocal && job.parentFd && !job.order.empty() && !job.link;
}

bool TakesNext(const ReadAhead::Pool& pool, const Job& last) {
    if (!pool.handed.empty() || pool.sources.empty() || !pool.HasWork())
        return false;
    const auto& [order, source] = *pool.sources.begin();
    return source.local && source.fd &&
           std::equal(order.begin(), order.end(), last.order.begin(), last.order.end() - 1) &&
           source.next < source.folder->reading.entries.size() &&
           source.folder->reading.entries[source.next].type != DT_LNK;
}

void Serve(const PoolPtr& pool) {
    const auto buffer = std::make_unique<std::byte[]>(kBufferSize);
    std::array<Job, kLocalBatch> jobs;
    std::array<std::optional<Outcome>, kLocalBatch> outcomes;
    std::unique_lock lock(pool->mutex);
    for (;;) {
        ++pool->idle;
        pool->work.wait(lock, [&] { return pool->closed || pool->HasWork(); });
        --pool->idle;
        if (pool->closed) {
            --pool->threads;
            return;
        }
        // What was handed back is read alone, as a reader reads: a batch's read could not do it.
        const bool handedBack = !pool->handed.empty();
        std::size_t count = 0;
        jobs[count++] = Claim(*pool);
        const bool batch = !handedBack && Batches(*pool, jobs[0]);
        while (batch && count < kLocalBatch && TakesNext(*pool, jobs[count - 1]))
            jobs[count++] = Claim(*pool);
        lock.unlock();
        // Each reading is stored as soon as the lock is free, so that the walk waiting for the
        // first of a batch does not wait for the rest; what finds the lock taken waits for the
        // next one, or for the end of the batch.
        std::size_t stored = 0;
        bool handed = false;
        const auto storeUpTo = [&](std::size_t end) {
            for (; stored < end; ++stored) {
                if (outcomes[stored]) {
                    Store(pool, jobs[stored], std::move(*outcomes[stored]));
                } else {
                    pool->handed.push_back(std::move(jobs[stored]));
                    handed = true;
                }
            }
            if (handed)
                pool->work.notify_all();
            if (pool->waiting > 0)
                pool->ready.notify_all();
            handed = false;
        };
        for (std::size_t i = 0; i < count; ++i) {
            try {
                outcomes[i] = batch ? ReadHere(*pool, jobs[i], {buffer.get(), kBufferSize})
                                    : Read(*pool, jobs[i], {buffer.get(), kBufferSize});
            } catch (...) {
                // Out of memory: the folder lists as nothing.
                outcomes[i] = batch ? std::nullopt : std::optional<Outcome>(Outcome());
            }
            if (i + 1 < count && lock.try_lock()) {
                storeUpTo(i + 1);
                lock.unlock();
            }
        }
        lock.lock();
        storeUpTo(count);
        // What the jobs and the outcomes still hold (folders to close, on a share a request
        // each) goes without the lock, which the other readers and the walk wait for.
        lock.unlock();
        for (std::size_t i = 0; i < count; ++i) {
            jobs[i] = Job();
            outcomes[i].reset();
        }
        lock.lock();
    }
}

} // namespace

ReadAhead::ReadAhead(std::string path, WalkPlan plan, bool below)
    : pool_(std::make_shared<Pool>(std::move(path), std::move(plan), below, CurrentHook())),
      buffer_(std::make_unique<std::byte[]>(kBufferSize)) {
    auto start = std::make_shared<AheadFolder>();
    start->path = pool_->path;
    start->level = 0;
    start->index = 0;
    const std::lock_guard lock(pool_->mutex);
    pool_->start = std::move(start);
    Spawn(pool_, kLocalReaders);
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(pool_->mutex);
        pool_->closed = true;
        pool_->sources.clear();
        pool_->handed.clear();
        pool_->start.reset();
        pool_->fds = 0;
    }
    pool_->work.notify_all();
    pool_->ready.notify_all();
}

const std::string& ReadAhead::StartPath() const noexcept {
    return pool_->path;
}

TShellObjectTypes ReadAhead::Types() const noexcept {
    return pool_->plan.types;
}

void ReadAhead::SetReadHookForTesting(std::function<void(const std::string& path)> hook) {
    const std::lock_guard lock(hookMutex);
    readHook = std::move(hook);
}

std::shared_ptr<AheadFolder> ReadAhead::Start(const std::function<void()>& poll) {
    std::shared_ptr<AheadFolder> start;
    {
        const std::lock_guard lock(pool_->mutex);
        start = pool_->start;
    }
    WaitUntil(
        [&] {
            if (!start->done)
                return false;
            pool_->bytes -= start->bytes; // taken by the walk, as a sub-folder in Child
            start->bytes = 0;
            return true;
        },
        poll);
    return start;
}

std::shared_ptr<AheadFolder> ReadAhead::Child(AheadFolder& parent, std::uint32_t index,
                                              const std::function<void()>& poll) {
    std::unique_lock lock(pool_->mutex);
    if (!parent.sourced || parent.walkDone || index >= parent.children.size() ||
        !Qualifies(parent.reading.entries[index], pool_->plan.types))
        return nullptr;
    // On a local disk the walk reads rather than wait: the sub-folder itself when nobody has
    // started it, and, while a reader still reads it, the next ones nobody has started, which
    // it asks about next. The readers, claiming from the front too, stay just ahead of it.
    const bool readHere = parent.local && !pool_->hook;
    Clock::time_point polled = Clock::now();
    while (readHere && !(parent.children[index] && parent.children[index]->done)) {
        const SourceAt at = pool_->sources.find(parent.order);
        if (at == pool_->sources.end() || !at->second.fd)
            break;
        const std::uint32_t claim = parent.children[index] ? at->second.next : index;
        // A link is not read ahead here: the readers look at what it holds in fewer calls than
        // a read within the mount (as for their batches).
        if (claim >= parent.reading.entries.size() ||
            (claim != index && parent.reading.entries[claim].type == DT_LNK))
            break;
        Job job = ClaimChild(*pool_, at, claim);
        lock.unlock();
        std::optional<Outcome> out;
        try {
            out = ReadHere(*pool_, job, {buffer_.get(), kBufferSize});
        } catch (...) {
            out.reset();
        }
        lock.lock();
        if (out) {
            Store(pool_, job, std::move(*out));
            lock.unlock();
            job = Job(); // a folder to close goes without the lock
        } else {
            pool_->handed.push_back(std::move(job));
            pool_->work.notify_one();
            lock.unlock();
        }
        // A long run of reads here still lets the window answer.
        if (poll && Clock::now() - polled >= kPollInterval) {
            poll();
            polled = Clock::now();
        }
        lock.lock();
    }
    lock.unlock();
    // Not read yet, the walk waits for the readers, which read what it lists first.
    std::shared_ptr<AheadFolder> child;
    WaitUntil(
        [&] {
            if (!child)
                child = std::move(parent.children[index]);
            if (!child || !child->done)
                return false;
            // Taken by the walk: no longer a reading ahead of it, whose bytes hold the readers
            // back.
            pool_->bytes -= child->bytes;
            child->bytes = 0;
            return true;
        },
        poll);
    return child;
}

void ReadAhead::WaitUntil(const std::function<bool()>& done, const std::function<void()>& poll) {
    Pool& pool = *pool_;
    std::unique_lock lock(pool.mutex);
    if (done())
        return;
    ++pool.waiting;
    pool.work.notify_all();
    const Clock::time_point since = Clock::now();
    Clock::time_point polled = since;
    while (!done()) {
        pool.ready.wait_for(lock, kPollInterval);
        const Clock::time_point now = Clock::now();
        if (now - polled < kPollInterval)
            continue;
        polled = now;
        // Every reader busy and nothing done for a while: some are stuck in reads that may
        // never return; one more goes on with the rest.
        if (pool.idle == 0 && now - since >= kStuckAfter && now - pool.lastDone >= kStuckAfter &&
            pool.threads < kMostReaders) {
            Spawn(pool_, pool.threads + 1);
            pool.lastDone = now;
        }
        if (!poll)
            continue;
        lock.unlock();
        try {
            poll();
        } catch (...) {
            lock.lock();
            --pool.waiting;
            throw;
        }
        lock.lock();
    }
    --pool.waiting;
}

void ReadAhead::Done(AheadFolder& folder) {
    const std::lock_guard lock(pool_->mutex);
    folder.walkDone = true;
    FreeIfDone(*pool_, folder);
}

} // namespace ravelmark
