// Baking the interface font with stb_truetype (Debian's libstb).
//
// stb_truetype trusts the file it is given, so before a byte reaches it the
// font's table directory and the tables the baker reads (head, hhea, hmtx,
// maxp, cmap, loca and glyf) are checked to lie inside the file: a cut-short
// or damaged font file is refused as "not a TrueType / OpenType font" rather
// than read out of bounds.
#include "asset_formats/font_atlas.h"

#include "asset_formats/asset_file.h"

#include <stb_truetype.h>

#include <fstream>
#include <iterator>

namespace assets {
namespace {

std::uint32_t u16(const std::vector<std::uint8_t>& d, std::uint64_t at) {
  return (static_cast<std::uint32_t>(d[at]) << 8) | d[at + 1];
}
std::uint32_t u32(const std::vector<std::uint8_t>& d, std::uint64_t at) {
  return (u16(d, at) << 16) | u16(d, at + 2);
}
constexpr std::uint32_t tag(char a, char b, char c, char e) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
         (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(e);
}

struct Table {
  std::uint64_t offset = 0, length = 0;
  bool present = false;
};

bool isSfntVersion(std::uint32_t v) {
  return v == 0x00010000u || v == tag('1', 0, 0, 0) || v == tag('t', 'r', 'u', 'e') || v == tag('t', 'y', 'p', '1') ||
         v == tag('O', 'T', 'T', 'O');
}

// The cmap's encoding records point inside it, and a format-4 subtable's
// segment arrays fit its own length.
bool cmapInside(const std::vector<std::uint8_t>& d, const Table& cmap) {
  if (cmap.length < 4) return false;
  const std::uint64_t records = u16(d, cmap.offset + 2);
  if (4 + 8 * records > cmap.length) return false;
  for (std::uint64_t r = 0; r < records; ++r) {
    const std::uint64_t sub = u32(d, cmap.offset + 4 + 8 * r + 4);
    if (sub + 8 > cmap.length) return false;
    const std::uint64_t at = cmap.offset + sub;
    const std::uint32_t format = u16(d, at);
    std::uint64_t length = 0;
    if (format == 12 || format == 13) {
      if (sub + 16 > cmap.length) return false;
      length = u32(d, at + 4);
      if (length < 16 + 12 * static_cast<std::uint64_t>(u32(d, at + 12))) return false;
    } else {
      length = u16(d, at + 2);
      if (format == 4 && (length < 14 || 16 + 8 * static_cast<std::uint64_t>(u16(d, at + 6) / 2) > length)) {
        return false;
      }
    }
    if (sub + length > cmap.length) return false;
  }
  return true;
}

// The font whose offset table starts at `off`.
bool fontInside(const std::vector<std::uint8_t>& d, std::uint64_t off) {
  const std::uint64_t n = d.size();
  if (off + 12 > n || !isSfntVersion(u32(d, off))) return false;
  const std::uint64_t tables = u16(d, off + 4);
  if (off + 12 + 16 * tables > n) return false;
  Table head, hhea, hmtx, maxp, cmap, loca, glyf;
  for (std::uint64_t t = 0; t < tables; ++t) {
    const std::uint64_t rec = off + 12 + 16 * t;
    Table table{u32(d, rec + 8), u32(d, rec + 12), true};
    if (table.offset + table.length > n) return false;
    switch (u32(d, rec)) {
      case tag('h', 'e', 'a', 'd'): head = table; break;
      case tag('h', 'h', 'e', 'a'): hhea = table; break;
      case tag('h', 'm', 't', 'x'): hmtx = table; break;
      case tag('m', 'a', 'x', 'p'): maxp = table; break;
      case tag('c', 'm', 'a', 'p'): cmap = table; break;
      case tag('l', 'o', 'c', 'a'): loca = table; break;
      case tag('g', 'l', 'y', 'f'): glyf = table; break;
      default: break;
    }
  }
  if (!head.present || head.length < 54 || !hhea.present || hhea.length < 36 || !hmtx.present || !cmap.present ||
      !maxp.present || maxp.length < 6) {
    return false;
  }
  if (!cmapInside(d, cmap)) return false;
  const std::uint64_t glyphs = u16(d, maxp.offset + 4);
  const std::uint64_t longMetrics = u16(d, hhea.offset + 34);
  // Every glyph's metrics are read from hmtx: the long ones, then the short
  // ones that reuse the last advance.
  if (longMetrics < 1 || 4 * longMetrics + 2 * (glyphs > longMetrics ? glyphs - longMetrics : 0) > hmtx.length) {
    return false;
  }
  if (loca.present || glyf.present) {
    if (!loca.present || !glyf.present) return false;
    const bool longOffsets = u16(d, head.offset + 50) != 0;
    const std::uint64_t entry = longOffsets ? 4 : 2;
    if ((glyphs + 1) * entry > loca.length) return false;
    std::uint64_t previous = 0;
    for (std::uint64_t g = 0; g <= glyphs; ++g) {
      const std::uint64_t at = loca.offset + g * entry;
      const std::uint64_t start = longOffsets ? u32(d, at) : 2ull * u16(d, at);
      if (start < previous || start > glyf.length) return false;
      previous = start;
    }
  }
  return true;
}

}  // namespace

long checkedFontOffset(const std::vector<std::uint8_t>& data) {
  if (data.size() < 12) return -1;
  std::uint64_t off = 0;
  if (u32(data, 0) == tag('t', 't', 'c', 'f')) {
    const std::uint32_t version = u32(data, 4);
    if ((version != 0x00010000u && version != 0x00020000u) || u32(data, 8) < 1 || data.size() < 16) return -1;
    off = u32(data, 12);
  }
  if (!fontInside(data, off)) return -1;
  // stb_truetype's own answer for font 0, which the bake then uses.
  const int stbOffset = stbtt_GetFontOffsetForIndex(data.data(), 0);
  if (stbOffset < 0 || static_cast<std::uint64_t>(stbOffset) != off) return -1;
  return stbOffset;
}

float GlyphAtlas::textWidth(const std::string& bytes) const {
  float width = 0;
  for (unsigned char b : bytes) {
    const int i = static_cast<int>(b) - firstChar;
    if (i >= 0 && i < static_cast<int>(glyphs.size())) width += glyphs[static_cast<std::size_t>(i)].xadvance;
  }
  return width;
}

bool loadFontAtlas(const std::filesystem::path& path, float pixelHeight, int size, GlyphAtlas& atlas,
                   std::string* error, int firstChar, int count) {
  const std::string name = path.string();
  // 1-2. The whole file, checked before stb_truetype reads it.
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot open " + name);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(error, "cannot open " + name);
  const long offset = checkedFontOffset(data);
  stbtt_fontinfo info;
  if (data.empty() || offset < 0 || !stbtt_InitFont(&info, data.data(), static_cast<int>(offset))) {
    return fail(error, name + ": not a TrueType / OpenType font");
  }
  const std::string noFit = name + ": the glyphs don't fit in " + std::to_string(size) + " x " + std::to_string(size);
  if (size <= 0 || size > 16384 || count < 0) return fail(error, noFit);

  // 3-5. Bake. The first font of a collection starts past the collection's
  // header, so the bake reads the font at the offset that was checked.
  atlas.size = static_cast<std::uint32_t>(size);
  atlas.pixels.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  std::vector<stbtt_bakedchar> baked(static_cast<std::size_t>(count));
  const int row = stbtt_BakeFontBitmap(data.data(), static_cast<int>(offset), pixelHeight, atlas.pixels.data(), size,
                                       size, firstChar, count, baked.data());
  if (row <= 0) return fail(error, noFit);

  // 6. Metrics at the baked height, and the glyph records.
  const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  atlas.ascent = static_cast<float>(ascent) * scale;
  atlas.descent = static_cast<float>(descent) * scale;
  atlas.lineGap = static_cast<float>(lineGap) * scale;
  atlas.pixelHeight = pixelHeight;
  atlas.firstChar = firstChar;
  atlas.glyphs.clear();
  atlas.glyphs.reserve(baked.size());
  for (const stbtt_bakedchar& g : baked) atlas.glyphs.push_back({g.x0, g.y0, g.x1, g.y1, g.xoff, g.yoff, g.xadvance});
  return true;
}

}  // namespace assets
