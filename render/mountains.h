#pragma once
// The distant mountains: the skyline as a small half-float texture and a
// full-screen pass right after the sky. Nothing is built without a skyline.
#include <vulkan/vulkan.h>

#include <glm/mat4x4.hpp>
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
  // Drawn over the rows that can show a ridge (firstRidgeRow on), or
  // over the whole screen with `wholeScreen` (tests compare the two).
  void draw(VkCommandBuffer cmd, VkDescriptorSet frameSet, VkExtent2D extent, float time, const glm::vec3& lightColor,
            float snowLine, const glm::mat4& inverseViewProj);
  void destroy(VkCore& core);

  GpuImage texture;
  VkSampler sampler = VK_NULL_HANDLE;
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  // Degrees above which no pixel shows a ridge: the highest texel, its
  // shader's jagged detail and a little for rounding.
  float highestReach = -90.0f;
  bool wholeScreen = false;
};

// The first row (0 at the top) of a width x height view that can show a
// ridge, given the view's inverse view-projection (as the shaders get it)
// and the elevation in degrees that no ridge reaches: every pixel of the
// rows above looks higher than that. `height` when no row can; 0 when the
// matrix gives no direction. The shaders see what this sees up to the
// rounding of their own arithmetic, which a margin of rows covers.
std::uint32_t firstRidgeRow(const glm::mat4& inverseViewProj, std::uint32_t width, std::uint32_t height,
                            float reachDegrees);

// Whether a skyline of this many samples fits a texture row of the device.
bool skylineFitsDevice(const Skyline& skyline, std::uint32_t maxImageWidth);

}  // namespace render
