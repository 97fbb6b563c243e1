#pragma once
// The HUD's texts and the rules that pick what it shows: the location and
// expedition lines, the pack and lamp lines, the players list, the downed
// screen, the back-to-town countdown, the plot-marking rows, the developer
// lines, the help sheet, and which log lines and announcements are drawn
// and how faded. Pure functions; ui::HudDrawing places and draws them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/scene_helpers.h"

namespace ui {

// Blank, middle dot, blank.
inline constexpr const char* kHudSeparator = " \xC2\xB7 ";

// 0 at y >= -8, 1 for -72 <= y < -8, 2 below (the scene's depth bands).
using game::depthLayerAt;
// The texts the HUD draws every frame come in two forms: one that returns
// the text, and one that writes it into `out`, whose room the next frame
// reuses, so a frame allocates nothing for them.
//
// "Depth 12 m  (layer 1)" below y = -2, else "The town".
std::string locationLine(float y);
void locationLine(float y, std::string& out);
std::string expeditionLine(bool underway, std::uint32_t expeditions);
void expeditionLine(bool underway, std::uint32_t expeditions, std::string& out);
// Minutes and seconds of lamp fuel: 365.7 s is "6:05".
std::string lampTimeText(float fuelSeconds);
std::string packLine(float weightKg, float speedFactor, int count, int capacity);
void packLine(float weightKg, float speedFactor, int count, int capacity, std::string& out);
// A players-list label: name, then the down state or health, then depth.
std::string playerListLabel(const std::string& name, bool down, bool carried, float health, float y);
void playerListLabel(const std::string& name, bool down, bool carried, float health, float y, std::string& out);
// The downed screen's two lines.
std::string downedTitle(bool carried);
std::string downedLine(float y, bool carried, float rescueSeconds, float rescueWait);
// "Back to town in n" with its parts; t is the timer, s the countdown's length.
std::string backToTownText(float t, float s, float y);
// "CHEATS (F3): invincible, light"; empty when neither is on.
std::string cheatLine(bool invincible, bool light);
// One row of the plot-marking panel (row 1 to 5).
std::string markingRow(int row, const std::string& name, const std::string& cost, bool built, bool marked);
// The five buildings of the marking panel, by row 1 to 5.
inline constexpr std::array<int, 5> kMarkingBuildings{0, 1, 3, 4, 5};
const char* markingName(int row);
// The item bar's label of a kind: "3 wood 7" for kinds 1-9, "plank 2" above.
std::string itemCellLabel(int kind, const char* name, int count);
void itemCellLabel(int kind, const char* name, int count, std::string& out);
// Which item kinds get a cell: 1-9 always, 10-13 when held or selected.
bool itemCellShown(int kind, int count, int selectedKind);
const std::array<const char*, 23>& helpSheet();

// Where the help sheet goes in a window: its panel, its lines' left edge,
// the first line's top, the step between lines and their size. A window
// that holds the sheet at its own size (1120 px wide, 651 high, lines of 19
// every 27 px from 17% of the height) gets exactly that; a smaller one, or
// lines wider than the panel, get the whole sheet scaled down to fit with
// 8 px to spare on each side, its words unchanged.
struct HelpSheetLayout {
  float panelX = 0, panelY = 0, panelW = 0, panelH = 0;
  float textX = 0, firstLineY = 0, lineStep = 0, textSize = 0;
};
// widestLine: the widest of the sheet's lines drawn at size 19.
HelpSheetLayout helpSheetLayout(float width, float height, float widestLine);

// A line the HUD draws from a timed list, and its alpha.
struct ShownLine {
  int index = 0;
  float alpha = 1;
};
// The chat log, newest first: at most 12 with the chat open (full alpha),
// else 6, ending at the first older than 12 s, fading over its last second.
std::vector<ShownLine> shownLogLines(const std::vector<double>& times, double clock, bool chatOpen);
void shownLogLines(const std::vector<double>& times, double clock, bool chatOpen, std::vector<ShownLine>& out);
// Announcements, newest first: at most 5, ending at the first older than 8 s.
std::vector<ShownLine> shownAnnouncements(const std::vector<double>& times, double clock);
void shownAnnouncements(const std::vector<double>& times, double clock, std::vector<ShownLine>& out);

}  // namespace ui
