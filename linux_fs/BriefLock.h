#pragma once

// A mutex that spins a moment before it sleeps, and the condition variable that goes with it.
// The read-ahead's readers and its walk take one lock for a few instructions at a time, many
// thousand times a second: with a mutex that sleeps at once, nearly every meeting at the lock
// cost two system calls and a switch of threads. The spin is glibc's adaptive one, bounded and
// only while another thread holds the lock; a thread that waits for work or for a read sleeps in
// the condition variable as usual.

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <mutex>

namespace ravelmark {

class BriefMutex {
public:
    BriefMutex() noexcept {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~BriefMutex() { pthread_mutex_destroy(&mutex_); }
    BriefMutex(const BriefMutex&) = delete;
    BriefMutex& operator=(const BriefMutex&) = delete;

    void lock() noexcept { pthread_mutex_lock(&mutex_); }
    bool try_lock() noexcept { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() noexcept { pthread_mutex_unlock(&mutex_); }
    [[nodiscard]] pthread_mutex_t* native_handle() noexcept { return &mutex_; }

private:
    pthread_mutex_t mutex_;
};

class BriefCondition {
public:
    BriefCondition() noexcept {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&cond_, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~BriefCondition() { pthread_cond_destroy(&cond_); }
    BriefCondition(const BriefCondition&) = delete;
    BriefCondition& operator=(const BriefCondition&) = delete;

    void wait(std::unique_lock<BriefMutex>& lock) noexcept {
        pthread_cond_wait(&cond_, lock.mutex()->native_handle());
    }
    template <class Predicate> void wait(std::unique_lock<BriefMutex>& lock, Predicate done) {
        while (!done())
            wait(lock);
    }
    // Waits until notified or `limit` has passed (or, rarely, for no reason: callers check).
    void wait_for(std::unique_lock<BriefMutex>& lock, std::chrono::nanoseconds limit) noexcept {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        const auto ns = limit.count() + until.tv_nsec;
        until.tv_sec += static_cast<time_t>(ns / 1000000000);
        until.tv_nsec = static_cast<long>(ns % 1000000000);
        pthread_cond_timedwait(&cond_, lock.mutex()->native_handle(), &until);
    }
    void notify_one() noexcept { pthread_cond_signal(&cond_); }
    void notify_all() noexcept { pthread_cond_broadcast(&cond_); }

private:
    pthread_cond_t cond_;
};

} // namespace ravelmark
