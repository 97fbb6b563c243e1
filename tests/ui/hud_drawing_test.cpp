// The HUD as it is drawn: a pen that records every rectangle and text run,
// and the frame and its overlays checked where they stand, how big they are
// and in what colour, at two window sizes.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/player_colors.h"
#include "core/tuning.h"
#include "game/game.h"
#include "player/items.h"
#include "player/local_view.h"
#include "player/marking_state.h"
#include "player/swing_aim.h"
#include "ui/hud_drawing.h"
#include "ui/hud_state.h"

namespace {

// What one call of the pen drew.
struct Drawn {
  bool isText = false;
  float x = 0, y = 0, w = 0, h = 0;  // a text's width is its measured one
  std::string text;
  glm::vec4 colour{0};
  float size = 0;
};

// Records the HUD's calls in order; every byte is half the size wide, as a
// renderer without a font measures it.
class RecordingPen final : public ui::HudPen {
public:
  mutable std::vector<Drawn> drawn;
  float textWidth(const std::string& text, float size) const override {
    return 0.5f * size * static_cast<float>(text.size());
  }
  void addRect(std::vector<render::UiVertex>&, float x, float y, float w, float h,
               const glm::vec4& colour) const override {
    drawn.push_back({false, x, y, w, h, {}, colour, 0});
  }
  void drawText(std::vector<render::UiVertex>&, float x, float y, const std::string& text, const glm::vec4& colour,
                float size) const override {
    drawn.push_back({true, x, y, textWidth(text, size), 0, text, colour, size});
  }
  // The index of the first text run that is exactly `text`; -1 for none.
  int find(const std::string& text) const {
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      if (drawn[i].isText && drawn[i].text == text) return static_cast<int>(i);
    }
    return -1;
  }
  const Drawn& at(int index) const {
    static const Drawn none;
    return index >= 0 ? drawn[static_cast<std::size_t>(index)] : none;
  }
  bool has(const std::string& text) const { return find(text) >= 0; }
  // The rectangle drawn just before a text (its backdrop or box).
  const Drawn& before(int index) const { return at(index > 0 ? index - 1 : -1); }
  // The first rectangle at this corner.
  const Drawn* rectAt(float x, float y) const {
    for (const Drawn& d : drawn) {
      if (!d.isText && d.x == x && d.y == y) return &d;
    }
    return nullptr;
  }
};

const glm::vec4 kTextWhite(1, 1, 1, 0.92f);
const glm::vec4 kDimGrey(0.8f, 0.8f, 0.8f, 0.75f);
const glm::vec4 kWarm(1, 0.85f, 0.55f, 1);
const glm::vec4 kBackdrop(0, 0, 0, 0.8f);

void expectColour(const glm::vec4& got, const glm::vec4& want, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

void expectText(const RecordingPen& pen, const std::string& text, float x, float y, float size,
                const glm::vec4& colour) {
  const int i = pen.find(text);
  ASSERT_GE(i, 0) << "not drawn: " << text;
  const Drawn& d = pen.at(i);
  EXPECT_FLOAT_EQ(d.x, x) << text;
  EXPECT_FLOAT_EQ(d.y, y) << text;
  EXPECT_FLOAT_EQ(d.size, size) << text;
  expectColour(d.colour, colour, text);
}

void expectRect(const Drawn& d, float x, float y, float w, float h, const glm::vec4& colour, const std::string& what) {
  EXPECT_FALSE(d.isText) << what;
  EXPECT_FLOAT_EQ(d.x, x) << what;
  EXPECT_FLOAT_EQ(d.y, y) << what;
  EXPECT_FLOAT_EQ(d.w, w) << what;
  EXPECT_FLOAT_EQ(d.h, h) << what;
  expectColour(d.colour, colour, what);
}

tuning::Table& table() {
  static tuning::Table t;
  return t;
}

// A solo world hosted here, with the local player standing in the town, and
// everything one HUD frame reads.
struct HudFrame {
  game::Game game{table()};
  game::LocalView view;
  game::SwingAim aim;
  game::MarkingState marking;
  ui::HudState state;
  float time = 0;
  bool cheatsShown = false, invincible = false, light = false;
  RecordingPen pen;
  std::vector<render::UiVertex> list;
  HudFrame() {
    game.log = [](const std::string&) {};
    game.isHost = true;
    game.applyWorldLoad("HOST", game::Game::WorldLoad{});
    view.placeAt({0, 0, 0});
  }
  game::Player& me() { return game.players[static_cast<std::size_t>(game.localSlot)]; }
  void draw(float width, float height) {
    pen.drawn.clear();
    const ui::HudInputs in{game, table(), time, view, aim, marking, state, glm::mat4(1.0f), cheatsShown, invincible,
                           light};
    state.drawing().draw(in, pen, list, width, height);
  }
};

struct WindowSize {
  float w, h;
};
const WindowSize kSizes[] = {{1280, 720}, {1920, 1080}};

TEST(HudDrawing, LocationCrosshairStatusBlockItemBarAndPlayersList) {
  for (const WindowSize size : kSizes) {
    SCOPED_TRACE(std::to_string(static_cast<int>(size.w)) + "x" + std::to_string(static_cast<int>(size.h)));
    const float W = size.w, H = size.h;
    HudFrame f;
    ASSERT_GE(f.game.localSlot, 0);
    f.me().health = 60;
    f.me().lampOn = 0;
    f.me().lampFuel = 365.7f;
    f.me().pack[game::ItemKind::Coal] = 3;
    f.game.world.town.lampTier = 1;
    f.draw(W, H);
    const RecordingPen& pen = f.pen;

    // 1. Location block, top left, on its backdrop.
    const ui::HudTexts& texts = f.state.drawing().texts();
    ASSERT_EQ(texts.where, "The town");
    expectText(pen, "The town", 16, 10, 24, kTextWhite);
    expectText(pen, texts.second, 16, 40, 18, kDimGrey);
    expectText(pen, "F1 help", 16, 62, 16, kDimGrey);
    const float m = std::max({pen.textWidth("The town", 24), pen.textWidth(texts.second, 18),
                              pen.textWidth("F1 help", 16)});
    expectRect(pen.drawn.at(0), 8, 5, m + 16, 82.8f, kBackdrop, "location backdrop");

    // 6. Crosshair.
    const Drawn* cross = pen.rectAt(W / 2 - 2, H / 2 - 2);
    ASSERT_NE(cross, nullptr);
    expectRect(*cross, W / 2 - 2, H / 2 - 2, 4, 4, glm::vec4(1, 1, 1, 0.7f), "crosshair");

    // 9. Status block from H - 120.
    const float y0 = H - 120;
    const int health = pen.find("Health");
    expectText(pen, "Health", 16, y0, 18, kDimGrey);
    const float packW = pen.textWidth(texts.pack, 18);
    expectRect(pen.before(health), 8, y0 - 5, std::max(packW + 16, 390.0f), 52 + 23.4f + 10, kBackdrop,
               "status backdrop");
    expectRect(pen.at(health + 1), 110, y0 + 4, 220, 14, glm::vec4(0, 0, 0, 0.5f), "health bar");
    expectRect(pen.at(health + 2), 110, y0 + 4, 0.6f * 220, 14, glm::vec4(0.8f, 0.25f, 0.2f, 0.9f), "health fill");
    const int lamp = pen.find("Lamp (off)");
    expectText(pen, "Lamp (off)", 16, y0 + 26, 18, kDimGrey);
    expectRect(pen.at(lamp + 1), 110, y0 + 30, 220, 14, glm::vec4(0, 0, 0, 0.5f), "lamp bar");
    const float fuel = std::clamp(365.7f / std::max(1.0f, f.game.lampFuelSeconds()), 0.0f, 1.0f);
    const glm::vec4 fuelColour = fuel < 0.2f ? glm::vec4(1, 0.4f, 0.1f, 0.9f) : glm::vec4(1, 0.8f, 0.4f, 0.9f);
    expectRect(pen.at(lamp + 2), 110, y0 + 30, fuel * 220, 14, fuelColour, "lamp fill");
    expectText(pen, "6:05", 340, y0 + 26, 18, kDimGrey);
    expectText(pen, texts.pack, 16, y0 + 52, 18, kDimGrey);

    // 10. Item bar: the selected first cell, then the next 6 px after it.
    const int first = pen.find("1 coal 3");
    expectText(pen, "1 coal 3", 28, y0 + 83, 18, kTextWhite);
    const float w1 = pen.textWidth("1 coal 3", 18) + 16;
    expectRect(pen.at(first - 2), 16, y0 + 80, w1, 28, glm::vec4(0.45f, 0.35f, 0.15f, 0.8f), "selected cell");
    expectRect(pen.at(first - 1), 20, y0 + 88, 4, 12, glm::vec4(game::itemColor(1), 1), "coal swatch");
    const int second = pen.find("2 iron 0");
    expectText(pen, "2 iron 0", 16 + w1 + 6 + 12, y0 + 83, 18, kTextWhite);
    expectRect(pen.at(second - 2), 16 + w1 + 6, y0 + 80, pen.textWidth("2 iron 0", 18) + 16, 28, kBackdrop, "cell");
    EXPECT_FALSE(pen.has("plank 0")) << "kinds 10 to 13 only when held or chosen";

    // 11. Players list, top right.
    const std::string label = "HOST  60 hp";
    const float w = pen.textWidth(label, 20);
    const int row = pen.find(label);
    expectText(pen, label, W - w - 16, 12, 20, kTextWhite);
    expectRect(pen.at(row - 2), W - w - 34, 10, w + 26, 28, kBackdrop, "players list row");
    const app::Colour c = app::playerColour(static_cast<std::int8_t>(f.me().colour), f.game.localSlot);
    expectRect(pen.at(row - 1), W - w - 30, 18, 8, 12, glm::vec4(c[0], c[1], c[2], 1), "player swatch");
  }
}

TEST(HudDrawing, ChatLogAnnouncementsAndThePrompt) {
  for (const WindowSize size : kSizes) {
    SCOPED_TRACE(std::to_string(static_cast<int>(size.w)));
    const float W = size.w, H = size.h;
    HudFrame f;
    f.game.clock = 100;
    f.game.chat.push_back({-1, "", "ANA joined", 88.5});   // 11.5 s old
    f.game.chat.push_back({0, "HOST", "hello", 99.0});
    f.game.messages.push_back({"The Forge is finished", 92.5});  // 7.5 s old
    f.state.setPrompt("{E}: open the project board");
    f.draw(W, H);
    const RecordingPen& pen = f.pen;

    // Chat closed: the newest line lowest, the older one fading.
    const float prefixW = pen.textWidth("HOST: ", 18);
    const app::Colour c = app::playerColour(static_cast<std::int8_t>(f.me().colour), 0);
    const glm::vec3 name = glm::min(glm::vec3(c[0], c[1], c[2]) * 1.4f, glm::vec3(1));
    const int prefix = pen.find("HOST: ");
    expectText(pen, "HOST: ", 16, H - 190, 18, glm::vec4(name, 1));
    expectText(pen, "hello", 16 + prefixW, H - 190, 18, glm::vec4(1, 1, 1, 1));
    expectRect(pen.before(prefix), 10, H - 193, prefixW + pen.textWidth("hello", 18) + 12, 24,
               glm::vec4(0, 0, 0, 0.4f), "log line");
    const int system = pen.find("ANA joined");
    expectText(pen, "ANA joined", 16, H - 214, 18, glm::vec4(0.6f, 0.9f, 0.6f, 0.5f));
    expectRect(pen.before(system), 10, H - 217, pen.textWidth("ANA joined", 18) + 12, 24,
               glm::vec4(0, 0, 0, 0.2f), "fading log line");

    // Announcements, centred from y = 100.
    const float aw = pen.textWidth("The Forge is finished", 22);
    const int news = pen.find("The Forge is finished");
    expectText(pen, "The Forge is finished", W / 2 - aw / 2, 100, 22, glm::vec4(1, 0.93f, 0.8f, 0.5f));
    expectRect(pen.before(news), W / 2 - aw / 2 - 10, 96, aw + 20, 32, glm::vec4(0, 0, 0, 0.225f), "announcement");

    // The use prompt: a boxed label under the crosshair.
    const std::string prompt = "{E}: open the project board";
    const float pw = pen.textWidth(prompt, 22);
    const int p = pen.find(prompt);
    expectText(pen, prompt, W / 2 - pw / 2, H / 2 + 60, 22, kTextWhite);
    expectRect(pen.before(p), W / 2 - pw / 2 - 6, H / 2 + 57, pw + 12, 22 * 1.3f + 4, glm::vec4(0, 0, 0, 0.8f * 0.92f),
               "prompt box");

    // Chat open: the entry line, and the same lines at full alpha.
    f.state.openChat();
    f.state.typeChat('h');
    f.state.typeChat('i');
    f.time = 7.25f;  // the caret shows in the first half of each second
    f.draw(W, H);
    const int say = f.pen.find("Say: hi_");
    expectText(f.pen, "Say: hi_", 16, H - 160, 18, glm::vec4(1, 1, 1, 1));
    expectRect(f.pen.before(say), 10, H - 164, 420, 26, glm::vec4(0, 0, 0, 0.6f), "chat entry");
    expectText(f.pen, "ANA joined", 16, H - 214, 18, glm::vec4(0.6f, 0.9f, 0.6f, 1));
    f.time = 7.75f;
    f.draw(W, H);
    EXPECT_TRUE(f.pen.has("Say: hi ")) << "the caret blinks off";

    // A sender beyond the six slots is still a player: grey 0.7 brightened.
    f.game.chat.push_back({7, "GHOST", "boo", 99.5});
    f.draw(W, H);
    expectText(f.pen, "GHOST: ", 16, H - 190, 18, glm::vec4(0.98f, 0.98f, 0.98f, 1));
    expectText(f.pen, "boo", 16 + f.pen.textWidth("GHOST: ", 18), H - 190, 18, glm::vec4(1, 1, 1, 1));
  }
}

// The overlays: the plot-marking panel, the pick-up bar, the downed screen,
// the back-to-town countdown and the developer lines.
TEST(HudDrawing, TheOverlaysStandWhereTheyBelong) {
  for (const WindowSize size : kSizes) {
    SCOPED_TRACE(std::to_string(static_cast<int>(size.w)));
    const float W = size.w, H = size.h;
    {
      HudFrame f;
      f.marking.begin(1, {0, 0, -1});  // the Lamp-maker
      f.draw(W, H);
      const RecordingPen& pen = f.pen;
      const Drawn* panel = pen.rectAt(W - 532, H * 0.3f - 10);
      ASSERT_NE(panel, nullptr);
      expectRect(*panel, W - 532, H * 0.3f - 10, 508, 278, glm::vec4(0.05f, 0.04f, 0.03f, 0.75f), "marking panel");
      // Every line starts at the panel's text edge and ends inside the panel.
      int lines = 0;
      for (const Drawn& d : pen.drawn) {
        if (!d.isText || d.y < panel->y || d.y > panel->y + panel->h) continue;
        if (d.x < panel->x) continue;  // the players list, above
        ++lines;
        EXPECT_FLOAT_EQ(d.x, W - 520) << d.text;
        EXPECT_LE(d.x + d.w, panel->x + panel->w - 12 + 1e-3f) << d.text;
      }
      EXPECT_EQ(lines, 8) << "the head, five rows, two lines of keys";
      const int head = pen.find("Click a free plot to mark it out (Esc or right-click to cancel)");
      ASSERT_GE(head, 0);
      EXPECT_FLOAT_EQ(pen.at(head).y, H * 0.3f);
      expectColour(pen.at(head).colour, kWarm, "head");
      for (int row = 1; row <= 5; ++row) {
        const Drawn& d = pen.at(head + row);
        EXPECT_FLOAT_EQ(d.y, H * 0.3f + 34 + 28 * static_cast<float>(row - 1)) << d.text;
        EXPECT_LE(d.size, 19.0f) << d.text;
        expectColour(d.colour, row == 2 ? kWarm : kTextWhite, d.text);  // row 2 is the chosen Lamp-maker
      }
      const float sixth = H * 0.3f + 34 + 28 * 5;
      EXPECT_FLOAT_EQ(pen.at(head + 6).y, sixth + 8);
      EXPECT_FLOAT_EQ(pen.at(head + 7).y, sixth + 32);
      expectColour(pen.at(head + 7).colour, kDimGrey, "the turn line");
      EXPECT_EQ(pen.at(head + 7).text, "{R} / Shift+{R}: turn it (the bright side is the door).");
    }
    {
      // Lifted by a teammate while lifting another: the larger progress.
      HudFrame f;
      game::Player& other = f.game.players[1];
      other.inUse = true;
      other.liftTarget = f.game.localSlot;
      other.liftHold = 2;  // a quarter of the default 8 s
      f.me().liftTarget = 1;
      f.me().liftHold = 4;
      f.draw(W, H);
      const Drawn* bar = f.pen.rectAt(W / 2 - 100, H / 2 + 34);
      ASSERT_NE(bar, nullptr);
      expectRect(*bar, W / 2 - 100, H / 2 + 34, 200, 7, glm::vec4(0, 0, 0, 0.5f), "pick-up bar");
      expectRect(*(bar + 1), W / 2 - 100, H / 2 + 34, 100, 7, glm::vec4(1, 0.8f, 0.4f, 0.9f), "pick-up fill");
    }
    {
      HudFrame f;
      f.me().down = 1;
      f.draw(W, H);
      const RecordingPen& pen = f.pen;
      const Drawn* band = pen.rectAt(0, H * 0.62f - 8);
      ASSERT_NE(band, nullptr);
      expectRect(*band, 0, H * 0.62f - 8, W, 92, glm::vec4(0.2f, 0, 0, 0.5f), "downed band");
      const std::string title = "Down: wait for a teammate";
      expectText(pen, title, W / 2 - pen.textWidth(title, 26) / 2, H * 0.62f, 26, glm::vec4(1, 0.8f, 0.7f, 1));
      expectText(pen, "Space: get up", W / 2 - pen.textWidth("Space: get up", 20) / 2, H * 0.62f + 46, 20,
                 glm::vec4(1, 0.85f, 0.75f, 0.9f));
    }
    {
      HudFrame f;
      f.view.startBackToTown(f.me().health);
      f.draw(W, H);
      const std::string text = std::string("Back to town in 10") + ui::kHudSeparator + "move to cancel";
      const int i = f.pen.find(text);
      expectText(f.pen, text, W / 2 - f.pen.textWidth(text, 22) / 2, H * 0.62f, 22,
                 glm::vec4(1, 0.85f, 0.75f, 0.95f));
      expectRect(f.pen.at(i + 1), W / 2 - 100, H * 0.62f + 32, 0, 5, glm::vec4(1, 0.6f, 0.4f, 0.9f), "countdown bar");
    }
    {
      // The cheat line moves down under "FLY (F2)"; without the developer's
      // cheats shown it never appears.
      const struct {
        bool fly, shown;
        float cheatY;  // 0: no cheat line
      } cases[] = {{false, true, 118}, {true, true, 146}, {true, false, 0}};
      for (const auto& c : cases) {
        HudFrame f;
        f.view.setFreeFlight(c.fly);
        f.cheatsShown = c.shown;
        f.invincible = f.light = true;
        f.draw(W, H);
        EXPECT_EQ(f.pen.has("FLY (F2)"), c.fly);
        if (c.fly) expectText(f.pen, "FLY (F2)", 16, 118, 18, kWarm);
        if (c.cheatY > 0) {
          expectText(f.pen, "CHEATS (F3): invincible, light", 16, c.cheatY, 18, kWarm);
        } else {
          EXPECT_FALSE(f.pen.has("CHEATS (F3): invincible, light"));
        }
      }
    }
  }
}

// The help sheet: all 23 lines over everything else, the whole sheet inside
// the window. A window that holds it gets the sheet's own numbers (lines of
// 19 every 27 px from 17% of the height); a smaller one the same sheet
// scaled, its lines ending inside the panel.
TEST(HudDrawing, TheHelpSheetIsDrawnWholeInsideTheWindow) {
  const WindowSize sizes[] = {{1280, 720}, {1920, 1080}, {2560, 1440}, {1024, 600}};
  for (const WindowSize size : sizes) {
    SCOPED_TRACE(std::to_string(static_cast<int>(size.w)));
    const float W = size.w, H = size.h;
    HudFrame f;
    f.state.toggleHelp();
    f.draw(W, H);
    const RecordingPen& pen = f.pen;
    const auto& lines = ui::helpSheet();
    const int first = pen.find(lines[0]);
    ASSERT_GE(first, 1);
    const Drawn& panel = pen.at(first - 1);
    expectColour(panel.colour, glm::vec4(0, 0, 0, 0.7f), "help panel");
    EXPECT_GT(first, pen.find("HOST  100 hp")) << "over the players list";
    EXPECT_GE(panel.x, 8);
    EXPECT_GE(panel.y, 8);
    EXPECT_LE(panel.x + panel.w, W - 8 + 1e-3f);
    EXPECT_LE(panel.y + panel.h, H - 8 + 1e-3f);
    const float k = pen.at(first).size / 19.0f;
    EXPECT_FLOAT_EQ(panel.h, 651 * k);
    float widest = 0;
    for (const char* line : lines) widest = std::max(widest, pen.textWidth(line, 19));
    const bool holds = std::max(1120.0f, widest + 40) <= W - 16 && 651 <= H - 16;
    EXPECT_EQ(k == 1.0f, holds);
    if (holds) {
      EXPECT_FLOAT_EQ(panel.y, H * 0.17f - 16);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Drawn& d = pen.at(first + static_cast<int>(i));
      ASSERT_EQ(d.text, lines[i]);
      EXPECT_FLOAT_EQ(d.x, panel.x + 20 * k) << i;
      EXPECT_NEAR(d.y, panel.y + 16 * k + 27 * k * static_cast<float>(i), 1e-3f) << i;
      EXPECT_FLOAT_EQ(d.size, 19 * k) << i;
      expectColour(d.colour, kTextWhite, "help line");
      EXPECT_LE(d.x + d.w, panel.x + panel.w - 20 * k + 1e-2f) << "line " << i + 1 << " runs off the sheet";
    }
  }
}

}  // namespace
