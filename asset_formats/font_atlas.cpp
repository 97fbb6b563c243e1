// Baking the interface font with stb_truetype (Debian's libstb).
//
// stb_truetype trusts the file it is given, so before a byte reaches it the
// font's table directory and the tables the baker reads (head, hhea, hmtx,
// maxp, cmap, loca and glyf) are checked to lie inside the file: a cut-short
// or damaged font file is refused as "not a TrueType / OpenType font" rather
// than read out of bounds. Glyph outlines are checked too, and composite
// glyphs for cycles, which would send the baker round for ever. Fonts with
// CFF outlines, which the baker reads without any bounds, are refused.
#include "asset_formats/font_atlas.h"

#include "asset_formats/asset_file.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace assets {
namespace {

constexpr std::size_t kZeroTail = 256 * 1024;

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
  // The baker maps characters through the last Unicode subtable (platform
  // 0, or platform 3 with encoding 1 or 10) and knows formats 0, 4, 6, 12
  // and 13 only: any other stops it on an assertion.
  bool unicode = false;
  std::uint64_t chosen = 0;
  for (std::uint64_t r = 0; r < records; ++r) {
    const std::uint64_t record = cmap.offset + 4 + 8 * r;
    const std::uint32_t platform = u16(d, record), encoding = u16(d, record + 2);
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
      unicode = true;
      chosen = u32(d, record + 4);
    }
  }
  if (!unicode) return true;  // the baker refuses the font itself
  const std::uint32_t format = u16(d, cmap.offset + chosen);
  return format == 0 || format == 4 || format == 6 || format == 12 || format == 13;
}

// The box of the points the baker makes of a glyph, in its 16-bit units.
struct Extent {
  bool any = false;  // both axes have a value
  bool seen[2] = {false, false};
  std::int32_t low[2] = {0, 0}, high[2] = {0, 0};
  void add(int axis, std::int32_t v) {
    if (!seen[axis] || v < low[axis]) low[axis] = v;
    if (!seen[axis] || v > high[axis]) high[axis] = v;
    seen[axis] = true;
    any = seen[0] && seen[1];
  }
};

// A simple glyph's flags and coordinates fit inside its own bytes, and its
// contours as the baker walks them: their last points rise, the last point
// does not start a contour off the curve (the baker would look at the point
// after it, past the end), and no point of an edge stands above its box.
// The extent of those points is kept for the composites placing it.
bool simpleGlyphInside(const std::vector<std::uint8_t>& d, std::uint64_t at, std::uint64_t length,
                       std::uint64_t contours, Extent& extent) {
  std::uint64_t p = 10 + 2 * contours;
  if (p + 2 > length) return false;
  const std::uint64_t points = u16(d, at + 10 + 2 * (contours - 1)) + 1;
  bool lastStarts = points == 1;
  for (std::uint64_t c = 0; c + 1 < contours; ++c) {
    const std::uint64_t end = u16(d, at + 10 + 2 * c);
    if (end >= u16(d, at + 10 + 2 * (c + 1))) return false;
    if (end + 2 == points) lastStarts = true;
  }
  p += 2 + u16(d, at + p);  // the instructions
  std::uint64_t coordinateBytes = 0;
  unsigned lastFlag = 0;
  for (std::uint64_t i = 0; i < points;) {
    if (p >= length) return false;
    const unsigned flag = d[at + p++];
    std::uint64_t repeat = 1;
    if (flag & 8) {
      if (p >= length) return false;
      repeat += d[at + p++];
    }
    repeat = std::min(repeat, points - i);
    const std::uint64_t x = (flag & 2) ? 1 : (flag & 16) ? 0 : 2;
    const std::uint64_t y = (flag & 4) ? 1 : (flag & 32) ? 0 : 2;
    coordinateBytes += (x + y) * repeat;
    i += repeat;
    lastFlag = flag;
  }
  if (lastStarts && !(lastFlag & 1)) return false;
  if (p + coordinateBytes > length) return false;
  // The baker sizes the glyph's bitmap by its box, and an edge above the
  // bitmap's top can stop its rasterizer on an assertion: no point of an
  // edge stands above the box. (Points beside or below it are drawn
  // clipped; fonts have stray ones there.)
  const auto yMax = static_cast<std::int16_t>(u16(d, at + 8));
  const std::uint64_t firstFlag = 10 + 2 * contours + 2 + u16(d, at + 10 + 2 * contours);
  const auto endOf = [&](std::uint64_t c) { return static_cast<std::uint64_t>(u16(d, at + 10 + 2 * c)); };
  std::uint64_t coordinate = p;
  for (int axis = 0; axis < 2; ++axis) {
    const unsigned shortBit = axis == 0 ? 2 : 4, sameBit = axis == 0 ? 16 : 32;
    std::uint64_t f = firstFlag, contour = 0;
    std::int32_t value = 0;
    for (std::uint64_t i = 0; i < points;) {
      const unsigned flag = d[at + f++];
      std::uint64_t repeat = 1;
      if (flag & 8) repeat += d[at + f++];
      repeat = std::min(repeat, points - i);
      for (std::uint64_t k = 0; k < repeat; ++k) {
        if (flag & shortBit) {
          const std::int32_t delta = d[at + coordinate++];
          value += (flag & sameBit) ? delta : -delta;
        } else if (!(flag & sameBit)) {
          value += static_cast<std::int16_t>(u16(d, at + coordinate));
          coordinate += 2;
        }
        // The baker keeps each coordinate in 16 bits, and places every one
        // in a composite. A point alone in its contour makes no edge (fonts
        // have stray ones), so it may stand above the box.
        const std::int32_t kept = static_cast<std::int16_t>(value);
        extent.add(axis, kept);
        const std::uint64_t index = i + k;
        while (endOf(contour) < index) ++contour;
        if (endOf(contour) == (contour == 0 ? 0 : endOf(contour - 1) + 1)) continue;
        if (axis == 1 && kept > yMax) return false;
      }
      i += repeat;
    }
  }
  // The baker keeps a control point with every point, (0, 0) where there is
  // none, and places it too.
  extent.add(0, 0);
  extent.add(1, 0);
  return true;
}

// Every glyph's outline fits its bytes, and composite glyphs name real
// glyphs without a cycle (the baker follows components recursively).
bool outlinesInside(const std::vector<std::uint8_t>& d, const Table& loca, const Table& glyf, std::uint64_t glyphs,
                    bool longOffsets) {
  const auto start = [&](std::uint64_t g) {
    return longOffsets ? static_cast<std::uint64_t>(u32(d, loca.offset + 4 * g)) : 2ull * u16(d, loca.offset + 2 * g);
  };
  // A part of a composite: the glyph, and where the baker puts its points,
  // x' = m (a x + c y + e), y' = n (b x + d y + f), with m and n the lengths
  // of (a, b) and (c, d).
  struct Part {
    std::uint32_t glyph;
    float a = 1, b = 0, c = 0, dd = 1, e = 0, f = 0;
  };
  std::vector<std::vector<Part>> parts(glyphs);
  std::vector<Extent> extents(glyphs);
  for (std::uint64_t g = 0; g < glyphs; ++g) {
    const std::uint64_t at = glyf.offset + start(g), length = start(g + 1) - start(g);
    if (length == 0) continue;
    if (length < 10) return false;
    // The glyph's box, whose width and height the baker sizes it by.
    const auto signedAt = [&](std::uint64_t offset) { return static_cast<std::int16_t>(u16(d, at + offset)); };
    if (signedAt(2) > signedAt(6) || signedAt(4) > signedAt(8)) return false;
    const auto contours = static_cast<std::int16_t>(u16(d, at));
    if (contours > 0 && !simpleGlyphInside(d, at, length, static_cast<std::uint64_t>(contours), extents[g])) {
      return false;
    }
    if (contours >= 0) continue;
    for (std::uint64_t p = 10;;) {
      if (p + 4 > length) return false;
      const std::uint32_t flags = u16(d, at + p), index = u16(d, at + p + 2);
      // A part placed by matching points rather than by an offset stops the
      // baker on an assertion.
      if (!(flags & 2)) return false;
      const std::uint64_t next = p + 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
      if (next > length || index >= glyphs) return false;
      Part part{index};
      p += 4;
      const auto short16 = [&] {
        const auto v = static_cast<std::int16_t>(u16(d, at + p));
        p += 2;
        return v;
      };
      const auto byte8 = [&] { return static_cast<std::int8_t>(d[at + p++]); };
      const auto fraction = [&] { return static_cast<float>(short16()) / 16384.0f; };
      if (flags & 1) {
        part.e = short16();
        part.f = short16();
      } else {
        part.e = byte8();
        part.f = byte8();
      }
      if (flags & 8) {
        part.a = part.dd = fraction();
      } else if (flags & 0x40) {
        part.a = fraction();
        part.dd = fraction();
      } else if (flags & 0x80) {
        part.a = fraction();
        part.b = fraction();
        part.c = fraction();
        part.dd = fraction();
      }
      parts[g].push_back(part);
      if (!(flags & 0x20)) break;
    }
  }
  // A composite's points once its parts are placed stay in 16 bits (the
  // baker keeps them so, and a larger one comes back as another), and its
  // parts nest no deeper than kMaxNesting (the baker follows them
  // recursively, on the stack).
  constexpr int kMaxNesting = 16;
  std::vector<int> nesting(glyphs, 0);
  const auto placedFit = [&](std::uint32_t g) {
    if (parts[g].empty()) return true;
    Extent& extent = extents[g];
    for (const Part& part : parts[g]) {
      nesting[g] = std::max(nesting[g], nesting[part.glyph] + 1);
      const Extent& from = extents[part.glyph];
      if (!from.any) continue;
      const float m = std::sqrt(part.a * part.a + part.b * part.b);
      const float n = std::sqrt(part.c * part.c + part.dd * part.dd);
      for (const std::int32_t x : {from.low[0], from.high[0]}) {
        for (const std::int32_t y : {from.low[1], from.high[1]}) {
          const float px = m * (part.a * static_cast<float>(x) + part.c * static_cast<float>(y) + part.e);
          const float py = n * (part.b * static_cast<float>(x) + part.dd * static_cast<float>(y) + part.f);
          if (!(px > -32769.0f && px < 32768.0f && py > -32769.0f && py < 32768.0f)) return false;
          extent.add(0, static_cast<std::int32_t>(px));
          extent.add(1, static_cast<std::int32_t>(py));
        }
      }
    }
    return nesting[g] <= kMaxNesting;
  };
  // Depth-first over the components: a glyph met again on its own path is a
  // cycle. A glyph is done once its parts are, so its points can be placed.
  std::vector<std::uint8_t> state(glyphs, 0);  // 0 unseen, 1 on the path, 2 done
  std::vector<std::pair<std::uint32_t, std::size_t>> path;
  for (std::uint32_t root = 0; root < glyphs; ++root) {
    if (state[root] != 0 || parts[root].empty()) continue;
    path.push_back({root, 0});
    state[root] = 1;
    while (!path.empty()) {
      auto& [g, next] = path.back();
      if (next == parts[g].size()) {
        if (!placedFit(g)) return false;
        state[g] = 2;
        path.pop_back();
        continue;
      }
      const std::uint32_t child = parts[g][next++].glyph;
      if (state[child] == 1) return false;
      if (state[child] == 0) {
        state[child] = 1;
        path.push_back({child, 0});
      }
    }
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
    // The baker reads the first table of a tag, so a second one is not the
    // one checked.
    const auto keepFirst = [&](Table& kept) {
      if (!kept.present) kept = table;
    };
    switch (u32(d, rec)) {
      case tag('h', 'e', 'a', 'd'): keepFirst(head); break;
      case tag('h', 'h', 'e', 'a'): keepFirst(hhea); break;
      case tag('h', 'm', 't', 'x'): keepFirst(hmtx); break;
      case tag('m', 'a', 'x', 'p'): keepFirst(maxp); break;
      case tag('c', 'm', 'a', 'p'): keepFirst(cmap); break;
      case tag('l', 'o', 'c', 'a'): keepFirst(loca); break;
      case tag('g', 'l', 'y', 'f'): keepFirst(glyf); break;
      default: break;
    }
  }
  if (!head.present || head.length < 54 || !hhea.present || hhea.length < 36 || !hmtx.present || !cmap.present ||
      !maxp.present || maxp.length < 6) {
    return false;
  }
  if (!cmapInside(d, cmap)) return false;
  // The baker's scale is the pixel height over ascent less descent.
  if (static_cast<std::int16_t>(u16(d, hhea.offset + 4)) <= static_cast<std::int16_t>(u16(d, hhea.offset + 6))) {
    return false;
  }
  const std::uint64_t glyphs = u16(d, maxp.offset + 4);
  const std::uint64_t longMetrics = u16(d, hhea.offset + 34);
  // Every glyph's metrics are read from hmtx: the long ones, then the short
  // ones that reuse the last advance.
  if (longMetrics < 1 || 4 * longMetrics + 2 * (glyphs > longMetrics ? glyphs - longMetrics : 0) > hmtx.length) {
    return false;
  }
  // Without TrueType outlines the baker reads CFF ones, trusting every
  // offset in them (it takes the table as 512 MiB long): such a font is
  // refused rather than checked.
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
  return outlinesInside(d, loca, glyf, glyphs, longOffsets);
}

// An OpenType font whose outlines are CFF ("OTTO"), alone or first in a
// collection.
bool cffFlavoured(const std::vector<std::uint8_t>& d) {
  if (d.size() < 4) return false;
  std::uint64_t off = 0;
  if (u32(d, 0) == tag('t', 't', 'c', 'f')) {
    if (d.size() < 16) return false;
    off = u32(d, 12);
  }
  return off + 4 <= d.size() && u32(d, off) == tag('O', 'T', 'T', 'O');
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
  const long offset = checkedFontOffset(data);  // -1 for an empty file too
  if (offset < 0 && cffFlavoured(data)) return fail(error, name + ": CFF outlines are not read, only TrueType ones");
  // A few offsets the baker reads come from 16-bit fields of a subtable and
  // are not worth checking one by one; a zero tail keeps whatever they reach
  // inside this buffer.
  data.resize(data.size() + kZeroTail, 0);
  stbtt_fontinfo info;
  if (offset < 0 || !stbtt_InitFont(&info, data.data(), static_cast<int>(offset))) {
    return fail(error, name + ": not a TrueType / OpenType font");
  }
  const std::string noFit = name + ": the glyphs don't fit in " + std::to_string(size) + " x " + std::to_string(size);
  if (size <= 0 || size > 16384 || count < 0) return fail(error, noFit);

  // A glyph wider than the atlas stops the baker on an assertion rather
  // than failing the bake; so does an edge above a glyph's bitmap when that
  // bitmap's top row is the baseline's (its box ends within a pixel below
  // it), which a composite's parts can reach.
  const float bakeScale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
  for (int c = firstChar; c < firstChar + count; ++c) {
    const int glyph = stbtt_FindGlyphIndex(&info, c);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, glyph, bakeScale, bakeScale, &x0, &y0, &x1, &y1);
    if (x1 - x0 >= size - 1) return fail(error, noFit);
    if (y0 != 0 || y1 == 0) continue;
    stbtt_vertex* vertices = nullptr;
    const int n = stbtt_GetGlyphShape(&info, glyph, &vertices);
    bool above = false;
    for (int i = 1; i < n; ++i) {
      const stbtt_vertex& v = vertices[i];
      if (v.type == STBTT_vmove) continue;
      const stbtt_vertex& from = vertices[i - 1];
      // An edge, not a point alone: it goes somewhere, above the top (y 0).
      const bool edge = v.x != from.x || v.y != from.y || v.type == STBTT_vcurve;
      if (edge && (v.y > 0 || from.y > 0 || (v.type == STBTT_vcurve && v.cy > 0))) above = true;
    }
    stbtt_FreeShape(&info, vertices);
    if (above) return fail(error, name + ": not a TrueType / OpenType font");
  }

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
