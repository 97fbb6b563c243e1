// Arbitrary bytes as tuning.txt: a bad line is said and dropped, never
// thrown, and every value the table takes is a finite number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text_util.h"
#include "core/tuning.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tuning::Table table;
  std::vector<std::string> errors;
  const bool ok = table.parse(text, &errors);
  if (ok != errors.empty()) __builtin_trap();
  // Every key the text names is looked up as the game would.
  forEachLine(text, kMaxTextFileLine, [&](std::size_t, std::string_view view) {
    std::string line(view);
    line.resize(std::min(line.size(), line.find('#')));
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = trimSpace(line.substr(0, eq));
    if (!table.has(key)) return;
    if (!std::isfinite(table.get(key, 0.0f))) __builtin_trap();
    (void)table.getInt(key, 0);
  }, [](std::size_t, std::size_t) {});
  return 0;
}
