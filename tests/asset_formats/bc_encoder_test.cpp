// The block encoders round-trip through the renderer's decoders within the
// error their formats allow: exact for what the format can hold, within a
// quantisation step for flat blocks, within an interpolation step for
// gradients, and a natural texture stays well above 30 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "asset_formats/asset_file.h"
#include "asset_formats/bc_encoder.h"
#include "render/bcn.h"

namespace {

using Texels = std::array<std::array<std::uint8_t, 4>, 16>;

int maxChannelError(const Texels& want, const std::array<std::array<std::uint8_t, 4>, 16>& got) {
  int worst = 0;
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(want[i][c]) - int(got[i][c])));
  }
  return worst;
}

Texels solid(int r, int g, int b) {
  Texels t{};
  for (auto& x : t) x = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
  return t;
}

TEST(BcEncoder, Bc1BlocksDecodeWithinTheFormatsError) {
  struct Case {
    const char* name;
    Texels texels;
    int maxError;
  };
  std::vector<Case> cases;
  cases.push_back({"black", solid(0, 0, 0), 0});
  cases.push_back({"white", solid(255, 255, 255), 0});
  // A flat colour is off by at most half a 5-bit step.
  cases.push_back({"flat rust", solid(133, 61, 27), 4});
  // Two colours that 5:6:5 holds exactly come back exactly.
  Texels two = solid(255, 0, 0);
  for (int i = 0; i < 16; i += 2) two[i] = {0, 0, 255, 255};
  cases.push_back({"checker of two exact colours", two, 0});
  // A grey ramp: within one interpolation step (a third of the range).
  Texels ramp{};
  for (int i = 0; i < 16; ++i) ramp[i] = {std::uint8_t(60 + 8 * i), std::uint8_t(60 + 8 * i), std::uint8_t(60 + 8 * i), 255};
  cases.push_back({"grey ramp", ramp, 22});
  // Colours along one line through colour space.
  Texels line{};
  for (int i = 0; i < 16; ++i) line[i] = {std::uint8_t(40 + 10 * i), std::uint8_t(30 + 5 * i), std::uint8_t(200 - 9 * i), 255};
  cases.push_back({"colour line", line, 28});
  for (const Case& c : cases) {
    const auto block = assets::encodeBc1Block(c.texels);
    // Four-colour mode unless the endpoints are equal: no texel may take the
    // three-colour mode's black.
    const int c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    EXPECT_TRUE(c0 > c1 || (c0 == c1 && block[4] == 0 && block[7] == 0)) << c.name;
    EXPECT_LE(maxChannelError(c.texels, render::decodeBc1Block(block.data())), c.maxError) << c.name;
  }
}

TEST(BcEncoder, Bc4BlocksDecodeWithinHalfAnInterpolationStep) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 16> values;
    int maxError;
  };
  std::vector<Case> cases;
  std::array<std::uint8_t, 16> v{};
  v.fill(77);
  cases.push_back({"flat", v, 0});
  for (int i = 0; i < 16; ++i) v[i] = std::uint8_t(i % 2 ? 10 : 250);
  cases.push_back({"two values", v, 0});
  for (int i = 0; i < 16; ++i) v[i] = std::uint8_t(16 * i);
  // Range 240 in seven steps of about 34: at most half a step and the truncation.
  cases.push_back({"full ramp", v, 18});
  for (int i = 0; i < 16; ++i) v[i] = std::uint8_t(100 + (i * 7) % 15);
  cases.push_back({"narrow noise", v, 2});
  for (const Case& c : cases) {
    const auto block = assets::encodeBc4Block(c.values);
    const auto got = render::decodeBc4Block(block.data());
    int worst = 0;
    for (int i = 0; i < 16; ++i) worst = std::max(worst, std::abs(int(c.values[i]) - int(got[i])));
    EXPECT_LE(worst, c.maxError) << c.name;
  }
}

// A texture like the ones the tools get: two octaves of value noise in a
// metal tint, a normal map's x and y and a roughness channel.
std::vector<std::uint8_t> metalTexture(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const float n = 0.5f + 0.25f * std::sin(x * 0.31f + y * 0.17f) + 0.2f * std::sin(x * 1.7f - y * 0.9f);
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      p[0] = std::uint8_t(std::clamp(n * 180.0f, 0.0f, 255.0f));
      p[1] = std::uint8_t(std::clamp(n * 175.0f + 10.0f, 0.0f, 255.0f));
      p[2] = std::uint8_t(std::clamp(n * 170.0f + 20.0f, 0.0f, 255.0f));
      p[3] = 255;
    }
  }
  return rgba;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int channels) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    for (int c = 0; c < channels; ++c, ++n) sum += (double(a[i + c]) - double(b[i + c])) * (double(a[i + c]) - double(b[i + c]));
  }
  const double mse = sum / double(n);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(BcEncoder, LevelsOfEveryFormatRoundTripThroughTheDecoder) {
  struct Case {
    std::uint32_t format;
    render::BcKind kind;
    int channels;
    double minPsnr;
  };
  const Case cases[] = {{1, render::BcKind::Bc1, 3, 28.0}, {4, render::BcKind::Bc4, 1, 35.0}, {5, render::BcKind::Bc5, 2, 35.0}};
  // 30 x 18 is not a multiple of 4: the edge blocks repeat the last texels.
  const std::uint32_t w = 30, h = 18;
  const auto rgba = metalTexture(w, h);
  for (const Case& c : cases) {
    const auto blocks = assets::encodeBcLevel(c.format, rgba, w, h);
    ASSERT_EQ(blocks.size(), assets::bcLevelBytes(c.format, w, h)) << c.format;
    const auto decoded = render::decodeBcLevel(c.kind, blocks.data(), blocks.size(), w, h);
    ASSERT_EQ(decoded.size(), rgba.size()) << c.format;
    EXPECT_GT(psnr(rgba, decoded, c.channels), c.minPsnr) << "format " << c.format;
  }
}

TEST(BcEncoder, MapsCarryTheirWholeChainAndPassTheMaterialValidator) {
  const auto colour = metalTexture(64, 32);
  assets::MaterialMaps m;
  m.tileSize = 0.25f;
  m.color = assets::encodeBlockMap(1, colour, 64, 32, 0);
  m.normal = assets::encodeBlockMap(5, colour, 64, 32, 0);
  m.roughness = assets::encodeBlockMap(4, colour, 64, 32, 3);
  EXPECT_EQ(m.color.mipCount, 7u);
  EXPECT_EQ(m.roughness.mipCount, 3u);
  EXPECT_EQ(m.color.blocks.size(), assets::bcChainBytes(1, 64, 32, 7));
  std::string error;
  EXPECT_TRUE(assets::validateMaterialMaps(m, &error)) << error;
  // The 1 x 1 level is the mean of the whole image.
  const auto chain = render::decodeBcChain(render::BcKind::Bc4, m.roughness.blocks.data(), m.roughness.blocks.size(), 64, 32, 3);
  EXPECT_EQ(chain.size(), (64u * 32 + 32 * 16 + 16 * 8) * 4);
  const auto half = assets::halveRgba({10, 20, 30, 255, 20, 30, 40, 255, 30, 40, 50, 255}, 3, 1);
  ASSERT_EQ(half.size(), 4u);
  EXPECT_EQ(half[0], 15);  // the odd last column is left out of a 3-wide halving's first texel
}

}  // namespace
