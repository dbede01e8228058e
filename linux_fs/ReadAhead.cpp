#include "ReadAhead.h"

#include "PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ravelmark {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// A folder that the walk only asks whether it has items is read whole on its own thread up to
// this many bytes of names.
constexpr std::size_t kProbeLimit = 64 * 1024;
using Clock = std::chrono::steady_clock;

std::mutex hookMutex;
std::function<void(const std::string&)> readHook; // guarded by hookMutex

bool Qualifies(const FolderReading::Entry& entry, TShellObjectTypes types) noexcept {
    return (types & otFolders) != 0 && FolderReading::IsFolder(entry) &&
           ((types & otHidden) != 0 || !entry.hidden);
}

// The first entry from `from` on that the read-ahead reads and nobody claimed yet; the entries'
// count when none is.
std::uint32_t NextQualifying(const AheadFolder& folder, const FolderReading& reading,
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

} // namespace

struct ReadAhead::Pool {
    Pool(std::string startPath, WalkPlan walkPlan, bool startBelow)
        : path(std::move(startPath)), plan(std::move(walkPlan)), below(startBelow) {
        const std::lock_guard lock(hookMutex);
        hook = readHook;
    }

    // Set once, read by every thread.
    const std::string path;
    const WalkPlan plan;
    const bool below;
    std::function<void(const std::string&)> hook;

    std::mutex mutex;
    std::condition_variable work;  // readers wait here for a folder to read
    std::condition_variable ready; // the walk waits here for a folder read
    bool closed = false;
    std::shared_ptr<AheadFolder> start;
    bool startClaimed = false;
    // Ordered as the walk lists them: a folder before the folders below it, which come in the
    // order of their places, depth first.
    std::map<std::vector<std::uint32_t>, Source> sources;
    // Sub-folders the walk claimed but could not read itself: the readers take them first.
    std::vector<Job> handed;
    std::size_t bytes = 0;
    std::size_t fds = 0;
    int waiting = 0; // the walk waits for a folder: read on, whatever the budget
    int threads = 0;
    int idle = 0;
    bool remote = false;
    Clock::time_point lastDone = Clock::now();

    [[nodiscard]] bool HasWork() const noexcept {
        return !startClaimed || !handed.empty() ||
               (!sources.empty() && (bytes < kBudget || waiting > 0));
    }
};

namespace {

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

// The device and inode of an open folder, as the kernel knows them already: on a share a stat
// that asks the server would cost a round trip for what the open has just learned.
bool Identify(int fd, struct stat& st) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &stx) == 0 &&
        (stx.stx_mask & STATX_INO) != 0) {
        st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        st.st_ino = stx.stx_ino;
        return true;
    }
    return ::fstat(fd, &st) == 0;
}

// Whether the walk will list the folder, so that it is read whole.
bool WillList(const ReadAhead::Pool& pool, const Job& job) {
    const AheadFolder& folder = *job.folder;
    if (folder.level >= pool.plan.listedLevels)
        return false;
    if (folder.level == 0 || !pool.plan.admits)
        return true;
    std::string shown;
    AppendShownName(shown, job.name);
    return pool.plan.admits(shown);
}

// The rest of a folder read whole: its answers, its path for the links it holds, and its open
// descriptor when it has sub-folders to read.
void Finish(const ReadAhead::Pool& pool, const Job& job, posix::DevIno self, posix::UniqueFd fd,
            Outcome& out) {
    out.reading.local = out.local;
    out.whole = true;
    out.anyListed = out.reading.HasItems(pool.plan.types);
    bool sub = false;
    for (const FolderReading::Entry& entry : out.reading.entries)
        sub = sub || Qualifies(entry, pool.plan.types);
    // The path is known to the folders that are walked below and to those whose links are
    // checked against it; a folder of files needs none (a wide folder holds many such).
    if (sub || !out.reading.targets.empty()) {
        auto ancestors = std::make_shared<std::vector<posix::DevIno>>(
            job.folder->level == 0
                ? posix::PathChain(job.folder->path)
                : (job.parentAncestors ? *job.parentAncestors : std::vector<posix::DevIno>()));
        if (ancestors->empty() || ancestors->back() != self)
            ancestors->push_back(self);
        out.ancestors = std::move(ancestors);
    }
    if (sub)
        out.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
}

// Reads a sub-folder on the walk's own thread: only a real directory on the same mount as its
// parent, on this machine's disks, whose links need no look past that mount. Nullopt when the
// readers must do it.
std::optional<Outcome> ReadHere(const ReadAhead::Pool& pool, const Job& job,
                                std::span<std::byte> buffer) {
    if (!job.parentFd || !job.parentLocal || job.link)
        return std::nullopt;
    posix::UniqueFd fd = posix::OpenDirectoryBelow(job.parentFd->Get(), job.name.c_str());
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
        return std::nullopt;
    Outcome out;
    out.opened = true;
    out.dev = st.st_dev;
    out.local = true;
    if (!WillList(pool, job)) {
        // Small folders are read whole to answer; a large one is left to a reader's probe.
        FolderReading probe;
        if (!ReadWholeFolder(fd.Get(), buffer, kProbeLimit, probe, LinkLookup::kWithinMount))
            return std::nullopt;
        out.anyListed = probe.HasItems(pool.plan.types);
        return out;
    }
    if (!ReadWholeFolder(fd.Get(), buffer, std::numeric_limits<std::size_t>::max(), out.reading,
                         LinkLookup::kWithinMount))
        return std::nullopt;
    Finish(pool, job, posix::IdentityOf(st), std::move(fd), out);
    return out;
}

Outcome Read(const ReadAhead::Pool& pool, const Job& job, std::span<std::byte> buffer) {
    Outcome out;
    const AheadFolder& folder = *job.folder;
    if (pool.hook)
        pool.hook(folder.path);
    const bool start = folder.level == 0;
    posix::UniqueFd fd;
    if (start)
        fd = posix::OpenDirectory(folder.path, true);
    else if (job.parentFd)
        // A real directory opens without following, so that one replaced by a link meanwhile
        // cannot slip past the loop check.
        fd = posix::OpenDirectoryAt(job.parentFd->Get(), job.name.c_str(), job.link);
    else
        fd = posix::OpenDirectory(folder.path, job.link);
    struct stat st {};
    if (!fd.Valid() || !Identify(fd.Get(), st))
        return out;
    out.dev = st.st_dev;
    if (start) {
        struct stat parent {};
        if (pool.below && posix::OnKernelFileSystem(fd.Get()) &&
            (!posix::StatPath(ParentPath(folder.path), parent, true) || parent.st_dev != st.st_dev))
            return out;
        out.local = posix::OnLocalFileSystem(fd.Get());
    } else if (st.st_dev != job.parentDev) {
        // Another mount: a kernel file system below the start is not entered; whether it is on
        // this machine's disks is learned once here, and its folders inherit it.
        if (posix::OnKernelFileSystem(fd.Get()))
            return out;
        out.local = posix::OnLocalFileSystem(fd.Get());
    } else {
        out.local = job.parentLocal;
    }
    const posix::DevIno self = posix::IdentityOf(st);
    if (job.link && job.parentAncestors &&
        std::find(job.parentAncestors->begin(), job.parentAncestors->end(), self) !=
            job.parentAncestors->end())
        return out; // leads back onto its own path
    out.opened = true;
    if (!WillList(pool, job)) {
        out.anyListed = ProbeFolder(fd.Get(), buffer, pool.plan.types);
        return out;
    }
    if (!ReadWholeFolder(fd.Get(), buffer, std::numeric_limits<std::size_t>::max(), out.reading,
                         LinkLookup::kAnywhere))
        out.reading = FolderReading();
    Finish(pool, job, self, std::move(fd), out);
    return out;
}

void Store(const PoolPtr& pool, const Job& job, Outcome&& out) {
    AheadFolder& folder = *job.folder;
    folder.opened = out.opened;
    folder.whole = out.whole;
    folder.anyListed = out.anyListed;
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
    pool->ready.notify_all();
}

void Serve(const PoolPtr& pool) {
    const auto buffer = std::make_unique<std::byte[]>(kBufferSize);
    std::unique_lock lock(pool->mutex);
    for (;;) {
        ++pool->idle;
        pool->work.wait(lock, [&] { return pool->closed || pool->HasWork(); });
        --pool->idle;
        if (pool->closed) {
            --pool->threads;
            return;
        }
        Job job = Claim(*pool);
        lock.unlock();
        Outcome outcome;
        try {
            outcome = Read(*pool, job, {buffer.get(), kBufferSize});
        } catch (...) {
            outcome = Outcome(); // out of memory: the folder lists as nothing
        }
        lock.lock();
        Store(pool, job, std::move(outcome));
        // What the job and the outcome still hold (a folder to close, on a share a request of
        // its own) goes without the lock, which the other readers and the walk wait for.
        lock.unlock();
        job = Job();
        outcome = Outcome();
        lock.lock();
    }
}

} // namespace

ReadAhead::ReadAhead(std::string path, WalkPlan plan, bool below)
    : pool_(std::make_shared<Pool>(std::move(path), std::move(plan), below)),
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
    WaitUntil([&] { return start->done; }, poll);
    return start;
}

std::shared_ptr<AheadFolder> ReadAhead::Child(AheadFolder& parent, std::uint32_t index,
                                              const std::function<void()>& poll) {
    std::unique_lock lock(pool_->mutex);
    if (!parent.sourced || parent.walkDone || index >= parent.children.size() ||
        !Qualifies(parent.reading.entries[index], pool_->plan.types))
        return nullptr;
    if (!parent.children[index] && parent.local && !pool_->hook) {
        // Nobody has started it: on a local disk the walk reads it rather than wait.
        const SourceAt at = pool_->sources.find(parent.order);
        if (at != pool_->sources.end() && at->second.fd) {
            Job job = ClaimChild(*pool_, at, index);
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
                job = Job();
            } else {
                pool_->handed.push_back(std::move(job));
                pool_->work.notify_one();
            }
        }
    }
    lock.unlock();
    // Not claimed yet, the walk waits for the readers, which read what it lists first.
    std::shared_ptr<AheadFolder> child;
    WaitUntil(
        [&] {
            if (!child)
                child = std::move(parent.children[index]);
            return child && child->done;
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
