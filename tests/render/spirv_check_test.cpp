// The check every shader passes before a driver sees it: damaged modules
// built word by word, and the game's own shaders whole and cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/spirv_check.h"

namespace {

using Words = std::vector<std::uint32_t>;

std::uint32_t op(std::uint16_t opcode, std::uint16_t count) { return (std::uint32_t{count} << 16) | opcode; }

// The smallest whole vertex shader: an entry point "main" whose function
// returns at once. Ids: 2 void, 3 the function type, 4 main, 5 its label.
Words smallShader() {
  return {
      0x07230203, 0x00010000, 0, 6, 0,  // magic, version 1.0, generator, bound 6, schema
      op(17, 2), 1,                     // OpCapability Shader
      op(14, 3), 0, 1,                  // OpMemoryModel Logical GLSL450
      op(15, 5), 0, 4, 0x6E69616D, 0,   // OpEntryPoint Vertex %4 "main"
      op(19, 2), 2,                     // OpTypeVoid %2
      op(33, 3), 3, 2,                  // OpTypeFunction %3 %2
      op(54, 5), 2, 4, 0, 3,            // OpFunction %2 %4 None %3
      op(248, 2), 5,                    // OpLabel %5
      op(253, 1),                       // OpReturn
      op(56, 1),                        // OpFunctionEnd
  };
}
// Word positions in smallShader.
constexpr std::size_t kEntryPointAt = 10, kTypeVoidAt = 15, kFunctionAt = 20, kLabelAt = 25, kReturnAt = 27,
                      kFunctionEndAt = 28;

std::string problemOf(const Words& w) { return render::spirvProblem(w.data(), w.size() * 4); }

TEST(SpirvCheck, AWholeModulePasses) { EXPECT_EQ(problemOf(smallShader()), ""); }

TEST(SpirvCheck, DamagedModulesAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    Words words;
    const char* problem;
  };
  auto with = [](auto change) {
    Words w = smallShader();
    change(w);
    return w;
  };
  auto cutTo = [](std::size_t n) {
    Words w = smallShader();
    w.resize(n);
    return w;
  };
  const Case cases[] = {
      {"header only", cutTo(5), "no entry point"},
      {"magic swapped", with([](Words& w) { w[0] = 0x03022307; }), "no SPIR-V magic number"},
      {"text", with([](Words& w) { w[0] = 0x20746F6E; }), "no SPIR-V magic number"},
      {"bound 0", with([](Words& w) { w[3] = 0; }), "an id bound of 0"},
      {"bound past the limit", with([](Words& w) { w[3] = 4194304; }), "an id bound of 4194304"},
      {"bound below an id made", with([](Words& w) { w[3] = 5; }), "id 5 at word 26 is outside the id bound 5"},
      {"an id used past the bound",
       with([](Words& w) { w[kFunctionAt + 4] = 9; }), "id 9 at word 24 is outside the id bound 6"},
      {"an id 0 made", with([](Words& w) { w[kLabelAt + 1] = 0; }), "id 0 at word 26 is outside the id bound 6"},
      {"an id made twice", with([](Words& w) { w[kLabelAt + 1] = 4; }),
       "id 4 is made twice, the second time at word 26"},
      {"word count 0", with([](Words& w) { w[kReturnAt] = op(253, 0); }),
       "the instruction at word 27 (opcode 253) has a word count of 0"},
      {"the last instruction past the end", with([](Words& w) { w[kFunctionEndAt] = op(56, 2); }),
       "the instruction at word 28 (opcode 56) runs past the end of the file"},
      {"a word count past the end", with([](Words& w) { w[kTypeVoidAt] = op(19, 200); }),
       "the instruction at word 15 (opcode 19) runs past the end of the file"},
      {"operands missing", with([](Words& w) {
         w[kLabelAt] = op(248, 1);
         w[kLabelAt + 1] = op(0, 1);  // an OpNop keeps the words in step
       }),
       "the instruction at word 25 (opcode 248) is too short for its operands"},
      {"a string without its end", with([](Words& w) { w[kEntryPointAt + 4] = 0x41414141; }),
       "the instruction at word 10 (opcode 15) is too short for its operands"},
      // Cut where an instruction ends: each reads as a module, and the
      // driver would be handed ids that nothing makes.
      {"cut before the types", cutTo(kTypeVoidAt), "id 4, used at word 12, is never made"},
      {"cut before the function", cutTo(kFunctionAt), "id 4, used at word 12, is never made"},
      {"cut before the return", cutTo(kReturnAt), "the file ends inside a function"},
      {"cut before the function's end", cutTo(kFunctionEndAt), "the file ends inside a function"},
      {"no entry point", with([](Words& w) { w.erase(w.begin() + kEntryPointAt, w.begin() + kTypeVoidAt); }),
       "no entry point"},
      {"a function inside a function", with([](Words& w) {
         w.erase(w.begin() + kFunctionEndAt);
         const Words second = {op(54, 5), 2, 1, 0, 3, op(56, 1), op(56, 1)};
         w.insert(w.end(), second.begin(), second.end());
       }),
       "a function begins inside another at word 28"},
      {"a function end with no function", with([](Words& w) { w.push_back(op(56, 1)); }),
       "a function ends where none began at word 29"},
  };
  for (const Case& c : cases) EXPECT_EQ(problemOf(c.words), c.problem) << c.what;
}

TEST(SpirvCheck, ShortOrBrokenFilesAreRefusedByTheirSize) {
  const Words whole = smallShader();
  const auto* bytes = reinterpret_cast<const unsigned char*>(whole.data());
  struct Case {
    std::size_t size;
    const char* problem;
  } cases[] = {
      {0, "shorter than a SPIR-V header (0 bytes)"},
      {19, "shorter than a SPIR-V header (19 bytes)"},
      {whole.size() * 4 - 2, "not a whole number of 32-bit words (114 bytes)"},
      {whole.size() * 4 - 1, "not a whole number of 32-bit words (115 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(render::spirvProblem(bytes, c.size), c.problem) << c.size;
}

// An instruction the table does not know is stepped over by its word count:
// a module that holds one still passes, and ids it may make are not asked
// after.
TEST(SpirvCheck, UnknownInstructionsAreSteppedOver) {
  Words w = smallShader();
  const Words unknown = {op(6000, 3), 77, 78};
  w.insert(w.begin() + kTypeVoidAt, unknown.begin(), unknown.end());
  EXPECT_EQ(problemOf(w), "");
  w[kTypeVoidAt] = op(6000, 40);
  EXPECT_EQ(problemOf(w), "the instruction at word 15 (opcode 6000) runs past the end of the file");
}

std::vector<std::filesystem::path> gameShaders() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ORVANE_PROGRAM_DIR) / "shaders"))
    if (e.path().extension() == ".spv") files.push_back(e.path());
  return files;
}

// The game's shaders pass whole, and none passes cut short at any word: a
// cut at an instruction's end is exactly what once reached the driver.
TEST(SpirvCheck, EveryGameShaderPassesWholeAndNoneCutShort) {
  const auto files = gameShaders();
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(render::spirvProblem(bytes.data(), bytes.size()), "") << path;
    for (std::size_t size = 0; size < bytes.size(); size += 4)
      EXPECT_NE(render::spirvProblem(bytes.data(), size), "") << path << " cut to " << size << " bytes";
  }
}

}  // namespace
