/*
 * Creates and records the GPU side of a depth-only shadow pass and keeps per-frame bone matrices
 * in mapped storage buffers. The shadow image is cleared and written between beginPass and
 * endPass, and endPass leaves it in the layout that imageInfo promises to the descriptor set. Bone
 * memory is split into one buffer per frame in flight and, within it, one fixed-size region per
 * instance, which write fills directly. The remaining functions describe pipeline state and vertex
 * layouts whose formats, strides and offsets have to agree with the image and the vertex data.
 */
#include "render/shadow.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "render/gpu_resources.h"
#include "render/vk_core.h"

namespace render {

void ShadowMap::create(VkCore& core, std::uint32_t size) {
  ImageDesc d;
  d.width = d.height = size;
  d.format = VK_FORMAT_D32_SFLOAT;
  d.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  d.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
  d.dedicated = true;
  // Destroyed by ShadowMap::destroy at shut-down.
  image = core.createImage(d);
  VkSamplerCreateInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  si.magFilter = si.minFilter = VK_FILTER_LINEAR;
  si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  // Sampling returns the outcome of comparing a reference depth with the stored one, so linear
  // filtering blends outcomes rather than depths.
  si.compareEnable = VK_TRUE;
  si.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
  si.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  if (vkCreateSampler(core.device, &si, nullptr, &sampler) != VK_SUCCESS) {
    // The null handle keeps destroy from freeing a sampler that was never made; the image stays
    // for destroy to release.
    sampler = VK_NULL_HANDLE;
    throw std::runtime_error("failed to create shadow sampler");
  }
}

void ShadowMap::beginPass(VkCommandBuffer cmd) const {
  // Starting from the undefined layout drops the old depths, which is fine because the pass clears
  // them. The barrier waits for earlier fragment shaders, which may still be sampling the previous
  // map.
  imageBarrier(cmd, image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
               VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, 0,
               VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
               VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
               VK_IMAGE_ASPECT_DEPTH_BIT);
  VkRenderingAttachmentInfo depth{};
  depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  depth.imageView = image.view;
  depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
  depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  // 1.0 is the far end, so texels no caster covers pass the sampler's less-or-equal test.
  depth.clearValue.depthStencil = {1.0f, 0};
  VkRenderingInfo ri{};
  ri.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  ri.renderArea = {{0, 0}, {image.width, image.height}};
  ri.layerCount = 1;
  ri.pDepthAttachment = &depth;
  vkCmdBeginRendering(cmd, &ri);
  VkViewport vp{0, 0, static_cast<float>(image.width), static_cast<float>(image.height), 0, 1};
  VkRect2D sc{{0, 0}, {image.width, image.height}};
  vkCmdSetViewport(cmd, 0, 1, &vp);
  vkCmdSetScissor(cmd, 0, 1, &sc);
}

void ShadowMap::endPass(VkCommandBuffer cmd) const {
  vkCmdEndRendering(cmd);
  // Comes after the rendering has ended, and makes the stored depths visible to fragment shaders
  // that sample them.
  imageBarrier(cmd, image.image, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
               VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT, VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
               VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
}

void ShadowMap::destroy(VkCore& core) {
  core.destroyImage(image);
  if (sampler) vkDestroySampler(core.device, sampler, nullptr);
  sampler = VK_NULL_HANDLE;
}

VkDescriptorImageInfo ShadowMap::imageInfo() const {
  return {sampler, image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

void BoneBuffer::create(VkCore& core, std::uint32_t instances, std::uint32_t framesInFlight) {
  // Frees the buffers of an earlier create, so calling it again with other sizes leaks nothing.
  destroy(core);
  capacity = instances;
  for (std::uint32_t i = 0; i < framesInFlight; ++i) {
    Frame f;
    AllocationInfo info;
    // One per frame in flight, destroyed by BoneBuffer::destroy.
    core.createBuffer(static_cast<std::uint64_t>(capacity) * kBoneRegionBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                      kAllocMapped | kAllocHostSequentialWrite, &f.buffer, &f.allocation, &info);
    f.mapped = info.mapped;
    frames.push_back(f);
    // Checked after the push, so destroy also finds the buffer that failed to map.
    if (!f.mapped) throw std::runtime_error("bone buffer: not mapped");
  }
}

VkDescriptorBufferInfo BoneBuffer::bufferInfo(std::uint32_t frame) const {
  // A frame out of range gets a null buffer and a range of zero.
  if (frame >= frames.size()) return {VK_NULL_HANDLE, 0, 0};
  return {frames[frame].buffer, 0, static_cast<VkDeviceSize>(capacity) * kBoneRegionBytes};
}

// Ignores a bad frame, instance or pointer and cuts count to kBonesPerInstance; 128 matrices of 64
// bytes fill the 8192 bytes of a region exactly. Instance 2 starts at byte 16384. Matrices beyond
// count keep their former values.
void BoneBuffer::write(std::uint32_t frame, std::uint32_t instance, const float* matrices, std::uint32_t count) {
  if (frame >= frames.size() || instance >= capacity || !matrices || !frames[frame].mapped) return;
  const std::uint32_t n = std::min(count, kBonesPerInstance);
  std::memcpy(static_cast<char*>(frames[frame].mapped) + static_cast<std::size_t>(instance) * kBoneRegionBytes, matrices,
              static_cast<std::size_t>(n) * 64);
}

void BoneBuffer::destroy(VkCore& core) {
  for (Frame& f : frames) {
    if (core.allocator) core.allocator->destroyBuffer(f.buffer, f.allocation);
  }
  frames.clear();
  capacity = 0;
}

// Sets only the fixed state; shaders and layout remain the caller's. No colour format matches
// beginPass, which attaches depth alone, and the depth format must equal the image's.
void shadowPipelineSetup(PipelineDesc& desc) {
  desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  desc.polygonMode = VK_POLYGON_MODE_FILL;
  desc.cullMode = VK_CULL_MODE_NONE;
  desc.depthTest = true;
  desc.depthWrite = true;
  desc.depthCompare = VK_COMPARE_OP_LESS;
  // The bias pushes stored depths away from the light, so a surface does not shadow itself through
  // rounding.
  desc.depthBiasConstant = 1.5f;
  desc.depthBiasSlope = 2.0f;
  desc.colorFormat = VK_FORMAT_UNDEFINED;
  desc.depthFormat = VK_FORMAT_D32_SFLOAT;
  desc.blendOverride = nullptr;
}

VertexLayout skinnedVertexLayout() {
  VertexLayout l;
  // 60 is sizeof(SkinnedVertex): three vectors of 12 bytes, 4 bone bytes at 36, weights at 40 and
  // the last integer at 56.
  l.bindings.push_back({0, 60, VK_VERTEX_INPUT_RATE_VERTEX});
  l.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},   {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
                  {2, 0, VK_FORMAT_R32G32B32_SFLOAT, 24},  {3, 0, VK_FORMAT_R8G8B8A8_UINT, 36},
                  {4, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 40}, {5, 0, VK_FORMAT_R32_UINT, 56}};
  return l;
}

VertexLayout instancedVertexLayout() {
  VertexLayout l;
  // Each vertex takes 3 x 12 + 8 = 44 bytes, each instance three four-float vectors, 48 bytes.
  // Location 6 goes back to binding 0 for the pair at offset 36.
  l.bindings.push_back({0, 44, VK_VERTEX_INPUT_RATE_VERTEX});
  l.bindings.push_back({1, 48, VK_VERTEX_INPUT_RATE_INSTANCE});
  l.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},     {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
                  {2, 0, VK_FORMAT_R32G32B32_SFLOAT, 24},    {3, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
                  {4, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 16}, {5, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 32},
                  {6, 0, VK_FORMAT_R32G32_SFLOAT, 36}};
  return l;
}

}  // namespace render
