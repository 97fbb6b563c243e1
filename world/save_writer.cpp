#include "world/save_writer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "core/worker_pool.h"

namespace game {

namespace {

struct Job {
  std::string path;
  SaveImage image;
  bool saySaved = false;
};

}  // namespace

struct SaveWriter::Shared {
  WriteFile writeFile;
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<Job> queued;
  // A task is at work: it takes the queued saves one after another and
  // clears this once none is left, so there is never a second one.
  bool writing = false;
  std::vector<Result> results;
};

SaveWriter::SaveWriter(WorkerPool* pool, WriteFile writeFile) : shared_(std::make_shared<Shared>()), pool_(pool) {
  shared_->writeFile = std::move(writeFile);
}

SaveWriter::~SaveWriter() {
  finish();
  takeResults();
}

void SaveWriter::write(std::string path, SaveImage image, bool saySaved) {
  bool startTask = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // The older request of the same file is dropped, but what it asked to be
    // told is kept.
    std::deque<Job>& queued = shared_->queued;
    const auto older = std::find_if(queued.begin(), queued.end(), [&](const Job& job) { return job.path == path; });
    if (older != queued.end()) {
      saySaved = saySaved || older->saySaved;
      queued.erase(older);
    }
    queued.push_back(Job{std::move(path), std::move(image), saySaved});
    if (!shared_->writing) {
      shared_->writing = true;
      startTask = true;
    }
  }
  // Outside the lock: a pool without workers runs the task right here.
  if (startTask) {
    if (!pool_) pool_ = &gamePool();
    pool_->submit([shared = shared_] { writeQueued(shared); });
  }
}

void SaveWriter::writeQueued(const std::shared_ptr<Shared>& shared) {
  std::unique_lock<std::mutex> lock(shared->mutex);
  while (!shared->queued.empty()) {
    Job job = std::move(shared->queued.front());
    shared->queued.pop_front();
    lock.unlock();
    Result result;
    result.path = job.path;
    result.saySaved = job.saySaved;
    try {
      result.ok = shared->writeFile(job.path, job.image, &result.error);
    } catch (const std::exception& e) {
      // Out of memory, most likely; the game must still hear that the
      // save did not happen, and finish() must still return.
      result.ok = false;
      result.error = e.what();
    }
    if (result.ok) result.error.clear();
    lock.lock();
    shared->results.push_back(std::move(result));
  }
  shared->writing = false;
  shared->idle.notify_all();
}

void SaveWriter::finish() {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->idle.wait(lock, [&] { return !shared_->writing; });
}

bool SaveWriter::busy() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->writing;
}

std::vector<SaveWriter::Result> SaveWriter::takeResults() {
  std::vector<Result> results;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    results.swap(shared_->results);
  }
  for (const Result& r : results) {
    if (!r.ok) tellSaveFailure(r.path, r.error);
  }
  return results;
}

}  // namespace game
