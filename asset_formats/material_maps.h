#pragma once
// MAT1 material files: a tile size and three block-compressed maps (colour
// BC1 with its full mip chain, normal BC5, roughness BC4).
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace assets {

struct BlockMap {
  std::uint32_t format = 1;  // 1 BC1, 4 BC4, 5 BC5
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mipCount = 0;
  std::vector<std::uint8_t> blocks;  // every level, level 0 first
};

struct MaterialMaps {
  float tileSize = 2.0f;  // metres covered by one repeat of the texture
  BlockMap color;
  BlockMap normal;
  BlockMap roughness;
};

bool readMaterialMaps(const std::string& path, MaterialMaps& out, std::string* error);
bool readMaterialMaps(std::istream& in, MaterialMaps& out, std::string* error);
bool validateMaterialMaps(const MaterialMaps& maps, std::string* error);
bool writeMaterialMaps(const std::string& path, const MaterialMaps& maps, std::string* error);

// The Vulkan format code a map's blocks would upload as (VkFormat values,
// kept numeric so this folder needs no Vulkan header).
std::uint32_t blockVkFormat(std::uint32_t format);

}  // namespace assets
