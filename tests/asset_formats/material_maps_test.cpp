// MAT1 material files: what the writer writes the reader takes back, every
// refusal of the reader and the validator, and a damaged header that asks
// for hundreds of megabytes failing before anything that large is allocated.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <filesystem>
#include <fstream>

#include "asset_formats/asset_file.h"
#include "asset_formats/material_maps.h"
#include "asset_formats/file_bytes.h"

// Peak resident memory of this process, in KB: a reader that allocated (and
// zero-filled) what a damaged header claims would raise it by that much.
static long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

namespace {

assets::BlockMap map(std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint32_t mips) {
  assets::BlockMap m;
  m.format = format;
  m.width = w;
  m.height = h;
  m.mipCount = mips;
  m.blocks.assign(static_cast<std::size_t>(assets::bcChainBytes(format, w, h, mips)), 0x5A);
  return m;
}

assets::MaterialMaps goodMaterial() {
  assets::MaterialMaps m;
  m.tileSize = 1.5f;
  m.color = map(1, 16, 8, assets::fullMipCount(16, 8));
  m.normal = map(5, 8, 8, 2);
  m.roughness = map(4, 4, 4, 1);
  return m;
}

struct MaterialFiles : ::testing::Test {
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("orvane_mat1_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::vector<char> bytesOf(const assets::MaterialMaps& m) {
    std::string error;
    EXPECT_TRUE(assets::writeMaterialMaps(path("tmp.mat"), m, &error)) << error;
    std::ifstream in(path("tmp.mat"), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  std::string write(const char* name, const std::vector<char>& bytes) {
    std::ofstream(path(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path(name);
  }
  std::filesystem::path dir;
};

void putU32(std::vector<char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST_F(MaterialFiles, WhatIsWrittenReadsBack) {
  const auto m = goodMaterial();
  std::string error;
  ASSERT_TRUE(assets::writeMaterialMaps(path("a.mat"), m, &error)) << error;
  assets::MaterialMaps back;
  ASSERT_TRUE(assets::readMaterialMaps(path("a.mat"), back, &error)) << error;
  EXPECT_FLOAT_EQ(back.tileSize, 1.5f);
  EXPECT_EQ(back.color.mipCount, 5u);
  EXPECT_EQ(back.normal.blocks, m.normal.blocks);
  EXPECT_EQ(back.roughness.width, 4u);
  const auto bytes = bytesOf(m);
  EXPECT_EQ(bytes.size(), 8 + 3 * 20 + m.color.blocks.size() + m.normal.blocks.size() + m.roughness.blocks.size());
}

TEST_F(MaterialFiles, TheFileIsLaidOutAsTheTableGivesIt) {
  // Magic, tile size, then each map's format, width, height, mips and byte
  // count before its blocks, in the order colour, normal, roughness.
  auto m = goodMaterial();
  std::fill(m.normal.blocks.begin(), m.normal.blocks.end(), 0x6B);
  std::fill(m.roughness.blocks.begin(), m.roughness.blocks.end(), 0x7C);
  // 16 x 8 BC1 over five levels: 8 + 2 + 1 + 1 + 1 blocks of 8 bytes.
  ASSERT_EQ(m.color.blocks.size(), 104u);
  FileBytes want;
  want.raw("MAT1").f32(1.5f);
  want.u32(1).u32(16).u32(8).u32(5).u32(104).fill(104, 0x5A);
  want.u32(5).u32(8).u32(8).u32(2).u32(80).fill(80, 0x6B);  // 4 + 1 blocks of 16 bytes
  want.u32(4).u32(4).u32(4).u32(1).u32(8).fill(8, 0x7C);
  const std::vector<char> bytes = bytesOf(m);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want.data);

  // The reader takes the table's bytes, not only its own writer's.
  assets::MaterialMaps back;
  std::string error;
  ASSERT_TRUE(assets::readMaterialMaps(write("table.mat", std::vector<char>(want.data.begin(), want.data.end())),
                                       back, &error))
      << error;
  EXPECT_FLOAT_EQ(back.tileSize, 1.5f);
  EXPECT_EQ(back.color.blocks, m.color.blocks);
  EXPECT_EQ(back.normal.format, 5u);
  EXPECT_EQ(back.normal.blocks, m.normal.blocks);
  EXPECT_EQ(back.roughness.blocks, m.roughness.blocks);
}

TEST_F(MaterialFiles, TheReaderRefusesDamagedFilesAndKeepsItsDefaults) {
  const std::vector<char> good = bytesOf(goodMaterial());
  const std::size_t color = 8, normal = color + 20 + goodMaterial().color.blocks.size();
  struct Case {
    const char* name;
    std::function<void(std::vector<char>&)> damage;
    const char* want;
  } cases[] = {
      {"magic", [](std::vector<char>& b) { b[0] = 'X'; }, "not a MAT1 file"},
      {"header", [](std::vector<char>& b) { b.resize(6); }, "truncated header"},
      {"map header", [&](std::vector<char>& b) { b.resize(color + 10); }, "truncated map header"},
      {"format", [&](std::vector<char>& b) { putU32(b, color, 3); }, "unknown block format"},
      {"width", [&](std::vector<char>& b) { putU32(b, color + 4, 20000); }, "bad map size"},
      {"mips", [&](std::vector<char>& b) { putU32(b, color + 12, 16); }, "bad map size"},
      {"count", [&](std::vector<char>& b) { putU32(b, color + 16, 8); }, "bad map size"},
      {"blocks", [](std::vector<char>& b) { b.resize(b.size() - 1); }, "truncated blocks"},
      {"extra", [](std::vector<char>& b) { b.push_back(0); }, "extra bytes after the maps"},
      {"normal as BC1", [&](std::vector<char>& b) {
         // Format 1 with BC1-sized data passes the reader; the validator refuses it.
         auto m = goodMaterial();
         m.normal = map(1, 8, 8, 2);
         std::vector<char> out(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(normal));
         auto put = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
         put(1); put(8); put(8); put(2); put(static_cast<std::uint32_t>(m.normal.blocks.size()));
         out.insert(out.end(), m.normal.blocks.begin(), m.normal.blocks.end());
         const std::size_t rough = normal + 20 + goodMaterial().normal.blocks.size();
         out.insert(out.end(), good.begin() + static_cast<std::ptrdiff_t>(rough), good.end());
         b = out;
       }, "normal: wrong format (color BC1, normal BC5, roughness BC4)"},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes = good;
    c.damage(bytes);
    assets::MaterialMaps out;
    out.tileSize = 9.0f;
    std::string error;
    EXPECT_FALSE(assets::readMaterialMaps(write("bad.mat", bytes), out, &error)) << c.name;
    EXPECT_EQ(error, c.want) << c.name;
    EXPECT_FLOAT_EQ(out.tileSize, 2.0f) << c.name;
    EXPECT_TRUE(out.color.blocks.empty()) << c.name;
  }
  assets::MaterialMaps out;
  std::string error;
  EXPECT_FALSE(assets::readMaterialMaps(path("missing.mat"), out, &error));
  EXPECT_EQ(error, "can't open");
}

TEST_F(MaterialFiles, AHeaderAskingForGigabytesFailsWithoutAllocatingThem) {
  // A BC5 colour map can't pass, so the giant sits in the colour slot as BC1
  // at the largest size and mip count the reader allows: 179 MB of blocks
  // claimed by a file of a few bytes.
  std::vector<char> bytes = {'M', 'A', 'T', '1', 0, 0, 0, 0x40};
  auto put = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  const std::uint64_t claimed = assets::bcChainBytes(1, 16384, 16384, 15);
  put(1); put(16384); put(16384); put(15); put(static_cast<std::uint32_t>(claimed));
  bytes.resize(bytes.size() + 64, 0);
  const std::string file = write("giant.mat", bytes);
  assets::MaterialMaps out;
  std::string error;
  const long before = peakKb();
  EXPECT_FALSE(assets::readMaterialMaps(file, out, &error));
  EXPECT_EQ(error, "truncated blocks");
  EXPECT_LT(peakKb() - before, 64L * 1024) << "the reader allocated what the header claimed";
}

TEST(MaterialValidation, Refusals) {
  struct Case {
    const char* name;
    std::function<void(assets::MaterialMaps&)> change;
    const char* want;
  } cases[] = {
      {"tile 0", [](assets::MaterialMaps& m) { m.tileSize = 0.0f; }, "tile size must be > 0 m (and <= 1000)"},
      {"tile 1001", [](assets::MaterialMaps& m) { m.tileSize = 1001.0f; }, "tile size must be > 0 m (and <= 1000)"},
      {"colour chain", [](assets::MaterialMaps& m) { m.color = map(1, 256, 256, 8); },
       "color: needs its full mip chain (down to 1x1)"},
      {"normal mips", [](assets::MaterialMaps& m) { m.normal = map(5, 8, 8, 5); }, "normal: bad mip count"},
      {"roughness size", [](assets::MaterialMaps& m) { m.roughness = map(4, 0, 4, 1); }, "roughness: bad size"},
      {"roughness bytes", [](assets::MaterialMaps& m) { m.roughness.blocks.pop_back(); },
       "roughness: byte count doesn't match its size and mips"},
  };
  for (const Case& c : cases) {
    auto m = goodMaterial();
    c.change(m);
    std::string error;
    EXPECT_FALSE(assets::validateMaterialMaps(m, &error)) << c.name;
    EXPECT_EQ(error, c.want) << c.name;
    EXPECT_FALSE(assets::writeMaterialMaps("/nonexistent/never.mat", m, nullptr)) << c.name;
  }
  auto m = goodMaterial();
  m.color = map(1, 256, 256, 9);
  m.normal = map(5, 256, 256, 3);
  EXPECT_TRUE(assets::validateMaterialMaps(m, nullptr));
  std::string error;
  EXPECT_FALSE(assets::writeMaterialMaps("/nonexistent/folder/a.mat", goodMaterial(), &error));
  EXPECT_EQ(error, "can't write");
}

}  // namespace
