// Threads kept for the whole run, so that a sheet's many short parallel
// steps (reading, ordering, grouping, computing) do not each start and join
// a set of threads of their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kedo::host {

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // The process's pool, grown as teams ask for more threads; its threads
    // wait for work until the process ends.
    static WorkerPool& shared();

    // The caller and up to count - 1 of a pool's threads, the pool held for
    // the team's life. Fewer when threads cannot start (no room for their
    // stacks under an address-space limit, say). A team formed while the
    // shared pool is held by another (a second sheet on another thread)
    // gets a pool of its own; one formed on a pool thread is the caller
    // alone.
    class Team {
    public:
        explicit Team(unsigned count);
        Team(const Team&) = delete;
        Team& operator=(const Team&) = delete;
        ~Team();
        unsigned size() const { return size_; }
        // Runs body(w) for w in [0, size()), w = 0 on the caller, and returns
        // once all have; the first exception any of them threw is rethrown.
        void run(const std::function<void(unsigned)>& body);

    private:
        std::unique_ptr<WorkerPool> own_;
        WorkerPool* pool_ = nullptr;
        std::unique_lock<std::mutex> hold_;
        unsigned size_ = 1;
    };

private:
    void grow(unsigned threads);
    void serve(unsigned index);

    // Waits, spinning a little before sleeping, as a sheet's steps follow
    // each other closely, until `ready` holds.
    template <class Ready>
    void wait(std::condition_variable& wake, const Ready& ready);

    std::mutex in_use_;  // held by the team using the pool
    std::mutex lock_;
    std::condition_variable start_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(unsigned)>* job_ = nullptr;
    std::atomic<unsigned> active_{0};   // pool threads taking part in the current job
    std::atomic<unsigned> pending_{0};  // of those, the ones not yet done
    std::atomic<unsigned long> generation_{0};
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;
};

}  // namespace kedo::host
