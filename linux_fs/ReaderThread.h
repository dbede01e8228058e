#pragma once

// The one thread that reads folders for a walk. A read may sleep in the kernel for as long as the
// file system takes to answer, and a network share that went away or a FUSE server that stopped
// never answers: so the walk's thread hands every read over and waits here, asking its poll
// function every few tens of milliseconds meanwhile (the window keeps itself drawn there, and the
// user may stop). When the poll throws, the read in flight is abandoned: the thread is left
// behind with it, owning everything the read uses, and a new thread serves the next read. Nothing
// here ever waits for a read that was abandoned, neither a later read nor the destructor.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>

namespace ravelmark {

class ReaderThread {
public:
    // How long the caller waits between two polls.
    static constexpr std::chrono::milliseconds kPollInterval{25};

    ReaderThread();
    // Ends the thread when it is idle; one still reading is left to finish on its own.
    ~ReaderThread();
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // Runs `job` on the thread and returns when it is done; an exception thrown by the job is
    // thrown here. `poll` is called on the caller's thread while the job runs longer than
    // kPollInterval, and again after every further interval; an exception thrown by `poll`
    // abandons the job and is thrown here. The job must own what it reads and writes (capture
    // shared state, not the caller's locals): once abandoned, it may still run long after this
    // call returned. It is given the thread's reading buffer.
    void Run(std::function<void(std::span<std::byte> buffer)> job,
             const std::function<void()>& poll);

    // Reads that were abandoned so far (each left a thread behind).
    [[nodiscard]] std::size_t Abandoned() const noexcept { return abandoned_; }

private:
    struct Shared;
    static void Serve(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_; // the current thread's; null until the first read
    std::size_t abandoned_ = 0;
};

} // namespace ravelmark
