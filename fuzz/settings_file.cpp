// Arbitrary bytes as settings.txt: every value lands inside its range, a
// line the reader cannot use is dropped without a throw, and the settings
// read write out into a file that reads back as the same settings. (A text
// value may lose what the file cannot hold: line breaks, "#", and the blanks
// that then stand at its ends, so texts are compared once written twice.)
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/display_name.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  app::Settings s;
  std::vector<std::string> problems;
  app::parseSettings(text, s, &app::cleanDisplayName, &problems);
  if (!(s.masterVolume >= 0.0f && s.masterVolume <= 1.0f)) __builtin_trap();
  if (!(s.mouseSensitivity >= app::kMouseSensitivityMin && s.mouseSensitivity <= app::kMouseSensitivityMax))
    __builtin_trap();
  if (s.monitor < 0 || s.colorChoice < 0 || s.colorChoice > 10) __builtin_trap();
  if (s.name != app::cleanDisplayName(s.name)) __builtin_trap();
  if (s.updateKey.size() != 64) __builtin_trap();

  const auto readBack = [](const app::Settings& from) {
    app::Settings back;
    app::parseSettings(app::formatSettings(from, from.fullscreen), back, &app::cleanDisplayName, nullptr);
    return back;
  };
  const app::Settings back = readBack(s);
  if (back.fullscreen != s.fullscreen || back.monitor != s.monitor || back.vsync != s.vsync ||
      back.cheats != s.cheats || back.cheatInvincible != s.cheatInvincible || back.cheatLight != s.cheatLight ||
      back.autoPickup != s.autoPickup || back.crouchToggle != s.crouchToggle || back.hostToken != s.hostToken ||
      back.colorChoice != s.colorChoice || back.name != s.name || back.updateKey != s.updateKey ||
      back.updateInstalled != s.updateInstalled || std::fabs(back.masterVolume - s.masterVolume) > 1e-5f ||
      std::fabs(back.mouseSensitivity - s.mouseSensitivity) > 1e-5f) {
    __builtin_trap();
  }
  const std::string twice = app::formatSettings(back, back.fullscreen);
  if (app::formatSettings(readBack(back), back.fullscreen) != twice) __builtin_trap();
  return 0;
}
