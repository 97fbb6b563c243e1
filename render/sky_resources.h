#pragma once
// The small Vulkan objects the sky and the mountains each make alike: a
// sampler that wraps round the compass and clamps top and bottom, a set of
// one sampled image, and a pipeline layout of the frame's set and that set.
#include <vulkan/vulkan.h>

#include <cstdint>

namespace render {

VkSampler createAzimuthSampler(VkDevice device, const char* failure);
VkDescriptorSetLayout createImageSetLayout(VkDevice device, const char* failure);
VkPipelineLayout createFramePlusImageLayout(VkDevice device, VkDescriptorSetLayout frameSet,
                                            VkDescriptorSetLayout imageSet, std::uint32_t pushBytes,
                                            const char* failure);
// A pool of exactly one image set, the set, and its binding 0 written.
struct ImageSetFailures {
  const char* pool;
  const char* set;
};
void createImageSet(VkDevice device, VkDescriptorSetLayout layout, VkImageView view, VkSampler sampler,
                    const ImageSetFailures& failures, VkDescriptorPool* pool, VkDescriptorSet* set);

}  // namespace render
