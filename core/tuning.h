#pragma once
// The tuning table: the game's numbers by dotted key ("player.reach"), filled
// once at start from tuning.txt. A key the file lacks falls back to the
// default written at the call site and is reported once per run.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tuning {

// The shipped file is a few kilobytes; more than this is not read.
inline constexpr std::size_t kMaxTuningBytes = 1024 * 1024;

class Table {
public:
  static Table& instance();

  // Reads the file; false when it could not be opened or any line was bad. A
  // folder or a device is not read; of a longer file only kMaxTuningBytes
  // are, and a line longer than kMaxTextFileLine is dropped: each is said.
  bool load(const std::string& path, std::vector<std::string>* errors);
  // Adds the lines of a tuning text to the table (never clears it).
  bool parse(const std::string& text, std::vector<std::string>* errors);

  // Lookups allocate nothing once a key has been asked for: the frame reads
  // tuning values every frame.
  float get(std::string_view key, float fallback) const;
  int getInt(std::string_view key, int fallback) const;
  bool has(std::string_view key) const { return values_.find(key) != values_.end(); }
  std::size_t size() const { return values_.size(); }
  void clear() { values_.clear(); }

  // Keys looked up so far (found or not); the shipped-file test reads this.
  static std::vector<std::string> keysAskedFor();

private:
  std::map<std::string, float, std::less<>> values_;
};

// Rounds a tuning float to int the way the table does: + 0.5, truncated, and
// clamped to the int range (a huge or non-finite value cannot overflow).
int roundTuning(float value);

}  // namespace tuning

namespace game {

// Lookups under a prefix ("alpaca."); missing keys fall back silently.
struct TuningSection {
  const tuning::Table* table = nullptr;
  std::string prefix;

  float get(const char* name, float fallback) const;
  int getInt(const char* name, int fallback) const;
};

}  // namespace game
