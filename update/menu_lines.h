#pragma once
// What the title menus show of the updater: the line under the title and the
// main page's update row, by the updater's state.
#include <optional>
#include <string>

namespace update {

enum class LineTone { Notice, Problem, Success, Tagline };

struct MenuLine {
  std::string text;
  LineTone tone = LineTone::Notice;
};

// The colour of a tone (R, G, B from 0 to 1).
struct LineColor {
  float r, g, b;
};
LineColor lineColor(LineTone tone);

// The status line for the states that have one (4 to 8), else none.
std::optional<MenuLine> updaterStatusLine(int state, const std::string& version, const std::string& error);

// The main page's update row (id 1): its label and whether activating it
// starts the update; none in states without a row.
struct UpdateRow {
  std::string label;
  bool startsUpdate = false;
};
std::optional<UpdateRow> updaterRow(int state, const std::string& version, float progress);

// The row and line shown after an update: the web page's address without
// its scheme, and the patch-note line.
std::string patchNoteLine(const std::string& runningVersion);

}  // namespace update
