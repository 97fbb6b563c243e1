#pragma once
// The distant mountains: the skyline as a small half-float texture and a
// full-screen pass right after the sky. Nothing is built without a skyline.
#include <vulkan/vulkan.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu_types.h"
#include "render/skyline.h"

namespace render {

struct VkCore;

class Mountains {
public:
  void init(VkCore& core, VkDescriptorSetLayout frameSetLayout, VkFormat colorFormat, VkFormat depthFormat,
            const std::string& shaderDir, const Skyline& skyline);
  // Drawn over the rows of each band of columns that can show a ridge
  // (firstRidgeRows), or over the whole screen with `wholeScreen` (tests
  // compare the two).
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
  // The same reach for each degree of azimuth from north: the highest a
  // ridge gets between that degree and the next.
  std::vector<float> reachByDegree;
  bool wholeScreen = false;
  // Bands of 64 columns, the width of the rasteriser's tiles on a device
  // that draws on the CPU, and the first row each draws from.
  static constexpr std::uint32_t kBandWidth = 64;
  std::vector<std::uint32_t> bandRows;
};

// The first row (0 at the top) of a width x height view that can show a
// ridge, given the view's inverse view-projection (as the shaders get it)
// and the elevation in degrees that no ridge reaches: every pixel of the
// rows above looks higher than that. With the highest reach round the
// view, no band of firstRidgeRows starts above it. `height` when no row can; 0 when the
// matrix gives no direction. The shaders see what this sees up to the
// rounding of their own arithmetic, which a margin of rows covers.
std::uint32_t firstRidgeRow(const glm::mat4& inverseViewProj, std::uint32_t width, std::uint32_t height,
                            float reachDegrees);

// The columns of a view cut into bands `bandWidth` pixels wide (the last
// one narrower), and for each the first row that can show a ridge, given the
// reach of the ridges for each degree of azimuth (see firstRidgeRow):
// a band that looks past low ridges only is drawn over fewer rows than the
// highest ridge anywhere round the view would need. `rows` gets a row (0 to
// `height`) a band; all 0 when the matrix gives no direction.
void firstRidgeRows(const glm::mat4& inverseViewProj, std::uint32_t width, std::uint32_t height,
                    std::uint32_t bandWidth, const std::vector<float>& reachByDegree, std::vector<std::uint32_t>& rows);

// The reach of a skyline's ridges for each degree of azimuth, from its
// texels (skylineTexels) as the shader filters them, with the shader's
// jagged detail and a little for rounding.
std::vector<float> ridgeReachByDegree(const std::vector<std::uint16_t>& texels);

// Whether a skyline of this many samples fits a texture row of the device.
bool skylineFitsDevice(const Skyline& skyline, std::uint32_t maxImageWidth);

}  // namespace render
