// The further formats, from files laid out byte by byte as their tables
// give them: what each reads, each refusal, the state left after a failure,
// the optional blocks of ZMB1, and counts the file cannot hold failing
// before anything is sized for them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "asset_formats/further_formats.h"
#include "asset_formats/png_writer.h"
#include "asset_formats/file_bytes.h"

namespace {

using Bytes = FileBytes;

std::istringstream stream(const Bytes& b) { return std::istringstream(b.data, std::ios::binary); }

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(FontAtlasFile, ReadsItsWholeChainAndRefusesTheRest) {
  // 4 x 4 with 16 levels: 64 + 16 + 4 + 13 x 4 bytes.
  auto in = stream(Bytes().raw("FAT1").u32(4).u32(4).u32(16).fill(136, 7));
  assets::FontAtlas atlas;
  std::string error;
  ASSERT_TRUE(assets::readFontAtlas(in, atlas, &error)) << error;
  EXPECT_EQ(atlas.pixels.size(), 136u);
  EXPECT_EQ(atlas.mipCount, 16u);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"magic", Bytes().raw("FAT2").u32(1).u32(1).u32(1).fill(4, 0), "not a FAT1 file"},
      {"header", Bytes().raw("FAT1").u32(1).u32(1), "truncated header"},
      {"width 0", Bytes().raw("FAT1").u32(0).u32(1).u32(1), "bad size"},
      {"height 16385", Bytes().raw("FAT1").u32(1).u32(16385).u32(1), "bad size"},
      {"17 mips", Bytes().raw("FAT1").u32(1).u32(1).u32(17), "bad size"},
      {"0 mips", Bytes().raw("FAT1").u32(1).u32(1).u32(0), "bad size"},
      {"pixels", Bytes().raw("FAT1").u32(4).u32(4).u32(16).fill(135, 0), "truncated pixels"},
      {"16384 square in 16 bytes", Bytes().raw("FAT1").u32(16384).u32(16384).u32(16), "truncated pixels"},
  };
  for (const Case& c : cases) {
    auto s = stream(c.bytes);
    const long before = peakKb();
    EXPECT_FALSE(assets::readFontAtlas(s, atlas, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_TRUE(atlas.pixels.empty() && atlas.width == 0 && atlas.mipCount == 0) << c.name;
    EXPECT_LT(peakKb() - before, 64 * 1024) << c.name;
  }
}

Bytes vertex36(float x) {
  Bytes b;
  for (int i = 0; i < 9; ++i) b.f32(i == 0 ? x : 0.5f);
  return b;
}

TEST(SolidModelFile, VersionsVerticesAndDefaultSolids) {
  // FMS1: 36-byte vertices whose two further floats read as -1; a model of
  // size 0.5 and kind 3 gets the one solid {0, 0, 0, 0.5, 3}.
  Bytes one;
  one.raw("FMS1").u32(2);
  one.name("crate", 24).u32(3).f32(0.5f).u32(1).u32(1).u32(3).raw(vertex36(2).data).u32(0).u32(0).u32(0);
  one.name("dust", 24).u32(1).f32(0.0f).u32(0);
  auto in = stream(one);
  assets::SolidModelSet set;
  std::string error;
  ASSERT_TRUE(assets::readSolidModelSet(in, set, &error)) << error;
  EXPECT_FALSE(set.wideVertices);
  ASSERT_EQ(set.models.size(), 2u);
  EXPECT_EQ(set.models[0].name, "crate");
  ASSERT_EQ(set.models[0].meshes.size(), 1u);
  EXPECT_EQ(set.models[0].meshes[0].vertices[0].base.position.x, 2.0f);
  EXPECT_EQ(set.models[0].meshes[0].vertices[0].extra[0], -1.0f);
  EXPECT_EQ(set.models[0].solids, (std::vector<assets::Solid>{{glm::vec3(0.0f), 0.5f, 3}}));
  EXPECT_TRUE(set.models[1].solids.empty());

  Bytes two;
  two.raw("FMS2").u32(1).name("wide", 24).u32(2).f32(1.0f).u32(1).u32(1).u32(0).raw(vertex36(1).data).f32(7).f32(8);
  in = stream(two);
  ASSERT_TRUE(assets::readSolidModelSet(in, set, &error)) << error;
  EXPECT_TRUE(set.wideVertices);
  EXPECT_EQ(set.models[0].meshes[0].vertices[0].extra[1], 8.0f);

  Bytes three;
  three.raw("FMS3").u32(1).name("rocks", 24).u32(4).f32(2.0f).u32(0).u32(1).f32(1).f32(2).f32(3).f32(0.25f).u32(9);
  in = stream(three);
  ASSERT_TRUE(assets::readSolidModelSet(in, set, &error)) << error;
  EXPECT_TRUE(set.hasSolids);
  EXPECT_EQ(set.models[0].solids, (std::vector<assets::Solid>{{{1, 2, 3}, 0.25f, 9}}));
}

TEST(SolidModelFile, FailuresKeepTheModelsBeforeThem) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
    std::size_t kept;
  };
  Bytes good;
  good.name("first", 24).u32(0).f32(0).u32(0).u32(0);
  const Case cases[] = {
      {"magic", Bytes().raw("FMS4").u32(0), "not an FMS1/FMS2/FMS3 file", 0},
      {"header", Bytes().raw("FMS3"), "truncated header", 0},
      {"4097 solids", Bytes().raw("FMS3").u32(2).raw(good.data).name("many", 24).u32(0).f32(0).u32(0).u32(4097),
       "too many solids in model 1", 1},
      {"cut in the second model", Bytes().raw("FMS3").u32(2).raw(good.data).name("cut", 24).u32(0), "truncated in model 1", 1},
      // A mesh claiming 2^32-1 vertices in a file of a few bytes.
      {"vertex count beyond the file", Bytes().raw("FMS2").u32(1).name("huge", 24).u32(0).f32(0).u32(1).u32(0xFFFFFFFF).u32(0xFFFFFFFF),
       "truncated in model 0", 0},
      {"model count beyond the file", Bytes().raw("FMS1").u32(0xFFFFFFFF), "truncated in model 0", 0},
  };
  for (const Case& c : cases) {
    auto in = stream(c.bytes);
    assets::SolidModelSet set;
    std::string error;
    const long before = peakKb();
    EXPECT_FALSE(assets::readSolidModelSet(in, set, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_EQ(set.models.size(), c.kept) << c.name;
    EXPECT_LT(peakKb() - before, 64 * 1024) << c.name;
  }
}

TEST(EffectSheetFile, FramesAndRefusals) {
  auto in = stream(Bytes().raw("FXSH").u32(3).u32(2).u32(0).u32(0).fill(6, 9));
  assets::EffectSheet sheet;
  std::string error;
  ASSERT_TRUE(assets::readEffectSheet(in, sheet, &error)) << error;
  EXPECT_EQ(sheet.columns, 1u) << "0 columns and 0 rows read as one frame";
  EXPECT_EQ(sheet.rows, 1u);
  EXPECT_EQ(sheet.pixels.size(), 6u);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"magic", Bytes().raw("FXSX"), "not an FXSH file"},
      {"header", Bytes().raw("FXSH").u32(1).u32(1).u32(1), "truncated header"},
      {"8193 wide", Bytes().raw("FXSH").u32(8193).u32(1).u32(1).u32(1), "bad size"},
      {"pixels", Bytes().raw("FXSH").u32(3).u32(2).u32(3).u32(2).fill(5, 0), "truncated pixels"},
  };
  for (const Case& c : cases) {
    auto s = stream(c.bytes);
    EXPECT_FALSE(assets::readEffectSheet(s, sheet, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_TRUE(sheet.pixels.empty() && sheet.width == 0 && sheet.columns == 1 && sheet.rows == 1) << c.name;
  }
}

// A ZMB1 model of 2 vertices, 3 indices and one looping animation of 2
// frames over 2 positions each, with what follows.
Bytes morph(const std::string& tail) {
  Bytes b;
  b.raw("ZMB1").u32(2).u32(3).u32(2).u32(1);
  for (int v = 0; v < 2; ++v) {
    for (int i = 0; i < 9; ++i) b.f32(static_cast<float>(v * 10 + i));
    b.fill(20, static_cast<char>(v + 1));
  }
  b.u32(0).u32(1).u32(1);
  b.name("walk", 16).u32(2).f32(12.0f).u32(1);
  for (int i = 0; i < 12; ++i) b.f32(static_cast<float>(i));
  return b.raw(tail);
}

TEST(MorphModelFile, TheBodyAndItsOptionalBlocks) {
  assets::MorphModel m;
  std::string error;
  auto in = stream(morph(""));
  ASSERT_TRUE(assets::readMorphModel(in, m, &error)) << error;
  ASSERT_EQ(m.vertices.size(), 2u);
  EXPECT_EQ(m.vertices[1].colour, glm::vec3(16, 17, 18));
  EXPECT_EQ(m.vertices[1].extra16[15], 2);
  ASSERT_EQ(m.animations.size(), 1u);
  EXPECT_EQ(m.animations[0].name, "walk");
  EXPECT_TRUE(m.animations[0].loops);
  ASSERT_EQ(m.animations[0].positions.size(), 4u);
  EXPECT_EQ(m.animations[0].positions[3], glm::vec3(9, 10, 11));
  EXPECT_TRUE(m.names.empty() && m.headPoints.empty() && !m.hasRegions) << "ends right after the animations";

  Bytes blocks;
  blocks.raw("NAME").u32(2).name("head", 32).name("tail", 32).raw("HEAD").f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
  blocks.raw("REGN").raw(std::string("\x03\x04", 2));
  in = stream(morph(blocks.data));
  ASSERT_TRUE(assets::readMorphModel(in, m, &error)) << error;
  EXPECT_EQ(m.names, (std::vector<std::string>{"head", "tail"}));
  EXPECT_EQ(m.headPoints[1], glm::vec3(4, 5, 6));
  EXPECT_TRUE(m.hasRegions);
  EXPECT_EQ(m.vertices[1].region, 4);

  // A region block not after NAME and HEAD is never read; a cut one is no error.
  in = stream(morph(Bytes().raw("REGN").raw(std::string("\x03\x04", 2)).data));
  ASSERT_TRUE(assets::readMorphModel(in, m, &error));
  EXPECT_FALSE(m.hasRegions);
  in = stream(morph(Bytes().raw("NAME").u32(1).name("x", 32).raw("HEAD").f32(1).f32(2).f32(3).raw("REGN").raw("\x01").data));
  ASSERT_TRUE(assets::readMorphModel(in, m, &error));
  EXPECT_FALSE(m.hasRegions);
  EXPECT_EQ(m.vertices[0].region, 0);
}

TEST(MorphModelFile, RefusalsLeaveItEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const std::string body = morph("").data;
  const Case cases[] = {
      {"magic", "ZMB2", "not a ZMB1 file"},
      {"header", Bytes().raw("ZMB1").u32(1).u32(1).u32(1).data, "truncated header"},
      {"cut in the animation", body.substr(0, body.size() - 1), "truncated"},
      {"vertices beyond the file", Bytes().raw("ZMB1").u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0).u32(0).data, "truncated"},
      {"frames beyond the file",
       Bytes().raw("ZMB1").u32(0).u32(0).u32(0xFFFFFFFF).u32(1).name("a", 16).u32(0xFFFFFFFF).u32(0).u32(0).data, "truncated"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.bytes, std::ios::binary);
    assets::MorphModel m;
    std::string error;
    const long before = peakKb();
    EXPECT_FALSE(assets::readMorphModel(in, m, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_TRUE(m.vertices.empty() && m.animations.empty()) << c.name;
    EXPECT_LT(peakKb() - before, 64 * 1024) << c.name;
  }
}

TEST(ImageFile, DecodesAPngAndRefusesTheUnknown) {
  const auto dir = std::filesystem::temp_directory_path() / ("orvane_img_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "two.png").string();
  ASSERT_TRUE(assets::writePng(png, {255, 0, 0, 0, 0, 255}, 2, 1));
  assets::Image image;
  std::string error;
  ASSERT_TRUE(assets::loadImage(png, image, &error)) << error;
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));

  const std::string junk = (dir / "junk.bin").string();
  std::ofstream(junk, std::ios::binary) << "not an image at all";
  EXPECT_FALSE(assets::loadImage(junk, image, &error));
  EXPECT_EQ(error.rfind(junk + ": ", 0), 0u) << error;
  EXPECT_GT(error.size(), junk.size() + 2);
  EXPECT_EQ(image.width, 2) << "left as it was";

  EXPECT_FALSE(assets::loadImage((dir / "none.png").string(), image, &error));
  EXPECT_EQ(error, "cannot open " + (dir / "none.png").string());

  // A PNG header claiming 30000 x 30000 pixels is refused before decoding.
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(png, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t v = 30000;
    for (int b = 0; b < 4; ++b) bytes[16 + 4 * i + b] = static_cast<std::uint8_t>(v >> (24 - 8 * b));
  }
  EXPECT_FALSE(assets::decodeImage("big.png", bytes, image, &error));
  EXPECT_EQ(error, "big.png: too large");
  std::filesystem::remove_all(dir);
}

// Binary PNM files the image library would read past their pixels (16-bit
// ones), leave unwritten (cut short) or overflow its int on (a header number
// past 2^31 - 1) are refused; whole 8-bit ones load.
TEST(ImageFile, BinaryPnmFilesLoadWholeOrAreRefused) {
  // The header's text, then its pixel bytes.
  const auto pnm = [](const std::string& header, std::initializer_list<std::uint8_t> pixels) {
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), pixels);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;  // nullptr: loads
  } cases[] = {
      {"an 8-bit colour one", pnm("P6 2 1 255\n", {255, 0, 0, 0, 128, 255}), nullptr},
      {"a grey one with a comment", pnm("P5\n# made by hand\n1 1 255\n", {64}), nullptr},
      {"a colour one a byte short", pnm("P6 2 1 255\n", {255, 0, 0, 0, 128}), "cut short"},
      {"a grey one with no pixels", pnm("P5 3 2 255\n", {}), "cut short"},
      {"a 16-bit colour one", pnm("P6 1 1 65535\n", {255, 255, 0, 0, 0, 0}), "16-bit PNM images are not read"},
      {"the header alone, its maximum cut", pnm("P66\v2166\v20555", {}), "16-bit PNM images are not read"},
      {"a width past an int", pnm("P66\v26911611110", {}), "too large"},
      {"a maximum past an int", pnm("P5 1 1 99999999999\n", {1}), "too large"},
      {"no bytes at all", {}, "empty file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    assets::Image image;
    image.width = 7;
    std::string error;
    const bool ok = assets::decodeImage("x.ppm", c.bytes, image, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height * 4);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, std::string("x.ppm: ") + c.error);
      EXPECT_EQ(image.width, 7) << "left as it was";
    }
  }
  assets::Image image;
  std::string error;
  ASSERT_TRUE(assets::decodeImage("x.ppm", cases[0].bytes, image, &error)) << error;
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 128, 255, 255}));
}

std::vector<std::uint8_t> fromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// A JPEG whose Huffman table counts add up past the 256 codes a table holds
// is refused before the image library writes past the table; a whole one
// decodes.
TEST(ImageFile, JpegHuffmanTablesPastTheirCodesAreRefused) {
  // One red pixel.
  const std::vector<std::uint8_t> red = fromHex(
      "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123"
      "251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb0043011112"
      "121815182f1a1a2f63423842636363636363636363636363636363636363636363636363636363636363636363636363"
      "6363636363636363636363636363ffc00011080001000103012200021101031101ffc400150001010000000000000000"
      "0000000000000005ffc40014100100000000000000000000000000000000ffc400150101010000000000000000000000"
      "0000000506ffc40014110100000000000000000000000000000000ffda000c03010002110311003f008a00b5e3ffd9");
  assets::Image image;
  std::string error;
  ASSERT_TRUE(assets::decodeImage("red.jpg", red, image, &error)) << error;
  ASSERT_EQ(image.pixels.size(), 4u);
  EXPECT_GT(image.pixels[0], 200);
  EXPECT_LT(image.pixels[1], 60);
  // A DC table counting 9 + 11 + 255 + 218 + ... codes.
  const std::vector<std::uint8_t> tooMany = fromHex(
      "ffd8ffe00010840000fa00000080e8000075300000ea6000003a98000017709cba513c004a4649460001010000010001"
      "0000ffffc400140001000000000000090bffda000c03010802112c11003f000f480f57a52c56c88fe6a5a111c3aa66c7"
      "83000000ffd9");
  image.width = 7;
  EXPECT_FALSE(assets::decodeImage("bad.jpg", tooMany, image, &error));
  EXPECT_EQ(error, "bad.jpg: damaged JPEG (a Huffman table of more than 256 codes)");
  EXPECT_EQ(image.width, 7) << "left as it was";
  // The library takes fill bytes before the start of the image too.
  std::vector<std::uint8_t> filled = tooMany;
  filled.insert(filled.begin(), {0xFF, 0xFF});
  EXPECT_FALSE(assets::decodeImage("bad.jpg", filled, image, &error));
  EXPECT_EQ(error, "bad.jpg: damaged JPEG (a Huffman table of more than 256 codes)");
  filled = red;
  filled.insert(filled.begin(), 0xFF);
  EXPECT_TRUE(assets::decodeImage("red.jpg", filled, image, &error)) << error;
}

}  // namespace
