#pragma once
// The game's painter for the menus: painter calls become the renderer's solid
// rectangles and text runs on two layers, the back one under all text.
#include <vector>

#include "render/renderer.h"
#include "ui/painter.h"

class MenuPainter final : public ui::Painter {
public:
  MenuPainter(const render::Renderer& renderer, std::vector<render::UiVertex>& back,
              std::vector<render::UiVertex>& front)
      : renderer(renderer), back(back), front(front) {}

  float textWidth(const std::string& text, float size) override;
  void drawText(const std::string& text, float x, float y, float size, ui::Rgb color) override;
  void fillRect(const ui::Rect& rect, ui::Rgb color) override;
  void fillRectFront(const ui::Rect& rect, ui::Rgb color) override;

private:
  const render::Renderer& renderer;
  std::vector<render::UiVertex>& back;
  std::vector<render::UiVertex>& front;
};
