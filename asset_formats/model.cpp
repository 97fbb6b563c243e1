/*
 * Converts a model between memory and its binary form: vertices, indices, named boxes and, in SMC2
 * only, named index ranges called groups. Reading goes from header to limits to a size check
 * before it allocates, then builds a local model that reaches the caller only if validateModel and
 * the index check pass. Writing validates, checks the limits and serialises the whole model in
 * memory before the file is touched. readModel and modelBytes must keep the same field order.
 */
#include "asset_formats/model.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "asset_formats/asset_file.h"

namespace assets {
namespace {

// Record sizes in the file: a vertex is nine floats (36), a box is name 16 + kind 4 + two vectors
// 24 (44), and a group is name 16 + first 4 + count 4 (24).
constexpr std::size_t kVertexBytes = 36, kIndexBytes = 4, kBoxBytes = 44, kGroupBytes = 24, kNameBytes = 16;

std::string readName(std::istream& in) {
  char raw[kNameBytes] = {};
  in.read(raw, kNameBytes);
  return std::string(raw, strnlen(raw, kNameBytes));
}

void writeName(std::ostream& out, const std::string& name) {
  char raw[kNameBytes] = {};
  // At most 15 bytes are copied, so the last one stays zero and longer names are cut. readName
  // also accepts a field with no zero and returns all 16 characters, which validateModel then
  // refuses for a group.
  std::memcpy(raw, name.data(), name.size() < kNameBytes - 1 ? name.size() : kNameBytes - 1);
  out.write(raw, kNameBytes);
}

void writeVec3(std::ostream& out, const glm::vec3& v) {
  writeF32(out, v.x);
  writeF32(out, v.y);
  writeF32(out, v.z);
}

glm::vec3 readVec3(std::istream& in) {
  float v[3] = {};
  // The qualifier is needed because this function's own name hides the two-argument one in the
  // enclosing namespace.
  assets::readVec3(in, v);
  return glm::vec3(v[0], v[1], v[2]);
}

bool failEmpty(Model& out, std::string* error, const std::string& message) {
  out = Model{};
  return fail(error, message);
}

}  // namespace

bool readModel(const std::string& path, Model& out, std::string* error) {
  out = Model{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "can't open");
  return readModel(in, out, error);
}

bool readModel(std::istream& in, Model& out, std::string* error) {
  out = Model{};
  char magic[4] = {};
  in.read(magic, 4);
  const bool v1 = in.gcount() == 4 && std::memcmp(magic, "SMC1", 4) == 0;
  const bool v2 = in.gcount() == 4 && std::memcmp(magic, "SMC2", 4) == 0;
  if (!v1 && !v2) return fail(error, "not an SMC1/SMC2 file");
  std::uint32_t v = 0, i = 0, b = 0, g = 0;
  // An SMC1 header has no group count, so g stays 0 and the size sum and group loop below need no
  // version test.
  if (!readU32(in, v) || !readU32(in, i) || !readU32(in, b) || (v2 && !readU32(in, g))) {
    return fail(error, "truncated header");
  }
  if (v > kMaxModelVertices || i > kMaxModelIndices || b > kMaxModelBoxes || g > kMaxModelGroups) {
    return fail(error, "bad counts");
  }
  // Even within the limits a 20-byte file could ask for gigabytes: the
  // records must be in the file before anything is sized for them.
  const std::uint64_t need = std::uint64_t{v} * kVertexBytes + std::uint64_t{i} * kIndexBytes +
                             std::uint64_t{b} * kBoxBytes + std::uint64_t{g} * kGroupBytes;
  if (bytesLeft(in) < need) return fail(error, "truncated");

  Model model;
  model.vertices.resize(v);
  // Copies straight over the vector's memory, so render::StaticVertex must stay exactly nine
  // packed floats in the file's order. An added member or padding would shift every vertex after
  // the first.
  in.read(reinterpret_cast<char*>(model.vertices.data()), static_cast<std::streamsize>(std::uint64_t{v} * kVertexBytes));
  model.indices.resize(i);
  in.read(reinterpret_cast<char*>(model.indices.data()), static_cast<std::streamsize>(std::uint64_t{i} * kIndexBytes));
  for (std::uint32_t k = 0; k < b && in.good(); ++k) {
    ModelBox box;
    box.name = readName(in);
    readU32(in, box.kind);
    // Unknown kinds become 0, so writing the model back does not restore the stored number.
    if (box.kind != 1 && box.kind != 2) box.kind = 0;
    box.centre = readVec3(in);
    box.halfExtents = readVec3(in);
    model.boxes.push_back(std::move(box));
  }
  for (std::uint32_t k = 0; k < g && in.good(); ++k) {
    ModelGroup group;
    group.name = readName(in);
    readU32(in, group.first);
    readU32(in, group.count);
    model.groups.push_back(std::move(group));
  }
  if (!in.good()) return failEmpty(out, error, "truncated");
  if (!validateModel(model, error)) return false;
  // validateModel looks only at groups, so index values are checked here, while out is still
  // empty.
  for (std::uint32_t index : model.indices) {
    if (index >= v) return fail(error, "index out of range");
  }
  out = std::move(model);
  return true;
}

bool validateModel(const Model& model, std::string* error) {
  const std::uint64_t indexCount = model.indices.size();
  for (std::size_t k = 0; k < model.groups.size(); ++k) {
    const ModelGroup& group = model.groups[k];
    if (group.name.empty() || group.name.size() > 15) return fail(error, "group name must be 1-15 characters");
    if (group.first % 3 != 0 || group.count % 3 != 0) return fail(error, "group " + group.name + ": not whole triangles");
    // With first 4294967295 and count 3, both multiples of 3, a 32-bit sum would wrap to 2 and
    // pass the next test.
    const std::uint64_t end = std::uint64_t{group.first} + group.count;
    if (end > indexCount) return fail(error, "group " + group.name + ": past the indices");
    for (std::size_t e = 0; e < k; ++e) {
      const ModelGroup& earlier = model.groups[e];
      if (earlier.name == group.name) return fail(error, "group " + group.name + " named twice");
      const std::uint64_t earlierEnd = std::uint64_t{earlier.first} + earlier.count;
      // Ranges exclude their end: 0-6 and 6-12 only touch, while 0-6 and 3-9 overlap. Without the
      // count tests, an empty group at 3 would clash with 0-6.
      if (earlier.count > 0 && group.count > 0 && group.first < earlierEnd && earlier.first < end) {
        return fail(error, "groups " + earlier.name + " and " + group.name + " overlap");
      }
    }
  }
  return true;
}

std::string modelBytes(const Model& model) {
  std::ostringstream out(std::ios::binary);
  // A model without groups is written as SMC1, even if it was read from an SMC2 file.
  const bool v2 = !model.groups.empty();
  out.write(v2 ? "SMC2" : "SMC1", 4);
  writeU32(out, static_cast<std::uint32_t>(model.vertices.size()));
  writeU32(out, static_cast<std::uint32_t>(model.indices.size()));
  writeU32(out, static_cast<std::uint32_t>(model.boxes.size()));
  if (v2) writeU32(out, static_cast<std::uint32_t>(model.groups.size()));
  for (const render::StaticVertex& vertex : model.vertices) {
    writeVec3(out, vertex.position);
    writeVec3(out, vertex.normal);
    writeVec3(out, vertex.color);
  }
  for (std::uint32_t index : model.indices) writeU32(out, index);
  for (const ModelBox& box : model.boxes) {
    writeName(out, box.name);
    writeU32(out, box.kind);
    writeVec3(out, box.centre);
    writeVec3(out, box.halfExtents);
  }
  for (const ModelGroup& group : model.groups) {
    writeName(out, group.name);
    writeU32(out, group.first);
    writeU32(out, group.count);
  }
  return out.str();
}

bool writeModel(const std::string& path, const Model& model, std::string* error) {
  if (!validateModel(model, error)) return false;
  if (model.vertices.size() > kMaxModelVertices || model.indices.size() > kMaxModelIndices ||
      model.boxes.size() > kMaxModelBoxes || model.groups.size() > kMaxModelGroups) {
    return fail(error, "bad counts");
  }
  return writeAssetFile(path, modelBytes(model), error, "can't write " + path, "write failed: " + path);
}

// The pointer refers into model.groups and dangles once that vector reallocates or the model is
// gone; null means no group has the name.
const ModelGroup* findGroup(const Model& model, const std::string& name) {
  for (const ModelGroup& group : model.groups) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

}  // namespace assets
