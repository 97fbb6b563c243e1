/*
 * Turns the updater's state number, version, error text and progress into menu text, and a line's
 * tone into a colour. The functions keep no state, so the caller asks again whenever the state or
 * progress changes. The line and the row are chosen separately, so one state can word them
 * differently: 7 says RESTARTING in the line and still INSTALLING in the row.
 */
#include "update/menu_lines.h"

#include <cmath>

namespace update {

LineColor lineColor(LineTone tone) {
  switch (tone) {
    case LineTone::Notice: return {1.0f, 0.8f, 0.35f};
    case LineTone::Problem: return {1.0f, 0.5f, 0.4f};
    case LineTone::Success: return {0.5f, 1.0f, 0.5f};
    case LineTone::Tagline: return {0.75f, 0.68f, 0.55f};
  }
  // Reached only by a value outside the enum, which is shown in white.
  return {1.0f, 1.0f, 1.0f};
}

std::optional<MenuLine> updaterStatusLine(int state, const std::string& v, const std::string& error) {
  switch (state) {
    case 4: return MenuLine{"VERSION " + v + " IS OUT", LineTone::Notice};
    case 5: return MenuLine{"DOWNLOADING VERSION " + v, LineTone::Notice};
    case 6: return MenuLine{"INSTALLING VERSION " + v, LineTone::Notice};
    case 7: return MenuLine{"VERSION " + v + " INSTALLED: RESTARTING", LineTone::Success};
    case 8: return MenuLine{"UPDATE FAILED: " + error, LineTone::Problem};
    default: return std::nullopt;
  }
}

std::optional<UpdateRow> updaterRow(int state, const std::string& v, float progress) {
  switch (state) {
    case 4: return UpdateRow{"UPDATE TO " + v, true};
    case 8: return UpdateRow{"RETRY THE UPDATE", true};
    // A NaN or infinite progress shows 0%, and 1.2 is held to 100%.
    case 5: {
      // Truncated, not rounded: 0.427 shows 42 %.
      const float p = std::isfinite(progress) ? std::fmin(std::fmax(progress, 0.0f), 1.0f) : 0.0f;
      const int percent = static_cast<int>(p * 100.0f);
      return UpdateRow{"DOWNLOADING " + v + ": " + std::to_string(percent) + "%", false};
    }
    case 6:
    case 7: return UpdateRow{"INSTALLING " + v + "...", false};
    default: return std::nullopt;
  }
}

std::string patchNoteLine(const std::string& runningVersion) {
  return "UPDATE " + runningVersion + ", PATCH NOTE ON THE WEB PAGE:";
}

}  // namespace update
