#include "core/worker_pool.h"

#include "platform/crash.h"

#include <algorithm>

namespace game {

unsigned defaultThreadCount() {
  const unsigned hardware = std::thread::hardware_concurrency();  // 0 when unknown
  return std::max(1u, std::min(hardware, kMaxPoolThreads));
}

unsigned clampThreadCount(unsigned threads) {
  if (threads == 0) return defaultThreadCount();
  return std::min(threads, kMaxPoolThreads);
}

std::thread startWorkerThread(std::function<void()> body) {
  // Each worker handles a fault on a stack of its own, so a stack overflow
  // in a job still ends with the CRASH line and a dump.
  return std::thread([body = std::move(body)] {
    platform::ThreadCrashStack crashStack;
    body();
  });
}

// One parallelFor: jobs are handed out by `next`; `completed` counts the
// finished ones, each thread adding its own once it finds no job left.
// Helpers that arrive after the last job was taken touch only the counters,
// which the shared pointer keeps alive; `job` is read only for an index
// below the count, while the caller still waits. The two counters sit on
// cache lines of their own, so that taking a job never waits for a thread
// that is counting.
struct WorkerPool::Batch {
  alignas(64) std::atomic<std::size_t> next{0};
  alignas(64) std::atomic<std::size_t> completed{0};
  alignas(64) std::size_t count = 0;
  const std::function<void(std::size_t)>* job = nullptr;
  std::mutex errorMutex;
  std::exception_ptr error;
};

void WorkerPool::runBatch(Batch& batch) {
  std::size_t done = 0;
  for (;;) {
    const std::size_t i = batch.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= batch.count) break;
    try {
      (*batch.job)(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(batch.errorMutex);
      if (!batch.error) batch.error = std::current_exception();
    }
    ++done;
  }
  if (done > 0 && batch.completed.fetch_add(done, std::memory_order_acq_rel) + done == batch.count)
    batch.completed.notify_all();
}

WorkerPool::WorkerPool(unsigned threads, ThreadStarter starter) {
  const unsigned wanted = clampThreadCount(threads) - 1;
  workers_.reserve(wanted);
  for (unsigned i = 0; i < wanted; ++i) {
    try {
      workers_.push_back(starter([this] { workerLoop(); }));
    } catch (...) {
      // Missing workers only mean fewer hands: the callers take their share.
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::workerLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void WorkerPool::enqueue(std::function<void()> task) {
  if (workers_.empty()) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::parallelFor(std::size_t jobs, const std::function<void(std::size_t)>& job) {
  if (jobs == 0) return;
  auto batch = std::make_shared<Batch>();
  batch->count = jobs;
  batch->job = &job;
  const std::size_t helpers = std::min<std::size_t>(workers_.size(), jobs - 1);
  if (helpers > 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t h = 0; h < helpers; ++h) queue_.push_back([batch] { runBatch(*batch); });
    }
    wake_.notify_all();
  }
  runBatch(*batch);
  for (std::size_t done = batch->completed.load(std::memory_order_acquire); done < jobs;
       done = batch->completed.load(std::memory_order_acquire))
    batch->completed.wait(done, std::memory_order_acquire);
  if (batch->error) std::rethrow_exception(batch->error);
}

WorkerPool& gamePool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace game
