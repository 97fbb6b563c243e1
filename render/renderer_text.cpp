// Text of the HUD and the menus: the glyph table built from the baked atlas,
// UTF-8 reading, and text runs as textured quads of the one atlas texture.
#include <cstddef>

#include "asset_formats/font_atlas.h"
#include "render/renderer.h"

namespace render {

// Builds the RGBA texels of the atlas: white everywhere, with the baked coverage as alpha, so a
// vertex colour alone tints the text. One index serves both arrays, which holds only while
// kAtlasWidth is the baked 512. Without a fitting atlas the glyph rows become fully transparent;
// rows from 512 on stay opaque white either way.
std::vector<std::uint8_t> glyphAtlasTexels(const assets::GlyphAtlas* atlas) {
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(kAtlasWidth) * kAtlasHeight * 4, 255);
  const bool baked = atlas && atlas->size == 512 && atlas->pixels.size() == 512u * 512u;
  for (std::uint32_t y = 0; y < 512; ++y) {
    for (std::uint32_t x = 0; x < kAtlasWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kAtlasWidth + x;
      texels[i * 4 + 3] = baked ? atlas->pixels[i] : 0;
    }
  }
  return texels;
}

// Keeps the order of the baked glyphs, since drawText and textWidth take entry i as code point 32
// + i.
std::vector<Glyph> glyphTableFrom(const assets::GlyphAtlas& atlas) {
  std::vector<Glyph> table;
  table.reserve(atlas.glyphs.size());
  const float w = static_cast<float>(kAtlasWidth), h = static_cast<float>(kAtlasHeight);
  for (const assets::BakedGlyph& g : atlas.glyphs) {
    Glyph out;
    // The height divisor is the texture's 516 rows, not the baked 512.
    out.uMin = g.x0 / w;
    // A glyph starting at row 258 gets vMin 258 / 516 = 0.5.
    out.vMin = g.y0 / h;
    out.uMax = g.x1 / w;
    out.vMax = g.y1 / h;
    out.xoff = g.xoff;
    out.yoff = g.yoff;
    out.width = static_cast<float>(g.x1 - g.x0);
    out.height = static_cast<float>(g.y1 - g.y0);
    out.advance = g.xadvance;
    table.push_back(out);
  }
  return table;
}

// Reads one character at pos and moves pos past it, by at least one byte, so the callers' loops
// end. pos must be below text.size().
std::uint32_t nextCodePoint(const std::string& text, std::size_t& pos) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuationAt = [&](std::size_t i) { return i < text.size() && byteAt(i) >= 0x80 && byteAt(i) <= 0xBF; };
  const unsigned char b = byteAt(pos++);
  // The bytes C3 A9 give (3 << 6) | 0x29 = 233. A lead byte with no continuation behind it falls
  // through and is returned as its own value.
  if (b >= 0xC0 && b <= 0xDF && continuationAt(pos)) {
    const unsigned char next = byteAt(pos++);
    return (static_cast<std::uint32_t>(b & 0x1F) << 6) | (next & 0x3F);
  }
  // Longer sequences are swallowed whole and reported as 0, which the callers skip.
  if (b >= 0xE0 && continuationAt(pos)) {
    while (continuationAt(pos)) ++pos;
    return 0;
  }
  return b;
}

namespace {

// Texts that hold a "{" go through the application's key-name expansion.
template <typename Use>
auto withFilter(const std::function<std::string(const std::string&)>& filter, const std::string& text, Use use) {
  // The expanded string lives only until use returns, so use must not hand back a reference into
  // it.
  if (filter && text.find('{') != std::string::npos) return use(filter(text));
  return use(text);
}

}  // namespace

void Renderer::drawText(std::vector<UiVertex>& list, float x, float y, const std::string& original,
                        const glm::vec4& color, float size) const {
  withFilter(textFilter, original, [&](const std::string& text) {
    if (glyphs.empty() || text.empty()) return 0;
    const float k = size / fontPixelHeight;
    float pen = x;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::uint32_t c = nextCodePoint(text, pos);
      // Control characters and code points beyond the table neither draw nor move the pen; a
      // newline does not break the line.
      if (c <= 31 || c - 32 >= glyphs.size()) continue;
      const Glyph& g = glyphs[c - 32];
      // A glyph without area, such as a blank, adds no vertices but still advances the pen.
      if (g.width > 0 && g.height > 0) {
        // y is the top of the line: the scaled ascent leads down to the baseline, from which yoff
        // counts.
        const float x0 = pen + k * g.xoff, y0 = y + k * fontAscent + k * g.yoff;
        const float x1 = x0 + k * g.width, y1 = y0 + k * g.height;
        list.push_back({{x0, y0}, {g.uMin, g.vMin}, color});
        list.push_back({{x1, y0}, {g.uMax, g.vMin}, color});
        list.push_back({{x1, y1}, {g.uMax, g.vMax}, color});
        list.push_back({{x0, y0}, {g.uMin, g.vMin}, color});
        list.push_back({{x1, y1}, {g.uMax, g.vMax}, color});
        list.push_back({{x0, y1}, {g.uMin, g.vMax}, color});
      }
      pen += k * g.advance;
    }
    return 0;
  });
}

// Skips the same characters and adds the same advances as drawText, so both must change together
// or aligned text drifts.
float Renderer::textWidth(const std::string& original, float size) const {
  return withFilter(textFilter, original, [&](const std::string& text) {
    // Without a font every byte takes half the size, so layouts stay usable.
    if (glyphs.empty()) return static_cast<float>(text.size()) * size * 0.5f;
    const float k = size / fontPixelHeight;
    float width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::uint32_t c = nextCodePoint(text, pos);
      if (c <= 31 || c - 32 >= glyphs.size()) continue;
      width += k * glyphs[c - 32].advance;
    }
    return width;
  });
}

}  // namespace render
