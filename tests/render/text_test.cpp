// Text without a GPU: the glyph table and atlas texels built from the baked
// fallback font, UTF-8 reading, and the quads and widths of text runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "asset_formats/font_atlas.h"
#include "render/renderer.h"

namespace {

// Builds a renderer's font data on the CPU and checks the vertices and widths that come out of it.
// The atlas is baked once for the whole suite and shared through a static pointer, while each test
// gets its own renderer, filled from that atlas before the test body runs. Text then goes through
// drawText into a plain vertex list, six vertices to a visible glyph. The tests without the
// fixture cover the decoder alone and a renderer that has no glyphs.
struct TextFixture : ::testing::Test {
  static void SetUpTestSuite() {
    atlas = new assets::GlyphAtlas;
    const auto path = std::filesystem::path(ORVANE_PROGRAM_DIR) / "assets/fonts/ui_fallback.ttf";
    // The last two arguments are the first code point and the count, so the table spans 32 to 255.
    // The fixture's lookup subtracts the same 32, and both must change together.
    ASSERT_TRUE(assets::loadFontAtlas(path, 28.0f, 512, *atlas, nullptr, 32, 224));
  }
  static void TearDownTestSuite() {
    delete atlas;
    atlas = nullptr;
  }
  TextFixture() {
    renderer.glyphs = render::glyphTableFrom(*atlas);
    renderer.fontPixelHeight = atlas->pixelHeight;
    renderer.fontAscent = atlas->ascent;
  }
  std::vector<render::UiVertex> draw(const std::string& text, float size = 28.0f, float x = 10, float y = 20) {
    std::vector<render::UiVertex> list;
    renderer.drawText(list, x, y, text, glm::vec4(1, 0.5f, 0.25f, 1), size);
    return list;
  }
  // Valid for 32 to 255 only: a smaller code point would wrap around in the unsigned subtraction.
  const render::Glyph& glyph(std::uint32_t c) const { return renderer.glyphs[c - 32]; }
  static assets::GlyphAtlas* atlas;
  render::Renderer renderer;
};
assets::GlyphAtlas* TextFixture::atlas = nullptr;

TEST(NextCodePoint, ReadsLatin1FromUtf8) {
  struct Case {
    std::string text;
    std::vector<std::uint32_t> points;
  };
  const Case cases[] = {
      {"Ab", {'A', 'b'}},
      {"\xC3\xA9", {0xE9}},                  // é
      {"\xE2\x82\xAC!", {0, '!'}},           // € is three bytes, read as 0
      {"\xC3" "A", {0xC3, 'A'}},             // a lone lead byte is Latin-1
      {"\xA9x", {0xA9, 'x'}},                // so is a stray continuation byte
      {"\xC3", {0xC3}},                      // a lead byte at the end
      {"\xF0\x9F\x98\x80", {0}},             // four bytes, all consumed
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> got;
    // The loop has no step of its own: nextCodePoint moves pos, and must consume at least one byte
    // per call or this never ends. For C3 A9 it joins the low bits, 3 * 64 + 0x29 = 0xE9.
    for (std::size_t pos = 0; pos < c.text.size();) got.push_back(render::nextCodePoint(c.text, pos));
    EXPECT_EQ(got, c.points) << c.text;
  }
}

TEST_F(TextFixture, TheTableComesFromTheAtlasInTextureCoordinates) {
  ASSERT_EQ(renderer.glyphs.size(), 224u);
  const assets::BakedGlyph& baked = atlas->glyphs['Q' - 32];
  const render::Glyph& g = glyph('Q');
  EXPECT_FLOAT_EQ(g.uMin, baked.x0 / 512.0f);
  // Rows are divided by 516, not 512, because four solid rows lie below the 512 rows of glyphs.
  EXPECT_FLOAT_EQ(g.vMin, baked.y0 / 516.0f);  // the texture is 516 rows high
  EXPECT_FLOAT_EQ(g.vMax, baked.y1 / 516.0f);
  EXPECT_FLOAT_EQ(g.width, static_cast<float>(baked.x1 - baked.x0));
  EXPECT_FLOAT_EQ(g.advance, baked.xadvance);
}

TEST_F(TextFixture, AtlasTexelsAreWhiteWithCoverageOverASolidStrip) {
  const std::vector<std::uint8_t> baked = render::glyphAtlasTexels(atlas);
  const std::vector<std::uint8_t> none = render::glyphAtlasTexels(nullptr);
  ASSERT_EQ(baked.size(), 512u * 516u * 4u);
  // Both textures must hold the strip, since rectangles sample it even when no font was loaded.
  for (const auto* t : {&baked, &none}) {
    for (std::size_t i = 0; i < t->size(); i += 4) {
      ASSERT_EQ((*t)[i], 255);
      ASSERT_EQ((*t)[i + 2], 255);
    }
    for (std::size_t y = 512; y < 516; ++y) EXPECT_EQ((*t)[(y * 512 + 7) * 4 + 3], 255);
  }
  // Counts covered texels, so that an atlas baked blank cannot pass the comparison below.
  std::size_t differ = 0;
  for (std::size_t i = 0; i < 512u * 512u; ++i) {
    ASSERT_EQ(baked[i * 4 + 3], atlas->pixels[i]);
    ASSERT_EQ(none[i * 4 + 3], 0);
    differ += atlas->pixels[i] != 0;
  }
  EXPECT_GT(differ, 1000u);
  // The white texel rectangles sample lies in the strip.
  EXPECT_FLOAT_EQ(renderer.whiteTexelUv.x * 512, 2);
  // Row 514 is the middle of the strip's rows 512 to 516, two rows away from the glyphs, so linear
  // filtering does not blend their coverage in.
  EXPECT_NEAR(renderer.whiteTexelUv.y * 516, 514, 1e-3);
}

TEST_F(TextFixture, GlyphsAreDrawnOneToOneAtTheBakedSizeAndHalvedAtHalf) {
  for (float size : {28.0f, 14.0f}) {
    const auto v = draw("A", size);
    ASSERT_EQ(v.size(), 6u);
    const render::Glyph& g = glyph('A');
    const float k = size / 28.0f;
    EXPECT_FLOAT_EQ(v[0].position.x, 10 + k * g.xoff);
    // The y passed in is the top of the line. The scaled ascent leads down to the baseline, and
    // yoff is measured from there.
    EXPECT_FLOAT_EQ(v[0].position.y, 20 + k * atlas->ascent + k * g.yoff);
    // Vertex 0 is the top left corner, 2 the bottom right and 5 the bottom left.
    EXPECT_FLOAT_EQ(v[2].position.x - v[0].position.x, k * g.width);
    EXPECT_FLOAT_EQ(v[2].position.y - v[0].position.y, k * g.height);
    EXPECT_FLOAT_EQ(v[0].uv.x, g.uMin);
    EXPECT_FLOAT_EQ(v[2].uv.y, g.vMax);
    EXPECT_FLOAT_EQ(v[5].uv.x, g.uMin);
    EXPECT_FLOAT_EQ(v[5].uv.y, g.vMax);
    EXPECT_FLOAT_EQ(v[3].color.g, 0.5f);
  }
}

TEST_F(TextFixture, ControlCharactersAndWideCharactersTakeNoRoom) {
  EXPECT_FLOAT_EQ(renderer.textWidth("A\nB\t", 28), renderer.textWidth("AB", 28));
  EXPECT_EQ(draw("A\nB").size(), 12u);
  // The literal is split because B is a hex digit and would otherwise be read as part of the \xAC
  // escape.
  EXPECT_FLOAT_EQ(renderer.textWidth("A\xE2\x82\xAC" "B", 28), renderer.textWidth("AB", 28));
  // é draws the glyph of code point 233.
  const auto e = draw("\xC3\xA9");
  ASSERT_EQ(e.size(), 6u);
  EXPECT_FLOAT_EQ(e[0].uv.x, glyph(233).uMin);
  EXPECT_FLOAT_EQ(e[0].uv.y, glyph(233).vMin);
  // A lone lead byte before A: the glyph of 195, then A.
  const auto lone = draw("\xC3" "A");
  ASSERT_EQ(lone.size(), 12u);
  EXPECT_FLOAT_EQ(lone[0].uv.x, glyph(195).uMin);
  EXPECT_FLOAT_EQ(lone[6].uv.x, glyph('A').uMin);
}

TEST_F(TextFixture, TheBlankAdvancesWithoutAQuad) {
  EXPECT_EQ(draw("A B").size(), 12u);
  EXPECT_FLOAT_EQ(renderer.textWidth("A B", 28), renderer.textWidth("AB", 28) + glyph(' ').advance);
  EXPECT_FLOAT_EQ(renderer.textWidth("PLAY SOLO", 20), atlas->textWidth("PLAY SOLO") * 20 / 28);
}

TEST_F(TextFixture, OnlyTextsWithABraceGoThroughTheFilter) {
  std::vector<std::string> seen;
  renderer.textFilter = [&](const std::string& t) {
    seen.push_back(t);
    return std::string("W");
  };
  EXPECT_FLOAT_EQ(renderer.textWidth("AB", 28), atlas->textWidth("AB"));
  EXPECT_FLOAT_EQ(renderer.textWidth("{E}", 28), glyph('W').advance);
  // The filter's result replaces the whole text, so nine characters become one W and one quad.
  EXPECT_EQ(draw("{E}: open").size(), 6u);
  // Measuring and drawing each call the filter once, with the unfiltered text; "AB" has no brace
  // and is missing from the list.
  EXPECT_EQ(seen, (std::vector<std::string>{"{E}", "{E}: open"}));
}

TEST(TextWithoutFont, MeasuresHalfTheSizeABAndDrawsNothing) {
  render::Renderer renderer;
  std::vector<render::UiVertex> list;
  renderer.drawText(list, 0, 0, "HELLO", glm::vec4(1), 20);
  EXPECT_TRUE(list.empty());
  // Five bytes at half of 20 each make 50.
  EXPECT_FLOAT_EQ(renderer.textWidth("HELLO", 20), 50);
  EXPECT_FLOAT_EQ(renderer.textWidth("\xC3\xA9", 20), 20);  // bytes, not characters
  renderer.addRect(list, 1, 2, 3, 4, glm::vec4(1));  // rectangles still work
  ASSERT_EQ(list.size(), 6u);
  EXPECT_FLOAT_EQ(list[2].position.x, 4);
  EXPECT_EQ(list[0].uv, renderer.whiteTexelUv);
}

}  // namespace
