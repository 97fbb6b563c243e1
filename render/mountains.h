#pragma once
// The distant mountains: the skyline as a small half-float texture and a
// full-screen pass right after the sky. Nothing is built without a skyline.
#include <vulkan/vulkan.h>

#include <glm/vec3.hpp>

#include <string>

#include "render/gpu_types.h"
#include "render/skyline.h"

namespace render {

struct VkCore;

class Mountains {
public:
  void init(VkCore& core, VkDescriptorSetLayout frameSetLayout, VkFormat colorFormat, VkFormat depthFormat,
            const std::string& shaderDir, const Skyline& skyline);
  void draw(VkCommandBuffer cmd, VkDescriptorSet frameSet, VkExtent2D extent, float time, const glm::vec3& lightColor,
            float snowLine);
  void destroy(VkCore& core);

  GpuImage texture;
  VkSampler sampler = VK_NULL_HANDLE;
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
};

// Whether a skyline of this many samples fits a texture row of the device.
bool skylineFitsDevice(const Skyline& skyline, std::uint32_t maxImageWidth);

}  // namespace render
