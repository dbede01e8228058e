/*
 * Serves a read-only view of a source folder through libfuse's low-level interface and holds back
 * the answers for a set delay. A handler notes when its request arrived, does the system calls at
 * once, and passes a closure that sends the result to the ReplyQueue, whose thread runs it when
 * due. Lookup turns names into Node objects whose addresses serve as inode numbers; the other
 * handlers work from those addresses until Forget drops the last reference. Opened files and
 * folders travel in the handle field of fuse_file_info, from their open to their release. The node
 * table and lookup counts are shared between the loop's threads under one mutex, the log and each
 * open folder under their own.
 */
#include "LatencyFs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ravelmark::latencyfs {

// Without a delay no thread is needed, since Defer then replies by itself. The joinable test makes
// a second call do nothing.
void ReplyQueue::Start() {
    if (delay_.count() > 0 && !thread_.joinable())
        thread_ = std::thread(&ReplyQueue::Serve, this);
}

// Can be called repeatedly, as the destructor calls it too: once joined, the thread is no longer
// joinable.
void ReplyQueue::Stop() {
    {
        // Set under the mutex, so the change cannot fall between Serve's test of the flag and its
        // wait, where the notification would be lost.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// The time spent serving counts as part of the delay: a request received at 100 ms with a 5 ms
// delay is due at 105 ms, even if its system calls ended at 102 ms.
void ReplyQueue::Defer(Clock::time_point received, std::function<void()> reply) {
    // Runs in the calling thread, before Defer returns.
    if (delay_.count() == 0) {
        reply();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back({received + delay_, serial_++, std::move(reply)});
        std::push_heap(pending_.begin(), pending_.end(), std::greater<>());
    }
    changed_.notify_one();
}

// The thread's loop: it sleeps until the earliest reply is due, takes out everything due by then
// and sends it. It returns only when stopping with an empty queue, so replies still waiting at
// Stop are sent first.
void ReplyQueue::Serve() {
    std::unique_lock lock(mutex_);
    std::vector<std::function<void()>> due;
    for (;;) {
        if (pending_.empty()) {
            if (stopping_)
                return;
            // No condition is given to the wait: the loop tests everything again after any
            // wake-up, spurious ones included.
            changed_.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        // Once stopping, nothing more is waited for: the session is ending.
        if (!stopping_ && pending_.front().due > now) {
            // A copy: the wait reads the time again after other threads queued more replies,
            // which may have moved the queue's storage.
            const Clock::time_point next = pending_.front().due;
            // A new reply or Stop also ends this wait early, and the loop then looks at the front
            // again.
            changed_.wait_until(lock, next);
            continue;
        }
        while (!pending_.empty() && (stopping_ || pending_.front().due <= now)) {
            // pop_heap moves the earliest reply to the back, where it can be moved out; the batch
            // is therefore already in the order of the due times.
            std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
            due.push_back(std::move(pending_.back().reply));
            pending_.pop_back();
        }
        // Sent without the lock, so that the loop's threads queue more replies meanwhile.
        lock.unlock();
        for (auto& reply : due)
            reply();
        // Frees what the closures captured, such as read buffers, before the lock is taken again;
        // the vector keeps its storage for the next batch.
        due.clear();
        lock.lock();
    }
}

LatencyFs::LatencyFs(int rootFd, std::chrono::microseconds delay, double cache,
                     std::FILE* logFile)
    : replies(delay), cacheSeconds(cache), log(logFile) {
    // The top lives outside the nodes map, so Forget never erases it and the destructor closes its
    // descriptor separately. The object takes over rootFd.
    root.fd = rootFd;
    root.path.push_back('/'); // the top, as "/"
    root.lookups = 1; // the kernel never forgets the top
}

LatencyFs::~LatencyFs() {
    for (auto& [key, node] : nodes)
        ::close(node->fd);
    ::close(root.fd);
}

Node& LatencyFs::NodeOf(fuse_ino_t ino) {
    // Every other number the kernel uses is one that a lookup handed out: a Node's address.
    return ino == FUSE_ROOT_ID ? root : *reinterpret_cast<Node*>(ino);
}

// The line is put together before the lock is taken and written in one call under it, so lines
// from different threads do not mix.
void LatencyFs::Log(const char* what, const std::string& path) {
    if (log == nullptr)
        return;
    std::string line = what;
    line += ' ';
    for (const char c : path) {
        // Doubling the backslash keeps the two cases apart: a real line feed becomes \n, while a
        // backslash followed by an n becomes \\n.
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    line += '\n';
    const std::lock_guard lock(logMutex);
    std::fwrite(line.data(), 1, line.size(), log);
    std::fflush(log); // readable while the share is mounted
}

namespace {

LatencyFs& Fs(fuse_req_t req) {
    return *static_cast<LatencyFs*>(fuse_req_userdata(req));
}

// Also sends plain success, as an error of 0. The caller's errno is passed by value, so later
// calls cannot change it.
void ReplyError(fuse_req_t req, Clock::time_point received, int error) {
    Fs(req).replies.Defer(received, [req, error] { fuse_reply_err(req, error); });
}

// Keeps the top from giving a double slash: "/" and "a" give "/a", "/a" and "b" give "/a/b".
std::string Below(const std::string& folder, const char* name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

// An open folder of the source, read in the order getdents gives.
struct OpenFolder {
    DIR* dir = nullptr;
    dirent* entry = nullptr; // read but not yet handed over: it did not fit the last reply
    off_t offset = 0;        // where the next reply starts
    std::mutex mutex;
};

void Init(void*, fuse_conn_info* conn) {
    // Requests the kernel sends in the background (read-ahead, releases) are many at once too.
    conn->max_background = 128;
    // Three quarters of the limit above; from this many waiting background requests on, the kernel
    // regards the file system as congested.
    conn->congestion_threshold = 96;
    // Without it the kernel sends one lookup or folder read per folder at a time (libfuse asks
    // for it too; said here because the share depends on it).
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
}

// Finds or creates the Node for a name and hands the kernel one more reference to it. The parent
// needs no lock here: the kernel holds a reference to it during the request, and its descriptor
// and path do not change after creation.
void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    const auto received = Clock::now();
    LatencyFs& fs = Fs(req);
    const Node& folder = fs.NodeOf(parent);
    const std::string path = Below(folder.path, name);
    fs.Log("lookup", path);
    // One name, opened without following it: nothing outside the source can be reached.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strchr(name, '/'))
        return ReplyError(req, received, ENOENT);
    const int fd = ::openat(folder.fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    fuse_entry_param entry{};
    if (fd < 0)
        return ReplyError(req, received, errno);
    // Asks the descriptor, not the name, so the attributes belong to the object just opened even
    // if the name is replaced meanwhile.
    if (::fstatat(fd, "", &entry.attr, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        return ReplyError(req, received, error);
    }
    {
        const std::lock_guard lock(fs.mutex);
        // Two hard links to one file share a Node, which keeps the path of the first name looked
        // up. The open descriptor also keeps the inode number from being reused while the entry
        // exists.
        auto& node = fs.nodes[{entry.attr.st_dev, entry.attr.st_ino}];
        if (node) {
            ::close(fd);
        } else {
            node = std::make_unique<Node>();
            node->fd = fd;
            node->dev = entry.attr.st_dev;
            node->ino = entry.attr.st_ino;
            node->path = path;
        }
        // Counted under the same lock as the search, so a Forget on another thread cannot remove
        // the Node in between.
        ++node->lookups;
        entry.ino = reinterpret_cast<fuse_ino_t>(node.get());
    }
    entry.attr_timeout = fs.cacheSeconds;
    entry.entry_timeout = fs.cacheSeconds;
    fs.replies.Defer(received, [req, entry] { fuse_reply_entry(req, &entry); });
}

// Takes back references given by Lookup; at zero the descriptor is closed and the Node destroyed,
// after which its number is invalid.
void Forget(LatencyFs& fs, fuse_ino_t ino, std::uint64_t count) {
    if (ino == FUSE_ROOT_ID)
        return;
    const std::lock_guard lock(fs.mutex);
    Node& node = fs.NodeOf(ino);
    // Limited to what is held, since the unsigned count would otherwise wrap round: 3 held and 5
    // forgotten leaves 0.
    node.lookups -= std::min(count, node.lookups);
    if (node.lookups == 0) {
        ::close(node.fd);
        fs.nodes.erase({node.dev, node.ino});
    }
}

void ForgetOne(fuse_req_t req, fuse_ino_t ino, std::uint64_t count) {
    Forget(Fs(req), ino, count);
    // The kernel expects no answer to a forget, so this only frees the request and is not delayed.
    fuse_reply_none(req);
}

void ForgetMany(fuse_req_t req, std::size_t count, fuse_forget_data* forgets) {
    for (std::size_t i = 0; i < count; ++i)
        Forget(Fs(req), forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    const auto received = Clock::now();
    struct stat st{};
    if (::fstatat(Fs(req).NodeOf(ino).fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        return ReplyError(req, received, errno);
    Fs(req).replies.Defer(received, [req, st, cache = Fs(req).cacheSeconds] {
        fuse_reply_attr(req, &st, cache);
    });
}

void ReadLink(fuse_req_t req, fuse_ino_t ino) {
    const auto received = Clock::now();
    std::string target(PATH_MAX, '\0');
    const ssize_t got = ::readlinkat(Fs(req).NodeOf(ino).fd, "", target.data(), target.size());
    if (got < 0)
        return ReplyError(req, received, errno);
    // readlinkat writes no terminator; the length it returns sets the end of the string.
    target.resize(static_cast<std::size_t>(got));
    Fs(req).replies.Defer(received, [req, target] { fuse_reply_readlink(req, target.c_str()); });
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    const auto received = Clock::now();
    const Node& node = Fs(req).NodeOf(ino);
    Fs(req).Log("opendir", node.path);
    // The Node's O_PATH descriptor cannot be read, so the folder is opened anew through it. After
    // fdopendir succeeds, closedir closes this descriptor too.
    const int fd = ::openat(node.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return ReplyError(req, received, error);
    }
    auto* folder = new OpenFolder; // owned by the kernel's open file until its release
    folder->dir = dir;
    fuse_file_info opened = *fi;
    opened.fh = reinterpret_cast<std::uint64_t>(folder);
    Fs(req).replies.Defer(received, [req, opened, folder] {
        // The request was interrupted: no release will come for it.
        if (fuse_reply_open(req, &opened) == -ENOENT) {
            ::closedir(folder->dir);
            delete folder;
        }
    });
}

// Fills one reply with as many entries as fit. An empty reply tells the kernel that the folder has
// ended.
void ReadDir(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi) {
    const auto received = Clock::now();
    auto& folder = *reinterpret_cast<OpenFolder*>(fi->fh);
    std::vector<char> buffer(size);
    std::size_t used = 0;
    {
        const std::lock_guard lock(folder.mutex);
        // A reader going on where it stopped matches the stored offset and keeps the entry left
        // over; any other offset moves the stream and drops that entry.
        if (offset != folder.offset) {
            ::seekdir(folder.dir, offset);
            folder.entry = nullptr;
            folder.offset = offset;
        }
        for (;;) {
            if (folder.entry == nullptr) {
                // readdir returns null both at the end and on failure; only errno tells them
                // apart.
                errno = 0;
                folder.entry = ::readdir(folder.dir);
                if (folder.entry == nullptr) {
                    // Entries already gathered are sent rather than lost to the error.
                    if (errno != 0 && used == 0)
                        return ReplyError(req, received, errno);
                    break;
                }
            }
            // Only the type bits and the number are read from it.
            struct stat st{};
            st.st_ino = folder.entry->d_ino;
            // The type sits above the permission bits in a mode: DT_DIR is 4, and 4 << 12 is octal
            // 040000, S_IFDIR.
            st.st_mode = static_cast<mode_t>(folder.entry->d_type) << 12;
            const off_t next = folder.entry->d_off;
            const std::size_t size1 = fuse_add_direntry(req, buffer.data() + used, size - used,
                                                        folder.entry->d_name, &st, next);
            // fuse_add_direntry returns the size needed even when it wrote nothing for lack of
            // room.
            if (size1 > size - used)
                break; // it starts the next reply
            used += size1;
            folder.entry = nullptr;
            folder.offset = next;
        }
    }
    buffer.resize(used);
    Fs(req).replies.Defer(received, [req, buffer = std::move(buffer)] {
        fuse_reply_buf(req, buffer.data(), buffer.size());
    });
}

void ReleaseDir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    const auto received = Clock::now();
    auto* folder = reinterpret_cast<OpenFolder*>(fi->fh);
    ::closedir(folder->dir);
    delete folder;
    // Error 0 reports success.
    ReplyError(req, received, 0);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    const auto received = Clock::now();
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return ReplyError(req, received, EROFS);
    const Node& node = Fs(req).NodeOf(ino);
    struct stat st{};
    if (::fstatat(node.fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        return ReplyError(req, received, errno);
    // A named pipe or a device would block or act when opened; the share shows files only.
    if (!S_ISREG(st.st_mode))
        return ReplyError(req, received, EACCES);
    // Opening the descriptor's link in /proc gives a readable descriptor of the same object,
    // whatever has become of its name.
    const std::string self = "/proc/self/fd/" + std::to_string(node.fd);
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ReplyError(req, received, errno);
    fuse_file_info opened = *fi;
    opened.fh = static_cast<std::uint64_t>(fd);
    Fs(req).replies.Defer(received, [req, opened, fd] {
        if (fuse_reply_open(req, &opened) == -ENOENT)
            ::close(fd);
    });
}

void Read(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi) {
    const auto received = Clock::now();
    std::vector<char> buffer(size);
    // pread leaves the file position alone, so parallel reads of one handle do not disturb each
    // other. At the end of the file it returns 0 and the reply is empty.
    const ssize_t got = ::pread(static_cast<int>(fi->fh), buffer.data(), size, offset);
    if (got < 0)
        return ReplyError(req, received, errno);
    buffer.resize(static_cast<std::size_t>(got));
    Fs(req).replies.Defer(received, [req, buffer = std::move(buffer)] {
        fuse_reply_buf(req, buffer.data(), buffer.size());
    });
}

void Release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    const auto received = Clock::now();
    ::close(static_cast<int>(fi->fh));
    ReplyError(req, received, 0);
}

void StatFs(fuse_req_t req, fuse_ino_t) {
    const auto received = Clock::now();
    struct statvfs st{};
    // The figures are those of the source's top, whichever object was asked about.
    if (::fstatvfs(Fs(req).root.fd, &st) != 0)
        return ReplyError(req, received, errno);
    Fs(req).replies.Defer(received, [req, st] { fuse_reply_statfs(req, &st); });
}

} // namespace

const fuse_lowlevel_ops& Operations() {
    // Built once, at the first call; operations not set here stay null.
    static const fuse_lowlevel_ops operations = [] {
        fuse_lowlevel_ops o{};
        o.init = Init;
        o.lookup = Lookup;
        o.forget = ForgetOne;
        o.forget_multi = ForgetMany;
        o.getattr = GetAttr;
        o.readlink = ReadLink;
        o.opendir = OpenDir;
        o.readdir = ReadDir;
        o.releasedir = ReleaseDir;
        o.open = Open;
        o.read = Read;
        o.release = Release;
        o.statfs = StatFs;
        return o;
    }();
    return operations;
}

} // namespace ravelmark::latencyfs
