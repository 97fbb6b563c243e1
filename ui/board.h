#pragma once
// The town's two boards drawn over the world with the cursor free: the
// project board (a list of rows: give ore, mark out or choose each building,
// the lift's project, "Close") and the craft menu (a grid of cells titled
// "MAKE"). Both share this machinery: rows rebuilt from the game for every
// key, mouse poll and drawing, a selection, the hit rectangles of the last
// drawing, keys and the left button. Rows carry their own actions, so the
// board changes nothing in the world by itself. Headless: it draws through
// a canvas that the App backs with the renderer and a test with a recorder.
#include <glm/vec4.hpp>

#include <functional>
#include <string>
#include <vector>

#include "world/item_counts.h"

namespace ui {

// One row of the project board, or one cell of the craft menu.
struct BoardRow {
  std::string label;
  std::string detail;          // the board's second line
  bool enabled = true;         // can be selected with the keys, highlighted and activated
  bool current = false;        // the town's chosen project: red title and "NOW"
  std::function<void()> activate;   // Enter, Space, E or a click on the row
  std::function<void()> alternate;  // X, Delete or a click on the row's button
  std::string alternateLabel;       // the button's text
  int icon = -1;               // craft icon
  int batch = 1;               // how many one making gives
  game::ItemCounts cost{};     // what one making costs
};

// A clickable rectangle of the last drawing, in framebuffer pixels; edges
// count as inside.
struct BoardHit {
  float x = 0, y = 0, w = 0, h = 0;
  int row = 0;
  bool contains(float px, float py) const { return x <= px && px <= x + w && y <= py && py <= y + h; }
};

// What the painters draw into.
class BoardCanvas {
public:
  virtual ~BoardCanvas() = default;
  virtual float textWidth(const std::string& text, float size) = 0;
  virtual void text(float x, float y, const std::string& text, const glm::vec4& colour, float size) = 0;
  virtual void rect(float x, float y, float w, float h, const glm::vec4& colour) = 0;
};

// The window system's key codes the boards answer.
namespace board_keys {
inline constexpr int kSpace = 32, kA = 65, kD = 68, kE = 69, kI = 73, kS = 83, kW = 87, kX = 88;
inline constexpr int kEscape = 256, kEnter = 257, kTab = 258, kDelete = 261, kRight = 262, kLeft = 263, kDown = 264,
                     kUp = 265, kKeypadEnter = 335;
}  // namespace board_keys

// The boards' scale: the screen height over 1080, held to 0.75 .. 2.
float boardScale(float height);

// What the project board shows besides its rows.
struct ProjectBoardText {
  std::string stockLine;   // "Stock: ..." or the line that there is none
  std::string toolsLine;   // "Tools: ..."
  const std::vector<std::string>* news = nullptr;  // newest last
};

class Board {
public:
  // The rows of the open board (the App's builder for the board or the menu).
  std::function<std::vector<BoardRow>()> rows;
  // Closing asks the App, which gives the cursor back (Escape, Tab, I).
  std::function<void()> requestClose;

  bool isOpen() const { return open_; }
  bool craftMode() const { return craft_; }
  int selection() const { return selection_; }
  int cancelArmed() const { return cancelArmed_; }
  void setCancelArmed(int site) { cancelArmed_ = site; }
  const std::vector<BoardHit>& rowHits() const { return rowHits_; }
  const std::vector<BoardHit>& buttonHits() const { return buttonHits_; }

  // Opens the project board with the first row selected; a button already
  // held does not count as a click.
  void open();
  // The same, as the craft menu.
  void openCraft();
  // The state of closing; the App does the cursor.
  void close();

  // One key press or repeat while open.
  void key(int key);
  // One poll of the cursor (framebuffer pixels) and the left button.
  void mouse(float x, float y, bool leftDown);

  // The painters: they refill the hit rectangles. The cursor is in
  // framebuffer pixels; `have` is what the player can spend on each kind.
  void drawProjectBoard(BoardCanvas& canvas, float width, float height, float cursorX, float cursorY,
                        const ProjectBoardText& text);
  void drawCraftPage(BoardCanvas& canvas, float width, float height, float cursorX, float cursorY,
                     const game::ItemCounts& have);

private:
  bool open_ = false;
  bool craft_ = false;
  int selection_ = 0;
  int cancelArmed_ = -1;
  bool mouseDown_ = false;
  std::vector<BoardHit> rowHits_, buttonHits_;
};

// One craft icon in the square (x, y) .. (x + size, y + size), dimmed
// towards the panel's colour for a cell that cannot be made.
void drawCraftIcon(BoardCanvas& canvas, int icon, float x, float y, float size, bool dim);

// One line on what a building does ({E} and {X} name keys).
const char* buildingBlurb(int kind);
// "knives", "old iron pickaxes", "steel pickaxes", "tempered steel pickaxes".
const char* pickaxeTierName(int tier);
// "Tools: " + the pickaxes + ", miner's lamps" / ", headlamps" + ", lamp lenses".
std::string toolsLine(int pickaxeTier, int lampTier, bool lenses);

}  // namespace ui
