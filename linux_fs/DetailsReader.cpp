#include "DetailsReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ravelmark {

namespace {

using Clock = std::chrono::steady_clock;

// A folder's items in one block are read in parts of at most this many, by several readers.
constexpr std::size_t kJobItems = 256;

struct Item {
    std::uint32_t index; // in the block
    std::string name;    // in its folder; for the root its whole path
    bool folder;         // shown as a folder
};

// The items of one folder in the block, read by one reader.
struct Job {
    std::string folder; // empty for the root, which is asked by its path
    std::vector<Item> items;
    bool started = false;
    bool finished = false;
    std::size_t current = 0; // the item being asked
    bool abandoned = false;  // its reader is stuck: the items after `current` went to a new job
};

// One block: written by the readers under the lock, copied out by the caller. A reader still
// stuck in a read when the caller has moved on holds it alive and writes into it harmlessly.
struct Block {
    std::deque<Job> jobs; // a reader keeps a reference to its job while more are added
    std::size_t next = 0; // the next job to claim
    std::vector<ItemDetails> results;
    std::vector<bool> done;
    std::size_t remaining = 0;
    Clock::time_point lastDone = Clock::now();
};

// An item whose details are not known: its kind as the walk saw it.
ItemKind KindSeen(const Item& item) {
    return item.folder ? ItemKind::kFolder : ItemKind::kFile;
}

bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

// The details of one entry of the open folder `dir` (or of the path `name` when `dir` is
// AT_FDCWD).
ItemDetails Ask(int dir, const Item& item) {
    ItemDetails d;
    struct statx stx {};
    if (::statx(dir, item.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_NLINK, &stx) != 0) {
        d.state = errno == ENOENT || errno == ENOTDIR ? DetailsState::kVanished
                                                     : DetailsState::kUnreadable;
        d.kind = KindSeen(item);
        return d;
    }
    d.state = DetailsState::kKnown;
    d.size = stx.stx_size;
    d.modified = stx.stx_mtime.tv_sec;
    d.modifiedNanos = stx.stx_mtime.tv_nsec;
    d.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    d.inode = stx.stx_ino;
    d.links = stx.stx_nlink;
    switch (stx.stx_mode & S_IFMT) {
    case S_IFLNK: {
        d.kind = item.folder ? ItemKind::kFolder : ItemKind::kLink;
        std::string target(4096, '\0');
        const ssize_t n = ::readlinkat(dir, item.name.c_str(), target.data(), target.size());
        target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        d.target = std::move(target);
        // A followed link is known by the folder it leads to, so that a folder reached twice
        // is counted once; not known when it cannot be looked at now.
        d.device = 0;
        d.inode = 0;
        struct statx to {};
        if (item.folder &&
            ::statx(dir, item.name.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &to) == 0 &&
            S_ISDIR(to.stx_mode)) {
            d.device = makedev(to.stx_dev_major, to.stx_dev_minor);
            d.inode = to.stx_ino;
        }
        break;
    }
    case S_IFDIR:
        d.kind = ItemKind::kFolder;
        break;
    case S_IFIFO:
        d.kind = ItemKind::kFifo;
        break;
    case S_IFSOCK:
        d.kind = ItemKind::kSocket;
        break;
    case S_IFCHR:
        d.kind = ItemKind::kCharDevice;
        break;
    case S_IFBLK:
        d.kind = ItemKind::kBlockDevice;
        break;
    default:
        d.kind = ItemKind::kFile;
        break;
    }
    return d;
}

// Seconds east of UTC of the local time at `t`, remembered by the quarter hour: a time zone
// changes its offset at most on the quarter hour, and a listing holds many dates alike.
class LocalOffsets {
public:
    std::int32_t At(std::int64_t t) {
        const std::int64_t quarter = t >= 0 ? t / 900 : (t - 899) / 900;
        if (const auto found = known_.find(quarter); found != known_.end())
            return found->second;
        const std::time_t at = static_cast<std::time_t>(t);
        std::tm local{};
        const std::int32_t offset =
            ::localtime_r(&at, &local) != nullptr ? static_cast<std::int32_t>(local.tm_gmtoff) : 0;
        if (known_.size() > 4096)
            known_.clear();
        known_.emplace(quarter, offset);
        return offset;
    }

private:
    std::unordered_map<std::int64_t, std::int32_t> known_;
};

} // namespace

struct DetailsReader::Shared {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable progress;
    std::shared_ptr<Block> block; // the block being read
    bool closed = false;
    int threads = 0;
    int idle = 0;
    // Folders where a read stuck: nothing in them or below them is asked again.
    std::vector<std::string> stuck;
    LocalOffsets offsets; // the caller's only
};

namespace {

void Serve(const std::shared_ptr<DetailsReader::Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        ++shared->idle;
        shared->work.wait(lock, [&] {
            return shared->closed || (shared->block && shared->block->next < shared->block->jobs.size());
        });
        --shared->idle;
        if (shared->closed) {
            --shared->threads;
            return;
        }
        const std::shared_ptr<Block> block = shared->block;
        Job& job = block->jobs[block->next++];
        job.started = true;
        const std::string folder = job.folder;
        const std::vector<Item> items = job.items;
        lock.unlock();
        int dir = AT_FDCWD;
        int err = 0;
        if (!folder.empty()) {
            dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            err = dir < 0 ? errno : 0;
        }
        // Each result is handed over before the next item is asked: the caller sees a slow
        // folder go on, and knows which item a stuck read is on.
        ItemDetails last;
        for (std::size_t i = 0; i <= items.size(); ++i) {
            lock.lock();
            if (i > 0 && !block->done[items[i - 1].index]) {
                block->results[items[i - 1].index] = std::move(last);
                block->done[items[i - 1].index] = true;
                --block->remaining;
                block->lastDone = Clock::now();
            }
            if (i == items.size() || job.abandoned)
                break;
            job.current = i;
            lock.unlock();
            if (dir < 0 && !folder.empty()) {
                last = ItemDetails();
                last.state = err == ENOENT || err == ENOTDIR ? DetailsState::kVanished
                                                             : DetailsState::kUnreadable;
                last.kind = KindSeen(items[i]);
            } else {
                last = Ask(dir, items[i]);
            }
        }
        if (dir >= 0) {
            lock.unlock();
            ::close(dir);
            lock.lock();
        }
        job.finished = true;
        block->lastDone = Clock::now();
        shared->progress.notify_all();
    }
}

void Spawn(const std::shared_ptr<DetailsReader::Shared>& shared, int count) {
    while (shared->threads < count) {
        try {
            std::thread([shared] { Serve(shared); }).detach();
        } catch (...) {
            return;
        }
        ++shared->threads;
    }
}

} // namespace

DetailsReader::DetailsReader(std::function<void()> poll)
    : poll_(std::move(poll)), shared_(std::make_shared<Shared>()) {}

DetailsReader::~DetailsReader() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        shared_->block.reset();
    }
    shared_->work.notify_all();
}

void DetailsReader::Read(const FolderTree& tree, std::span<const NodeId> nodes,
                         std::span<ItemDetails> out) {
    auto block = std::make_shared<Block>();
    block->results.resize(nodes.size());
    block->done.assign(nodes.size(), false);
    {
        // The nodes by their folder, each folder's path made once.
        std::unordered_map<NodeId, std::size_t> jobOf;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const NodeId n = nodes[i];
            const bool folder = tree.Item(n).HasFolder();
            const NodeId parent = n == tree.TopNode() ? kNoNode : tree.Parent(n);
            if (parent == kNoNode) {
                block->jobs.push_back({{}, {{static_cast<std::uint32_t>(i), tree.Item(n).ParsingPath(), folder}}});
                continue;
            }
            auto [at, made] = jobOf.try_emplace(parent, block->jobs.size());
            if (made || block->jobs[at->second].items.size() == kJobItems) {
                std::string path = made ? tree.Item(parent).ParsingPath()
                                        : block->jobs[at->second].folder;
                at->second = block->jobs.size();
                block->jobs.push_back({std::move(path), {}});
            }
            block->jobs[at->second].items.push_back(
                {static_cast<std::uint32_t>(i), std::string(tree.Item(n).RelativeId()), folder});
        }
    }
    std::unique_lock lock(shared_->mutex);
    // What lies in an item where a read stuck is not asked again: it is pending at once.
    std::deque<Job> asked;
    for (Job& job : block->jobs) {
        const auto inStuck = [&](const std::string& path) {
            return std::any_of(shared_->stuck.begin(), shared_->stuck.end(),
                               [&](const std::string& s) { return path == s || Below(path, s); });
        };
        Job kept{job.folder, {}};
        const bool folderStuck = !job.folder.empty() && inStuck(job.folder);
        for (Item& item : job.items) {
            if (folderStuck ||
                inStuck(job.folder.empty() ? item.name : job.folder + "/" + item.name)) {
                block->results[item.index].kind = KindSeen(item);
                block->done[item.index] = true;
            } else {
                kept.items.push_back(std::move(item));
            }
        }
        if (!kept.items.empty()) {
            block->remaining += kept.items.size();
            asked.push_back(std::move(kept));
        }
    }
    block->jobs = std::move(asked);
    block->lastDone = Clock::now();
    shared_->block = block;
    Spawn(shared_, std::max(shared_->threads, kReaders));
    shared_->work.notify_all();

    Clock::time_point polled = Clock::now();
    while (block->remaining > 0) {
        shared_->progress.wait_for(lock, kPollInterval);
        const Clock::time_point now = Clock::now();
        if (block->remaining > 0 && now - block->lastDone >= kPatience) {
            if (block->next < block->jobs.size() && shared_->threads < kMostReaders) {
                // Every reader may be stuck: one more goes on with the folders not started.
                if (shared_->idle == 0)
                    Spawn(shared_, shared_->threads + 1);
                block->lastDone = now;
            } else if (shared_->threads < kMostReaders) {
                // The reads still out are stuck: each item being asked stays pending, and what
                // lies in it is not asked again; the items after it go to a new reader.
                const std::size_t count = block->jobs.size();
                for (std::size_t j = 0; j < count; ++j) {
                    Job& job = block->jobs[j];
                    if (!job.started || job.finished || job.abandoned)
                        continue;
                    job.abandoned = true;
                    const Item& item = job.items[job.current];
                    shared_->stuck.push_back(job.folder.empty() ? item.name
                                                                : job.folder + "/" + item.name);
                    if (!block->done[item.index]) {
                        block->results[item.index].kind = KindSeen(item);
                        block->done[item.index] = true;
                        --block->remaining;
                    }
                    Job rest{job.folder, {}};
                    for (std::size_t k = job.current + 1; k < job.items.size(); ++k)
                        if (!block->done[job.items[k].index])
                            rest.items.push_back(job.items[k]);
                    if (!rest.items.empty())
                        block->jobs.push_back(std::move(rest));
                }
                if (block->next < block->jobs.size() && shared_->idle == 0)
                    Spawn(shared_, shared_->threads + 1);
                shared_->work.notify_all();
                block->lastDone = now;
            } else {
                // No reader left to try with: what is still out is pending.
                for (const Job& job : block->jobs)
                    for (const Item& item : job.items)
                        if (!block->done[item.index]) {
                            block->results[item.index].kind = KindSeen(item);
                            block->done[item.index] = true;
                        }
                block->next = block->jobs.size();
                block->remaining = 0;
                break;
            }
        }
        if (poll_ && now - polled >= kPollInterval) {
            polled = now;
            lock.unlock();
            try {
                poll_();
            } catch (...) {
                lock.lock();
                block->next = block->jobs.size(); // nothing more is started for it
                shared_->block.reset();
                throw;
            }
            lock.lock();
        }
    }
    shared_->block.reset();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out[i] = block->results[i];
        if (out[i].state == DetailsState::kKnown)
            out[i].utcOffset = shared_->offsets.At(out[i].modified);
    }
}

void StampListingDate(ListingContext& context) {
    std::int64_t when = static_cast<std::int64_t>(std::time(nullptr));
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH"); fixed != nullptr && *fixed != '\0') {
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(fixed, &end, 10);
        if (errno == 0 && *end == '\0' && value >= 0)
            when = value;
    }
    context.listedAt = when;
    LocalOffsets offsets;
    context.listedAtOffset = offsets.At(when);
}

} // namespace ravelmark
