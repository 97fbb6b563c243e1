#include "render/mountains.h"

#include <glm/gtc/packing.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

#include "render/gpu_resources.h"
#include "render/sky_resources.h"
#include "render/vk_core.h"

namespace render {

bool skylineFitsDevice(const Skyline& skyline, std::uint32_t maxImageWidth) {
  return skyline.samples() <= maxImageWidth;
}

void Mountains::init(VkCore& core, VkDescriptorSetLayout frameSetLayout, VkFormat colorFormat, VkFormat depthFormat,
                     const std::string& shaderDir, const Skyline& skyline) {
  if (skyline.elevations.empty()) return;
  // 1-2. Two rows of N texels: elevations, then extras.
  const std::vector<std::uint16_t> texels = skylineTexels(skyline);
  // The shader's ridge line is the texels' filtered elevation plus a jagged
  // detail of less than an eighth of a degree either way.
  highestReach = -90.0f;
  for (std::size_t i = 0; i < texels.size() / 2; ++i) highestReach = std::max(highestReach, glm::unpackHalf1x16(texels[i]));
  highestReach += 0.125f + 0.05f;
  ImageDesc d;
  d.width = static_cast<std::uint32_t>(skyline.samples());
  d.height = 2;
  d.format = VK_FORMAT_R16G16B16A16_SFLOAT;
  d.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  texture = core.createImage(d);
  core.uploadImage(texture, texels.data(), texels.size() * sizeof(std::uint16_t), 8);

  // 3-6. Azimuth wraps, the two rows do not; set layout, pipeline layout,
  // pool and set.
  sampler = createAzimuthSampler(core.device, "mountains: sampler");
  setLayout = createImageSetLayout(core.device, "mountains: set layout");
  layout = createFramePlusImageLayout(core.device, frameSetLayout, setLayout, 32, "mountains: pipeline layout");
  createImageSet(core.device, setLayout, texture.view, sampler, {"mountains: pool", "mountains: set"}, &pool, &set);
  // 7. The pipeline over the sky's full-screen triangle.
  VkShaderModule vert = VK_NULL_HANDLE, frag = VK_NULL_HANDLE;
  auto destroyModules = [&] {
    if (vert) vkDestroyShaderModule(core.device, vert, nullptr);
    if (frag) vkDestroyShaderModule(core.device, frag, nullptr);
  };
  try {
    vert = loadShader(core, shaderDir, "sky.vert.spv");
    frag = loadShader(core, shaderDir, "mountains.frag.spv");
    PipelineDesc p;
    p.vertexShader = vert;
    p.fragmentShader = frag;
    p.depthTest = true;
    p.depthWrite = false;
    p.depthCompare = VK_COMPARE_OP_LESS_OR_EQUAL;
    p.alphaBlend = true;
    p.layout = layout;
    p.colorFormat = colorFormat;
    p.depthFormat = depthFormat;
    pipeline = core.createPipeline(p);
  } catch (...) {
    destroyModules();
    throw;
  }
  destroyModules();
}

std::uint32_t firstRidgeRow(const glm::mat4& inverseViewProj, std::uint32_t width, std::uint32_t height,
                            float reachDegrees) {
  if (width == 0 || height == 0 || !(reachDegrees < 90.0f)) return 0;
  const double limit = std::sin(glm::radians(static_cast<double>(reachDegrees)));
  const glm::dmat4 inverse(inverseViewProj);
  // Whether the pixel's view direction, worked out as the shader does, is
  // lower than the reach; false in `ok` when it gives no direction.
  auto canShow = [&](double px, double py, bool& ok) {
    const double x = (px + 0.5) / width * 2.0 - 1.0, y = (py + 0.5) / height * 2.0 - 1.0;
    const glm::dvec4 far = inverse * glm::dvec4(x, y, 1.0, 1.0), near = inverse * glm::dvec4(x, y, 0.0, 1.0);
    const glm::dvec3 d = glm::dvec3(far) / far.w - glm::dvec3(near) / near.w;
    const double length = glm::length(d);
    if (!(length > 0.0) || !std::isfinite(length)) {
      ok = false;
      return true;
    }
    return d.y / length < limit;
  };
  // Columns across the view, each scanned down from the top in steps of a
  // few rows; the line of equal elevation bends gently, so between the
  // columns and the steps it lies within the margin.
  constexpr std::uint32_t kColumns = 32, kStep = 4, kMargin = 8;
  std::uint32_t top = height;
  for (std::uint32_t c = 0; c <= kColumns; ++c) {
    const double px = static_cast<double>(c) * (width - 1) / kColumns;
    for (std::uint32_t r = 0;; r += kStep) {
      r = std::min(r, height - 1);  // the bottom row is looked at too
      if (r >= top) break;
      bool ok = true;
      const bool shows = canShow(px, static_cast<double>(r), ok);
      if (!ok) return 0;
      if (shows) {
        top = r;
        break;
      }
      if (r == height - 1) break;
    }
  }
  if (top >= height) return height;
  return top > kStep + kMargin ? top - kStep - kMargin : 0;
}

void Mountains::draw(VkCommandBuffer cmd, VkDescriptorSet frameSet, VkExtent2D extent, float time,
                     const glm::vec3& lightColor, float snowLine, const glm::mat4& inverseViewProj) {
  if (!pipeline) return;
  // Above the highest ridge every pixel is left to the sky: those rows are
  // not drawn at all.
  const std::uint32_t first =
      wholeScreen ? 0 : firstRidgeRow(inverseViewProj, extent.width, extent.height, highestReach);
  if (first >= extent.height) return;
  const float push[8] = {time, snowLine, static_cast<float>(extent.width), static_cast<float>(extent.height),
                         lightColor.r, lightColor.g, lightColor.b, 0.0f};
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  const VkDescriptorSet sets[2] = {frameSet, set};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 2, sets, 0, nullptr);
  vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
  if (first > 0) {
    const VkRect2D rows{{0, static_cast<std::int32_t>(first)}, {extent.width, extent.height - first}};
    vkCmdSetScissor(cmd, 0, 1, &rows);
  }
  vkCmdDraw(cmd, 3, 1, 0, 0);
  if (first > 0) {
    const VkRect2D whole{{0, 0}, extent};
    vkCmdSetScissor(cmd, 0, 1, &whole);
  }
}

void Mountains::destroy(VkCore& core) {
  if (!core.device) return;
  if (pipeline) vkDestroyPipeline(core.device, pipeline, nullptr);
  if (layout) vkDestroyPipelineLayout(core.device, layout, nullptr);
  if (pool) vkDestroyDescriptorPool(core.device, pool, nullptr);
  if (setLayout) vkDestroyDescriptorSetLayout(core.device, setLayout, nullptr);
  if (sampler) vkDestroySampler(core.device, sampler, nullptr);
  if (texture.image) core.destroyImage(texture);
  *this = Mountains{};
}

}  // namespace render
