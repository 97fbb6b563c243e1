// Baking the interface font: the shipped fallback bakes all 224 glyphs, the
// three failures give their messages, and damaged files are refused before
// the baker reads them.
#include <gtest/gtest.h>

#include <stb_truetype.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "asset_formats/font_atlas.h"
#include "support/scratch_path.h"

namespace {

const std::filesystem::path kFont = std::filesystem::path(ORVANE_PROGRAM_DIR) / "assets/fonts/ui_fallback.ttf";

std::vector<std::uint8_t> readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TempFile {
  explicit TempFile(const std::vector<std::uint8_t>& bytes, const char* name = "font.ttf")
      : path(test_support::scratchPath("font", std::string("_") + name)) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
};

// The same font as the first of a one-font collection: a 16-byte "ttcf"
// header before it, and every table offset moved past the header.
std::vector<std::uint8_t> asCollection(std::vector<std::uint8_t> ttf) {
  const auto u16 = [&](std::size_t at) { return (ttf[at] << 8) | ttf[at + 1]; };
  const std::size_t tables = static_cast<std::size_t>(u16(4));
  for (std::size_t t = 0; t < tables; ++t) {
    const std::size_t at = 12 + 16 * t + 8;
    std::uint32_t off = (static_cast<std::uint32_t>(ttf[at]) << 24) | (ttf[at + 1] << 16) | (ttf[at + 2] << 8) | ttf[at + 3];
    off += 16;
    for (int b = 0; b < 4; ++b) ttf[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(off >> (24 - 8 * b));
  }
  std::vector<std::uint8_t> out = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  out.resize(out.size() + ttf.size());
  std::copy(ttf.begin(), ttf.end(), out.begin() + 16);
  return out;
}

// Where a glyph's outline starts in a TrueType file, from its table
// directory, head and loca.
struct GlyphFinder {
  explicit GlyphFinder(const std::vector<std::uint8_t>& d) : d(d) {
    for (std::size_t t = 0; t < u16(4); ++t) {
      const std::size_t rec = 12 + 16 * t;
      const std::string tag(d.begin() + static_cast<std::ptrdiff_t>(rec), d.begin() + static_cast<std::ptrdiff_t>(rec + 4));
      if (tag == "head") head = u32(rec + 8);
      if (tag == "loca") loca = u32(rec + 8);
      if (tag == "glyf") glyf = u32(rec + 8);
      if (tag == "maxp") glyphs = static_cast<int>(u16(u32(rec + 8) + 4));
    }
  }
  std::size_t u16(std::size_t at) const { return (static_cast<std::size_t>(d[at]) << 8) | d[at + 1]; }
  std::size_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
  std::size_t glyphAt(int index) const {
    const bool longOffsets = u16(head + 50) != 0;
    const auto i = static_cast<std::size_t>(index);
    return glyf + (longOffsets ? u32(loca + 4 * i) : 2 * u16(loca + 2 * i));
  }
  const std::vector<std::uint8_t>& d;
  int firstComposite() const {
    for (int g = 0; g + 1 < glyphs; ++g) {
      const std::size_t at = glyphAt(g);
      if (glyphAt(g + 1) > at && static_cast<std::int16_t>(u16(at)) < 0) return g;
    }
    return -1;
  }
  std::size_t head = 0, loca = 0, glyf = 0;
  int glyphs = 0;
};

int glyphIndexOf(const std::vector<std::uint8_t>& data, int codePoint) {
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, data.data(), 0)) return -1;
  return stbtt_FindGlyphIndex(&info, codePoint);
}

TEST(FontAtlas, BakesTheShippedFallback) {
  assets::GlyphAtlas atlas;
  std::string error;
  ASSERT_TRUE(assets::loadFontAtlas(kFont, 28.0f, 512, atlas, &error, 32, 224)) << error;
  EXPECT_EQ(atlas.size, 512u);
  EXPECT_EQ(atlas.pixels.size(), 512u * 512u);
  EXPECT_EQ(atlas.glyphs.size(), 224u);
  EXPECT_EQ(atlas.firstChar, 32);
  EXPECT_FLOAT_EQ(atlas.pixelHeight, 28.0f);
  EXPECT_GT(atlas.ascent, 0.0f);
  EXPECT_LT(atlas.descent, 0.0f);
  EXPECT_TRUE(error.empty());
  // The blank has an advance but no box; a letter has both, inside the atlas.
  const assets::BakedGlyph& blank = atlas.glyphs[0];
  const assets::BakedGlyph& m = atlas.glyphs['M' - 32];
  EXPECT_GT(blank.xadvance, 0.0f);
  EXPECT_GT(m.x1, m.x0);
  EXPECT_GT(m.y1, m.y0);
  EXPECT_LE(m.x1, 512);
  EXPECT_LT(m.yoff, 0.0f);  // drawn above the baseline
  // Its box in the bitmap holds coverage.
  int covered = 0;
  for (int y = m.y0; y < m.y1; ++y) {
    for (int x = m.x0; x < m.x1; ++x) covered += atlas.pixels[static_cast<std::size_t>(y) * 512 + x] > 128;
  }
  EXPECT_GT(covered, 20);
}

TEST(FontAtlas, TextWidthSumsTheBakedAdvancesOfItsBytes) {
  assets::GlyphAtlas atlas;
  ASSERT_TRUE(assets::loadFontAtlas(kFont, 28.0f, 512, atlas, nullptr, 32, 224));
  const auto advance = [&](unsigned char c) { return atlas.glyphs[c - 32].xadvance; };
  struct Case {
    std::string text;
    float width;
  };
  const Case cases[] = {
      {"", 0.0f},
      {"A", advance('A')},
      {"PLAY SOLO", advance('P') + advance('L') + advance('A') + advance('Y') + advance(' ') + advance('S') +
                        advance('O') + advance('L') + advance('O')},
      {"\n\x1f" "A", advance('A')},            // below the first character: nothing
      {"\xC3\xA9", advance(0xC3) + advance(0xA9)},  // bytes, not characters
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(atlas.textWidth(c.text), c.width) << c.text;
  // Each advance is stb_truetype's own for the glyph at this height.
  stbtt_fontinfo info;
  const std::vector<std::uint8_t> data = readAll(kFont);
  ASSERT_TRUE(stbtt_InitFont(&info, data.data(), 0));
  int adv = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(&info, 'W', &adv, &lsb);
  EXPECT_NEAR(advance('W'), adv * stbtt_ScaleForPixelHeight(&info, 28.0f), 1e-3);
}

TEST(FontAtlas, TheFailuresSayWhatWentWrong) {
  const std::vector<std::uint8_t> font = readAll(kFont);
  TempFile text({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '\n', 0, 0, 0, 0, 0});
  TempFile empty({});
  struct Case {
    std::filesystem::path path;
    int size;
    std::string message;
  };
  const std::filesystem::path missing = std::filesystem::temp_directory_path() / "orvane_no_such_font.ttf";
  const Case cases[] = {
      {missing, 512, "cannot open " + missing.string()},
      {text.path, 512, text.path.string() + ": not a TrueType / OpenType font"},
      {empty.path, 512, empty.path.string() + ": not a TrueType / OpenType font"},
      {kFont, 64, kFont.string() + ": the glyphs don't fit in 64 x 64"},
  };
  for (const auto& c : cases) {
    assets::GlyphAtlas atlas;
    atlas.firstChar = 7;
    std::string error;
    EXPECT_FALSE(assets::loadFontAtlas(c.path, 28.0f, c.size, atlas, &error, 32, 224));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(atlas.firstChar, 7);  // the other fields unchanged
    EXPECT_TRUE(atlas.glyphs.empty());
  }
  assets::GlyphAtlas atlas;
  EXPECT_FALSE(assets::loadFontAtlas(missing, 28.0f, 512, atlas, nullptr, 32, 224));  // no message wanted
}

TEST(FontAtlas, ACollectionBakesItsFirstFont) {
  const std::vector<std::uint8_t> ttf = readAll(kFont);
  TempFile ttc(asCollection(ttf), "font.ttc");
  assets::GlyphAtlas plain, collected;
  std::string error;
  ASSERT_TRUE(assets::loadFontAtlas(kFont, 28.0f, 512, plain, nullptr, 32, 224));
  ASSERT_TRUE(assets::loadFontAtlas(ttc.path, 28.0f, 512, collected, &error, 32, 224)) << error;
  EXPECT_EQ(collected.pixels, plain.pixels);
  EXPECT_FLOAT_EQ(collected.textWidth("ORVANE"), plain.textWidth("ORVANE"));
}

TEST(FontAtlas, DamagedFontsAreRefusedBeforeTheBaker) {
  const std::vector<std::uint8_t> font = readAll(kFont);
  ASSERT_GT(font.size(), 100000u);
  EXPECT_EQ(assets::checkedFontOffset(font), 0);
  // Cut short anywhere: in the header, the table directory, or the tables.
  for (std::size_t length : {std::size_t{3}, std::size_t{11}, std::size_t{40}, std::size_t{300}, std::size_t{5000},
                             font.size() / 2, font.size() - 1}) {
    std::vector<std::uint8_t> cut(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(assets::checkedFontOffset(cut), -1) << length;
    TempFile file(cut);
    std::string error;
    assets::GlyphAtlas atlas;
    EXPECT_FALSE(assets::loadFontAtlas(file.path, 28.0f, 512, atlas, &error, 32, 224)) << length;
    EXPECT_NE(error.find(": not a TrueType / OpenType font"), std::string::npos) << error;
  }
  // A table directory that points past the end, and a collection whose font
  // offset does.
  std::vector<std::uint8_t> bad = font;
  bad[12 + 8] = 0x7f;  // the first table's offset
  EXPECT_EQ(assets::checkedFontOffset(bad), -1);
  std::vector<std::uint8_t> ttc = asCollection(font);
  ttc[12] = 0x7f;
  EXPECT_EQ(assets::checkedFontOffset(ttc), -1);
}

TEST(FontAtlas, DamagedOutlinesAreRefusedToo) {
  const std::vector<std::uint8_t> font = readAll(kFont);
  const GlyphFinder find(font);
  // A composite glyph whose first part is itself: the baker would follow it
  // for ever.
  const int composite = find.firstComposite();
  ASSERT_GT(composite, 0);
  std::vector<std::uint8_t> cycle = font;
  const std::size_t at = find.glyphAt(composite);
  cycle[at + 12] = static_cast<std::uint8_t>(composite >> 8);
  cycle[at + 13] = static_cast<std::uint8_t>(composite & 0xFF);
  EXPECT_EQ(assets::checkedFontOffset(cycle), -1);
  TempFile file(cycle);
  std::string error;
  assets::GlyphAtlas atlas;
  EXPECT_FALSE(assets::loadFontAtlas(file.path, 28.0f, 512, atlas, &error, 32, 224));
  EXPECT_EQ(error, file.path.string() + ": not a TrueType / OpenType font");
  // A simple glyph whose instructions claim more bytes than it has.
  std::vector<std::uint8_t> overrun = font;
  const std::size_t a = find.glyphAt(glyphIndexOf(font, 'A'));
  const auto contours = static_cast<std::size_t>((overrun[a] << 8) | overrun[a + 1]);
  ASSERT_GT(contours, 0u);
  overrun[a + 10 + 2 * contours] = 0xFF;
  overrun[a + 11 + 2 * contours] = 0xFF;
  EXPECT_EQ(assets::checkedFontOffset(overrun), -1);
}

// A font file's table directory, to edit it: the record of a tag, and the
// offset of its table.
struct Directory {
  std::vector<std::uint8_t>& d;
  std::size_t u16(std::size_t at) const { return (static_cast<std::size_t>(d[at]) << 8) | d[at + 1]; }
  std::size_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
  void put16(std::size_t at, std::size_t v) {
    d[at] = static_cast<std::uint8_t>(v >> 8);
    d[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
  }
  std::size_t record(const std::string& tag) const {
    for (std::size_t t = 0; t < u16(4); ++t) {
      const std::size_t rec = 12 + 16 * t;
      if (std::equal(tag.begin(), tag.end(), d.begin() + static_cast<std::ptrdiff_t>(rec))) return rec;
    }
    return 0;
  }
  std::size_t table(const std::string& tag) const { return u32(record(tag) + 8); }
  void retag(std::size_t rec, const char tag[5]) { std::copy(tag, tag + 4, d.begin() + static_cast<std::ptrdiff_t>(rec)); }
};

// Fonts the baker would stop on an assertion, read past its buffers or
// divide by zero for are refused before it sees them.
TEST(FontAtlas, FontsTheBakerWouldStopOnAreRefused) {
  const std::vector<std::uint8_t> font = readAll(kFont);
  // The Unicode subtable the baker maps through (the last of platform 0, or
  // platform 3 with encoding 1 or 10) in format 2, which it stops on.
  std::vector<std::uint8_t> format2 = font;
  {
    Directory dir{format2};
    const std::size_t cmap = dir.table("cmap");
    std::size_t chosen = 0;
    for (std::size_t r = 0; r < dir.u16(cmap + 2); ++r) {
      const std::size_t rec = cmap + 4 + 8 * r, platform = dir.u16(rec), encoding = dir.u16(rec + 2);
      if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) chosen = dir.u32(rec + 4);
    }
    ASSERT_NE(chosen, 0u);
    dir.put16(cmap + chosen, 2);
  }
  // A second maxp ahead of the real one, which the baker reads first,
  // claiming 65535 glyphs: their places lie past the end of loca.
  std::vector<std::uint8_t> twoMaxp = font;
  {
    Directory dir{twoMaxp};
    std::size_t unread = 0;
    for (const char* tag : {"GDEF", "GPOS", "GSUB", "kern"}) {
      if (dir.record(tag) != 0 && dir.record(tag) < dir.record("maxp")) unread = dir.record(tag);
    }
    ASSERT_NE(unread, 0u);
    dir.retag(unread, "maxp");
    dir.put16(dir.u32(unread + 8) + 4, 0xFFFF);
  }
  // CFF outlines, which the baker reads without bounds.
  std::vector<std::uint8_t> cff = font;
  {
    Directory dir{cff};
    std::copy_n("OTTO", 4, cff.begin());
    dir.retag(dir.record("glyf"), "CFF ");
  }
  // The ascent no higher than the descent: the baker's scale divides by
  // their difference.
  std::vector<std::uint8_t> flat = font;
  {
    Directory dir{flat};
    const std::size_t hhea = dir.table("hhea");
    dir.put16(hhea + 4, dir.u16(hhea + 6));
  }
  // One unit between them: every glyph is wider than the atlas, which the
  // baker would stop on rather than fail.
  std::vector<std::uint8_t> thin = font;
  {
    Directory dir{thin};
    const std::size_t hhea = dir.table("hhea");
    dir.put16(hhea + 4, (dir.u16(hhea + 6) + 1) & 0xFFFF);
  }
  // Glyph outlines the baker sizes or walks wrongly.
  const GlyphFinder find(font);
  const std::size_t a = find.glyphAt(glyphIndexOf(font, 'A'));
  std::vector<std::uint8_t> upsideDown = font, pointsAbove = font, loneLastPoint = font, matchedPart = font;
  {
    Directory dir{upsideDown};
    dir.put16(a + 6, dir.u16(a + 2) - 1);  // xMax left of xMin
  }
  {
    Directory dir{pointsAbove};
    dir.put16(a + 8, dir.u16(a + 4));  // yMax down to yMin
  }
  {
    // The last contour made the last point alone, and that point off the
    // curve: the baker would read the point after it.
    Directory dir{loneLastPoint};
    const std::size_t contours = dir.u16(a);
    ASSERT_GE(contours, 2u);
    const std::size_t points = dir.u16(a + 10 + 2 * (contours - 1)) + 1;
    dir.put16(a + 10 + 2 * (contours - 2), points - 2);
    std::size_t flag = a + 10 + 2 * contours + 2 + dir.u16(a + 10 + 2 * contours);
    std::size_t last = flag;
    for (std::size_t i = 0; i < points;) {
      last = flag;
      const std::size_t repeat = (loneLastPoint[flag] & 8) ? 1 + loneLastPoint[flag + 1] : 1;
      flag += (loneLastPoint[flag] & 8) ? 2 : 1;
      i += repeat;
    }
    loneLastPoint[last] &= 0xFE;
  }
  {
    // A composite's first part placed by matching points.
    const std::size_t at = find.glyphAt(find.firstComposite());
    matchedPart[at + 11] &= 0xFD;
  }
  // Composites whose parts are simple glyphs, with their first part's
  // record: where it starts in the file.
  std::vector<std::size_t> composites;
  for (int g = 0; g + 1 < find.glyphs; ++g) {
    const std::size_t at = find.glyphAt(g);
    if (find.glyphAt(g + 1) <= at || static_cast<std::int16_t>(find.u16(at)) >= 0) continue;
    bool simpleParts = true;
    for (std::size_t p = at + 10;;) {
      const std::size_t flags = find.u16(p), part = find.u16(p + 2);
      const std::size_t partAt = find.glyphAt(static_cast<int>(part));
      if (find.glyphAt(static_cast<int>(part) + 1) > partAt && static_cast<std::int16_t>(find.u16(partAt)) < 0) {
        simpleParts = false;
      }
      if (!(flags & 0x20)) break;
      p += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
    }
    if (simpleParts) composites.push_back(at + 10);
  }
  ASSERT_GT(composites.size(), 20u);
  // A part moved right just so far that its rightmost point, and only that
  // one, passes what 16 bits hold.
  std::vector<std::uint8_t> farPart = font;
  {
    Directory dir{farPart};
    const auto wide = std::find_if(composites.begin(), composites.end(), [&](std::size_t rec) { return (dir.u16(rec) & 1) != 0; });
    ASSERT_NE(wide, composites.end());
    const std::size_t part = find.glyphAt(static_cast<int>(dir.u16(*wide + 2)));
    const auto right = static_cast<std::int16_t>(dir.u16(part + 6));
    ASSERT_GT(right, 0);
    dir.put16(*wide + 4, static_cast<std::size_t>(32768 - right));
  }
  // Eighteen composites, each the first part of the one before.
  std::vector<std::uint8_t> deepParts = font;
  {
    Directory dir{deepParts};
    const GlyphFinder glyphs(deepParts);
    std::vector<int> indices;
    for (int g = 0; g + 1 < glyphs.glyphs && indices.size() < 18; ++g) {
      if (std::find(composites.begin(), composites.end(), glyphs.glyphAt(g) + 10) != composites.end()) indices.push_back(g);
    }
    ASSERT_EQ(indices.size(), 18u);
    for (std::size_t i = 0; i + 1 < indices.size(); ++i) dir.put16(glyphs.glyphAt(indices[i]) + 12, indices[i + 1]);
  }
  // The box of A with a grave accent (a composite) ending at the baseline,
  // so its bitmap's top row is the baseline's, and its parts above it.
  std::vector<std::uint8_t> partsAbove = font;
  {
    Directory dir{partsAbove};
    const std::size_t at = find.glyphAt(glyphIndexOf(font, 0xC0));
    ASSERT_LT(static_cast<std::int16_t>(dir.u16(at)), 0);
    dir.put16(at + 4, 0xFFF6);  // yMin -10
    dir.put16(at + 8, 0);       // yMax 0
  }
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    const char* message;
  } cases[] = {
      {"a composite part's rightmost point moved past 16 bits", farPart, ": not a TrueType / OpenType font"},
      {"a composite's parts above a box ending at the baseline", partsAbove, ": not a TrueType / OpenType font"},
      {"composites nested eighteen deep", deepParts, ": not a TrueType / OpenType font"},
      {"a format-2 Unicode subtable", format2, ": not a TrueType / OpenType font"},
      {"no height between ascent and descent", flat, ": not a TrueType / OpenType font"},
      {"one unit between ascent and descent", thin, ": the glyphs don't fit in 512 x 512"},
      {"a glyph box wider on the left than the right", upsideDown, ": not a TrueType / OpenType font"},
      {"points above a glyph box ending on the baseline", pointsAbove, ": not a TrueType / OpenType font"},
      {"a last contour of one point off the curve", loneLastPoint, ": not a TrueType / OpenType font"},
      {"a composite part placed by matching points", matchedPart, ": not a TrueType / OpenType font"},
      {"a second maxp read first", twoMaxp, ": not a TrueType / OpenType font"},
      {"CFF outlines", cff, ": CFF outlines are not read, only TrueType ones"},
      {"CFF outlines in a collection", asCollection(cff), ": CFF outlines are not read, only TrueType ones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The glyphs as baked are the bake's to check; the rest the file check's.
    if (std::string(c.message).find("fit") == std::string::npos && &c.bytes != &partsAbove) {
      EXPECT_EQ(assets::checkedFontOffset(c.bytes), -1);
    }
    TempFile file(c.bytes);
    std::string error;
    assets::GlyphAtlas atlas;
    EXPECT_FALSE(assets::loadFontAtlas(file.path, 28.0f, 512, atlas, &error, 32, 224));
    EXPECT_EQ(error, file.path.string() + c.message);
  }
}

}  // namespace
