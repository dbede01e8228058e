#include "PathCheck.h"

#include "LinuxNamespace.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ravelmark {

namespace {
// What the caller and the thread share; the thread co-owns it, so a thread left behind with a
// stat that never returns still writes into memory that is its own.
struct PathCheckState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;  // guarded by mutex
    bool directory = false; // guarded by mutex
};
} // namespace

bool IsDirectoryPathAwaited(std::string_view path, const std::function<void()>& poll) {
    auto state = std::make_shared<PathCheckState>();
    // Detached: the caller may stop waiting, and the process may end, while the stat sleeps.
    std::thread([state, owned = std::string(path)] {
        const bool directory = IsDirectoryPath(owned);
        const std::lock_guard lock(state->mutex);
        state->directory = directory;
        state->finished = true;
        state->done.notify_one();
    }).detach();

    std::unique_lock lock(state->mutex);
    while (!state->done.wait_for(lock, kPathCheckPollInterval, [&] { return state->finished; })) {
        if (!poll)
            continue;
        // The poll turns the window's event loop: the thread must be able to answer meanwhile.
        lock.unlock();
        poll();
        lock.lock();
    }
    return state->directory;
}

} // namespace ravelmark
