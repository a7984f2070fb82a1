/*
 * Runs one function on several threads at once and reuses those threads from job to job. A Team
 * picks a pool and grows it, then each run publishes the job under lock_ and bumps generation_,
 * which releases the threads looping in serve. The caller does share 0 itself, then waits for
 * pending_ to fall to zero. A pool has room for a single job, so a team holds it for its whole
 * life.
 */
#include "host/worker_pool.h"

#include <chrono>
#include <new>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kedo::host {

namespace {
thread_local bool on_pool_thread = false;
}

WorkerPool& WorkerPool::shared() {
    // Kept for the whole process and never taken down, so that a sheet
    // destroyed as the process ends still finds it.
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_.store(true);
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

template <class Ready>
void WorkerPool::wait(std::condition_variable& wake, const Ready& ready) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::microseconds(100);
    for (unsigned spins = 1; !ready(); ++spins) {
#if defined(__SSE2__)
        _mm_pause();
#endif
        // The clock is read only on every 64th turn. After about 100 microseconds the thread
        // sleeps instead, and wake.wait tests ready again under lock_, so a change published
        // before the lock was taken is not missed.
        if (spins % 64 == 0 && clock::now() > until) {
            std::unique_lock<std::mutex> hold(lock_);
            wake.wait(hold, ready);
            return;
        }
    }
}

void WorkerPool::grow(unsigned threads) {
    // Failure to start a thread is swallowed: those already started stay in threads_, and Team
    // takes its size from what is there.
    try {
        threads_.reserve(threads);
        while (threads_.size() < threads) {
            const auto index = static_cast<unsigned>(threads_.size());
            threads_.emplace_back([this, index] { serve(index); });
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

void WorkerPool::serve(unsigned index) {
    on_pool_thread = true;
    unsigned long seen = 0;
    for (;;) {
        wait(start_, [&] { return stopping_.load(std::memory_order_acquire) || generation_.load(std::memory_order_acquire) != seen; });
        if (stopping_.load(std::memory_order_acquire)) return;
        seen = generation_.load(std::memory_order_acquire);
        // Threads beyond the team's size sit the job out and leave pending_ alone, as it counts
        // only the active ones.
        if (index >= active_.load(std::memory_order_relaxed)) continue;
        std::exception_ptr failure;
        try {
            (*job_)(index + 1);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!failure_) failure_ = failure;
        }
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Taken and let go so that a caller between its check and its
            // sleep cannot miss the call.
            { const std::lock_guard<std::mutex> hold(lock_); }
            done_.notify_one();
        }
    }
}

WorkerPool::Team::Team(unsigned count) {
    if (count <= 1 || on_pool_thread) return;
    WorkerPool& shared_pool = shared();
    std::unique_lock<std::mutex> hold(shared_pool.in_use_, std::try_to_lock);
    if (hold.owns_lock()) {
        pool_ = &shared_pool;
        hold_ = std::move(hold);
    } else {
        own_ = std::make_unique<WorkerPool>();
        pool_ = own_.get();
    }
    pool_->grow(count - 1);
    // With count 8 and only 5 threads in the pool, size_ is 1 + min(7, 5) = 6; with 20 threads it
    // is 8.
    size_ = 1 + std::min<unsigned>(count - 1, static_cast<unsigned>(pool_->threads_.size()));
}

WorkerPool::Team::~Team() = default;

void WorkerPool::Team::run(const std::function<void(unsigned)>& body) {
    if (size_ == 1) {
        body(0);
        return;
    }
    WorkerPool& p = *pool_;
    {
        const std::lock_guard<std::mutex> hold(p.lock_);
        p.job_ = &body;
        p.active_.store(size_ - 1, std::memory_order_relaxed);
        p.failure_ = nullptr;
        p.pending_.store(size_ - 1, std::memory_order_relaxed);
        p.generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    p.start_.notify_all();
    std::exception_ptr failure;
    try {
        body(0);
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed even when body(0) threw, since the pool threads may still be calling body through
    // job_.
    p.wait(p.done_, [&] { return p.pending_.load(std::memory_order_acquire) == 0; });
    const std::lock_guard<std::mutex> hold(p.lock_);
    p.job_ = nullptr;
    if (!failure) failure = p.failure_;
    p.failure_ = nullptr;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kedo::host
