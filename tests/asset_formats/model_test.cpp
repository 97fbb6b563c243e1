// SMC model files: files laid out byte by byte from the format's table, every
// refusal of the reader and the validator, what the writer writes (and that
// it goes through a temporary), and damaged counts that must fail before
// anything is allocated for them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "asset_formats/model.h"
#include "asset_formats/file_bytes.h"

namespace {

using Bytes = FileBytes;

void vertex(Bytes& b, float x, float y, float z) {
  b.f32(x).f32(y).f32(z).f32(0).f32(1).f32(0).f32(0.5f).f32(0.25f).f32(0.125f);
}

// The quad of the format's first example: 4 vertices, indices 0 1 2 2 1 3.
Bytes quadHeader(const char* magic, std::uint32_t boxes, std::uint32_t groups) {
  Bytes b;
  b.raw(magic, 4).u32(4).u32(6).u32(boxes);
  if (std::strcmp(magic, "SMC2") == 0) b.u32(groups);
  vertex(b, 0, 0, 0);
  vertex(b, 1, 0, 0);
  vertex(b, 0, 1, 0);
  vertex(b, 1, 1, 0);
  for (std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) b.u32(i);
  return b;
}

bool readBytes(const std::string& bytes, assets::Model& out, std::string& error) {
  std::istringstream in(bytes, std::ios::binary);
  return assets::readModel(in, out, &error);
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct ModelFiles : ::testing::Test {
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("orvane_smc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::filesystem::path dir;
};

TEST(ModelReader, ReadsTheExampleQuadWithBoxes) {
  Bytes b = quadHeader("SMC1", 2, 0);
  b.name("tub").u32(1).f32(0).f32(0.84f).f32(0).f32(0.61f).f32(0.26f).f32(0.43f);
  b.name("odd").u32(7).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
  assets::Model m;
  std::string error;
  ASSERT_TRUE(readBytes(b.data, m, error)) << error;
  ASSERT_EQ(m.vertices.size(), 4u);
  EXPECT_EQ(m.vertices[3].position, glm::vec3(1, 1, 0));
  EXPECT_EQ(m.vertices[3].color, glm::vec3(0.5f, 0.25f, 0.125f));
  EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_TRUE(m.groups.empty());
  ASSERT_EQ(m.boxes.size(), 2u);
  EXPECT_EQ(m.boxes[0].name, "tub");
  EXPECT_EQ(m.boxes[0].kind, 1u);
  EXPECT_EQ(m.boxes[0].halfExtents, glm::vec3(0.61f, 0.26f, 0.43f));
  EXPECT_EQ(m.boxes[1].kind, 0u);  // a kind other than 1 or 2 reads as 0
  EXPECT_EQ(m.boxes[1].centre, glm::vec3(1, 2, 3));
}

TEST(ModelReader, RefusesDamagedFilesAndLeavesTheModelEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const std::string quad = quadHeader("SMC1", 0, 0).data;
  std::string badIndex = quad;
  badIndex[badIndex.size() - 4] = 4;  // index equal to V
  std::string cutInBoxes = quadHeader("SMC1", 1, 0).data + std::string(20, '\0');
  const Case cases[] = {
      {"empty", "", "not an SMC1/SMC2 file"},
      {"other magic", "MAT1xxxxxxxxxxxx", "not an SMC1/SMC2 file"},
      {"short magic", "SMC", "not an SMC1/SMC2 file"},
      {"short header", Bytes().raw("SMC2", 4).u32(1).u32(3).u32(0).data, "truncated header"},
      {"too many vertices", Bytes().raw("SMC1", 4).u32(0x4000001).u32(0).u32(0).data, "bad counts"},
      {"too many indices", Bytes().raw("SMC1", 4).u32(0).u32(0x10000001).u32(0).data, "bad counts"},
      {"65537 boxes", Bytes().raw("SMC1", 4).u32(0).u32(0).u32(65537).data, "bad counts"},
      {"4097 groups", Bytes().raw("SMC2", 4).u32(0).u32(0).u32(0).u32(4097).data, "bad counts"},
      // Within the limits but far more than the file holds.
      {"20 bytes asking for 2 GiB", Bytes().raw("SMC2", 4).u32(0x4000000).u32(0x10000000).u32(0).u32(0).data,
       "truncated"},
      {"cut in the indices", quad.substr(0, quad.size() - 2), "truncated"},
      {"cut in the boxes", cutInBoxes, "truncated"},
      {"index equal to V", badIndex, "index out of range"},
  };
  for (const Case& c : cases) {
    assets::Model m;
    m.indices = {9, 9, 9};
    std::string error;
    const long before = peakKb();
    EXPECT_FALSE(readBytes(c.bytes, m, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_TRUE(m.vertices.empty() && m.indices.empty() && m.boxes.empty() && m.groups.empty()) << c.name;
    EXPECT_LT(peakKb() - before, 64 * 1024) << c.name << " allocated what its header claims";
  }
}

TEST(ModelReader, GroupsAreCheckedAfterReading) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::pair<std::uint32_t, std::uint32_t>>> groups;
    const char* message;  // null: reads
  };
  const Case cases[] = {
      {"one whole group", {{"glow", {3, 3}}}, nullptr},
      {"count 0 overlaps nothing", {{"a", {0, 6}}, {"b", {3, 0}}}, nullptr},
      {"not whole triangles", {{"head", {3, 4}}}, "group head: not whole triangles"},
      {"first not whole", {{"head", {1, 3}}}, "group head: not whole triangles"},
      {"past the indices", {{"load", {0, 9}}}, "group load: past the indices"},
      {"sum that overflows 32 bits", {{"load", {3, 0xFFFFFFFC}}}, "group load: past the indices"},
      {"overlap", {{"a", {0, 6}}, {"b", {3, 3}}}, "groups a and b overlap"},
      {"named twice", {{"a", {0, 3}}, {"a", {3, 3}}}, "group a named twice"},
      {"empty name", {{"", {0, 3}}}, "group name must be 1-15 characters"},
      {"16-byte name", {{"abcdefghijklmnop", {0, 3}}}, "group name must be 1-15 characters"},
  };
  for (const Case& c : cases) {
    Bytes b = quadHeader("SMC2", 0, static_cast<std::uint32_t>(c.groups.size()));
    for (const auto& g : c.groups) b.name(g.first).u32(g.second.first).u32(g.second.second);
    assets::Model m;
    std::string error;
    const bool ok = readBytes(b.data, m, error);
    if (!c.message) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
      EXPECT_EQ(m.groups.size(), c.groups.size()) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(error, c.message) << c.name;
      EXPECT_TRUE(m.indices.empty()) << c.name;
    }
  }
}

TEST(ModelReader, IgnoresWhatFollowsTheLastRecordAndTakesANullErrorPointer) {
  assets::Model m;
  std::string error;
  EXPECT_TRUE(readBytes(quadHeader("SMC1", 0, 0).data + "trailing", m, error));
  std::istringstream in("junk");
  EXPECT_FALSE(assets::readModel(in, m, nullptr));
  EXPECT_FALSE(assets::readModel("/nonexistent/model.smc", m, &error));
  EXPECT_EQ(error, "can't open");
}

TEST_F(ModelFiles, WriterLaysOutTheTableAndReadsBack) {
  assets::Model m;
  m.vertices = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}}};
  m.indices = {0, 2, 1};
  m.boxes.push_back({"a very long box name", 2, {1, 2, 3}, {0.5f, 0.5f, 0.5f}});
  std::string error;
  ASSERT_TRUE(assets::writeModel(path("one.smc"), m, &error)) << error;
  std::ifstream in(path("one.smc"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // No groups: "SMC1" and a 16-byte header.
  Bytes want;
  want.raw("SMC1", 4).u32(3).u32(3).u32(1);
  ASSERT_EQ(bytes.substr(0, 16), want.data);
  EXPECT_EQ(bytes.size(), 16u + 3 * 36 + 3 * 4 + 44);
  // A box name is cut to 15 bytes and ends in a zero.
  EXPECT_EQ(bytes.substr(16 + 108 + 12, 16), std::string("a very long box") + '\0');
  EXPECT_FALSE(std::filesystem::exists(path("one.smc.tmp")));

  m.groups.push_back({"head", 0, 3});
  ASSERT_TRUE(assets::writeModel(path("two.smc"), m, &error)) << error;
  assets::Model back;
  ASSERT_TRUE(assets::readModel(path("two.smc"), back, &error)) << error;
  EXPECT_EQ(back.indices, m.indices);
  EXPECT_EQ(back.vertices[2].color, glm::vec3(0, 0, 1));
  EXPECT_EQ(back.groups, m.groups);
  EXPECT_EQ(back.boxes[0].name, "a very long box");
  EXPECT_EQ(back.boxes[0].kind, 2u);
  EXPECT_EQ(std::filesystem::file_size(path("two.smc")), 20u + 108 + 12 + 44 + 24);
}

TEST_F(ModelFiles, TheWriterPutsEveryRecordWhereTheTableSays) {
  // The example quad with one box and one group, as an SMC2 file: header
  // with the group count, vertices (position, normal, colour), indices,
  // boxes (name, kind, centre, half extents), groups (name, first, count).
  assets::Model m;
  for (const glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1, 1, 0)})
    m.vertices.push_back({p, {0, 1, 0}, {0.5f, 0.25f, 0.125f}});
  m.indices = {0, 1, 2, 2, 1, 3};
  m.boxes.push_back({"tub", 1, {0, 0.84f, 0}, {0.61f, 0.26f, 0.43f}});
  m.groups.push_back({"load", 3, 3});
  std::string error;
  ASSERT_TRUE(assets::writeModel(path("quad.smc"), m, &error)) << error;
  std::ifstream in(path("quad.smc"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});

  Bytes want = quadHeader("SMC2", 1, 1);
  want.name("tub").u32(1).f32(0).f32(0.84f).f32(0).f32(0.61f).f32(0.26f).f32(0.43f);
  want.name("load").u32(3).u32(3);
  EXPECT_EQ(bytes, want.data);
}

TEST_F(ModelFiles, WriterRefusesInvalidModelsAndBadPathsWithoutTouchingTheOldFile) {
  assets::Model good;
  good.vertices.resize(3);
  good.indices = {0, 1, 2};
  std::string error;
  ASSERT_TRUE(assets::writeModel(path("keep.smc"), good, &error));
  const auto size = std::filesystem::file_size(path("keep.smc"));

  assets::Model bad = good;
  bad.groups.push_back({"x", 0, 6});
  EXPECT_FALSE(assets::writeModel(path("keep.smc"), bad, &error));
  EXPECT_EQ(error, "group x: past the indices");
  EXPECT_EQ(std::filesystem::file_size(path("keep.smc")), size);

  EXPECT_FALSE(assets::writeModel("/nonexistent/folder/a.smc", good, &error));
  EXPECT_EQ(error, "can't write /nonexistent/folder/a.smc");
  // A folder in the way of the rename: the temporary is made, then removed.
  std::filesystem::create_directories(dir / "taken.smc");
  EXPECT_FALSE(assets::writeModel(path("taken.smc"), good, &error));
  EXPECT_EQ(error, "write failed: " + path("taken.smc"));
  EXPECT_FALSE(std::filesystem::exists(path("taken.smc.tmp")));
}

}  // namespace
