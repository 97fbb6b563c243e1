/*
 * Runs and paints a full-screen menu with two faces: the project board, a list of rows, and the
 * craft page, a grid of cells. Both take their content from the rows() callback, fetched afresh
 * for each key, mouse update and paint, and act by calling the functions a row carries. The
 * painters also record the rectangles they drew, and mouse() tests the pointer against those, so
 * it answers to the last painted layout. The selection is shared by keys, mouse and painters,
 * which repair it when the rows have changed.
 */
#include "ui/board.h"

#include <algorithm>
#include <cmath>

#include "player/items.h"

// [SECTION] Names and texts
// [SECTION] Opening, keys and the mouse
// [SECTION] The project board's painter
// [SECTION] The craft page's painter
// [SECTION] Craft icons

namespace ui {
namespace {

using glm::vec4;

constexpr vec4 kShade{0.0f, 0.0f, 0.0f, 0.35f};
constexpr vec4 kFrame{0.16f, 0.10f, 0.06f, 0.98f};
constexpr vec4 kPaper{0.60f, 0.51f, 0.36f, 0.97f};
constexpr vec4 kInk{0.04f, 0.025f, 0.01f, 1.0f};
constexpr vec4 kSoftInk{0.10f, 0.07f, 0.04f, 1.0f};
// Marks what cannot be chosen, and also serves for the dividing line, the news and the resting
// cancel button.
constexpr vec4 kFaded{0.30f, 0.25f, 0.18f, 1.0f};
// Used for the project under way, for a cost the player cannot meet and for most row buttons.
constexpr vec4 kRed{0.42f, 0.06f, 0.02f, 1.0f};
// Half transparent, like the hover tint below, so the paper shows through; both are drawn before
// the text.
constexpr vec4 kSelected{0.95f, 0.66f, 0.25f, 0.55f};
constexpr vec4 kHovered{0.95f, 0.66f, 0.25f, 0.25f};

bool activateKey(int key) {
  using namespace board_keys;
  return key == kSpace || key == kE || key == kEnter || key == kKeypadEnter;
}

// Guards row numbers kept from an earlier paint or key, since the fresh list may be shorter. The
// sign is tested before the cast to an unsigned type.
bool inRange(int index, std::size_t n) { return index >= 0 && static_cast<std::size_t>(index) < n; }

// Halves away from zero, as the panel's corner is placed.
float wholePixel(float v) { return std::round(v); }

}  // namespace

// --- [SECTION] Names and texts ---------------------------------------------------

float boardScale(float height) { return std::clamp(height / 1080.0f, 0.75f, 2.0f); }

// The position in the table is the building's kind, so the order matters, and the 7 in the check
// must follow the number of entries. Other kinds give an empty string, not null.
const char* buildingBlurb(int kind) {
  static const char* const kBlurbs[] = {
      "digging is faster; its anvil forges better pickaxes for the crew",
      "its bench makes the crew's lamps, then headlamps, pitch torches, harness lanterns; lamps hold more fuel",
      "the town's stock: bring ore up in the lift's crate or store it here ({E}); {X} takes 5 back out",
      "the downed recover faster; its cot heals you, its shelf sells revive packs",
      "a pen for alpacas and tamed guanacos (fed from its trough); shearing, spinning rope, weaving ponchos",
      "supports for the mine: {X} at its bench turns wood into props that hold a dug-out roof",
      "a horse whim that winds the lift: hitch guanacos to its arms and they answer the bell",
  };
  return kind >= 0 && kind < 7 ? kBlurbs[kind] : "";
}

// Tiers below 1 read as knives and those above 2 share the last name, so no value is left without
// a text.
const char* pickaxeTierName(int tier) {
  if (tier <= 0) return "knives";
  if (tier == 1) return "old iron pickaxes";
  if (tier == 2) return "steel pickaxes";
  return "tempered steel pickaxes";
}

// Headlamps replace the miner's lamps in the line instead of joining them: tier 1, lamp tier 2 and
// lenses give "Tools: old iron pickaxes, headlamps, lamp lenses".
std::string toolsLine(int pickaxeTier, int lampTier, bool lenses) {
  std::string line = std::string("Tools: ") + pickaxeTierName(pickaxeTier);
  if (lampTier == 1) line += ", miner's lamps";
  if (lampTier >= 2) line += ", headlamps";
  if (lenses) line += ", lamp lenses";
  return line;
}

// --- [SECTION] Opening, keys and the mouse ---------------------------------------

void Board::open() {
  open_ = true;
  // Row 0 may be disabled; the project board's painter then moves the selection to the first
  // enabled row.
  selection_ = 0;
  mouseDown_ = true;  // the first click needs a fresh press
}

// open() leaves craft_ alone and close() resets it, so the craft page has to be closed before
// open() can show the project board.
void Board::openCraft() {
  open();
  craft_ = true;
}

// Also drops a half-confirmed cancel, so that it does not wait for the next opening.
void Board::close() {
  open_ = false;
  craft_ = false;
  cancelArmed_ = -1;
}

// Each page has its own keys. The craft branch returns on its own, so the disarming at the end
// belongs to the project board.
void Board::key(int key) {
  using namespace board_keys;
  if (!open_ || !rows) return;
  // A local copy, so the row whose function is running stays in place even if that function
  // changes what rows() would return next.
  const std::vector<BoardRow> list = rows();
  const int n = static_cast<int>(list.size());
  // The enabled check is needed because the selection may rest on a disabled cell of the craft
  // page.
  auto runSelected = [&] {
    if (inRange(selection_, list.size()) && list[selection_].enabled && list[selection_].activate) {
      list[selection_].activate();
    }
  };
  if (craft_) {
    if (activateKey(key)) {
      runSelected();
      return;
    }
    int step = 0;
    if (key == kA || key == kLeft) step = -1;
    if (key == kD || key == kRight) step = 1;
    // Four cells make one grid row, so up and down move by four. This must match the column count
    // in drawCraftPage.
    if (key == kW || key == kUp) step = -4;
    if (key == kS || key == kDown) step = 4;
    if (step != 0) {
      // Stops at the ends instead of wrapping: with 10 cells, down from cell 7 asks for 11 and
      // lands on 9. An empty list is skipped because clamp needs its low bound not above its high
      // one.
      if (n >= 1) selection_ = std::clamp(selection_ + step, 0, n - 1);
      return;
    }
    if ((key == kI || key == kEscape || key == kTab) && requestClose) requestClose();
    return;
  }
  if (activateKey(key)) {
    runSelected();
  } else if (key == kS || key == kDown || key == kW || key == kUp) {
    const int step = key == kS || key == kDown ? 1 : -1;
    // Skips disabled rows, and gives up after n steps, when it is back where it began. With no
    // rows the loop does not run, so nothing is divided by zero.
    for (int tries = 0; tries < n; ++tries) {
      // Adding n handles the negative remainder: up from row 0 of 5 gives -1, then 4.
      selection_ = ((selection_ + step) % n + n) % n;
      if (list[selection_].enabled) break;
    }
  } else if (key == kX || key == kDelete) {
    // Unlike activate, the alternate action does not ask for the row to be enabled.
    if (inRange(selection_, list.size()) && list[selection_].alternate) list[selection_].alternate();
    return;  // a pending cancel stays armed for the second press
  } else if (key == kEscape || key == kTab) {
    if (requestClose) requestClose();
  }
  // Reached by any key but the cancel keys, even one without a function here, so the two cancel
  // presses must follow each other directly.
  cancelArmed_ = -1;
}

// Buttons are tested before rows because they lie inside the row rectangles; the other order would
// run the row's action for a click on its button.
void Board::mouse(float x, float y, bool leftDown) {
  if (!open_ || !rows) return;
  // True for the one update in which the button goes down, so holding it does not repeat the
  // action. open() presets the state to down, which keeps the click that opened the board from
  // choosing a row.
  const bool press = leftDown && !mouseDown_;
  mouseDown_ = leftDown;
  for (const BoardHit& hit : buttonHits_) {
    if (!hit.contains(x, y)) continue;
    const std::vector<BoardRow> list = rows();
    if (inRange(hit.row, list.size()) && list[hit.row].alternate) {
      selection_ = hit.row;
      if (press) list[hit.row].alternate();
    }
    // Leaves before the disarming below, so a second click on the cancel button still finds the
    // cancel armed. It also leaves when the row has lost its button, and the click does not fall
    // through to the row.
    return;
  }
  // A press outside the buttons withdraws a pending cancel, whether or not it hits a row.
  if (press) cancelArmed_ = -1;
  for (const BoardHit& hit : rowHits_) {
    if (!hit.contains(x, y)) continue;
    const std::vector<BoardRow> list = rows();
    if (!inRange(hit.row, list.size())) return;
    // On the craft page a disabled cell can be selected too; on the project board just the enabled
    // rows follow the pointer.
    if (craft_) selection_ = hit.row;
    if (list[hit.row].enabled) {
      selection_ = hit.row;
      if (press && list[hit.row].activate) list[hit.row].activate();
    }
    return;
  }
}

// --- [SECTION] The project board's painter ---------------------------------------

void Board::drawProjectBoard(BoardCanvas& c, float width, float height, float cursorX, float cursorY,
                             const ProjectBoardText& text) {
  // Sizes below are in units of a 1080 pixel high screen. At 720 the scale is held at 0.75, so the
  // panel is 750 by 615 and its top, 52.5, is rounded to 53.
  const float s = boardScale(height);
  const float pw = 1000.0f * s, ph = 820.0f * s;
  const float X = wholePixel((width - pw) / 2.0f), Y = wholePixel((height - ph) / 2.0f);
  c.rect(0.0f, 0.0f, width, height, kShade);
  c.rect(X, Y, pw, ph, kFrame);
  c.rect(X + 14.0f * s, Y + 14.0f * s, pw - 28.0f * s, ph - 28.0f * s, kPaper);
  // Four studs in the corners of the frame. The frame is 14 wide, and 3.5 + 7 + 3.5 centres a stud
  // in it.
  for (float cx : {X + 3.5f * s, X + pw - 10.5f * s}) {
    for (float cy : {Y + 3.5f * s, Y + ph - 10.5f * s}) c.rect(cx, cy, 7.0f * s, 7.0f * s, {0.55f, 0.52f, 0.46f, 1.0f});
  }
  const float u = X + 40.0f * s, r = X + pw - 40.0f * s;
  auto centred = [&](const std::string& t, float y, float size, const vec4& colour) {
    c.text(X + (pw - c.textWidth(t, size)) / 2.0f, y, t, colour, size);
  };
  centred("THE PROJECT BOARD", Y + 36.0f * s, 30.0f * s, kInk);
  static const char* const kExplain[] = {
      "Dig coal and iron in the mine and carry it back up. Ore stays in your pack ({G} drops it) until a Storehouse",
      "stores it in the town's stock. The town builds one project at a time: mark out a building here, then click",
      "a free plot in town to place it, and give it ore (from the stock, then your pack) until it is finished.",
  };
  for (int i = 0; i < 3; ++i) c.text(u, Y + (86.0f + 27.0f * static_cast<float>(i)) * s, kExplain[i], kSoftInk, 19.0f * s);
  c.text(u, Y + 175.0f * s, text.stockLine, kInk, 20.0f * s);
  c.text(r - c.textWidth(text.toolsLine, 18.0f * s), Y + 177.0f * s, text.toolsLine, kSoftInk, 18.0f * s);
  c.rect(u, Y + 211.0f * s, r - u, 2.0f * s, kFaded);

  const std::vector<BoardRow> list = rows ? rows() : std::vector<BoardRow>{};
  const int n = static_cast<int>(list.size());
  // The rows may have changed since the last paint. Takes the first enabled row, or the last row
  // when none is enabled, or 0 for an empty list.
  if (!inRange(selection_, list.size()) || !list[selection_].enabled) {
    int first = n - 1;
    for (int i = 0; i < n; ++i) {
      if (list[i].enabled) {
        first = i;
        break;
      }
    }
    selection_ = std::max(first, 0);
  }
  // Rebuilt with the drawing so that the pointer is tested against what is on the screen.
  rowHits_.clear();
  buttonHits_.clear();
  float y = Y + 225.0f * s, lastRowY = y;
  for (int i = 0; i < n; ++i) {
    lastRowY = y;
    const BoardRow& row = list[i];
    // The last row has no second line for a detail and takes less height.
    const float pitch = (i == n - 1 ? 36.0f : 58.0f) * s;
    // Starts 6 above the text and is 4 shorter than the pitch, which leaves a gap of 4 between
    // neighbouring rows where the pointer hits neither.
    const BoardHit hit{u - 12.0f * s, y - 6.0f * s, r - u + 24.0f * s, pitch - 4.0f * s, i};
    rowHits_.push_back(hit);
    if (i == selection_ && row.enabled) {
      c.rect(hit.x, hit.y, hit.w, hit.h, kSelected);
    } else if (row.enabled && hit.contains(cursorX, cursorY)) {
      c.rect(hit.x, hit.y, hit.w, hit.h, kHovered);
    }
    c.text(u, y, row.label, row.current ? kRed : row.enabled ? kInk : kFaded, 22.0f * s);
    // The right edge still free on this row: the button takes its width from it, and "NOW" then
    // stands to the left of the button.
    float e = r;
    if (row.alternate) {
      const float bw = c.textWidth(row.alternateLabel, 15.0f * s) + 16.0f * s;
      const BoardHit button{e - bw, y - s, bw, 22.0f * s, i};
      buttonHits_.push_back(button);
      vec4 fill = kRed, ink = kPaper;
      // The label's exact text picks the look, so a change to the wording where the rows are made
      // has to be made here as well.
      if (row.alternateLabel == "CANCEL SITE") {
        fill = button.contains(cursorX, cursorY) ? kSelected : kFaded;
        ink = kInk;
      }
      c.rect(button.x, button.y, button.w, button.h, fill);
      c.text(e - bw + 8.0f * s, y + 2.0f * s, row.alternateLabel, ink, 15.0f * s);
      e = e - bw - 10.0f * s;
    }
    if (row.current) c.text(e - c.textWidth("NOW", 18.0f * s), y + 2.0f * s, "NOW", kRed, 18.0f * s);
    if (!row.detail.empty()) {
      // A long detail (the Corral's crafts) is drawn smaller rather than
      // past the paper's edge.
      float size = 17.0f * s;
      const float room = r - (u + 22.0f * s), wide = c.textWidth(row.detail, size);
      // Text width grows with size, so the ratio makes it fit: at scale 1 the room is 898, and a
      // detail 1000 wide goes from size 17 to about 15.3.
      if (wide > room && wide > 0.0f) size *= room / wide;
      c.text(u + 22.0f * s, y + 27.0f * s, row.detail, row.enabled || row.current ? kSoftInk : kFaded, size);
    }
    y += pitch;
  }
  if (text.news != nullptr && !text.news->empty()) {
    float ny = y + 6.0f * s;
    // Keeps the news above the key help at 776. With 9 rows the news starts at 731 and two lines
    // fit; with 10 it would start at 789, past the limit of 760, and the loop draws none.
    const float newsEnd = Y + ph - 60.0f * s;
    // The newest entry is at the back of the list, so walking it in reverse puts it on top and
    // cuts off the oldest.
    for (auto line = text.news->rbegin(); line != text.news->rend() && ny < newsEnd; ++line) {
      c.text(u, ny, *line, kFaded, 15.0f * s);
      ny += 20.0f * s;
    }
    // A full board (every building's row and the lift's) leaves no room
    // under its rows: the newest line then stands at the right of the last
    // row ("Close"), which has nothing else there, drawn smaller when it is
    // longer than the room beside the label, so a gift still shows.
    if (y + 6.0f * s >= newsEnd && n > 0 && !list[n - 1].alternate && !list[n - 1].current) {
      const std::string& newest = text.news->back();
      const float left = u + c.textWidth(list[n - 1].label, 22.0f * s) + 30.0f * s;
      float size = 15.0f * s;
      const float wide = c.textWidth(newest, size);
      if (wide > r - left && wide > 0.0f) size *= (r - left) / wide;
      // A label that reaches the right margin leaves no room, which makes the size zero or
      // negative; the line is then left out.
      if (size > 0.0f) {
        // Half the lost height is added to the top, so a shrunken line stays level with the label.
        c.text(r - c.textWidth(newest, size), lastRowY + 4.0f * s + (15.0f * s - size) / 2.0f, newest, kFaded, size);
      }
    }
  }
  centred("{W}/{S} or the mouse to choose   Enter or click to do it   {X}: cancel a site   Esc to close",
          Y + 776.0f * s, 18.0f * s, kSoftInk);
}

// --- [SECTION] The craft page's painter ------------------------------------------

void Board::drawCraftPage(BoardCanvas& c, float width, float height, float cursorX, float cursorY,
                          const game::ItemCounts& have) {
  const float s = boardScale(height);
  const std::vector<BoardRow> list = rows ? rows() : std::vector<BoardRow>{};
  const int n = static_cast<int>(list.size());
  // Keeps the selection inside the list but, unlike the project board, lets it stay on a disabled
  // cell.
  if (n > 0) selection_ = std::clamp(selection_, 0, n - 1);
  // The row count is rounded up: 10 cells give 13 / 4 = 3 rows of up to four. An empty list still
  // gets a panel one cell in size.
  const int columns = std::clamp(n, 1, 4), gridRows = (n + 3) / 4;
  const float cw = 170.0f * s, ch = 200.0f * s, gap = 14.0f * s;
  const float pw = cw * static_cast<float>(columns) + 2.0f * 30.0f * s + gap * static_cast<float>(columns - 1);
  const float ph = ch * static_cast<float>(std::max(gridRows, 1)) + 70.0f * s +
                   gap * static_cast<float>(std::max(gridRows - 1, 0)) + 44.0f * s;
  const float X = wholePixel((width - pw) / 2.0f), Y = wholePixel((height - ph) / 2.0f);
  c.rect(0.0f, 0.0f, width, height, kShade);
  c.rect(X, Y, pw, ph, kFrame);
  c.rect(X + 10.0f * s, Y + 10.0f * s, pw - 20.0f * s, ph - 20.0f * s, kPaper);
  auto centredIn = [&](const std::string& t, float left, float w, float y, float size, const vec4& colour) {
    c.text(left + (w - c.textWidth(t, size)) / 2.0f, y, t, colour, size);
  };
  centredIn("MAKE", X, pw, Y + 22.0f * s, 28.0f * s, kInk);
  rowHits_.clear();
  buttonHits_.clear();
  std::string line;
  for (int i = 0; i < n; ++i) {
    const BoardRow& cell = list[i];
    // Cell 6 is in column 2 of row 1, at 30 + 2 * 184 = 398 across and 70 + 214 = 284 down at
    // scale 1.
    const float x = X + 30.0f * s + static_cast<float>(i % 4) * (cw + gap);
    const float y = Y + 70.0f * s + static_cast<float>(i / 4) * (ch + gap);
    const BoardHit hit{x, y, cw, ch, i};
    rowHits_.push_back(hit);
    const vec4 back = i == selection_ ? kSelected : hit.contains(cursorX, cursorY) ? kHovered : vec4(0, 0, 0, 0.08f);
    c.rect(x, y, cw, ch, back);
    drawCraftIcon(c, cell.icon, x + (cw - 96.0f * s) / 2.0f, y + 10.0f * s, 96.0f * s, !cell.enabled);
    const vec4 t = cell.enabled ? kInk : kFaded;
    if (cell.batch > 1) {
      line = "x" + std::to_string(cell.batch);
      c.text(x + cw - 10.0f * s - c.textWidth(line, 20.0f * s), y + 8.0f * s, line, t, 20.0f * s);
    }
    centredIn(cell.label, x, cw, y + 112.0f * s, 20.0f * s, t);
    float ly = y + 140.0f * s;
    // Starts at 1 because kind 0 stands for no item. Each kind is compared by itself, so red shows
    // which one is short.
    for (int k = 1; k < game::kItemKindCount; ++k) {
      if (cell.cost[k] == 0) continue;
      line = std::to_string(cell.cost[k]) + " " + game::itemName(k);
      centredIn(line, x, cw, ly, 17.0f * s, have[k] < cell.cost[k] ? kRed : kSoftInk);
      ly += 22.0f * s;
    }
  }
  centredIn("Click or {E}: make   Esc: close", X, pw, Y + ph - 34.0f * s, 16.0f * s, kSoftInk);
}

// --- [SECTION] Craft icons -------------------------------------------------------

namespace {

// Draws in fractions of the icon's square, with 0,0 at its top left corner, so one set of numbers
// serves any size.
struct IconPen {
  BoardCanvas& c;
  float x, y, size;
  bool dim;
  void box(float u, float v, float w, float h, float r, float g, float b) {
    // Mixes 40 % of the colour with 60 % of kPaper: 0.6 * 0.60 = 0.36, 0.6 * 0.51 = 0.306, 0.6 *
    // 0.36 = 0.216. A new paper colour needs new numbers here.
    if (dim) {
      r = 0.4f * r + 0.36f;
      g = 0.4f * g + 0.306f;
      b = 0.4f * b + 0.216f;
    }
    c.rect(x + size * u, y + size * v, size * w, size * h, {r, g, b, 1.0f});
  }
  // Builds a circle from ten flat strips, each as wide as the circle at the strip's middle: the
  // top one has t = -0.9 and a half width of about 0.44 of the radius.
  void disc(float cu, float cv, float radius, float r, float g, float b) {
    for (int j = 0; j < 10; ++j) {
      const float t = 2.0f * (static_cast<float>(j) + 0.5f) / 10.0f - 1.0f;
      const float w = radius * std::sqrt(std::max(0.0f, 1.0f - t * t));
      // The extra 0.004 of height makes neighbouring strips overlap, so no seam shows between
      // them.
      box(cu - w, cv - radius + static_cast<float>(j) * 0.2f * radius, 2.0f * w, 0.2f * radius + 0.004f, r, g, b);
    }
  }
  // A square outline, not a round one: h is half the side and the thickness t goes inward. The
  // corners are painted twice, which does not show in an opaque colour.
  void ring(float cu, float cv, float h, float t, float r, float g, float b) {
    box(cu - h, cv - h, 2.0f * h, t, r, g, b);
    box(cu - h, cv + h - t, 2.0f * h, t, r, g, b);
    box(cu - h, cv - h, t, 2.0f * h, r, g, b);
    box(cu + h - t, cv - h, t, 2.0f * h, r, g, b);
  }
  // fv is the flame's top. The yellow core comes last because it lies over the orange.
  void flame(float fu, float fv) {
    box(fu - 0.09f, fv + 0.04f, 0.18f, 0.16f, 0.95f, 0.45f, 0.08f);
    box(fu - 0.05f, fv, 0.10f, 0.08f, 0.95f, 0.45f, 0.08f);
    box(fu - 0.045f, fv + 0.09f, 0.09f, 0.09f, 1.0f, 0.85f, 0.35f);
  }
};

}  // namespace

// The numbers follow the recipe order, from the hay torch at 0 to the poncho at 9. Later shapes
// cover earlier ones, so the order of calls within a case matters; an unknown number draws
// nothing.
void drawCraftIcon(BoardCanvas& canvas, int icon, float x, float y, float size, bool dim) {
  IconPen p{canvas, x, y, size, dim};
  switch (icon) {
    case 0:
      p.box(0.46f, 0.40f, 0.08f, 0.55f, 0.45f, 0.28f, 0.12f);
      p.box(0.38f, 0.26f, 0.24f, 0.20f, 0.86f, 0.72f, 0.30f);
      p.box(0.38f, 0.32f, 0.24f, 0.03f, 0.30f, 0.18f, 0.08f);
      p.flame(0.5f, 0.06f);
      break;
    case 1:
      p.box(0.46f, 0.40f, 0.08f, 0.55f, 0.45f, 0.28f, 0.12f);
      p.box(0.40f, 0.28f, 0.20f, 0.16f, 0.12f, 0.09f, 0.07f);
      p.flame(0.5f, 0.08f);
      break;
    case 2:
      p.box(0.47f, 0.06f, 0.06f, 0.12f, 0.22f, 0.22f, 0.24f);
      p.ring(0.5f, 0.16f, 0.08f, 0.025f, 0.22f, 0.22f, 0.24f);
      p.box(0.32f, 0.26f, 0.36f, 0.08f, 0.72f, 0.55f, 0.22f);
      p.box(0.36f, 0.34f, 0.28f, 0.26f, 1.0f, 0.88f, 0.45f);
      p.box(0.36f, 0.34f, 0.03f, 0.26f, 0.72f, 0.55f, 0.22f);
      p.box(0.65f, 0.34f, 0.03f, 0.26f, 0.72f, 0.55f, 0.22f);
      p.box(0.30f, 0.60f, 0.40f, 0.30f, 0.72f, 0.55f, 0.22f);
      p.box(0.30f, 0.70f, 0.40f, 0.03f, 0.50f, 0.36f, 0.12f);
      break;
    case 3:
      // The brim's box, drawn next, hides the lower half of this disc and leaves a dome.
      p.disc(0.5f, 0.58f, 0.32f, 0.48f, 0.42f, 0.28f);
      p.box(0.10f, 0.58f, 0.80f, 0.34f, 0.60f, 0.51f, 0.36f);
      p.box(0.08f, 0.56f, 0.84f, 0.08f, 0.38f, 0.33f, 0.22f);
      p.disc(0.5f, 0.42f, 0.10f, 0.72f, 0.55f, 0.22f);
      p.disc(0.5f, 0.42f, 0.065f, 1.0f, 0.88f, 0.45f);
      p.box(0.62f, 0.40f, 0.30f, 0.04f, 1.0f, 0.88f, 0.45f);
      p.box(0.62f, 0.32f, 0.26f, 0.03f, 1.0f, 0.88f, 0.45f);
      p.box(0.62f, 0.49f, 0.26f, 0.03f, 1.0f, 0.88f, 0.45f);
      break;
    case 4:
      p.ring(0.5f, 0.12f, 0.07f, 0.025f, 0.22f, 0.22f, 0.24f);
      p.box(0.34f, 0.20f, 0.32f, 0.07f, 0.22f, 0.22f, 0.24f);
      p.box(0.36f, 0.27f, 0.28f, 0.42f, 1.0f, 0.88f, 0.45f);
      // The outer bars sit flush with the glass, which runs from 0.36 to 0.64, and the third is
      // centred on 0.5.
      for (float bu : {0.36f, 0.61f, 0.485f}) p.box(bu, 0.27f, 0.03f, 0.42f, 0.22f, 0.22f, 0.24f);
      p.box(0.32f, 0.69f, 0.36f, 0.08f, 0.22f, 0.22f, 0.24f);
      p.box(0.40f, 0.77f, 0.20f, 0.05f, 0.22f, 0.22f, 0.24f);
      break;
    case 5:
      // The smaller disc on top leaves a rim 0.05 wide.
      p.disc(0.5f, 0.5f, 0.34f, 0.30f, 0.40f, 0.46f);
      p.disc(0.5f, 0.5f, 0.29f, 0.62f, 0.80f, 0.86f);
      p.box(0.34f, 0.32f, 0.10f, 0.05f, 0.92f, 0.97f, 1.0f);
      p.box(0.32f, 0.38f, 0.05f, 0.08f, 0.92f, 0.97f, 1.0f);
      break;
    case 6:
      p.box(0.22f, 0.20f, 0.10f, 0.72f, 0.45f, 0.28f, 0.12f);
      p.box(0.68f, 0.20f, 0.10f, 0.72f, 0.45f, 0.28f, 0.12f);
      p.box(0.14f, 0.12f, 0.72f, 0.11f, 0.30f, 0.18f, 0.08f);
      p.box(0.30f, 0.82f, 0.04f, 0.10f, 0.30f, 0.18f, 0.08f);
      p.box(0.66f, 0.82f, 0.04f, 0.10f, 0.30f, 0.18f, 0.08f);
      break;
    case 7:
      p.box(0.08f, 0.30f, 0.84f, 0.16f, 0.45f, 0.28f, 0.12f);
      p.box(0.08f, 0.52f, 0.84f, 0.16f, 0.52f, 0.33f, 0.15f);
      p.box(0.08f, 0.36f, 0.84f, 0.015f, 0.30f, 0.18f, 0.08f);
      p.box(0.08f, 0.59f, 0.84f, 0.015f, 0.30f, 0.18f, 0.08f);
      p.box(0.16f, 0.30f, 0.03f, 0.16f, 0.30f, 0.18f, 0.08f);
      p.box(0.80f, 0.52f, 0.03f, 0.16f, 0.30f, 0.18f, 0.08f);
      break;
    case 8:
      // Four nested squares with half sides 0.36, 0.28, 0.20 and 0.12. At 0.05 thick they leave
      // gaps of 0.03, and the two tones alternate.
      for (int j = 0; j < 4; ++j) {
        const bool light = j % 2 == 0;
        p.ring(0.5f, 0.5f, 0.36f - 0.08f * static_cast<float>(j), 0.05f, light ? 0.72f : 0.60f, light ? 0.58f : 0.47f,
               light ? 0.36f : 0.28f);
      }
      p.box(0.80f, 0.70f, 0.06f, 0.22f, 0.72f, 0.58f, 0.36f);
      break;
    case 9:
      // Eight strips widen from a half width of 0.16 to 0.44. They are 0.095 high at steps of
      // 0.09, so they overlap slightly; strips 3 and 6 are the red bands.
      for (int j = 0; j < 8; ++j) {
        const float t = 0.16f + 0.04f * static_cast<float>(j);
        const bool red = j == 3 || j == 6;
        p.box(0.5f - t, 0.16f + 0.09f * static_cast<float>(j), 2.0f * t, 0.095f, red ? 0.62f : 0.86f,
              red ? 0.14f : 0.80f, red ? 0.10f : 0.70f);
      }
      p.box(0.42f, 0.16f, 0.16f, 0.06f, 0.10f, 0.07f, 0.04f);
      break;
    default: break;
  }
}

}  // namespace ui
