#pragma once
// The renderer's building blocks on top of the core: files and shaders,
// image barriers, samplers, descriptor and pipeline layouts, vertex layouts
// and descriptor writes. The VkCore resource methods live in gpu_resources.cpp.
#include <vulkan/vulkan.h>

#include <string>
#include <vector>

#include "render/gpu_types.h"

namespace render {

struct VkCore;

// The whole file; throws "failed to open " + path.
std::vector<char> readFile(const std::string& path);
// The module of folder + "/" + name; throws "damaged shader " + path + ": "
// and the reason for a file that is cut short or not SPIR-V at all
// (spirvProblem), before the driver sees it. On any thread.
VkShaderModule loadShader(VkCore& core, const std::string& folder, const std::string& name);
// The file name a module was loaded from by loadShader ("unnamed" for one it
// did not load, "none" for no module), as a failed pipeline names it.
std::string shaderNameOf(VkShaderModule module);
// A data file beside the program ("data/<name>"), else the source tree's copy.
std::string dataPath(const std::string& name);

// One image barrier. The range covers every mip level and layer from the
// first unless told otherwise, so an upload of a whole chain moves it all.
void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                  VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess, VkPipelineStageFlags2 dstStages,
                  VkAccessFlags2 dstAccess, VkImageAspectFlags aspect, std::uint32_t baseMip = 0,
                  std::uint32_t mipCount = VK_REMAINING_MIP_LEVELS, std::uint32_t layerCount = VK_REMAINING_ARRAY_LAYERS);

// One copy per mip level of a chain stored back to back, level 0 first,
// tightly packed; levels halve down to 1 x 1 and stay there.
std::vector<VkBufferImageCopy> mipLevelCopies(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                              std::uint32_t bytesPerTexel);

// A global memory barrier: writes of one stage made visible to another.
void memoryBarrier(VkCommandBuffer cmd, VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess,
                   VkPipelineStageFlags2 dstStages, VkAccessFlags2 dstAccess);

// Barriers gathered into one command. A device that draws on the CPU
// (lavapipe) waits at a barrier for all the work before it, unless the
// barrier is its command buffer's first or last command; a frame's barriers
// stand at its two ends so that it can be set up while the frame before is
// still being shaded.
struct BarrierBatch {
  static constexpr int kMost = 4;
  VkImageMemoryBarrier2 images[kMost] = {};
  VkMemoryBarrier2 memory[kMost] = {};
  std::uint32_t imageCount = 0, memoryCount = 0;
  void image(VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout, VkPipelineStageFlags2 srcStages,
             VkAccessFlags2 srcAccess, VkPipelineStageFlags2 dstStages, VkAccessFlags2 dstAccess,
             VkImageAspectFlags aspect, std::uint32_t baseMip = 0, std::uint32_t mipCount = VK_REMAINING_MIP_LEVELS,
             std::uint32_t layerCount = VK_REMAINING_ARRAY_LAYERS);
  void global(VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess, VkPipelineStageFlags2 dstStages,
              VkAccessFlags2 dstAccess);
  // Records them all (nothing when there are none).
  void record(VkCommandBuffer cmd) const;
};

VkSampler createSampler(VkDevice device, VkFilter filter, VkSamplerAddressMode mode);
VkDescriptorSetLayout createFrameSetLayout(VkDevice device);
VkPipelineLayout createPipelineLayout(VkDevice device, VkDescriptorSetLayout layout);
VertexLayout staticVertexLayout();

// Descriptor writes gathered for one update call. The infos must outlive the
// update, so the caller keeps them.
void addImageWrites(std::vector<VkWriteDescriptorSet>& writes, VkDescriptorSet set, std::uint32_t firstBinding,
                    const VkDescriptorImageInfo* infos);
void addFrameWrite(std::vector<VkWriteDescriptorSet>& writes, VkDescriptorSet set, std::uint32_t binding,
                   VkDescriptorType type, const VkDescriptorImageInfo* image, const VkDescriptorBufferInfo* buffer);

}  // namespace render
