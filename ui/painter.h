#pragma once
// What the menus draw through. The kit knows no renderer: the game supplies a
// painter that turns these calls into its own rectangles and text runs, and a
// test supplies one that records them.
#include <string>

#include "ui/menu_item.h"

namespace ui {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};

class Painter {
public:
  virtual ~Painter() = default;
  // Width in pixels of a UTF-8 text drawn at a nominal size.
  virtual float textWidth(const std::string& text, float size) = 0;
  // A text run at (x, y) at a nominal size; where the glyphs fall relative to
  // y is the painter's.
  virtual void drawText(const std::string& text, float x, float y, float size, Rgb color) = 0;
  // A solid rectangle on the back layer, under all text.
  virtual void fillRect(const Rect& rect, Rgb color) = 0;
  // A solid rectangle on the front layer, in drawing order with the text.
  virtual void fillRectFront(const Rect& rect, Rgb color) = 0;
};

// The menus' UI scale for a framebuffer height: steps of 0.5 from 1 at 720
// rows (1.5 at 1080, 2 at 1440, 2.5 at 2160), never below 1.
float menuScale(float framebufferHeight);

}  // namespace ui
