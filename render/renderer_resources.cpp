// Renderer resources that the game replaces between frames: mesh slots with
// deferred destruction, the material slot, the occupancy volume, the ground
// map; and the swapchain rebuild, solid rectangles and the memory report.
//
// [SECTION] Buffers with placement accounting
// [SECTION] Mesh slots
// [SECTION] Swapchain rebuild
// [SECTION] Material slot
// [SECTION] Occupancy volume
// [SECTION] Ground map, rectangles and the memory report
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <unordered_map>

#include "platform/gfx/window.h"
#include "asset_formats/material_maps.h"
#include "render/bcn.h"
#include "render/gpu_resources.h"
#include "render/renderer.h"

namespace render {

// ---------------------------------------------------------------------------
// [SECTION] Buffers with placement accounting
// ---------------------------------------------------------------------------

GpuBuffer Renderer::createDeviceBuffer(std::uint64_t size, VkBufferUsageFlags usage) {
  GpuBuffer b;
  core.createBuffer(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT, 0, &b.buffer, &b.allocation, nullptr);
  b.size = size;
  noteBufferPlacement(b, usage);
  return b;
}

GpuBuffer Renderer::createHostBuffer(std::uint64_t size, VkBufferUsageFlags usage) {
  GpuBuffer b;
  AllocationInfo info;
  core.createBuffer(size, usage, kAllocMapped | kAllocHostSequentialWrite, &b.buffer, &b.allocation, &info);
  b.mapped = info.mapped;
  b.size = size;
  noteBufferPlacement(b, usage);
  return b;
}

void Renderer::noteBufferPlacement(GpuBuffer& b, VkBufferUsageFlags usage) {
  b.deviceLocal = core.allocator->memoryFlags(b.allocation) & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  if (!(usage & VK_BUFFER_USAGE_VERTEX_BUFFER_BIT)) return;
  b.counted = true;
  (b.deviceLocal ? vertexBytesVideo : vertexBytesSystem) += b.size;
  if (!b.deviceLocal && !systemMemoryReported) {
    systemMemoryReported = true;
    std::cout << "a vertex buffer of " << b.size / 1024 << " KB went to system memory (frame " << frameCounter
              << "): " << memoryReport() << "\n";
  }
}

void Renderer::retireBuffer(const GpuBuffer& buffer) {
  if (buffer.buffer == VK_NULL_HANDLE) return;
  retired.push_back({buffer, frameCounter});
}

// A buffer retired while frame f was recorded goes once every frame in
// flight since has waited for its fence, and one frame more.
void Renderer::destroyRetired(bool force) {
  std::vector<RetiredBuffer> keep;
  for (RetiredBuffer& r : retired) {
    if (!force && frameCounter < r.frame + framesInFlight + 1) {
      keep.push_back(r);
      continue;
    }
    releaseBuffer(r.buffer);
  }
  retired = std::move(keep);
}

void Renderer::releaseBuffer(GpuBuffer& buffer) {
  if (buffer.counted) {
    std::uint64_t& total = buffer.deviceLocal ? vertexBytesVideo : vertexBytesSystem;
    total = total > buffer.size ? total - buffer.size : 0;
  }
  core.destroyBuffer(buffer);
}

// A mesh buffer whose upload has not been recorded yet was never read by any
// frame, so it and its staging can go at once instead of waiting for the
// frames in flight; while frames are skipped (a minimised window) nothing else would
// free them.
void Renderer::retireMeshBuffer(GpuBuffer& buffer) {
  if (buffer.buffer == VK_NULL_HANDLE) return;
  for (auto it = pendingUploads.begin(); it != pendingUploads.end(); ++it) {
    if (it->destination != buffer.buffer) continue;
    releaseBuffer(it->staging);
    pendingUploads.erase(it);
    releaseBuffer(buffer);
    buffer = GpuBuffer{};
    return;
  }
  retireBuffer(buffer);
  buffer = GpuBuffer{};
}

void Renderer::ensureFrameBuffer(std::uint32_t frame, std::uint32_t kind, std::uint64_t bytes) {
  GpuBuffer& ring = frameRings[frame][kind];
  if (ring.buffer && ring.size >= bytes) return;
  retireBuffer(ring);
  ring = createHostBuffer(std::max<std::uint64_t>(65536, 3 * bytes / 2), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
}

// ---------------------------------------------------------------------------
// [SECTION] Mesh slots
// ---------------------------------------------------------------------------

int Renderer::addMesh(const std::vector<StaticVertex>& vertices) {
  const int slot = addPreparedMesh(PreparedMesh{});
  updateMesh(slot, vertices);
  return slot;
}

int Renderer::takeMeshSlot() {
  int slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    meshSlots.push_back(GpuBuffer{});
    vertexCounts.push_back(0);
    meshLayouts.push_back(MeshLayout{});
    slot = static_cast<int>(meshSlots.size()) - 1;
  }
  return slot;
}

int Renderer::addPreparedMesh(const PreparedMesh& prepared) {
  const int slot = takeMeshSlot();
  updatePreparedMesh(slot, prepared);
  return slot;
}

int Renderer::addStagedMesh(const PreparedMesh& prepared, MeshCopy& copy) {
  const int slot = takeMeshSlot();
  copy = stagePreparedMesh(slot, prepared);
  return slot;
}

void Renderer::updateMesh(int slot, const std::vector<StaticVertex>& vertices) {
  if (slot < 0 || slot >= static_cast<int>(meshSlots.size())) return;
  // Without a device (start-up never ran) the slot only keeps its count.
  if (vertices.empty() || !initialised()) {
    clearPreparedMesh(vertices.size(), prepareScratch);
  } else {
    prepareMesh(vertices, prepareScratch);
  }
  updatePreparedMesh(slot, prepareScratch);
}

void Renderer::updatePreparedMesh(int slot, const PreparedMesh& prepared) {
  copyPreparedMesh(stagePreparedMesh(slot, prepared));
}

MeshCopy Renderer::stagePreparedMesh(int slot, const PreparedMesh& prepared) {
  MeshCopy copy;
  if (slot < 0 || slot >= static_cast<int>(meshSlots.size())) return copy;
  retireMeshBuffer(meshSlots[slot]);
  vertexCounts[slot] = static_cast<std::uint32_t>(prepared.corners);
  MeshLayout& layout = meshLayouts[slot];
  layout.indices.clear();
  layout.clusters.clear();
  layout.holds = kMeshAnything;
  layout.snowCover = SnowCover{};
  const IndexedMesh& mesh = prepared.mesh;
  if (prepared.corners == 0 || mesh.vertices.empty() || !initialised()) return copy;
  // The buffer holds the shared vertices; the triangles' indices, sorted
  // into clusters, stay on this side for the frames to pick from.
  layout.clusters = prepared.clusters;
  if (!layout.clusters.empty()) {
    layout.low = layout.clusters.front().low;
    layout.high = layout.clusters.front().high;
    for (const TriangleCluster& c : layout.clusters) {
      layout.low = glm::min(layout.low, c.low);
      layout.high = glm::max(layout.high, c.high);
    }
  }
  layout.shortIndices = mesh.fitsShortIndices();
  layout.holds = prepared.holds;
  layout.indices.resize(mesh.indices.size() * (layout.shortIndices ? 2u : 4u));
  const std::uint64_t bytes = mesh.vertices.size() * sizeof(StaticVertex);
  meshSlots[slot] = createDeviceBuffer(bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  GpuBuffer staging = createHostBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  pendingUploads.push_back({staging, meshSlots[slot].buffer, bytes});
  // The layout's index bytes stay where they are when more slots are made:
  // a slot's layout may move, its vector's storage does not.
  copy.from = &prepared;
  copy.vertices = staging.mapped;
  copy.indices = layout.indices.data();
  copy.shortIndices = layout.shortIndices;
  return copy;
}

void Renderer::removeMesh(int slot) {
  if (slot < 0 || slot >= static_cast<int>(meshSlots.size())) return;
  // A number already on the free list would be handed out twice by the next
  // two addMesh calls, and two meshes would share one slot.
  if (std::find(freeSlots.begin(), freeSlots.end(), slot) != freeSlots.end()) return;
  retireMeshBuffer(meshSlots[slot]);
  vertexCounts[slot] = 0;
  meshLayouts[slot] = MeshLayout{};
  freeSlots.push_back(slot);
}

void Renderer::setSnowCover(int slot, SnowCover cover) {
  if (slot < 0 || slot >= static_cast<int>(meshLayouts.size())) return;
  meshLayouts[slot].snowCover = std::move(cover);
}

bool Renderer::meshSlotValid(int slot) const {
  return slot >= 0 && slot < static_cast<int>(meshSlots.size()) && meshSlots[slot].buffer != VK_NULL_HANDLE;
}

std::uint32_t Renderer::meshVertexCount(int slot) const {
  return slot >= 0 && slot < static_cast<int>(vertexCounts.size()) ? vertexCounts[slot] : 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Swapchain rebuild
// ---------------------------------------------------------------------------

void Renderer::createDepthImage() {
  ImageDesc d;
  d.width = swapchain.width;
  d.height = swapchain.height;
  d.format = VK_FORMAT_D32_SFLOAT;
  d.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  d.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
  d.dedicated = true;
  // Re-created with every swapchain; destroyed by resize and shut-down.
  depthImage = core.createImage(d);
}

void Renderer::resize(window::Window& window) {
  int w = 0, h = 0;
  window.framebufferSize(w, h);
  if (w == 0 || h == 0) return;
  // A frame still waiting for its present is shown on the old swapchain
  // (which may say it is out of date: that is why it is being rebuilt).
  frames.presentWaitingFrame(core);
  if (windowPresenter) windowPresenter->drain();
  vkDeviceWaitIdle(core.device);
  core.destroyImage(depthImage);
  const bool own = swapchain.ownImages;
  swapchain.destroy(core);
  // Images of our own are made again at the new size; should that fail,
  // the frames go through a swapchain from then on.
  if (own && !swapchain.createOwn(core, window.glfw(), kFramesInFlight, true)) {
    windowPresenter.reset();
    frames.presenter = nullptr;
    frames.presentLate = true;
    std::cout << "renderer: frames shown through the swapchain (the window's new size can't be drawn so)\n";
  }
  if (!swapchain.ownImages) swapchain.create(core, window.glfw(), vsync, true);
  rebuildRequested = false;
  frames.recreateImageSemaphores(core, swapchain);
  createDepthImage();
  window.takeResized();
}

void Renderer::setVsync(bool on) {
  if (on == vsync) return;
  vsync = on;
  rebuildRequested = true;
}

// ---------------------------------------------------------------------------
// [SECTION] Material slot
// ---------------------------------------------------------------------------

bool Renderer::loadMaterial(int slot, const std::string& path, std::string* error) {
  assets::MaterialMaps maps;
  std::string message;
  if (!assets::readMaterialMaps(path, maps, &message)) {
    if (error) *error = message;
    clearMaterial(slot);
    return false;
  }
  // The decoder follows the map's place, not its stored format.
  const assets::BlockMap* sources[3] = {&maps.color, &maps.normal, &maps.roughness};
  const BcKind kinds[3] = {BcKind::Bc1, BcKind::Bc5, BcKind::Bc4};
  std::vector<std::uint8_t> decoded[3];
  for (int i = 0; i < 3; ++i) {
    const auto& m = *sources[i];
    decoded[i] = decodeBcChain(kinds[i], m.blocks.data(), m.blocks.size(), m.width, m.height, m.mipCount);
    if (decoded[i].empty()) {
      if (error) *error = "a map's blocks are short";
      clearMaterial(slot);
      return false;
    }
  }
  clearMaterial(slot);
  GpuImage* targets[3] = {&material.color, &material.normal, &material.roughness};
  for (int i = 0; i < 3; ++i) {
    ImageDesc d;
    d.width = sources[i]->width;
    d.height = sources[i]->height;
    d.format = i == 0 ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
    d.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    d.mipLevels = sources[i]->mipCount < 2 ? 1 : sources[i]->mipCount;
    *targets[i] = core.createImage(d);
    core.uploadImage(*targets[i], decoded[i].data(), decoded[i].size(), 4);
  }
  material.tileSize = maps.tileSize > 0.01f ? maps.tileSize : 0.01f;
  bindMaterial(slot);
  return true;
}

void Renderer::clearMaterial(int slot) {
  vkDeviceWaitIdle(core.device);
  const float had = material.tileSize;
  material.tileSize = 0.0f;
  bindMaterial(slot);
  if (had > 0.0f) {
    core.destroyImage(material.color);
    core.destroyImage(material.normal);
    core.destroyImage(material.roughness);
  }
}

void Renderer::bindMaterial(int) {
  const bool loaded = material.tileSize > 0.0f;
  VkDescriptorImageInfo infos[3];
  if (loaded) {
    infos[0] = {repeatSampler, material.color.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    infos[1] = {repeatSampler, material.normal.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    infos[2] = {repeatSampler, material.roughness.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  } else {
    infos[0] = {clampSampler, whiteImage.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    infos[1] = {clampSampler, flatNormalImage.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    infos[2] = {clampSampler, whiteImage.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  }
  std::vector<VkWriteDescriptorSet> writes;
  addImageWrites(writes, materialSet, 1, infos);
  vkUpdateDescriptorSets(core.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// ---------------------------------------------------------------------------
// [SECTION] Occupancy volume
// ---------------------------------------------------------------------------

OccupancyBatch takeOccupancyBatch(const std::vector<OccupancyTexel>& queue, std::size_t limit) {
  OccupancyBatch batch;
  batch.taken = std::min(queue.size(), limit);
  std::unordered_map<std::uint64_t, std::size_t> where;
  where.reserve(batch.taken);
  for (std::size_t i = 0; i < batch.taken; ++i) {
    const OccupancyTexel& t = queue[i];
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.x)) << 42) ^
                              (static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.y)) << 21) ^
                              static_cast<std::uint32_t>(t.z);
    auto [it, fresh] = where.try_emplace(key, batch.texels.size());
    if (fresh) {
      batch.texels.push_back(t);
    } else {
      OccupancyTexel& kept = batch.texels[it->second];
      if (kept.x == t.x && kept.y == t.y && kept.z == t.z) {
        kept.first = t.first;
        kept.second = t.second;
      } else {
        batch.texels.push_back(t);  // a key clash of two cells: both stay
      }
    }
  }
  return batch;
}

void Renderer::destroyOccupancy() {
  // Only ever called with the device idle.
  if (occupancyFill.buffer != VK_NULL_HANDLE) core.destroyBuffer(occupancyFill);
  occupancyFill = GpuBuffer{};
  if (occupancyImage.view) vkDestroyImageView(core.device, occupancyImage.view, nullptr);
  if (occupancyImage.image || occupancyImage.allocation) {
    core.allocator->destroyImage(occupancyImage.image, occupancyImage.allocation);
  }
  occupancyImage = GpuImage{};
}

void Renderer::resetOccupancy(const int size[3], const int origin[3], const std::vector<std::uint8_t>& texels,
                              float cellSize) {
  // The copy reads 2 bytes a cell from the texels: fewer would have the GPU
  // read past the staging buffer, an empty volume is no image at all.
  const std::uint64_t cells = static_cast<std::uint64_t>(std::max(size[0], 0)) * std::max(size[1], 0) * std::max(size[2], 0);
  if (cells == 0 || texels.size() != cells * 2) throw std::runtime_error("occupancy texels");
  std::uint8_t* out = beginOccupancy(size, origin, cellSize);
  if (!out) return;
  std::memcpy(out, texels.data(), texels.size());
  finishOccupancy();
}

std::uint8_t* Renderer::beginOccupancy(const int size[3], const int origin[3], float cellSize) {
  const std::uint64_t cells = static_cast<std::uint64_t>(std::max(size[0], 0)) * std::max(size[1], 0) * std::max(size[2], 0);
  if (cells == 0) throw std::runtime_error("occupancy texels");
  // Without a device there is nothing to upload to, as for the meshes.
  if (core.device == VK_NULL_HANDLE) return nullptr;
  // The Vulkan minimum for 3-D images is 256 a side, less than the cave's height.
  VkPhysicalDeviceProperties device{};
  vkGetPhysicalDeviceProperties(core.physicalDevice, &device);
  const std::uint32_t largest = device.limits.maxImageDimension3D;
  if (static_cast<std::uint32_t>(size[0]) > largest || static_cast<std::uint32_t>(size[1]) > largest ||
      static_cast<std::uint32_t>(size[2]) > largest) {
    std::cout << "occupancy volume " << size[0] << "x" << size[1] << "x" << size[2]
              << " is larger than this GPU's 3-D images (" << largest << "); drawn without it\n";
    return nullptr;
  }
  vkDeviceWaitIdle(core.device);
  destroyOccupancy();
  if (occupancyStaging.buffer != VK_NULL_HANDLE) core.destroyBuffer(occupancyStaging);
  occupancyStaging = GpuBuffer{};
  for (int i = 0; i < 3; ++i) {
    occupancy.size[i] = size[i];
    occupancy.origin[i] = origin[i];
  }
  occupancy.cellSize = cellSize;
  occupancyQueue.clear();

  VkImageCreateInfo ii{};
  ii.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ii.imageType = VK_IMAGE_TYPE_3D;
  ii.format = VK_FORMAT_R8G8_UNORM;
  ii.extent = {static_cast<std::uint32_t>(size[0]), static_cast<std::uint32_t>(size[1]),
               static_cast<std::uint32_t>(size[2])};
  ii.mipLevels = 1;
  ii.arrayLayers = 1;
  ii.samples = VK_SAMPLE_COUNT_1_BIT;
  ii.tiling = VK_IMAGE_TILING_OPTIMAL;
  ii.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  // Replaced whole by the next reset; destroyed at shut-down.
  if (core.allocator->createImage(ii, 0, &occupancyImage.image, &occupancyImage.allocation) != VK_SUCCESS) {
    throw std::runtime_error("occupancy image");
  }
  occupancyImage.format = ii.format;
  occupancyImage.width = ii.extent.width;
  occupancyImage.height = ii.extent.height;
  VkImageViewCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vi.image = occupancyImage.image;
  vi.viewType = VK_IMAGE_VIEW_TYPE_3D;
  vi.format = ii.format;
  vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  if (vkCreateImageView(core.device, &vi, nullptr, &occupancyImage.view) != VK_SUCCESS) {
    occupancyImage.view = VK_NULL_HANDLE;
    throw std::runtime_error("occupancy view");
  }
  occupancyStaging = createHostBuffer(cells * 2, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  return static_cast<std::uint8_t*>(occupancyStaging.mapped);
}

void Renderer::finishOccupancy() {
  if (occupancyStaging.buffer == VK_NULL_HANDLE) return;
  // The next frame copies the texels in before anything reads them (see
  // recordUploads), so nothing here waits for the device to copy 40 MiB.
  occupancyFill = occupancyStaging;
  occupancyStaging = GpuBuffer{};
  bindOccupancy();
}

void Renderer::queueOccupancyTexel(const int cell[3], std::uint8_t first, std::uint8_t second) {
  OccupancyTexel t;
  t.x = cell[0] - occupancy.origin[0];
  t.y = cell[1] - occupancy.origin[1];
  t.z = cell[2] - occupancy.origin[2];
  if (t.x < 0 || t.y < 0 || t.z < 0 || t.x >= occupancy.size[0] || t.y >= occupancy.size[1] ||
      t.z >= occupancy.size[2]) {
    return;
  }
  t.first = first;
  t.second = second;
  occupancyQueue.push_back(t);
}

void Renderer::bindOccupancy() {
  const VkDescriptorImageInfo info{borderSampler, occupancyImage.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  std::vector<VkWriteDescriptorSet> writes;
  addFrameWrite(writes, materialSet, 0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &info, nullptr);
  vkUpdateDescriptorSets(core.device, 1, writes.data(), 0, nullptr);
}

// ---------------------------------------------------------------------------
// [SECTION] Ground map, rectangles and the memory report
// ---------------------------------------------------------------------------

void Renderer::setGroundMap(std::uint32_t size, float extent, const std::vector<std::uint8_t>& rgba) {
  if (!initialised() || size == 0 || !(extent > 0.0f) || rgba.size() != static_cast<std::size_t>(size) * size * 4) return;
  vkDeviceWaitIdle(core.device);
  if (groundMap.image == VK_NULL_HANDLE || groundMap.width != size) {
    core.destroyImage(groundMap);
    ImageDesc d;
    d.width = d.height = size;
    d.format = VK_FORMAT_R8G8B8A8_UNORM;
    d.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // Replaced when the size changes; destroyed at shut-down.
    groundMap = core.createImage(d);
    const VkDescriptorImageInfo info{clampSampler, groundMap.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    std::vector<VkWriteDescriptorSet> writes;
    for (VkDescriptorSet set : frameSets) addFrameWrite(writes, set, 5, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &info, nullptr);
    vkUpdateDescriptorSets(core.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
  }
  core.uploadImage(groundMap, rgba.data(), rgba.size(), 4);
  groundExtent = extent;
}

void Renderer::addRect(std::vector<UiVertex>& list, float x, float y, float w, float h, const glm::vec4& color) const {
  const glm::vec2 corners[6] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y}, {x + w, y + h}, {x, y + h}};
  for (const glm::vec2& p : corners) list.push_back({p, whiteTexelUv, color});
}

std::string Renderer::memoryReport() const {
  char piece[256];
  std::snprintf(piece, sizeof piece, "vertex buffers %.0f MB in video memory, %.0f MB in system memory; heaps",
                static_cast<double>(vertexBytesVideo) / 1048576.0, static_cast<double>(vertexBytesSystem) / 1048576.0);
  std::string report = piece;
  if (core.allocator) report += heapReport(core.allocator->memory());
  return report;
}

}  // namespace render
