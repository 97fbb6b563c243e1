#include "world/save_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "core/worker_pool.h"
#include "support/child_process.h"

namespace {

using game::SaveImage;
using game::SaveWriter;

// A disk that keeps every write made to it, in order, and can hold writes
// until the test lets them go. It also counts how many writes were at work
// at the same moment.
struct FakeDisk {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::uint8_t>> written;  // path, the image's one byte
  bool holding = false;
  int held = 0;
  int atOnce = 0;
  int mostAtOnce = 0;
  std::chrono::milliseconds slowness{0};

  SaveWriter::WriteFile writer() {
    return [this](const std::string& path, const SaveImage& image, std::string*) {
      std::unique_lock<std::mutex> lock(mutex);
      mostAtOnce = std::max(mostAtOnce, ++atOnce);
      ++held;
      changed.notify_all();
      changed.wait(lock, [&] { return !holding; });
      --held;
      lock.unlock();
      std::this_thread::sleep_for(slowness);
      lock.lock();
      written.emplace_back(path, image.bytes.at(0));
      --atOnce;
      return true;
    };
  }
  void waitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return held > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = false;
    changed.notify_all();
  }
};

SaveImage image(std::uint8_t mark) { return SaveImage{{mark}, {}}; }

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One small world for the tests that write real files (its grid has no
// generated copy, so the save lists no cells: only the lists matter here).
game::WorldState& smallWorld() {
  static game::WorldState* world = [] {
    auto* w = new game::WorldState();
    w->name = "Behind";
    w->seed = 41;
    w->expedition = 3;
    for (int k = 0; k < 5; ++k) w->ropes.push_back({w->takeId(), {static_cast<float>(k), -10.0f, 2.0f}, 4.0f});
    w->town.notes = {"Ana marked out a Forge"};
    return w;
  }();
  return *world;
}

TEST(SaveWriter, ASaveAskedForDuringAWriteWaitsItsTurnAndTheNewestOfAFileLandsLast) {
  game::WorkerPool pool(4);
  FakeDisk disk;
  disk.holding = true;
  SaveWriter writer(&pool, disk.writer());
  writer.write("a.sav", image(1), false);
  disk.waitUntilHeld();
  EXPECT_TRUE(writer.busy());
  // While the first is being written: a newer save of the same file, one of
  // another file, and a newer one still of the first file, which replaces
  // the one that was waiting (and keeps its wish to be told).
  writer.write("a.sav", image(2), true);
  writer.write("b.sav", image(3), false);
  writer.write("a.sav", image(4), false);
  disk.release();
  writer.finish();
  EXPECT_FALSE(writer.busy());

  const std::vector<std::pair<std::string, std::uint8_t>> expected = {{"a.sav", 1}, {"b.sav", 3}, {"a.sav", 4}};
  EXPECT_EQ(disk.written, expected);
  EXPECT_EQ(disk.mostAtOnce, 1) << "never two writes at once";
  const std::vector<SaveWriter::Result> results = writer.takeResults();
  ASSERT_EQ(results.size(), 3u);
  const struct {
    const char* path;
    bool saySaved;
  } told[] = {{"a.sav", false}, {"b.sav", false}, {"a.sav", true}};
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].path, told[i].path) << i;
    EXPECT_TRUE(results[i].ok) << i;
    EXPECT_EQ(results[i].saySaved, told[i].saySaved) << i;
  }
  EXPECT_TRUE(writer.takeResults().empty()) << "each result is taken once";

  // Once idle, the next save starts a new round.
  writer.write("a.sav", image(5), false);
  writer.finish();
  EXPECT_EQ(disk.written.back(), (std::pair<std::string, std::uint8_t>{"a.sav", 5}));
}

TEST(SaveWriter, ItsEndWaitsForEveryWrite) {
  game::WorkerPool pool(4);
  FakeDisk disk;
  disk.slowness = std::chrono::milliseconds(30);
  {
    SaveWriter writer(&pool, disk.writer());
    writer.write("a.sav", image(1), true);
    writer.write("b.sav", image(2), true);
  }
  const std::vector<std::pair<std::string, std::uint8_t>> expected = {{"a.sav", 1}, {"b.sav", 2}};
  EXPECT_EQ(disk.written, expected);
}

TEST(SaveWriter, TheFileHoldsTheBytesTheSaveWrittenAtOnceWrites) {
  test_support::TempFolder folder("save_writer_bytes");
  const auto atOnce = folder.path() / "at_once.sav";
  const auto behind = folder.path() / "deeper" / "behind.sav";
  std::string error;
  ASSERT_TRUE(game::writeSave(atOnce.string(), smallWorld(), &error)) << error;
  game::WorkerPool pool(2);
  SaveWriter writer(&pool);
  writer.write(behind.string(), game::makeSaveImage(smallWorld()), true);
  writer.finish();
  const std::vector<SaveWriter::Result> results = writer.takeResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok) << results[0].error;
  EXPECT_EQ(readFile(behind), readFile(atOnce));
  EXPECT_FALSE(std::filesystem::exists(behind.string() + ".tmp"));
}

TEST(SaveWriter, AFailedWriteComesBackWithItsReasonAndIsLoggedOnTheCallersThread) {
  test_support::TempFolder folder("save_writer_fails");
  // A folder stands where the file should be.
  const auto path = folder.path() / "taken.sav";
  std::filesystem::create_directories(path);
  game::WorkerPool pool(2);
  SaveWriter writer(&pool);
  ::testing::internal::CaptureStderr();
  writer.write(path.string(), game::makeSaveImage(smallWorld()), true);
  writer.finish();
  const std::string beforeTaken = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  const std::vector<SaveWriter::Result> results = writer.takeResults();
  const std::string whenTaken = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].error, path.string() + " is a folder");
  EXPECT_EQ(beforeTaken, "") << "nothing is printed from the writing thread";
  EXPECT_EQ(whenTaken, "saving the world to " + path.string() + " failed: " + path.string() + " is a folder\n");
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
