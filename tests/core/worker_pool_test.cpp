// The worker pool: every job of a parallelFor runs exactly once whatever the
// thread count, refused threads only leave their share to the caller, the
// count is bounded, errors come back to the caller, and tasks queued at
// destruction still run.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/worker_pool.h"

namespace {

// Runs `jobs` jobs and checks each ran exactly once.
void expectEveryJobOnce(game::WorkerPool& pool, std::size_t jobs) {
  std::vector<std::atomic<int>> runs(jobs);
  pool.parallelFor(jobs, [&](std::size_t i) { runs[i].fetch_add(1); });
  for (std::size_t i = 0; i < jobs; ++i) ASSERT_EQ(runs[i].load(), 1) << "job " << i;
}

TEST(WorkerPool, EveryJobRunsOnceForEveryThreadCount) {
  for (const unsigned threads : {1u, 2u, 3u, 16u, 0u}) {
    game::WorkerPool pool(threads);
    for (const std::size_t jobs : {0u, 1u, 5u, 10000u}) expectEveryJobOnce(pool, jobs);
  }
}

TEST(WorkerPool, ThreadCountIsBounded) {
  EXPECT_GE(game::defaultThreadCount(), 1u);
  EXPECT_LE(game::defaultThreadCount(), 16u);
  struct Case {
    unsigned asked, expected;
  };
  for (const Case c : {Case{1, 1}, Case{3, 3}, Case{16, 16}, Case{17, 16}, Case{1000, 16},
                       Case{0, game::defaultThreadCount()}})
    EXPECT_EQ(game::clampThreadCount(c.asked), c.expected) << c.asked;
  game::WorkerPool big(64);
  EXPECT_EQ(big.concurrency(), 16u);
  game::WorkerPool one(1);
  EXPECT_EQ(one.workerCount(), 0u);
}

// A starter that refuses the threads whose number is in `refuse`.
game::WorkerPool::ThreadStarter refusing(std::vector<bool> refuse) {
  auto count = std::make_shared<std::size_t>(0);
  return [refuse, count](std::function<void()> body) {
    const std::size_t n = (*count)++;
    if (n < refuse.size() && refuse[n])
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return game::startWorkerThread(std::move(body));
  };
}

TEST(WorkerPool, RefusedThreadsLeaveTheirShareToTheCaller) {
  {
    game::WorkerPool none(8, refusing(std::vector<bool>(7, true)));
    EXPECT_EQ(none.workerCount(), 0u);
    expectEveryJobOnce(none, 1000);
    // With no worker a task runs on the caller and its future is ready.
    std::future<int> f = none.submit([] { return 42; });
    EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(f.get(), 42);
  }
  game::WorkerPool some(8, refusing({true, false, true, true, false, true, false}));
  EXPECT_EQ(some.workerCount(), 3u);
  expectEveryJobOnce(some, 5000);
  EXPECT_EQ(some.submit([] { return 7; }).get(), 7);
}

TEST(WorkerPool, AJobsErrorReachesTheCallerAfterTheOthersRan) {
  game::WorkerPool pool(4);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.parallelFor(200,
                                [&](std::size_t i) {
                                  ran.fetch_add(1);
                                  if (i == 17) throw std::runtime_error("bad job");
                                }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 200);
  std::future<void> f = pool.submit([] { throw std::runtime_error("bad task"); });
  EXPECT_THROW(f.get(), std::runtime_error);
  expectEveryJobOnce(pool, 100);  // the pool still works
}

// A task on the pool (a world load) running its own parallelFor finishes even
// when every worker is busy with such tasks: the callers do the jobs.
TEST(WorkerPool, NestedParallelForInsideTasks) {
  game::WorkerPool pool(3);
  std::vector<std::future<std::size_t>> loads;
  for (int t = 0; t < 4; ++t)
    loads.push_back(pool.submit([&pool] {
      std::atomic<std::size_t> sum{0};
      pool.parallelFor(1000, [&](std::size_t i) { sum.fetch_add(i); });
      return sum.load();
    }));
  for (auto& load : loads) EXPECT_EQ(load.get(), 999u * 1000u / 2u);
}

TEST(WorkerPool, QueuedTasksRunBeforeTheWorkersAreJoined) {
  std::vector<std::future<int>> results;
  {
    game::WorkerPool pool(2);
    for (int i = 0; i < 50; ++i) results.push_back(pool.submit([i] { return i * i; }));
  }
  for (int i = 0; i < 50; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), i * i);
}

}  // namespace
