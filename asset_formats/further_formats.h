#pragma once
// Further asset formats the program can read, though nothing in the game
// loads them yet: a font atlas image (FAT1), sets of solid models (FMS1 to
// FMS3), effect sheets (FXSH), vertex-animated models (ZMB1) and ordinary
// images (PNG, JPEG and the image library's other formats). None of them
// checks for bytes after its last record. Every count is checked against
// the bytes the file still holds before anything is sized for it.
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "render/scene.h"

namespace assets {

// RGBA, 4 bytes a pixel, level 0 first, levels halving to at least 1.
struct FontAtlas {
  std::uint32_t width = 0, height = 0, mipCount = 0;
  std::vector<std::uint8_t> pixels;
};

// A static vertex and two further floats (-1, -1 in an FMS1 file).
struct SolidVertex {
  render::StaticVertex base;
  float extra[2] = {-1.0f, -1.0f};
};
struct SolidMesh {
  std::vector<SolidVertex> vertices;
  std::vector<std::uint32_t> indices;
};
struct Solid {
  glm::vec3 position{0.0f};
  float size = 0.0f;
  std::int32_t kind = 0;
  bool operator==(const Solid&) const = default;
};
struct SolidModel {
  std::string name;
  std::int32_t kind = 0;
  float size = 0.0f;
  std::vector<SolidMesh> meshes;
  std::vector<Solid> solids;
};
struct SolidModelSet {
  bool wideVertices = false;  // FMS2 and FMS3
  bool hasSolids = false;     // FMS3
  std::vector<SolidModel> models;
};

// One byte a pixel, divided into columns x rows equal frames.
struct EffectSheet {
  std::uint32_t width = 0, height = 0, columns = 1, rows = 1;
  std::vector<std::uint8_t> pixels;
};

// RGBA, 4 bytes a pixel, rows from the top.
struct Image {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

struct MorphVertex {
  glm::vec3 position{0.0f}, normal{0.0f}, colour{0.0f};
  std::array<std::uint8_t, 4> extra4{};    // carried as stored
  std::array<std::uint8_t, 16> extra16{};  // carried as stored
  std::uint8_t region = 0;
};
struct MorphAnimation {
  std::string name;
  std::uint32_t frameCount = 0;
  std::array<std::uint8_t, 4> rate{};  // as stored
  bool loops = false;
  std::vector<glm::vec3> positions;  // frameCount x the model's frame vertex count
};
struct MorphModel {
  std::vector<MorphVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::uint32_t frameVertexCount = 0;
  std::vector<MorphAnimation> animations;
  std::vector<std::string> names;
  std::vector<glm::vec3> headPoints;
  bool hasRegions = false;
};

bool readFontAtlas(const std::string& path, FontAtlas& out, std::string* error);
bool readFontAtlas(std::istream& in, FontAtlas& out, std::string* error);
// On failure the models read before the failing one stay in the set.
bool readSolidModelSet(const std::string& path, SolidModelSet& out, std::string* error);
bool readSolidModelSet(std::istream& in, SolidModelSet& out, std::string* error);
bool readEffectSheet(const std::string& path, EffectSheet& out, std::string* error);
bool readEffectSheet(std::istream& in, EffectSheet& out, std::string* error);
bool readMorphModel(const std::string& path, MorphModel& out, std::string* error);
bool readMorphModel(std::istream& in, MorphModel& out, std::string* error);
// Leaves the image as it was on failure. Images above 16384 x 16384 pixels
// are refused before they are decoded.
bool loadImage(const std::string& path, Image& out, std::string* error);
bool decodeImage(const std::string& name, const std::vector<std::uint8_t>& bytes, Image& out, std::string* error);

}  // namespace assets
