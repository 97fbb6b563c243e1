// The HUD's widest texts measured with the game's own font: the help sheet
// and the plot-marking panel keep every line inside their panels, and the
// panels inside the window, at the window sizes players use.
#include <gtest/gtest.h>

#include <filesystem>

#include "asset_formats/font_atlas.h"
#include "core/tuning.h"
#include "game/game.h"
#include "player/local_view.h"
#include "player/marking_state.h"
#include "player/swing_aim.h"
#include "render/renderer.h"
#include "support/shipped_font.h"
#include "ui/hud_drawing.h"
#include "ui/hud_state.h"

namespace {

struct TextRun {
  float x, y, w, size;
  std::string text;
};
struct Box {
  float x, y, w, h;
  glm::vec4 colour;
};

// Widths from the renderer with the shipped font; what is drawn is recorded.
class FontPen final : public ui::HudPen {
public:
  // The pen keeps a reference to the renderer, not a copy, so the renderer has to outlive it.
  explicit FontPen(const render::Renderer& renderer) : renderer(renderer) {}
  // Mutable because the HudPen methods are const, yet each call has to be recorded.
  mutable std::vector<TextRun> runs;
  mutable std::vector<Box> boxes;
  float textWidth(const std::string& text, float size) const override { return renderer.textWidth(text, size); }
  void addRect(std::vector<render::UiVertex>&, float x, float y, float w, float h,
               const glm::vec4& colour) const override {
    boxes.push_back({x, y, w, h, colour});
  }
  void drawText(std::vector<render::UiVertex>&, float x, float y, const std::string& text, const glm::vec4&,
                float size) const override {
    // The stored width is the measured one, so x + w is the right edge of the text as the font
    // really sets it.
    runs.push_back({x, y, renderer.textWidth(text, size), size, text});
  }

private:
  const render::Renderer& renderer;
};

// The shipped tuning, so the marking rows carry the real costs.
tuning::Table& table() {
  // Loaded once, on the first call, and shared by the tests after that. A failed load is reported
  // in whichever test came first, and the table is still returned.
  static tuning::Table t = [] {
    tuning::Table shipped;
    std::vector<std::string> errors;
    EXPECT_TRUE(shipped.load(std::string(ORVANE_PROGRAM_DIR) + "/assets/tuning.txt", &errors));
    return shipped;
  }();
  return t;
}

struct FontHud : ::testing::Test {
  render::Renderer renderer;
  // The game is built with the fixture, so the tuning is loaded before SetUp runs.
  game::Game game{table()};
  game::LocalView view;
  game::SwingAim aim;
  game::MarkingState marking;
  ui::HudState state;
  std::vector<render::UiVertex> list;
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so nothing is measured without the
    // font.
    ASSERT_TRUE(test_support::loadShippedFont(renderer));
    game.log = [](const std::string&) {};
    game.isHost = true;
    game.applyWorldLoad("HOST", game::Game::WorldLoad{});
  }
  void draw(FontPen& pen, float w, float h) {
    const ui::HudInputs in{game, table(), 0.0f, view, aim, marking, state, glm::mat4(1.0f), false, false, false};
    state.drawing().draw(in, pen, list, w, h);
  }
};

const std::pair<float, float> kWindows[] = {{1280, 720}, {1920, 1080}, {1366, 768}, {2560, 1440}};

TEST_F(FontHud, EveryHelpLineEndsOnTheSheetAndTheSheetInsideTheWindow) {
  // Toggled once, before the loop: a toggle per window would close the sheet again on every second
  // one.
  state.toggleHelp();
  for (const auto& [W, H] : kWindows) {
    FontPen pen(renderer);
    draw(pen, W, H);
    const auto& lines = ui::helpSheet();
    const Box* sheet = nullptr;
    for (const Box& b : pen.boxes) {
      // The sheet is known only by its colour, black at 0.7 alpha, and the last such box wins. A
      // new colour in the drawing code has to be matched here.
      if (b.colour == glm::vec4(0, 0, 0, 0.7f)) sheet = &b;
    }
    ASSERT_NE(sheet, nullptr) << W;
    EXPECT_GE(sheet->x, 0) << W;
    EXPECT_GE(sheet->y, 0) << W;
    EXPECT_LE(sheet->x + sheet->w, W) << W;
    EXPECT_LE(sheet->y + sheet->h, H) << W;
    int drawn = 0;
    for (const TextRun& r : pen.runs) {
      if (std::find(lines.begin(), lines.end(), r.text) == lines.end()) continue;
      ++drawn;
      EXPECT_GE(r.x, sheet->x) << W << ": " << r.text;
      EXPECT_LE(r.x + r.w, sheet->x + sheet->w) << W << ": " << r.text;
      EXPECT_GE(r.y, sheet->y) << W;
      EXPECT_LE(r.y + r.size, sheet->y + sheet->h) << W << ": " << r.text;
    }
    // Lines are picked out by their exact text, so one that is missing, reworded or split would
    // slip past the loop above. The count catches that.
    EXPECT_EQ(drawn, static_cast<int>(lines.size())) << W;
  }
}

TEST_F(FontHud, EveryMarkingLineEndsInsideItsPanel) {
  marking.begin(5, {0, 0, -1});
  for (const auto& [W, H] : kWindows) {
    FontPen pen(renderer);
    draw(pen, W, H);
    // At 1280 x 720 the panel starts at x 748 and y 206 and its text at x 760, a margin of 12. The
    // same margin is kept free on the right.
    const float left = W - 532, right = left + ui::kMarkingPanelWidth, top = H * 0.3f - 10;
    int inside = 0;
    for (const TextRun& r : pen.runs) {
      // Lines are picked by their column and starting height, not by their text. The exact
      // comparison works because these whole numbers fit a float exactly.
      if (r.x != W - 520 || r.y < top || r.y > top + 278) continue;
      ++inside;
      EXPECT_LE(r.x + r.w, right - 12) << W << ": " << r.text;
      EXPECT_LE(r.y + r.size, top + 278) << W << ": " << r.text;
    }
    // Without the count, a panel moved in the drawing code would leave no line to check and the
    // test would still pass.
    EXPECT_EQ(inside, 8) << W;
  }
}

}  // namespace

