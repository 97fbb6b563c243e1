// The shipped UI font baked into a renderer's glyph table, as the game does at
// start, so tests can measure text the way the player sees it. Header-only:
// only the test programs that draw text include it.
#pragma once

#include <filesystem>

#include "asset_formats/font_atlas.h"
#include "render/renderer.h"

namespace test_support {

// False when the font cannot be read from the program folder.
inline bool loadShippedFont(render::Renderer& renderer) {
  assets::GlyphAtlas atlas;
  const auto path = std::filesystem::path(ORVANE_PROGRAM_DIR) / "assets/fonts/ui_fallback.ttf";
  if (!assets::loadFontAtlas(path, 28.0f, 512, atlas, nullptr, 32, 224)) return false;
  renderer.glyphs = render::glyphTableFrom(atlas);
  renderer.fontAscent = atlas.ascent;
  return true;
}

}  // namespace test_support
