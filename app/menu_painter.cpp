// App: drawing the menus through the renderer.
#include "app/menu_painter.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"

namespace {

// The menus speak of nominal sizes; the font's pixel size is larger, so a
// 14-unit row text is a 20-pixel line.
float pixelSize(float size) { return size / 0.7f; }

bool isKeyCap(const std::string& t) { return !t.empty() && t[0] == '\x01'; }

glm::vec4 opaque(ui::Rgb c) { return {c.r, c.g, c.b, 1.0f}; }

}  // namespace

float MenuPainter::textWidth(const std::string& t, float size) {
  return isKeyCap(t) ? renderer.textWidth(t.substr(1), pixelSize(size)) : renderer.textWidth(t, pixelSize(size));
}

void MenuPainter::drawText(const std::string& t, float x, float y, float size, ui::Rgb c) {
  const float p = pixelSize(size);
  if (isKeyCap(t)) {
    // A key cap: the name on a blue box, whatever colour the caller asked.
    const std::string rest = t.substr(1);
    if (rest.empty()) return;
    renderer.addRect(front, x - 0.2f * size, y - 0.35f * size, renderer.textWidth(rest, p) + 0.4f * size, 1.7f * size,
                     glm::vec4(0.2f, 0.4f, 0.78f, 1.0f));
    renderer.drawText(front, x, y - 0.26f * p, rest, glm::vec4(1.0f, 1.0f, 0.97f, 1.0f), p);
    return;
  }
  renderer.drawText(front, x, y - 0.26f * p, t, opaque(c), p);
}

void MenuPainter::fillRect(const ui::Rect& r, ui::Rgb c) { renderer.addRect(back, r.x, r.y, r.w, r.h, opaque(c)); }

void MenuPainter::fillRectFront(const ui::Rect& r, ui::Rgb c) {
  renderer.addRect(front, r.x, r.y, r.w, r.h, opaque(c));
}

void App::drawMenus(std::vector<render::UiVertex>& list) {
  if (!menus.isOpen()) return;
  const float w = static_cast<float>(renderer.swapchain.width), h = static_cast<float>(renderer.swapchain.height);
  std::vector<render::UiVertex> back, front;
  // In a world the view behind an open menu is dimmed; the title menus stand
  // on their own background.
  if (mode == 2) renderer.addRect(back, 0, 0, w, h, glm::vec4(0.0f, 0.0f, 0.0f, 0.45f));
  MenuPainter painter(renderer, back, front);
  menus.draw(painter, w, h, ui::menuScale(h));
  list.insert(list.end(), back.begin(), back.end());
  list.insert(list.end(), front.begin(), front.end());
}
