#include "render/spirv_check.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace render {
namespace {

constexpr std::uint32_t kMagic = 0x07230203;
constexpr std::size_t kHeaderWords = 5;
// SPIR-V's own limit on ids: no module a compiler writes has more.
constexpr std::uint32_t kMostIds = 4194303;
constexpr std::uint16_t kOpEntryPoint = 15, kOpFunction = 54, kOpFunctionEnd = 56;

// The operands of the instructions shader compilers write, one letter a
// word (or a run of words):
//   T  the result type (an id used)      R  the result id (an id made)
//   I  an id used                        L  one literal word
//   S  a literal string, to its zero     o  an id used, when one is left
//   i  every word left is an id used     ?  the words left are not looked at
// An instruction must hold every operand up to the first lower-case letter
// or "?". An opcode not in the table is skipped whole; since it may make ids
// itself, a module holding one is not checked for ids used but never made.
struct OpForm {
  std::uint16_t opcode;
  const char* operands;
};

constexpr OpForm kForms[] = {
    {0, ""},         {1, "TR"},       {2, "S"},        {3, "LLo?"},     {4, "S"},        {5, "IS"},
    {6, "ILS"},      {7, "RS"},       {8, "ILL"},      {10, "S"},       {11, "RS"},      {12, "TRIL?"},
    {14, "LL"},      {15, "LISi"},    {16, "IL?"},     {17, "L"},       {19, "R"},       {20, "R"},
    {21, "RLL"},     {22, "RL?"},     {23, "RIL"},     {24, "RIL"},     {25, "RILLLLLL?"},
    {26, "R"},       {27, "RI"},      {28, "RII"},     {29, "RI"},      {30, "Ri"},      {31, "RS"},
    {32, "RLI"},     {33, "RIi"},     {39, "IL"},      {41, "TR"},      {42, "TR"},      {43, "TRL?"},
    {44, "TRi"},     {45, "TRLLL"},   {46, "TR"},      {48, "TR"},      {49, "TR"},      {50, "TRL?"},
    {51, "TRi"},     {52, "TRL?"},    {54, "TRLI"},    {55, "TR"},      {56, ""},        {57, "TRIi"},
    {59, "TRLo"},    {60, "TRIII"},   {61, "TRI?"},    {62, "II?"},     {63, "II?"},     {64, "III?"},
    {65, "TRIi"},    {66, "TRIi"},    {67, "TRIIi"},   {68, "TRIL"},    {70, "TRIIi"},   {71, "IL?"},
    {72, "ILL?"},    {73, "R"},       {74, "Ii"},      {75, "I?"},      {77, "TRII"},    {78, "TRIII"},
    {79, "TRII?"},   {80, "TRi"},     {81, "TRI?"},    {82, "TRII?"},   {83, "TRI"},     {84, "TRI"},
    {86, "TRII"},    {87, "TRII?"},   {88, "TRII?"},   {89, "TRIII?"},  {90, "TRIII?"},  {91, "TRII?"},
    {92, "TRII?"},   {93, "TRIII?"},  {94, "TRIII?"},  {95, "TRII?"},   {96, "TRIII?"},  {97, "TRIII?"},
    {98, "TRII?"},   {99, "III?"},    {100, "TRI"},    {101, "TRI"},    {102, "TRI"},    {103, "TRII"},
    {104, "TRI"},    {105, "TRII"},   {106, "TRI"},    {107, "TRI"},    {123, "TRIL"},   {168, "TRI"},
    {169, "TRIII"},  {200, "TRI"},    {201, "TRIIII"}, {202, "TRIII"},  {203, "TRIII"},  {204, "TRI"},
    {205, "TRI"},    {218, ""},       {219, ""},       {224, "III"},    {225, "II"},     {227, "TRIII"},
    {228, "IIII"},   {229, "TRIIII"}, {230, "TRIIIIII"},                {232, "TRIII"},  {233, "TRIII"},
    {245, "TRi"},    {246, "IIL?"},   {247, "IL"},     {248, "R"},      {249, "I"},      {250, "III?"},
    {251, "II?"},    {252, ""},       {253, ""},       {254, "I"},      {255, ""},       {256, "IL"},
    {257, "IL"},     {317, ""},       {330, "S"},      {331, "ILi"},    {332, "ILi"},    {400, "TRI"},
    {401, "TRII"},   {402, "TRII"},   {403, "TRII"},   {4416, ""},      {5380, ""},      {5381, "TR"},
    {5632, "IL?"},   {5633, "ILL?"},
};

// Runs of opcodes that share one form: conversions and one-operand tests
// (an id in), and the arithmetic, comparisons, bit operations and atomics
// that take two ids.
struct OpRun {
  std::uint16_t first, last;
  const char* operands;
};
constexpr OpRun kRuns[] = {
    {109, 122, "TRI"}, {124, 124, "TRI"}, {126, 127, "TRI"}, {128, 152, "TRII"}, {154, 160, "TRI"},
    {161, 167, "TRII"}, {170, 191, "TRII"}, {194, 199, "TRII"}, {207, 215, "TRI"}, {234, 242, "TRIIII"},
};

const std::unordered_map<std::uint16_t, const char*>& forms() {
  static const std::unordered_map<std::uint16_t, const char*> table = [] {
    std::unordered_map<std::uint16_t, const char*> t;
    for (const OpForm& f : kForms) t[f.opcode] = f.operands;
    for (const OpRun& r : kRuns)
      for (unsigned op = r.first; op <= r.last; ++op) t[static_cast<std::uint16_t>(op)] = r.operands;
    return t;
  }();
  return table;
}

std::string at(std::size_t word) { return " at word " + std::to_string(word); }

bool hasZeroByte(std::uint32_t word) {
  for (int b = 0; b < 4; ++b)
    if (((word >> (8 * b)) & 0xFF) == 0) return true;
  return false;
}

struct IdUse {
  std::uint32_t id;
  std::size_t word;
};

}  // namespace

std::string spirvProblem(const void* bytes, std::size_t size) {
  if (size < kHeaderWords * 4) return "shorter than a SPIR-V header (" + std::to_string(size) + " bytes)";
  if (size % 4 != 0) return "not a whole number of 32-bit words (" + std::to_string(size) + " bytes)";
  std::vector<std::uint32_t> words(size / 4);
  std::memcpy(words.data(), bytes, size);
  if (words[0] != kMagic) return "no SPIR-V magic number";
  const std::uint32_t bound = words[3];
  if (bound == 0 || bound > kMostIds) return "an id bound of " + std::to_string(bound);

  std::vector<bool> made(bound, false);
  std::vector<IdUse> uses;
  bool everyOpKnown = true, entryPoint = false, inFunction = false;
  std::size_t functions = 0;
  auto idInBound = [&](std::uint32_t id, std::size_t word) -> std::string {
    if (id == 0 || id >= bound)
      return "id " + std::to_string(id) + at(word) + " is outside the id bound " + std::to_string(bound);
    return {};
  };

  for (std::size_t i = kHeaderWords; i < words.size();) {
    const std::uint32_t count = words[i] >> 16;
    const auto opcode = static_cast<std::uint16_t>(words[i] & 0xFFFF);
    const std::string instruction = "the instruction" + at(i) + " (opcode " + std::to_string(opcode) + ")";
    if (count == 0) return instruction + " has a word count of 0";
    if (count > words.size() - i) return instruction + " runs past the end of the file";
    const std::size_t end = i + count;

    if (opcode == kOpEntryPoint) entryPoint = true;
    if (opcode == kOpFunction) {
      if (inFunction) return "a function begins inside another" + at(i);
      inFunction = true;
      ++functions;
    } else if (opcode == kOpFunctionEnd) {
      if (!inFunction) return "a function ends where none began" + at(i);
      inFunction = false;
    }

    const auto form = forms().find(opcode);
    if (form == forms().end()) {
      everyOpKnown = false;
      i = end;
      continue;
    }
    std::size_t w = i + 1;
    for (const char* p = form->second; *p != '\0' && *p != '?'; ++p) {
      const char kind = *p;
      if (kind == 'i') {
        for (; w < end; ++w) uses.push_back({words[w], w});
        break;
      }
      if (w >= end) {
        if (kind == 'o') break;
        return instruction + " is too short for its operands";
      }
      switch (kind) {
        case 'R': {
          if (std::string problem = idInBound(words[w], w); !problem.empty()) return problem;
          if (made[words[w]]) return "id " + std::to_string(words[w]) + " is made twice, the second time" + at(w);
          made[words[w]] = true;
          ++w;
          break;
        }
        case 'T':
        case 'I':
        case 'o': uses.push_back({words[w], w}); ++w; break;
        case 'L': ++w; break;
        case 'S':
          while (w < end && !hasZeroByte(words[w])) ++w;
          if (w >= end) return instruction + " is too short for its operands";
          ++w;
          break;
        default: break;
      }
    }
    i = end;
  }

  for (const IdUse& use : uses) {
    if (std::string problem = idInBound(use.id, use.word); !problem.empty()) return problem;
    if (everyOpKnown && !made[use.id])
      return "id " + std::to_string(use.id) + ", used" + at(use.word) + ", is never made";
  }
  if (inFunction) return "the file ends inside a function";
  if (!entryPoint) return "no entry point";
  if (functions == 0) return "no function";
  return {};
}

}  // namespace render
