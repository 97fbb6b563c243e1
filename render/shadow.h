#pragma once
// Resources for shadow mapping and skinned or instanced meshes. The frame
// does not use them yet: the shaders see a shadow map cleared to depth 1.0
// and bone memory nothing writes.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "render/gpu_types.h"

namespace render {

struct VkCore;

struct ShadowMap {
  GpuImage image;
  VkSampler sampler = VK_NULL_HANDLE;  // depth comparison, less-or-equal

  void create(VkCore& core, std::uint32_t size);
  void beginPass(VkCommandBuffer cmd) const;
  void endPass(VkCommandBuffer cmd) const;
  void destroy(VkCore& core);
  VkDescriptorImageInfo imageInfo() const;
};

// Room for 128 matrices of 4 x 4 floats a skinned instance.
constexpr std::uint32_t kBoneRegionBytes = 8192;
constexpr std::uint32_t kBonesPerInstance = 128;

struct BoneBuffer {
  struct Frame {
    VkBuffer buffer = VK_NULL_HANDLE;
    MemoryAllocation* allocation = nullptr;
    void* mapped = nullptr;
  };
  std::vector<Frame> frames;
  std::uint32_t capacity = 0;

  void create(VkCore& core, std::uint32_t instances, std::uint32_t framesInFlight);
  VkDescriptorBufferInfo bufferInfo(std::uint32_t frame) const;
  void write(std::uint32_t frame, std::uint32_t instance, const float* matrices, std::uint32_t count);
  void destroy(VkCore& core);
};

struct SkinnedVertex {
  float position[3];
  float normal[3];
  float color[3];
  std::uint8_t bones[4];
  float weights[4];
  std::uint32_t extra;
};
static_assert(sizeof(SkinnedVertex) == 60);

void shadowPipelineSetup(PipelineDesc& desc);
VertexLayout skinnedVertexLayout();
VertexLayout instancedVertexLayout();

}  // namespace render
