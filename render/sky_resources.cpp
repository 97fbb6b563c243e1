/*
 * Builds the Vulkan objects that let a draw sample one image beside the frame's own descriptor
 * set. The layout from createImageSetLayout goes both into createFramePlusImageLayout and into
 * createImageSet, so the pipeline and the bound set agree on it. Each Vulkan result goes to
 * checkResult with the caller's failure text. Handles pass to the caller, and nothing here keeps
 * or destroys them.
 */
#include "render/sky_resources.h"

#include <vector>

#include "render/gpu_resources.h"
#include "render/vk_core.h"

namespace render {

VkSampler createAzimuthSampler(VkDevice device, const char* failure) {
  VkSamplerCreateInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  si.magFilter = si.minFilter = VK_FILTER_LINEAR;
  si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  // Repeating in U lets the filter blend the last column with the first, so no seam shows where
  // the circle closes; clamping V keeps the top row from mixing with the bottom one.
  si.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  // Higher than any real mip chain, so every level stays reachable; the zero left by si{} would
  // hold sampling at the base level.
  si.maxLod = 1000.0f;
  VkSampler s = VK_NULL_HANDLE;
  checkResult(vkCreateSampler(device, &si, nullptr, &s), failure);
  return s;
}

VkDescriptorSetLayout createImageSetLayout(VkDevice device, const char* failure) {
  const VkDescriptorSetLayoutBinding b{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                       nullptr};
  VkDescriptorSetLayoutCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  ci.bindingCount = 1;
  ci.pBindings = &b;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  checkResult(vkCreateDescriptorSetLayout(device, &ci, nullptr, &layout), failure);
  return layout;
}

VkPipelineLayout createFramePlusImageLayout(VkDevice device, VkDescriptorSetLayout frameSet,
                                            VkDescriptorSetLayout imageSet, std::uint32_t pushBytes,
                                            const char* failure) {
  // The array order fixes the shader's set numbers: the frame is set 0, the image set 1.
  const VkDescriptorSetLayout sets[2] = {frameSet, imageSet};
  // Both stages share this range, so vkCmdPushConstants must name both flags. Vulkan wants
  // pushBytes above zero and a multiple of 4.
  const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, pushBytes};
  VkPipelineLayoutCreateInfo li{};
  li.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  li.setLayoutCount = 2;
  li.pSetLayouts = sets;
  li.pushConstantRangeCount = 1;
  li.pPushConstantRanges = &range;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  checkResult(vkCreatePipelineLayout(device, &li, nullptr, &layout), failure);
  return layout;
}

void createImageSet(VkDevice device, VkDescriptorSetLayout layout, VkImageView view, VkSampler sampler,
                    const ImageSetFailures& failures, VkDescriptorPool* pool, VkDescriptorSet* set) {
  const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
  VkDescriptorPoolCreateInfo pi{};
  pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  // Without the free-descriptor-set flag the set can't be freed alone; it goes when the pool is
  // destroyed or reset.
  pi.maxSets = 1;
  pi.poolSizeCount = 1;
  pi.pPoolSizes = &size;
  checkResult(vkCreateDescriptorPool(device, &pi, nullptr, pool), failures.pool);
  VkDescriptorSetAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  ai.descriptorPool = *pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &layout;
  checkResult(vkAllocateDescriptorSets(device, &ai, set), failures.set);
  // The view's image must be in this layout by the time a draw samples it.
  const VkDescriptorImageInfo image{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  std::vector<VkWriteDescriptorSet> writes;
  addFrameWrite(writes, *set, 0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &image, nullptr);
  vkUpdateDescriptorSets(device, 1, writes.data(), 0, nullptr);
}

}  // namespace render
