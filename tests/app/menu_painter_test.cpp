// The game's painter for the menus, on a renderer with the baked fallback
// font but no GPU: nominal sizes become pixel sizes, key caps get their box,
// rectangles go to the back or the front layer.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/menu_painter.h"
#include "asset_formats/font_atlas.h"

namespace {

struct PainterFixture : ::testing::Test {
  PainterFixture() {
    assets::GlyphAtlas atlas;
    const auto path = std::filesystem::path(ORVANE_PROGRAM_DIR) / "assets/fonts/ui_fallback.ttf";
    EXPECT_TRUE(assets::loadFontAtlas(path, 28.0f, 512, atlas, nullptr, 32, 224));
    renderer.glyphs = render::glyphTableFrom(atlas);
    renderer.fontAscent = atlas.ascent;
  }
  render::Renderer renderer;
  std::vector<render::UiVertex> back, front;
  MenuPainter painter{renderer, back, front};
};

TEST_F(PainterFixture, TextIsDrawnAtItsPixelSizeFromTheLineBoxTop) {
  painter.drawText("A", 100, 50, 14, {1, 0, 0});
  std::vector<render::UiVertex> direct;
  renderer.drawText(direct, 100, 50 - 0.26f * 20, "A", glm::vec4(1, 0, 0, 1), 20);
  ASSERT_EQ(front.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(front[i].position.x, direct[i].position.x);
    EXPECT_FLOAT_EQ(front[i].position.y, direct[i].position.y);
  }
  EXPECT_FLOAT_EQ(front[0].color.a, 1);
  EXPECT_TRUE(back.empty());
  EXPECT_FLOAT_EQ(painter.textWidth("PLAY", 14), renderer.textWidth("PLAY", 20));
}

TEST_F(PainterFixture, AKeyCapIsItsNameOnABox) {
  painter.drawText("\x01" "E", 100, 50, 14, {1, 0, 0});
  ASSERT_EQ(front.size(), 12u);  // the box, then the letter
  EXPECT_FLOAT_EQ(front[0].position.x, 100 - 0.2f * 14);
  EXPECT_FLOAT_EQ(front[0].position.y, 50 - 0.35f * 14);
  EXPECT_FLOAT_EQ(front[2].position.x - front[0].position.x, renderer.textWidth("E", 20) + 0.4f * 14);
  EXPECT_FLOAT_EQ(front[2].position.y - front[0].position.y, 1.7f * 14);
  EXPECT_EQ(front[0].color, glm::vec4(0.2f, 0.4f, 0.78f, 1));
  EXPECT_EQ(front[6].color, glm::vec4(1, 1, 0.97f, 1));  // whatever colour was asked
  EXPECT_FLOAT_EQ(painter.textWidth("\x01" "E", 14), renderer.textWidth("E", 20));
  front.clear();
  painter.drawText("\x01", 0, 0, 14, {1, 1, 1});  // a cap without a name draws nothing
  EXPECT_TRUE(front.empty());
}

TEST_F(PainterFixture, RectanglesGoToTheirLayers) {
  painter.fillRect({1, 2, 3, 4}, {0.5f, 0.5f, 0.5f});
  painter.fillRectFront({5, 6, 7, 8}, {1, 1, 1});
  ASSERT_EQ(back.size(), 6u);
  ASSERT_EQ(front.size(), 6u);
  EXPECT_FLOAT_EQ(back[2].position.x, 4);
  EXPECT_FLOAT_EQ(front[2].position.y, 14);
  EXPECT_EQ(back[0].uv, renderer.whiteTexelUv);
}

}  // namespace
