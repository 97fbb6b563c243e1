#pragma once
// SMC model files: the hand-made meshes of the tools and the props. A model
// is a triangle list of static vertices with named boxes (kind 1 marks a
// collision box) and named index ranges ("glow", "load", "head", ...).
// "SMC1" has no groups, "SMC2" adds them.
#include <glm/vec3.hpp>

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "render/scene.h"

namespace assets {

struct ModelBox {
  std::string name;
  std::uint32_t kind = 0;  // 1 collision box, 2 kept as it is, anything else reads as 0
  glm::vec3 centre{0.0f};
  glm::vec3 halfExtents{0.0f};
  bool operator==(const ModelBox&) const = default;
};

// The triangles indices[first] .. indices[first + count - 1].
struct ModelGroup {
  std::string name;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool operator==(const ModelGroup&) const = default;
};

struct Model {
  std::vector<render::StaticVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<ModelBox> boxes;
  std::vector<ModelGroup> groups;
};

// Limits of a header; they bound what a damaged file can ask for.
constexpr std::uint32_t kMaxModelVertices = 0x4000000;
constexpr std::uint32_t kMaxModelIndices = 0x10000000;
constexpr std::uint32_t kMaxModelBoxes = 0x10000;
constexpr std::uint32_t kMaxModelGroups = 4096;

// The model is empty after any failure.
bool readModel(const std::string& path, Model& out, std::string* error);
bool readModel(std::istream& in, Model& out, std::string* error);
bool writeModel(const std::string& path, const Model& model, std::string* error);
// The groups are whole triangles inside the indices, named once, apart.
bool validateModel(const Model& model, std::string* error);
// The file's bytes as the writer lays them out (the model must be valid).
std::string modelBytes(const Model& model);

// The first group of that name, or null.
const ModelGroup* findGroup(const Model& model, const std::string& name);

}  // namespace assets
