#pragma once
// The plain records the renderer builds its GPU objects from: buffers and
// images with their memory, image descriptions, vertex layouts and the one
// description record every graphics pipeline is made from.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace render {

struct MemoryAllocation;

struct GpuBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  MemoryAllocation* allocation = nullptr;
  void* mapped = nullptr;  // persistent CPU address of host-visible buffers
  std::uint64_t size = 0;
  bool deviceLocal = true;
  bool counted = false;  // counted in the renderer's vertex-memory totals
};

struct GpuImage {
  VkImage image = VK_NULL_HANDLE;
  MemoryAllocation* allocation = nullptr;
  VkImageView view = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mipLevels = 1;
};

struct ImageDesc {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
  VkImageUsageFlags usage = 0;
  std::uint32_t mipLevels = 1;
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageCreateFlags flags = 0;
  bool dedicated = false;
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
};

struct VertexLayout {
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
};

struct PipelineDesc {
  VkShaderModule vertexShader = VK_NULL_HANDLE;
  VkShaderModule fragmentShader = VK_NULL_HANDLE;
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPolygonMode polygonMode = VK_POLYGON_MODE_FILL;
  VkCullModeFlags cullMode = VK_CULL_MODE_NONE;
  VkFrontFace frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  // The cull mode is set while recording (vkCmdSetCullMode) instead.
  bool dynamicCullMode = false;
  // The depth test's comparison is set while recording (depthCompare is
  // then only where it starts).
  bool dynamicDepthCompare = false;
  bool depthTest = true;
  bool depthWrite = true;
  float depthBiasConstant = 0.0f;
  float depthBiasSlope = 0.0f;
  VkCompareOp depthCompare = VK_COMPARE_OP_LESS;
  bool alphaBlend = false;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkFormat colorFormat = VK_FORMAT_UNDEFINED;
  VkFormat depthFormat = VK_FORMAT_UNDEFINED;
  VkFormat stencilFormat = VK_FORMAT_UNDEFINED;
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
  bool stencil = false;
  const VkPipelineColorBlendAttachmentState* blendOverride = nullptr;
  float blendConstants[4] = {0, 0, 0, 0};
  // The fragment shader's specialisation constants: constant i of the
  // shader takes value i (32-bit integers).
  std::vector<std::int32_t> fragmentConstants;

  void setLayout(const VertexLayout& l) {
    bindings = l.bindings;
    attributes = l.attributes;
  }
};

// The fixed-function state a description turns into, kept apart from the
// creation call so it can be checked without a device.
struct PipelineState {
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  VkPipelineRasterizationStateCreateInfo raster{};
  VkPipelineDepthStencilStateCreateInfo depth{};
  std::vector<VkPipelineColorBlendAttachmentState> blend;
};
PipelineState pipelineState(const PipelineDesc& desc);

}  // namespace render
