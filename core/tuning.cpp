#include "core/tuning.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>

#include "core/text_util.h"
#include "platform/files.h"

namespace tuning {
namespace {

std::set<std::string, std::less<>>& reportedKeys() {
  static std::set<std::string, std::less<>> keys;
  return keys;
}

// Every key asked for, for the test that checks the shipped tuning.txt. The
// table is used from the main thread only, but tests may run lookups from
// generation threads, so this one set is guarded.
std::mutex& askedMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string, std::less<>>& askedKeys() {
  static std::set<std::string, std::less<>> keys;
  return keys;
}

// strtof must consume the whole text; the text is never empty here. strtof
// is locale-dependent, and the game never calls setlocale, so "." is the
// decimal point.
bool parseNumber(const std::string& text, float* out) {
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  const float v = std::strtof(begin, &end);
  if (end != begin + text.size()) return false;
  // A non-finite number would poison every speed or cost that reads it.
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

Table& Table::instance() {
  static Table table;
  return table;
}

bool Table::load(const std::string& path, std::vector<std::string>* errors) {
  std::string text, why;
  bool cut = false;
  if (!platform::readRegularFile(path, kMaxTuningBytes, text, &cut, &why)) {
    if (errors) errors->push_back(why == "does not exist" ? "cannot open " + path : path + " " + why);
    return false;
  }
  const bool ok = parse(text, errors);
  if (cut) {
    if (errors) errors->push_back("only the first " + std::to_string(kMaxTuningBytes) + " bytes are read");
    return false;
  }
  return ok;
}

bool Table::parse(const std::string& text, std::vector<std::string>* errors) {
  bool ok = true;
  auto dropped = [&](std::size_t number, std::size_t length) {
    ok = false;
    if (errors) {
      errors->push_back("line " + std::to_string(number) + " dropped: " + std::to_string(length) +
                        " bytes, longer than " + std::to_string(kMaxTextFileLine));
    }
  };
  forEachLine(text, kMaxTextFileLine, [&](std::size_t lineNumber, std::string_view view) {
    std::string line(view);
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    line = trimSpace(line);
    if (line.empty()) return;
    auto fail = [&](const char* message) {
      ok = false;
      if (errors) errors->push_back("line " + std::to_string(lineNumber) + ": " + message);
    };
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      fail("no '='");
    } else {
      const std::string key = trimSpace(line.substr(0, eq));
      const std::string value = trimSpace(line.substr(eq + 1));
      float number = 0.0f;
      if (key.empty()) {
        fail("no key");
      } else if (!parseNumber(value, &number)) {
        fail("not a number");
      } else {
        values_[key] = number;
      }
    }
  }, dropped);
  return ok;
}

namespace {

// Adds the key to a set unless it is there already (so asking again
// allocates nothing); true when it was added.
bool note(std::set<std::string, std::less<>>& keys, std::string_view key) {
  if (keys.find(key) != keys.end()) return false;
  keys.emplace(key);
  return true;
}

}  // namespace

float Table::get(std::string_view key, float fallback) const {
  {
    std::lock_guard<std::mutex> lock(askedMutex());
    note(askedKeys(), key);
  }
  auto it = values_.find(key);
  if (it != values_.end()) return it->second;
  std::lock_guard<std::mutex> lock(askedMutex());
  if (note(reportedKeys(), key)) {
    std::cerr << "tuning: missing key '" << key << "'\n";
  }
  return fallback;
}

int Table::getInt(std::string_view key, int fallback) const {
  return roundTuning(get(key, static_cast<float>(fallback)));
}

std::vector<std::string> Table::keysAskedFor() {
  std::lock_guard<std::mutex> lock(askedMutex());
  return {askedKeys().begin(), askedKeys().end()};
}

int roundTuning(float value) {
  const double v = static_cast<double>(value) + 0.5;
  if (!(v > static_cast<double>(std::numeric_limits<int>::min()))) {
    return std::isnan(v) ? 0 : std::numeric_limits<int>::min();
  }
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

}  // namespace tuning

namespace game {

namespace {

// The section's key for a name, written into one kept string so that a
// frame's lookups allocate nothing once it has grown.
const std::string& sectionKey(const std::string& prefix, const char* name) {
  thread_local std::string key;
  key.assign(prefix).append(name);
  return key;
}

}  // namespace

float TuningSection::get(const char* name, float fallback) const {
  const std::string& key = sectionKey(prefix, name);
  if (table && table->has(key)) return table->get(key, fallback);
  return fallback;
}

int TuningSection::getInt(const char* name, int fallback) const {
  const std::string& key = sectionKey(prefix, name);
  if (table && table->has(key)) return tuning::roundTuning(table->get(key, 0.0f));
  return fallback;
}

}  // namespace game
