// Arbitrary bytes as release.json: the reader never crashes, leaves nothing
// behind on failure, and what the writer quotes it reads back unchanged.
#include <cstdint>
#include <string>

#include "update/json.h"
#include "update/release.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  update::JsonObject object;
  std::string error;
  if (!update::parseJsonObject(text, object, &error)) {
    if (!object.empty() || error.rfind("bad JSON: ", 0) != 0) __builtin_trap();
  } else {
    for (const auto& [key, value] : object) {
      update::JsonObject back;
      std::string again = "{";
      again += update::jsonQuote(key);
      again += ": ";
      again += update::jsonQuote(value.text);
      again += "}";
      if (!update::parseJsonObject(again, back, nullptr) ||
          back.size() != 1 || back.begin()->first != key || back.begin()->second.text != value.text) {
        __builtin_trap();
      }
    }
  }
  update::Release release;
  update::readRelease(text, "https://example.org/games/orvane", release, error);
  return 0;
}
