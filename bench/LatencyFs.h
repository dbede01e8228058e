#pragma once

// A read-only FUSE file system that passes a folder through and answers every request only after
// a fixed delay, as a share across a network does: the benchmark's stand-in for a slow mount.
//
// Each request is served at once from the source folder and its reply queued; one thread sends
// the replies when they fall due. So any number of requests wait at the same time, as they do on
// a network share, and the server never limits how many readers make progress at once.

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace ravelmark::latencyfs {

using Clock = std::chrono::steady_clock;

// Sends each queued reply once its time has come, in the order of their times.
class ReplyQueue {
public:
    explicit ReplyQueue(std::chrono::microseconds delay) : delay_(delay) {}
    ~ReplyQueue() { Stop(); }
    ReplyQueue(const ReplyQueue&) = delete;
    ReplyQueue& operator=(const ReplyQueue&) = delete;

    // Started after the server has become a daemon: a fork takes no threads along.
    void Start();
    // Sends every reply still waiting, then ends the thread.
    void Stop();
    // Runs `reply` one delay after `received`; at once when there is no delay.
    void Defer(Clock::time_point received, std::function<void()> reply);

private:
    struct Pending {
        Clock::time_point due;
        std::uint64_t serial; // keeps replies due at the same time in their order
        std::function<void()> reply;
        bool operator>(const Pending& other) const {
            return std::pair(due, serial) > std::pair(other.due, other.serial);
        }
    };
    void Serve();

    const std::chrono::microseconds delay_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending> pending_; // a heap, the earliest first; protected by mutex_
    std::uint64_t serial_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// An object of the source that the kernel holds a reference to: an O_PATH descriptor, which
// reads nothing and follows no link, and the path below the share's top for the request log.
struct Node {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t lookups = 0; // references the kernel holds; protected by LatencyFs::mutex
    std::string path;          // "/" for the top
};

struct LatencyFs {
    LatencyFs(int rootFd, std::chrono::microseconds delay, double cacheSeconds, std::FILE* log);
    ~LatencyFs();
    LatencyFs(const LatencyFs&) = delete;
    LatencyFs& operator=(const LatencyFs&) = delete;

    Node& NodeOf(fuse_ino_t ino);
    // One line per lookup or opened folder: what the request asked for and the path, with "\"
    // and a line feed in a name written as "\\" and "\n" so that each request stays one line.
    void Log(const char* what, const std::string& path);

    Node root;
    ReplyQueue replies;
    // How long the kernel may keep a name's lookup and an object's attributes without asking
    // again; 0 makes every step of every path a request.
    double cacheSeconds;
    std::FILE* log; // null: no log; written under logMutex
    std::mutex logMutex;
    std::mutex mutex; // guards nodes and every Node::lookups
    std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Node>> nodes;
};

// The requests the file system answers; everything else is left to the kernel's defaults.
const fuse_lowlevel_ops& Operations();

} // namespace ravelmark::latencyfs
