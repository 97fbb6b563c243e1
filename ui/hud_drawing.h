#pragma once
// The HUD over the world (location, chat and the message log, announcements,
// the crosshair and dig feedback, the use prompt, the status block, the item
// bar, the players list and name tags) and its situational overlays (plot
// marking, pick-up, downed screen, back to town, the help sheet, the
// developer lines), in window pixels. It keeps the frame's texts so the next
// frame writes into the same room and allocates nothing for them.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <string>
#include <vector>

#include "player/player.h"
#include "render/scene.h"
#include "ui/hud_text.h"

namespace game {
class Game;
class LocalView;
class MarkingState;
class SwingAim;
}  // namespace game

namespace tuning {
class Table;
}

namespace ui {

class HudState;

// The texts of a frame's HUD.
struct HudTexts {
  std::string where, second, network, pack, prefix;
  std::vector<double> times;
  std::vector<ShownLine> shown;
  std::array<std::string, 14> items;  // by item kind
  std::array<std::string, game::kMaxPlayers> players;
};

// What the HUD draws through: rectangles and text runs into a UI list.
class HudPen {
public:
  virtual ~HudPen() = default;
  virtual float textWidth(const std::string& text, float size) const = 0;
  virtual void addRect(std::vector<render::UiVertex>& list, float x, float y, float w, float h,
                       const glm::vec4& colour) const = 0;
  virtual void drawText(std::vector<render::UiVertex>& list, float x, float y, const std::string& text,
                        const glm::vec4& colour, float size) const = 0;
};

// What one frame's HUD shows.
struct HudInputs {
  const game::Game& game;
  const tuning::Table& tuning;
  float time = 0.0f;
  const game::LocalView& view;
  const game::SwingAim& aim;
  const game::MarkingState& marking;
  const HudState& state;  // chat, help, selected item, use prompt
  glm::mat4 viewProjection{1.0f};  // the drawn frame's, for name tags
  bool cheatsShown = false;        // the developer's cheats are on
  bool cheatInvincible = false, cheatLight = false;
};

// The plot-marking panel stands this wide at the screen's right edge.
inline constexpr float kMarkingPanelWidth = 508;

class HudDrawing {
public:
  // The HUD of a window `width` x `height` into `list`; the local player
  // is seated.
  void draw(const HudInputs& in, const HudPen& pen, std::vector<render::UiVertex>& list, float width, float height);

  // Where a world point falls on the last HUD's window; false when it is
  // behind the eye or off the window.
  bool worldToScreen(const glm::mat4& viewProjection, const glm::vec3& point, glm::vec2& out) const;
  float width() const { return hudWidth; }
  float height() const { return hudHeight; }
  const HudTexts& texts() const { return frameTexts; }

private:
  void drawOverlays(const HudInputs& in, const HudPen& pen, std::vector<render::UiVertex>& list, float W, float H);

  float hudWidth = 1, hudHeight = 1;
  HudTexts frameTexts;  // kept from frame to frame
};

// The cost of marking out a building, as the marking panel writes it; empty
// for no building.
std::string markingCostText(const tuning::Table& tuning, int building);

}  // namespace ui
