#include "render/mountains.h"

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

void Mountains::draw(VkCommandBuffer cmd, VkDescriptorSet frameSet, VkExtent2D extent, float time,
                     const glm::vec3& lightColor, float snowLine) {
  if (!pipeline) return;
  const float push[8] = {time, snowLine, static_cast<float>(extent.width), static_cast<float>(extent.height),
                         lightColor.r, lightColor.g, lightColor.b, 0.0f};
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  const VkDescriptorSet sets[2] = {frameSet, set};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 2, sets, 0, nullptr);
  vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
  vkCmdDraw(cmd, 3, 1, 0, 0);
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
