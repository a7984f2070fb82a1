// The kept threads: every member of a team runs once per step, a failure on
// any of them reaches the caller after all have finished, a second team
// formed while the first holds the pool still runs in parallel, and a team
// formed on a pool thread is its caller alone.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/worker_pool.h"

namespace kedo::host {
namespace {

TEST(WorkerPool, EveryMemberRunsOncePerStep) {
    WorkerPool::Team team(8);
    ASSERT_GE(team.size(), 1u);
    ASSERT_LE(team.size(), 8u);
    std::vector<std::atomic<int>> runs(team.size());
    for (int step = 0; step < 200; ++step) team.run([&](unsigned w) { ++runs[w]; });
    for (unsigned w = 0; w < team.size(); ++w) EXPECT_EQ(runs[w].load(), 200) << "member " << w;
}

TEST(WorkerPool, AFailureReachesTheCallerOnceAllHaveFinished) {
    WorkerPool::Team team(4);
    if (team.size() < 2) GTEST_SKIP() << "no thread could start";
    std::atomic<unsigned> finished{0};
    EXPECT_THROW(team.run([&](unsigned w) {
                     if (w == team.size() - 1) throw std::runtime_error("member failed");
                     ++finished;
                 }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), team.size() - 1);
    // The team goes on working after the failure.
    std::atomic<unsigned> ran{0};
    team.run([&](unsigned) { ++ran; });
    EXPECT_EQ(ran.load(), team.size());
}

TEST(WorkerPool, TeamsOnOtherThreadsAndOnPoolThreads) {
    WorkerPool::Team first(4);
    // While `first` holds the shared pool, another thread's team gets a pool
    // of its own and still runs on several threads.
    unsigned second_size = 0;
    std::thread other([&] {
        WorkerPool::Team second(4);
        second_size = second.size();
        std::atomic<unsigned> ran{0};
        second.run([&](unsigned) { ++ran; });
        EXPECT_EQ(ran.load(), second.size());
    });
    other.join();
    EXPECT_GE(second_size, std::min(first.size(), 2u));
    // A team formed inside a step is its member alone, so steps never wait
    // on the pool they run on.
    std::vector<unsigned> inner(first.size(), 0);
    first.run([&](unsigned w) {
        WorkerPool::Team nested(4);
        inner[w] = nested.size();
        nested.run([](unsigned) {});
    });
    for (unsigned w = 1; w < first.size(); ++w) EXPECT_EQ(inner[w], 1u) << "member " << w;
}

}  // namespace
}  // namespace kedo::host
