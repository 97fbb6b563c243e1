// App: the HUD over the world, drawn by the world's ui::HudDrawing
// (ui/hud_drawing.*) through the renderer's UI list, with the open board
// over everything.
#include "app/app.h"
#include "ui/hud_drawing.h"

namespace {

// The renderer's rectangles and text runs, as the HUD draws them.
class RendererPen final : public ui::HudPen {
public:
  explicit RendererPen(const render::Renderer& renderer) : renderer(renderer) {}
  float textWidth(const std::string& text, float size) const override { return renderer.textWidth(text, size); }
  void addRect(std::vector<render::UiVertex>& list, float x, float y, float w, float h,
               const glm::vec4& colour) const override {
    renderer.addRect(list, x, y, w, h, colour);
  }
  void drawText(std::vector<render::UiVertex>& list, float x, float y, const std::string& text, const glm::vec4& colour,
                float size) const override {
    renderer.drawText(list, x, y, text, colour, size);
  }

private:
  const render::Renderer& renderer;
};

}  // namespace

void App::drawHud(std::vector<render::UiVertex>& list) {
  if (mode != 2 || !game || game->localSlot < 0) return;
  int fbw = 0, fbh = 0;
  window.framebufferSize(fbw, fbh);
  const ui::HudInputs in{*game,
                         *tuning,
                         time,
                         played->view,
                         played->aim,
                         played->marking,
                         played->hud,
                         played->frame.viewProjection(),
                         menus.devEnabled && settings.cheats,
                         settings.cheatInvincible,
                         settings.cheatLight};
  played->hud.drawing().draw(in, RendererPen(renderer), list, static_cast<float>(fbw), static_cast<float>(fbh));
  // The open board, over everything.
  drawBoard(list);
}
