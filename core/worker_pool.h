#pragma once
// The game's one pool of worker threads.
//
// Work that splits into many small independent jobs (the cave's cells, chunk
// meshes) goes through parallelFor: the jobs are pulled one at a time from an
// atomic counter by the pool's workers and by the calling thread, so an
// uneven job costs one job's time, not one thread's share, and a caller never
// waits for a worker that is busy elsewhere: it does the jobs itself. A
// whole task (loading a world) goes through submit and comes back as a
// future.
//
// A worker that cannot be started (the system refuses a thread) is simply
// missing: parallelFor's jobs fall to the threads that exist, and with no
// worker at all submit runs its task on the caller. Results never depend on
// how many workers there are, only on the jobs themselves.
//
// The pool is bounded: max(1, min(hardware threads, 16)) threads in all,
// the calling thread counted, whatever count is asked for.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace game {

inline constexpr unsigned kMaxPoolThreads = 16;

// max(1, min(hardware threads, 16)).
unsigned defaultThreadCount();
// An asked-for thread count within the pool's bounds: 0 is the default,
// anything above 16 is 16.
unsigned clampThreadCount(unsigned threads);

// Starts one worker thread running `body`; every thread of the game's pool
// begins here. Throws std::system_error when the system refuses a thread.
std::thread startWorkerThread(std::function<void()> body);

class WorkerPool {
public:
  // How the pool starts its threads; tests replace it to refuse some.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  // `threads` counts the calling thread too (0: the default count), so a pool
  // of 1 has no workers and runs everything on its caller.
  explicit WorkerPool(unsigned threads = 0, ThreadStarter starter = startWorkerThread);
  // Runs what is still queued, then joins every worker.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Worker threads actually running (at most the asked-for count minus one).
  unsigned workerCount() const { return static_cast<unsigned>(workers_.size()); }
  // Threads that can work on a parallelFor at once: the workers and the caller.
  unsigned concurrency() const { return workerCount() + 1; }

  // Calls job(i) once for every i in [0, jobs), spread over the workers and
  // the calling thread, and returns when all have finished. The first
  // exception a job throws is rethrown here once every job is done. Safe to
  // call from inside a pool task.
  void parallelFor(std::size_t jobs, const std::function<void(std::size_t)>& job);

  // Runs task() on a worker; the future carries its result or exception.
  template <class F>
  auto submit(F&& task) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto packaged = std::make_shared<std::packaged_task<R()>>(std::forward<F>(task));
    std::future<R> result = packaged->get_future();
    enqueue([packaged] { (*packaged)(); });
    return result;
  }

private:
  struct Batch;
  static void runBatch(Batch& batch);
  // Queues a task, or runs it at once when there is no worker to take it.
  void enqueue(std::function<void()> task);
  void workerLoop();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
};

// The game's pool, made on first use with the default count and joined at
// exit. Cave generation, the world load and the chunk mesher share it.
WorkerPool& gamePool();

}  // namespace game
