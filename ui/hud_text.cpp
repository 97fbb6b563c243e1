// The HUD's texts (see hud_text.h).
#include "ui/hud_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

// The numbers are short enough for std::to_string's own room, so appending
// them into `out` allocates only while `out` grows.
void locationLine(float y, std::string& out) {
  // The test is negated so that a NaN height also reads as the town and never reaches the cast
  // below; exactly -2 is still the town.
  if (!(y < -2.0f)) {
    out.assign("The town");
    return;
  }
  // The cast drops the fraction while the layer comes from the exact height: -8.0 gives "Depth 8 m
  // (layer 0)" and -8.5 gives "Depth 8 m  (layer 1)".
  const int depth = static_cast<int>(std::max(-y, 0.0f));
  out.assign("Depth ").append(std::to_string(depth)).append(" m  (layer ");
  out.append(std::to_string(depthLayerAt(y))).append(")");
}
std::string locationLine(float y) {
  std::string out;
  locationLine(y, out);
  return out;
}

void expeditionLine(bool underway, std::uint32_t n, std::string& out) {
  if (underway) {
    // The count is of expeditions before this one, so 0 reads "Expedition 1 underway". Widening to
    // 64 bits before adding 1 keeps the largest 32-bit count from wrapping round to 0.
    out.assign("Expedition ").append(std::to_string(static_cast<std::uint64_t>(n) + 1)).append(" underway");
  } else {
    out.assign("Expeditions so far: ").append(std::to_string(n));
  }
}
std::string expeditionLine(bool underway, std::uint32_t n) {
  std::string out;
  expeditionLine(underway, n, out);
  return out;
}

std::string lampTimeText(float fuel) {
  // NaN and infinite fuel count as 0, negative fuel is raised to 0, and the upper bound keeps the
  // cast within an int. Fractions are dropped, so 59.9 s shows as "0:59".
  const int whole = std::isfinite(fuel) ? static_cast<int>(std::clamp(fuel, 0.0f, 1e8f)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

// `s` is the speed factor, 1 being full speed. Weight and percentage are both cut to whole
// numbers, not rounded.
void packLine(float weightKg, float s, int count, int capacity, std::string& out) {
  out.assign("Pack ").append(std::to_string(static_cast<int>(std::max(weightKg, 0.0f)))).append(" kg");
  // The speed part appears only for a slowdown below 0.99: a factor of 0.75 adds "(speed 75%)",
  // while 0.995 adds nothing.
  if (s < 0.99f) out.append("  (speed ").append(std::to_string(static_cast<int>(s * 100.0f))).append("%)");
  out.append("   ore, wood, hay, fleece ").append(std::to_string(count)).append("/").append(std::to_string(capacity));
  // A count above the capacity is still full, and so is 0 of 0.
  if (count >= capacity) out.append(" (full)");
}
std::string packLine(float weightKg, float s, int count, int capacity) {
  std::string out;
  packLine(weightKg, s, count, capacity, out);
  return out;
}

// `carried` matters only together with `down`; a player who is not down gets the health text
// whatever `carried` says.
void playerListLabel(const std::string& name, bool down, bool carried, float health, float y, std::string& out) {
  out.assign(name);
  if (down && carried) {
    out.append("  (down, carried)");
  } else if (down) {
    out.append("  (DOWN)");
  } else {
    // Health loses its fraction, so a player at 0.6 shows "0 hp" without being marked down.
    out.append("  ").append(std::to_string(static_cast<int>(health))).append(" hp");
  }
  // The same -2 limit as in locationLine, so the list shows a depth just where that line does.
  if (y < -2.0f) out.append("  ").append(std::to_string(static_cast<int>(-y))).append(" m");
}
std::string playerListLabel(const std::string& name, bool down, bool carried, float health, float y) {
  std::string out;
  playerListLabel(name, down, carried, health, y, out);
  return out;
}

std::string downedTitle(bool carried) { return carried ? "Carried" : "Down: wait for a teammate"; }

std::string downedLine(float y, bool carried, float rescueSeconds, float rescueWait) {
  // The height is tested before `carried`, so a downed player brought up to the town is offered to
  // get up even while still on someone's shoulders. A NaN height counts as the town.
  if (!(y < -2.0f)) return "Space: get up";
  if (carried) return "Space: give up";
  const float left = rescueSeconds - rescueWait;
  // Time left is cut to whole seconds and held at 0 once the wait has passed the limit: 120 s less
  // 14.5 s leaves 105.5, shown as "1:45". A time that is not finite shows "0:00".
  const int seconds = std::max(0, std::isfinite(left) ? static_cast<int>(std::min(left, 1e8f)) : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return std::string("Dead in ") + text + kHudSeparator + "Space: give up";
}

std::string backToTownText(float t, float s, float y) {
  // Rounding up keeps each number on screen for its full second: with s = 5, t = 0 shows 5 and t =
  // 4.2 shows 1. The floor of 1 holds when the timer reaches or passes the end, so 0 is never
  // shown.
  const int n = std::max(1, static_cast<int>(std::ceil(s - t)));
  std::string text = "Back to town in " + std::to_string(n);
  if (y < -2.0f) text += std::string(kHudSeparator) + "pack left here";
  return text + kHudSeparator + "move to cancel";
}

std::string cheatLine(bool invincible, bool light) {
  if (!invincible && !light) return {};
  std::string line = "CHEATS (F3): ";
  if (invincible) line += "invincible";
  if (invincible && light) line += ", ";
  if (light) line += "light";
  return line;
}

const char* markingName(int row) {
  static const char* const names[5] = {"Forge", "Lamp-maker", "Infirmary", "Corral", "Carpenter's shed"};
  // Rows start at 1, hence the shift by one; names stand in the same order as kMarkingBuildings,
  // and the two must change together. The result points to a literal, so the caller does not free
  // it.
  return row >= 1 && row <= 5 ? names[row - 1] : "?";
}

// Row 2, "Lamp-maker" with cost "8 wood" and a marked site gives "2  Lamp-maker  -  8 wood  (site
// marked)". A finished building shows "(built)" even if `marked` is set too.
std::string markingRow(int row, const std::string& name, const std::string& cost, bool built, bool marked) {
  std::string text = std::to_string(row) + "  " + name;
  if (!cost.empty()) text += "  -  " + cost;
  if (built) {
    text += "  (built)";
  } else if (marked) {
    text += "  (site marked)";
  }
  return text;
}

// `name` must not be null, nor point into `out`, which is emptied before the name is read.
void itemCellLabel(int kind, const char* name, int count, std::string& out) {
  out.clear();
  if (kind >= 1 && kind <= 9) out.append(std::to_string(kind)).append(" ");
  out.append(name).append(" ").append(std::to_string(count));
}
std::string itemCellLabel(int kind, const char* name, int count) {
  std::string out;
  itemCellLabel(kind, name, count, out);
  return out;
}

bool itemCellShown(int kind, int count, int selectedKind) {
  // The last test keeps a cell for the selected kind after its count falls to 0, so the selection
  // does not vanish from the bar.
  return (kind >= 1 && kind <= 9) || count > 0 || kind == selectedKind;
}

const std::array<const char*, 23>& helpSheet() {
  // Neighbouring literals join into one line and only a comma ends an entry. A lost comma would
  // merge two lines and leave a null pointer at the end of the array. The count of 23 is also tied
  // to kPanelH in helpSheetLayout.
  static const std::array<const char*, 23> lines{
      "{W}{A}{S}{D} move, Shift run, Space jump (+ {W} against a ledge: clamber up), mouse look",
      "Hold left click: swing at the block you look at; each blow wears it down until it gives (ore breaks off in "
      "chunks)",
      "{E}: use (pick up, climb/let go of a rope, the lift's bells, the lift's crate, doors, carry a downed teammate, "
      "the board, the anvil, the cot)",
      "The lift moves only while something winds it: {E} at a stop's bell post calls it; hold {E} at the winch's "
      "crank behind the shaft, or on the cage",
      "(its cord: {E} rings to go or stop, held: haul the hand line). Guanacos hitched to the Whim House ({E} there) "
      "answer the bell themselves.",
      "At the lift's crate: {E} empties your ore and wood into it, {X} takes them back out (the chosen item first, as "
      "much as your pack holds)",
      "At the Storehouse by the lift: {E} stores your pack and your animals' loads; {X} at a pile takes 5. The crate "
      "is tipped into its bin.",
      "Hold {E} on a standing teammate: lift them onto your shoulders (8 s; they keep their pack, {E} gets them down)",
      "{R}: hang a rope over the edge in front of you     {T}: place a support     {C}: stick a torch in the rock "
      "(hay: ~4 min, pitch: ~20 min)",
      // What a hay torch takes is the craft menu's recipe: a hay and a wood (tuning hay_torch.*).
      "{I}: make things (by hand: hay torches from hay and wood; at a bench: what it makes). No lamps at first: the "
      "Lamp-maker makes the crew's.",
      "{Z}: lay a plank from your feet the way you face, to walk on ({E} takes it back up)     Ctrl: crouch (SETTINGS "
      "> CONTROLS: hold or toggle): wild guanacos don't see you coming unless you're in front of them",
      "{X} at the Carpenter's shed's bench: a support from 2 wood, {Z}: 2 planks from 1 wood.   The Forge's anvil "
      "({E}): pickaxes for the crew (you start with a knife)",
      "The Lamp-maker's bench ({E}): pitch torches, the crew's lamps then headlamps, a lantern for a pack animal's "
      "harness, glass lenses.",
      "Led animals follow you onto the lift and down into the mine (a guanaco carries a pack's worth, an alpaca "
      "half); one left below waits there.",
      "Dig a room out wide and its roof comes down (the rock creaks first; get clear of the glowing marks): a "
      "support within 5 m holds it.",
      "{F}: lamp on/off     {Q}/Tab or 1-9: choose an item     {G}: drop it     {V}: auto pick-up on/off     F5: "
      "third-person view     trees: hold left click for wood",
      "Tussocks on the steppe: hold left click for hay.   Animals: {E} to feed (hay), shear, lead, let go; {L} lets "
      "go of all you lead",
      "Wild guanacos run from miners: walk up slowly with hay and offer it ({E}), a few times, hours apart, to tame "
      "one.",
      "The trader from the north comes some mornings with alpacas ({E} on one to buy).   Cold nights and layer 2: "
      "wear a poncho.",
      "The project board ({E} at it): what the town can build and how; {B} (in town): mark out a building ({R} / "
      "Shift+{R} turns it)",
      "On a rope: {W}/{S} climb, Space let go.   Esc: free the mouse / leave   Enter: chat   F11: fullscreen   F12: "
      "screenshot",
      "{H} on a downed teammate: revive them with a revive pack (the Infirmary's shelf). Carrying one leaves their "
      "pack where they fell.",
      "The expedition ends when nobody conscious is left below; packs of those left behind stay where they fell.",
  };
  return lines;
}

// `times` must run from oldest to newest, since the walk starts at the back and stops at the first
// line that is too old. Each index refers to `times`, not to the shown list.
void shownLogLines(const std::vector<double>& times, double clock, bool chatOpen, std::vector<ShownLine>& shown) {
  shown.clear();
  const std::size_t limit = chatOpen ? 12 : 6;
  // The test comes before the decrement, so the unsigned k visits index 0 and then stops; an empty
  // list gives no pass at all.
  for (std::size_t k = times.size(); k-- > 0 && shown.size() < limit;) {
    float alpha = 1.0f;
    if (!chatOpen) {
      const double age = clock - times[k];
      if (age > 12.0) break;
      // Full until 11 s, then down to nothing at 12: an age of 11.25 gives 0.75. A time ahead of
      // the clock gives a negative age, which the clamp turns into 1.
      alpha = static_cast<float>(std::clamp(12.0 - age, 0.0, 1.0));
    }
    shown.push_back({static_cast<int>(k), alpha});
  }
}
std::vector<ShownLine> shownLogLines(const std::vector<double>& times, double clock, bool chatOpen) {
  std::vector<ShownLine> shown;
  shownLogLines(times, clock, chatOpen, shown);
  return shown;
}

// The same walk as shownLogLines, with the same need for ascending times, but the open chat has no
// say: announcements expire at 8 s regardless. An age of 7.5 gives alpha 0.5.
void shownAnnouncements(const std::vector<double>& times, double clock, std::vector<ShownLine>& shown) {
  shown.clear();
  for (std::size_t k = times.size(); k-- > 0 && shown.size() < 5;) {
    const double age = clock - times[k];
    if (age > 8.0) break;
    shown.push_back({static_cast<int>(k), static_cast<float>(std::clamp(8.0 - age, 0.0, 1.0))});
  }
}
std::vector<ShownLine> shownAnnouncements(const std::vector<double>& times, double clock) {
  std::vector<ShownLine> shown;
  shownAnnouncements(times, clock, shown);
  return shown;
}

HelpSheetLayout helpSheetLayout(float width, float height, float widestLine) {
  // Sizes at scale 1. The 23rd line starts at 16 + 22 * 27 = 610 and ends at 629, inside the 651;
  // a 24th would end at 656, so more lines need a taller panel.
  constexpr float kPanelW = 1120, kPanelH = 651, kInset = 20, kTop = 16, kStep = 27, kSize = 19, kSpare = 8;
  const float needW = std::max(kPanelW, widestLine + 2 * kInset);
  // One scale serves both directions, so the tighter side decides: 800 by 600 gives min(784 /
  // 1120, 584 / 651) = 0.7, a panel 784 wide with 8 px on each side. It never exceeds 1, and the
  // lower bound keeps sizes positive in a tiny window.
  const float k = std::clamp(std::min((width - 2 * kSpare) / needW, (height - 2 * kSpare) / kPanelH), 0.05f, 1.0f);
  HelpSheetLayout l;
  l.panelW = needW * k;
  l.panelH = kPanelH * k;
  l.panelX = width / 2 - l.panelW / 2;
  // Where the sheet stands at its own size, unless its foot would leave the window.
  l.panelY = std::max(kSpare, std::min(height * 0.17f - kTop, height - kSpare - l.panelH));
  l.textX = l.panelX + kInset * k;
  l.firstLineY = l.panelY + kTop * k;
  l.lineStep = kStep * k;
  l.textSize = kSize * k;
  return l;
}

}  // namespace ui
