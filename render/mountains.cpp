#include "render/mountains.h"

#include "render/gpu_resources.h"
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

  // 3. Azimuth wraps; the two rows do not.
  {
    VkSamplerCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    si.magFilter = si.minFilter = VK_FILTER_LINEAR;
    si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    si.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    si.maxLod = 1000.0f;
    checkResult(vkCreateSampler(core.device, &si, nullptr, &sampler), "mountains: sampler");
  }
  // 4-6. Set layout, pipeline layout, pool and set.
  {
    const VkDescriptorSetLayoutBinding b{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                         nullptr};
    VkDescriptorSetLayoutCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    ci.bindingCount = 1;
    ci.pBindings = &b;
    checkResult(vkCreateDescriptorSetLayout(core.device, &ci, nullptr, &setLayout), "mountains: set layout");
    const VkDescriptorSetLayout sets[2] = {frameSetLayout, setLayout};
    const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32};
    VkPipelineLayoutCreateInfo li{};
    li.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    li.setLayoutCount = 2;
    li.pSetLayouts = sets;
    li.pushConstantRangeCount = 1;
    li.pPushConstantRanges = &range;
    checkResult(vkCreatePipelineLayout(core.device, &li, nullptr, &layout), "mountains: pipeline layout");
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = 1;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &size;
    checkResult(vkCreateDescriptorPool(core.device, &pi, nullptr, &pool), "mountains: pool");
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = pool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &setLayout;
    checkResult(vkAllocateDescriptorSets(core.device, &ai, &set), "mountains: set");
    const VkDescriptorImageInfo image{sampler, texture.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    std::vector<VkWriteDescriptorSet> writes;
    addFrameWrite(writes, set, 0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &image, nullptr);
    vkUpdateDescriptorSets(core.device, 1, writes.data(), 0, nullptr);
  }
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
