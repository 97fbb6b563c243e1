#pragma once
// A path in the system's temporary folder that no other test process uses
// at the same time. CTest runs every case as a process of its own, many at
// once, so a name made from the clock (Google Test's random seed is the
// millisecond a run starts) or from a fixed word can be taken by a second
// case, which then writes over or removes the first one's file mid-test.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

inline std::filesystem::path scratchPath(std::string_view stem, std::string_view ending = "") {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("orvane_" + std::string(stem) + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + std::string(ending));
}

}  // namespace test_support
