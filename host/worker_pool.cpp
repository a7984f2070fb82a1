#include "host/worker_pool.h"

#include <new>
#include <system_error>

namespace kedo::host {

namespace {
thread_local bool on_pool_thread = false;
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::grow(unsigned threads) {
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
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        start_.wait(hold, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        if (index >= active_) continue;
        const std::function<void(unsigned)>& job = *job_;
        hold.unlock();
        std::exception_ptr failure;
        try {
            job(index + 1);
        } catch (...) {
            failure = std::current_exception();
        }
        hold.lock();
        if (failure && !failure_) failure_ = failure;
        if (--pending_ == 0) done_.notify_one();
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
        p.active_ = p.pending_ = size_ - 1;
        p.failure_ = nullptr;
        ++p.generation_;
    }
    p.start_.notify_all();
    std::exception_ptr failure;
    try {
        body(0);
    } catch (...) {
        failure = std::current_exception();
    }
    std::unique_lock<std::mutex> hold(p.lock_);
    p.done_.wait(hold, [&] { return p.pending_ == 0; });
    p.job_ = nullptr;
    if (!failure) failure = p.failure_;
    p.failure_ = nullptr;
    hold.unlock();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kedo::host
