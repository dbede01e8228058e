#include "ReaderThread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace ravelmark {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

// What the caller and the thread share; the thread co-owns it, so a thread left behind with an
// abandoned read keeps all it needs.
struct ReaderThread::Shared {
    std::mutex mutex;
    std::condition_variable wake; // the thread waits here for a job or the end
    std::condition_variable done; // the caller waits here for the job's end
    std::function<void(std::span<std::byte>)> job;
    std::exception_ptr failure;
    bool hasJob = false;
    bool finished = false;
    bool quit = false; // the owner is gone, or abandoned this thread
    std::unique_ptr<std::byte[]> buffer = std::make_unique<std::byte[]>(kBufferSize);
};

ReaderThread::ReaderThread() = default;

ReaderThread::~ReaderThread() {
    if (!shared_)
        return;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
    }
    // The thread is detached: one that is idle ends at once, one stuck in a read ends when the
    // read returns, if ever. Waiting for it is what must never happen.
    shared_->wake.notify_one();
}

void ReaderThread::Serve(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->quit || shared->hasJob; });
        if (!shared->hasJob)
            return; // quit with nothing to do
        std::function<void(std::span<std::byte>)> job = std::move(shared->job);
        shared->hasJob = false;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job({shared->buffer.get(), kBufferSize});
        } catch (...) {
            failure = std::current_exception();
        }
        job = nullptr; // what the job owned goes here, on this thread
        lock.lock();
        shared->failure = failure;
        shared->finished = true;
        shared->done.notify_one();
        if (shared->quit)
            return;
    }
}

void ReaderThread::Run(std::function<void(std::span<std::byte> buffer)> job,
                       const std::function<void()>& poll) {
    if (!shared_) {
        shared_ = std::make_shared<Shared>();
        std::thread([shared = shared_] { Serve(shared); }).detach();
    }
    const std::shared_ptr<Shared> shared = shared_;
    std::unique_lock lock(shared->mutex);
    shared->job = std::move(job);
    shared->hasJob = true;
    shared->finished = false;
    shared->failure = nullptr;
    shared->wake.notify_one();
    while (!shared->done.wait_for(lock, kPollInterval, [&] { return shared->finished; })) {
        if (!poll)
            continue;
        lock.unlock();
        try {
            poll();
        } catch (...) {
            // Left behind: the thread ends after the read, whenever that is; the next read gets
            // a thread of its own.
            lock.lock();
            if (!shared->finished) {
                shared->quit = true;
                shared_.reset();
                ++abandoned_;
            }
            throw;
        }
        lock.lock();
    }
    if (shared->failure)
        std::rethrow_exception(std::exchange(shared->failure, nullptr));
}

} // namespace ravelmark
