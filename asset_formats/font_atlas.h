#pragma once
// The glyph atlas of the interface text: printable Latin-1 glyphs baked once
// from a TrueType or OpenType font into one square coverage image.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assets {

// One baked glyph: its box in the atlas (right and bottom exclusive), where
// the box's top-left corner lies from the pen on the baseline, and the pen's
// advance, all in pixels at the baked height.
struct BakedGlyph {
  std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float xoff = 0, yoff = 0, xadvance = 0;
};

struct GlyphAtlas {
  std::uint32_t size = 0;
  std::vector<std::uint8_t> pixels;  // size x size coverage, row by row from the top
  float pixelHeight = 0;
  float ascent = 0;   // above the baseline, positive
  float descent = 0;  // below the baseline, negative
  float lineGap = 0;
  int firstChar = 0;
  std::vector<BakedGlyph> glyphs;  // one per code point from firstChar on

  // Sum of the advances of the text's bytes at the baked height; a byte
  // below firstChar or past the last glyph adds nothing.
  float textWidth(const std::string& bytes) const;
};

// Bakes `count` glyphs from `firstChar` on into a size x size atlas. False
// with a message in `error` (when given) when the file can't be opened, is no
// font, or the glyphs don't fit. A font collection bakes its first font.
bool loadFontAtlas(const std::filesystem::path& path, float pixelHeight, int size, GlyphAtlas& atlas,
                   std::string* error, int firstChar, int count);

// Where the first font of a font file's bytes starts, after checking that its
// table directory, and the tables the baker reads, lie inside the bytes; -1
// when they don't (a cut-short or damaged file, or no font at all).
long checkedFontOffset(const std::vector<std::uint8_t>& data);

}  // namespace assets
