#pragma once
// Saves written behind the game.
//
// The host saves while play goes on (an expedition's end, the guardian
// beaten). Making the save's bytes reads the world and is quick; writing
// them safely is slow for a reason that has nothing to do with the game:
// the temporary file and its folder are flushed to the disk around the
// rename, and that wait is the disk's, several milliseconds on a busy one.
// So the game makes the image (makeSaveImage) and hands it here, and a task
// on the game's pool writes it with writeSaveImage.
//
// A file is never written by two tasks at once: the writes run one after
// another, oldest first. A save asked for while an older one of the same
// file still waits its turn replaces it (the newer holds everything the
// older did); one already being written is finished first, so the newest
// always lands last. finish() waits for all of them: the game calls it
// before a world is left, before a save it must answer at once, and before
// it is destroyed, so nothing is lost at quit.
//
// Results come back through takeResults, on the thread that asked, with
// each failure already in the error log as writeSave puts it there.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "world/world_save.h"

namespace game {

class WorkerPool;

class SaveWriter {
public:
  struct Result {
    std::string path;
    bool ok = false;
    std::string error;       // why it failed; empty when it did not
    bool saySaved = false;   // whether a success is to be told too, as asked
  };
  // How a file is written; tests stand in for the disk.
  using WriteFile = std::function<bool(const std::string& path, const SaveImage& image, std::string* error)>;

  // The writes run on `pool` (the game's pool when none is given, taken at
  // the first write).
  explicit SaveWriter(WorkerPool* pool = nullptr, WriteFile writeFile = writeSaveImage);
  // Waits for every write. Their results are dropped, but a failure among
  // them still reaches the error log.
  ~SaveWriter();
  SaveWriter(const SaveWriter&) = delete;
  SaveWriter& operator=(const SaveWriter&) = delete;

  // Queues image to be written to path. saySaved comes back in the result
  // (a request that replaces an older one keeps the older's saySaved too).
  void write(std::string path, SaveImage image, bool saySaved);
  // Returns once nothing is queued or being written.
  void finish();
  // Whether a write is queued or under way.
  bool busy() const;
  // The writes that ended since the last call, in the order they ended.
  std::vector<Result> takeResults();

private:
  struct Shared;
  static void writeQueued(const std::shared_ptr<Shared>& shared);

  // Held by each task too, so a task never outlives what it works on.
  std::shared_ptr<Shared> shared_;
  WorkerPool* pool_;
};

}  // namespace game
