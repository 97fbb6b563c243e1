// One frame: nine timed regions (uploads, depth, world, snow, props, sky,
// mountains, haze, HUD) inside one dynamic-rendering pass on the swapchain
// image, then the screenshot when one was asked for.
//
// [SECTION] Push block, timestamps and ring buffers
// [SECTION] Uploads
// [SECTION] drawFrame
// [SECTION] Screenshot
#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <iostream>

#include <glm/matrix.hpp>

#include "platform/gfx/window.h"
#include "asset_formats/png_writer.h"
#include "render/gpu_resources.h"
#include "render/occlusion_map.h"
#include "render/renderer.h"
#include "render/surface_openings.h"

namespace render {

namespace {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Above this height the eye looks down on the ground.
constexpr float kEyeAboveGround = 0.05f;

// A moving list's triangle is laid down in the depth pre-pass when its
// longest edge is at least this share of its distance from the eye (about
// 6 degrees, some 50 pixels at 1280x720): the walls and roofs close by,
// which hide the most. The smaller ones, the far trees and fences and the
// like, hide little and cost a device that sets triangles up one at a time
// as much as a wall. In the town at noon this measured best of a fortieth
// to a tenth.
constexpr float kLaidDownSize = 1.0f / 10.0f;

// Ring kinds of the frame's lists.
enum RingKind : std::uint32_t { kLit = 0, kGlow = 1, kGuardian = 2, kHud = 3, kProps = 4, kHaze = 5 };

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Push block, timestamps and ring buffers
// ---------------------------------------------------------------------------

void Renderer::pushBlock(VkPipelineLayout layout) {
  vkCmdPushConstants(recording, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push,
                     &push);
}

void Renderer::pushMode(int mode, int holds) {
  push.mode = static_cast<float>(mode);
  // Each mode has world pipelines of its own; the layout, the sets and the
  // dynamic state carry over from one to the next.
  const VkPipeline pipeline = worldPipelineFor(lightsNow, mode, holds);
  if (pipeline != boundWorldPipeline) {
    vkCmdBindPipeline(recording, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    boundWorldPipeline = pipeline;
  }
  pushBlock(worldLayout);
}

void Renderer::writeTimestamp(VkCommandBuffer cmd, std::uint32_t frame, std::uint32_t slot, bool workFollows) {
  if (!timestampPool) return;
  const std::uint32_t base = frame * kTimestampsPerFrame;
  // A frame that is not timed writes its last timestamp and those that hand
  // its work over; it reads only the last.
  if (!frameTimed && slot != 9) {
    if ((handOverTimestamps >> slot & 1u) && workFollows)
      vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, timestampPool, base + slot);
    return;
  }
  vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, timestampPool, base + slot);
  // A second, unread timestamp right after. A software rasteriser (lavapipe)
  // hands the work recorded before a timestamp to its rasteriser threads as
  // one batch and takes the timestamp's own time only when they reach the
  // next batch; without this one every region was given the next region's
  // work (the world pass's shading showed as the depth pass). A GPU just
  // writes one more query. Before a region that records nothing the next
  // region's own timestamp comes at once and does the same, and each batch
  // costs lavapipe a wake of all its threads, so there the second one is
  // left out.
  if (workFollows) vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, timestampPool, base + 10 + slot);
}

void Renderer::readGpuTimes(VkCommandBuffer cmd, std::uint32_t frame) {
  if (!timestampPool) return;
  // Begin has waited for the slot's fence, so the copy its last frame made
  // (of the timestamps of the slot's frame before that) is complete.
  if (resultsCopied[frame]) {
    std::uint64_t t[10] = {};
    std::memcpy(t, timestampResults[frame].mapped, sizeof t);
    if (copiedTimed[frame]) {
      stats.gpuValid = true;
      stats.gpuFrameMs = gpuMillis(t, 0, 9, timestampPeriodNs, timestampMask);
      for (int i = 0; i < kTimedRegions; ++i) stats.regionMs[i] = gpuMillis(t, i, i + 1, timestampPeriodNs, timestampMask);
      // Its snow went first: the timestamps after the depth pass closed the
      // snow, then the world.
      if (copiedSnowFirst[frame]) std::swap(stats.regionMs[2], stats.regionMs[3]);
      if (lastEndTimestamp != 0) {
        stats.gpuIdleMs = static_cast<double>((t[0] - lastEndTimestamp) & timestampMask) * timestampPeriodNs * 1e-6;
        if (stats.gpuIdleMs > 10000.0) stats.gpuIdleMs = -1;
      }
    }
    lastEndTimestamp = t[9];
  } else {
    lastEndTimestamp = 0;
  }
  // The slot's last frame has drawn, so its timestamps are copied at once,
  // for the slot's next use to read. Copied at that frame's own end, they
  // would hold the device there until the frame was shaded.
  resultsCopied[frame] = queriesWritten[frame];
  copiedTimed[frame] = regionsTimed[frame];
  copiedSnowFirst[frame] = regionsSnowFirst[frame];
  if (queriesWritten[frame]) {
    const std::uint32_t base = frame * kTimestampsPerFrame;
    const VkQueryResultFlags flags = VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT;
    if (regionsTimed[frame]) {
      vkCmdCopyQueryPoolResults(cmd, timestampPool, base, 10, timestampResults[frame].buffer, 0, sizeof(std::uint64_t),
                                flags);
    } else {
      vkCmdCopyQueryPoolResults(cmd, timestampPool, base + 9, 1, timestampResults[frame].buffer,
                                9 * sizeof(std::uint64_t), sizeof(std::uint64_t), flags);
    }
  }
  vkCmdResetQueryPool(cmd, timestampPool, frame * kTimestampsPerFrame, kTimestampsPerFrame);
  queriesWritten[frame] = true;
  frameTimed = timedFrameEvery <= 1 || (frameCounter - 1) % timedFrameEvery == 0;
  regionsTimed[frame] = frameTimed;
  writeTimestamp(cmd, frame, 0);
}

void Renderer::fillLists(std::uint32_t frame, const Scene& scene, ListDraw (&draws)[3]) {
  // The moving lists are drawn two-sided; what lies beside the view or
  // behind the rock can be left out of them. Each list's parts are indexed
  // only when they changed (ListCache); the frame picks their runs in view.
  const std::array<glm::vec4, 4> sides = viewSides(scene.proj * scene.view);
  const OcclusionMap* rock = scene.occlusion && scene.occlusion->occluders() > 0 ? scene.occlusion : nullptr;
  const std::vector<StaticVertex>* lists[3] = {scene.litVertices, scene.glowVertices, scene.guardianVertices};
  static const std::vector<std::uint32_t> kOnePart;
  static const std::vector<std::uint64_t> kNoStamps;
  static const std::vector<HeldVertices> kNoneHeld;
  const std::vector<std::uint32_t>* starts[3] = {&scene.litParts, &scene.glowParts, &kOnePart};
  // The camera itself, where the view puts it: a shaken or kicked view
  // stands a little off the scene's eye.
  const glm::vec3 camera(glm::inverse(scene.view)[3]);
  VkDeviceSize indexBytes = 0;
  listPartsIndexed = 0;
  for (int k = 0; k < 3; ++k) {
    const std::vector<StaticVertex>* list = lists[k];
    const bool some = list && !list->empty();
    listPartsIndexed += listCaches[k].update(some ? list->data() : nullptr, some ? list->size() : 0, *starts[k],
                                             k == 0 ? scene.litStamps : kNoStamps, k == 0 ? scene.litHeld : kNoneHeld);
    ListSelection& chosen = listSelections[k];
    selectListRuns(listCaches[k], sides, rock, cullHidden, camera, kLaidDownSize, listsWholeInDepth, chosen,
                   dropHiddenFaces);
    draws[k].holds = chosen.holds;
    draws[k].offset = indexBytes;
    draws[k].count = static_cast<std::uint32_t>(chosen.indices.size());
    indexBytes += chosen.indices.size() * sizeof(std::uint32_t);
    draws[k].depthOffset = indexBytes;
    draws[k].depthCount = static_cast<std::uint32_t>(chosen.depth.size());
    indexBytes += chosen.depth.size() * sizeof(std::uint32_t);
  }
  GpuBuffer& ring = listIndexRings[frame];
  if (indexBytes > 0 && (!ring.buffer || ring.size < indexBytes)) {
    retireBuffer(ring);
    ring = createHostBuffer(std::max<VkDeviceSize>(65536, 3 * indexBytes / 2), VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
  }
  for (int k = 0; k < 3; ++k) {
    const ListSelection& chosen = listSelections[k];
    if (chosen.indices.empty()) continue;
    const std::uint32_t kind = k == 0 ? kLit : k == 1 ? kGlow : kGuardian;
    // The parts' shared vertices end to end; this frame's ring still holds
    // those of the parts that did not change since it was last filled.
    const std::uint64_t vertexBytes = listCaches[k].vertexCount() * sizeof(StaticVertex);
    std::vector<ListPartCopy>& copies = listRingCopies[frame][k];
    const GpuBuffer& vertexRing = frameRings[frame][kind];
    if (!vertexRing.buffer || vertexRing.size < vertexBytes) copies.clear();  // a new ring holds nothing yet
    ensureFrameBuffer(frame, kind, vertexBytes);
    const std::vector<ListPart>& parts = listCaches[k].parts();
    copies.resize(parts.size());
    std::size_t offset = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      const std::vector<StaticVertex>& shared = parts[p].mesh.vertices;
      if (copies[p].version != parts[p].version || copies[p].offset != offset) {
        std::memcpy(static_cast<StaticVertex*>(vertexRing.mapped) + offset, shared.data(),
                    shared.size() * sizeof(StaticVertex));
        copies[p] = {parts[p].version, offset};
      }
      offset += shared.size();
    }
    std::memcpy(static_cast<std::uint8_t*>(ring.mapped) + draws[k].offset, chosen.indices.data(),
                chosen.indices.size() * sizeof(std::uint32_t));
    if (!chosen.depth.empty()) {
      std::memcpy(static_cast<std::uint8_t*>(ring.mapped) + draws[k].depthOffset, chosen.depth.data(),
                  chosen.depth.size() * sizeof(std::uint32_t));
    }
  }
}

void Renderer::drawList(VkCommandBuffer cmd, std::uint32_t frame, std::uint32_t kind, const ListDraw& draw,
                        bool depthPass) {
  const std::uint32_t count = depthPass ? draw.depthCount : draw.count;
  if (count == 0) return;
  const VkDeviceSize offset = 0;
  vkCmdBindVertexBuffers(cmd, 0, 1, &frameRings[frame][kind].buffer, &offset);
  vkCmdBindIndexBuffer(cmd, listIndexRings[frame].buffer, depthPass ? draw.depthOffset : draw.offset,
                       VK_INDEX_TYPE_UINT32);
  vkCmdDrawIndexed(cmd, count, 1, 0, 0, 0);
}

std::uint64_t Renderer::fillRing(std::uint32_t frame, std::uint32_t kind, const std::vector<StaticVertex>* list) {
  if (!list || list->empty()) return 0;
  const std::uint64_t bytes = list->size() * sizeof(StaticVertex);
  ensureFrameBuffer(frame, kind, bytes);
  std::memcpy(frameRings[frame][kind].mapped, list->data(), bytes);
  return list->size();
}

void Renderer::drawRing(VkCommandBuffer cmd, std::uint32_t frame, std::uint32_t kind, std::uint32_t count,
                        std::uint32_t first) {
  if (count == 0) return;
  const VkDeviceSize offset = 0;
  vkCmdBindVertexBuffers(cmd, 0, 1, &frameRings[frame][kind].buffer, &offset);
  vkCmdDraw(cmd, count, 1, first, 0);
}

// Picks the clusters of each slot the frame draws that can show from the
// eye and copies their indices into the frame's index ring, once for both
// passes that draw the slots.
void Renderer::gatherSlotDraws(std::uint32_t frame, const Scene& scene) {
  slotDraws.clear();
  meshCornersSubmitted = 0;
  const std::array<glm::vec4, 4> sides = viewSides(scene.proj * scene.view);
  // Seen from above, what lies under the closed ground of the cave's columns
  // shows only through an opening (with the chunks' margins).
  const std::vector<std::int32_t>* openings =
      scene.eye.y > kEyeAboveGround && scene.surfaceOpenings && scene.surfaceOpenings->size() == kSurfaceOpeningsEntries
          ? scene.surfaceOpenings
          : nullptr;
  const OcclusionMap* rock = scene.occlusion && scene.occlusion->occluders() > 0 ? scene.occlusion : nullptr;
  // Seen from above, the snow is drawn before the ground, and ground that
  // lies under it loses the depth test pixel by pixel; what it hides from
  // every pixel need not be set up at all.
  cornersUnderSnow = 0;
  const SnowCover* snow = cullUnderSnow && meshSlotValid(scene.snowSlot) &&
                                  !meshLayouts[scene.snowSlot].snowCover.empty()
                              ? &meshLayouts[scene.snowSlot].snowCover
                              : nullptr;
  auto mayShow = [&](const TriangleCluster& c, int slot) {
    if (!clusterMayShow(c, scene.eye, sides)) return false;
    if (rock && rock->hidden(c.low, c.high)) return false;
    if (openings && c.high.y < -0.15f && c.low.x >= -kOpeningsHalfWidth && c.high.x <= kOpeningsHalfWidth &&
        c.low.z >= -kOpeningsHalfWidth && c.high.z <= kOpeningsHalfWidth &&
        !openingUnderFootprint(c.low - glm::vec3(0.1f), c.high + glm::vec3(0.1f), scene.eye, *openings))
      return false;
    if (snow && slot != scene.snowSlot && groundUnderSnow(*snow, c.low, c.high, scene.eye, scene.proj)) {
      cornersUnderSnow += c.indexCount;
      return false;
    }
    return true;
  };
  // Where a slot's bounds lie wholly beyond a side of the view or behind
  // the rock, so does each of its clusters (each lies inside them, and
  // both tests only grow less sure of hiding as a box grows): the slot is
  // left out without a look at each of them. So are most of the chunks the
  // lines of sight reach in the cave, each of some hundred clusters.
  auto slotHidden = [&](const MeshLayout& layout) {
    if (layout.clusters.empty()) return false;
    TriangleCluster whole;
    whole.low = layout.low;
    whole.high = layout.high;
    return !clusterMayShow(whole, scene.eye, sides) || (rock && rock->hidden(layout.low, layout.high));
  };
  // The runs of each slot's indices that show, found once for both the
  // ring's size and its copies: neighbouring clusters that both show make
  // one run.
  slotRuns.clear();
  auto add = [&](int slot) {
    if (!meshSlotValid(slot)) return;
    const MeshLayout& layout = meshLayouts[slot];
    SlotDraw d;
    d.slot = slot;
    d.firstRun = static_cast<std::uint32_t>(slotRuns.size());
    if (!(cullHidden && slotHidden(layout))) {
      std::uint32_t runStart = 0, runEnd = 0;
      for (const TriangleCluster& c : layout.clusters) {
        if (cullHidden && !mayShow(c, slot)) continue;
        if (c.firstIndex != runEnd) {
          if (runEnd > runStart) slotRuns.push_back({runStart, runEnd - runStart});
          runStart = c.firstIndex;
        }
        runEnd = c.firstIndex + c.indexCount;
      }
      if (runEnd > runStart) slotRuns.push_back({runStart, runEnd - runStart});
    }
    d.runEnd = static_cast<std::uint32_t>(slotRuns.size());
    for (std::uint32_t r = d.firstRun; r < d.runEnd; ++r) d.count += slotRuns[r].count;
    slotDraws.push_back(d);
  };
  for (std::int32_t slot : scene.visibleSlots) add(slot);
  add(scene.snowSlot);

  // Each slot's indices start 4-byte aligned, as either width needs.
  VkDeviceSize total = 0;
  for (SlotDraw& d : slotDraws) {
    d.offset = total;
    total += (d.count * (meshLayouts[d.slot].shortIndices ? 2u : 4u) + 3u) & ~VkDeviceSize{3};
  }
  GpuBuffer& ring = indexRings[frame];
  if (total > 0 && (!ring.buffer || ring.size < total)) {
    retireBuffer(ring);
    ring = createHostBuffer(std::max<VkDeviceSize>(65536, 3 * total / 2), VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
  }
  for (const SlotDraw& d : slotDraws) {
    const MeshLayout& layout = meshLayouts[d.slot];
    const std::size_t width = layout.shortIndices ? 2 : 4;
    auto* out = static_cast<std::uint8_t*>(ring.mapped) + d.offset;
    for (std::uint32_t r = d.firstRun; r < d.runEnd; ++r) {
      const std::size_t n = slotRuns[r].count * width;
      std::memcpy(out, layout.indices.data() + slotRuns[r].first * width, n);
      out += n;
    }
    meshCornersSubmitted += d.count;
  }
}

void Renderer::drawSlot(VkCommandBuffer cmd, std::uint32_t frame, const SlotDraw& draw) {
  if (draw.count == 0) return;
  const VkDeviceSize offset = 0;
  vkCmdBindVertexBuffers(cmd, 0, 1, &meshSlots[draw.slot].buffer, &offset);
  vkCmdBindIndexBuffer(cmd, indexRings[frame].buffer, draw.offset,
                       meshLayouts[draw.slot].shortIndices ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
  vkCmdDrawIndexed(cmd, draw.count, 1, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// [SECTION] Uploads
// ---------------------------------------------------------------------------

// The frame's copies, into its copy command buffer after its timestamps'
// copy. The barriers that let the frame read them come last in one batch;
// the occupancy image's move to a copy destination came first (see
// drawFrame), so a CPU device waits at neither.
void Renderer::recordUploads(VkCommandBuffer cmd, std::uint32_t frame, bool occupancyMoved) {
  BarrierBatch after;
  if (!pendingUploads.empty()) {
    for (PendingUpload& u : pendingUploads) {
      const VkBufferCopy region{0, 0, u.bytes};
      vkCmdCopyBuffer(cmd, u.staging.buffer, u.destination, 1, &region);
      retireBuffer(u.staging);
    }
    pendingUploads.clear();
    after.global(VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                 VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT,
                 VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_2_INDEX_READ_BIT);
  }

  if (occupancyMoved) {
    if (occupancyFill.buffer != VK_NULL_HANDLE) {
      VkBufferImageCopy whole{};
      whole.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      whole.imageExtent = {static_cast<std::uint32_t>(occupancy.size[0]), static_cast<std::uint32_t>(occupancy.size[1]),
                           static_cast<std::uint32_t>(occupancy.size[2])};
      vkCmdCopyBufferToImage(cmd, occupancyFill.buffer, occupancyImage.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                             &whole);
      retireBuffer(occupancyFill);
      occupancyFill = GpuBuffer{};
      // Texels changed since then land on top of the fill, after it.
      if (!occupancyQueue.empty()) {
        imageBarrier(cmd, occupancyImage.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                     VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
      }
    }
    const GpuBuffer& staging = uploadStaging[frame];
    const OccupancyBatch batch = takeOccupancyBatch(occupancyQueue, staging.size / 2);
    std::vector<VkBufferImageCopy> regions;
    regions.reserve(batch.texels.size());
    auto* bytes = static_cast<std::uint8_t*>(staging.mapped);
    for (std::size_t k = 0; k < batch.texels.size(); ++k) {
      const OccupancyTexel& t = batch.texels[k];
      bytes[2 * k] = t.first;
      bytes[2 * k + 1] = t.second;
      VkBufferImageCopy r{};
      r.bufferOffset = 2 * k;
      r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      r.imageOffset = {t.x, t.y, t.z};
      r.imageExtent = {1, 1, 1};
      regions.push_back(r);
    }
    occupancyQueue.erase(occupancyQueue.begin(), occupancyQueue.begin() + static_cast<std::ptrdiff_t>(batch.taken));
    if (!regions.empty()) {
      vkCmdCopyBufferToImage(cmd, staging.buffer, occupancyImage.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             static_cast<std::uint32_t>(regions.size()), regions.data());
    }
    after.image(occupancyImage.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                VK_IMAGE_ASPECT_COLOR_BIT);
  }
  after.record(cmd);
}

// ---------------------------------------------------------------------------
// [SECTION] drawFrame
// ---------------------------------------------------------------------------

void Renderer::drawFrame(window::Window& window, const Scene& scene) {
  // 1-3. Statistics, rebuild, minimised window. A renderer without a device
  // (start-up never ran) draws nothing.
  stats = FrameStats{};
  if (!initialised()) return;
  if (window.takeResized() || rebuildRequested) resize(window);
  if (window.isMinimized()) return;

  // 4. Begin.
  const std::int64_t t0 = nowNs();
  FrameContext ctx;
  if (!frames.begin(core, swapchain, ctx)) {
    resize(window);
    return;
  }
  const std::int64_t t1 = nowNs();
  stats.fenceWaitMs = ctx.fenceWaitSeconds * 1000.0;
  stats.acquireMs = std::max(0.0, msBetween(t0, t1) - stats.fenceWaitMs);
  VkCommandBuffer cmd = ctx.cmd;
  recording = cmd;
  const std::uint32_t f = ctx.frameIndex;

  // 5. Counters and deferred destruction.
  stats.pointLightCount = static_cast<std::int32_t>(scene.lights.size());
  stats.spotLightCount = static_cast<std::int32_t>(scene.spotLights.size());
  ++frameCounter;
  destroyRetired(false);
  stats.width = swapchain.width;
  stats.height = swapchain.height;

  // 6. The GPU times of this slot's earlier frames, among the frame's
  // copies; then the frame's colour and depth images, as the first command
  // of its own (see BarrierBatch). The frames in flight share the depth
  // image: this one's clear waits for the others' depth writes.
  // A volume just replaced has no contents yet: its whole fill comes first.
  const bool occupancyFilled = occupancyFill.buffer != VK_NULL_HANDLE && occupancyImage.image != VK_NULL_HANDLE;
  const bool occupancyMoved =
      occupancyFilled || (!occupancyQueue.empty() && occupancyImage.image != VK_NULL_HANDLE);
  if (occupancyFilled) {
    imageBarrier(ctx.copies, occupancyImage.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                 VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
  } else if (occupancyMoved) {
    imageBarrier(ctx.copies, occupancyImage.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                 VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                 VK_IMAGE_ASPECT_COLOR_BIT);
  }
  readGpuTimes(ctx.copies, f);
  VkImage target = swapchain.images[ctx.imageIndex];
  {
    const VkPipelineStageFlags2 depthStages =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    BarrierBatch start;
    start.image(target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    start.image(depthImage.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, depthStages,
                VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, depthStages,
                VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT,
                VK_IMAGE_ASPECT_DEPTH_BIT);
    start.record(cmd);
  }

  // 7. Frame uniforms.
  {
    FrameUniforms u;
    fillFrameUniforms(scene, skyline, occupancy, u, &mountainLight);
    skyRotationNow = glm::mat3(glm::vec3(u.skyRotation[0]), glm::vec3(u.skyRotation[1]), glm::vec3(u.skyRotation[2]));
    inverseViewProjNow = u.inverseViewProj;
    // The moon's disc as the sky shader draws it (its test reaches 1.2
    // radii), and the Milky Way's brightness.
    moonShownNow = u.moonDirection.w != 0.0f &&
                   discMayShow(scene.view, scene.proj, glm::vec3(u.moonDirection), 0.0045f * u.skySizes.y * 1.4f * 1.2f);
    bandShownNow = u.milkyWay.w * u.zenith.w != 0.0f;
    starsShownNow = u.zenith.w > 0.0f;
    milkyWayShownNow = u.milkyWay.w > 0.0f;
    std::memcpy(frameUniforms[f].mapped, &u, sizeof u);
    lightsNow = lightsInUse(u);
  }

  // 8. Uploads and the frame's lists.
  recordUploads(ctx.copies, f, occupancyMoved);
  writeTimestamp(cmd, f, 1);
  ListDraw listDraws[3];
  fillLists(f, scene, listDraws);
  const ListDraw& lit = listDraws[0];
  const ListDraw& glow = listDraws[1];
  const ListDraw& guardian = listDraws[2];
  listCornersSubmitted = std::uint64_t{lit.count} + glow.count + guardian.count;
  std::uint64_t propCount = 0;
  if (scene.propVertices && !scene.propVertices->empty() && !scene.propRanges.empty()) {
    propCount = fillRing(f, kProps, scene.propVertices);
  }
  const std::uint64_t haze = fillRing(f, kHaze, scene.hazeVertices);
  gatherSlotDraws(f, scene);
  std::uint64_t hud = 0;
  if (scene.uiVertices && !scene.uiVertices->empty()) {
    const auto& ui = *scene.uiVertices;
    ensureFrameBuffer(f, kHud, ui.size() * sizeof(StaticVertex));
    auto* out = static_cast<StaticVertex*>(frameRings[f][kHud].mapped);
    for (std::size_t i = 0; i < ui.size(); ++i) {
      out[i].position = glm::vec3(ui[i].position, 0.0f);
      out[i].normal = glm::vec3(ui[i].uv, ui[i].color.a);
      out[i].color = glm::vec3(ui[i].color);
    }
    hud = ui.size();
  }

  // 9. Attachments and the pass.
  VkRenderingAttachmentInfo color{};
  color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  color.imageView = swapchain.views[ctx.imageIndex];
  color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  color.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
  VkRenderingAttachmentInfo depth{};
  depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  depth.imageView = depthImage.view;
  depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
  depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  depth.clearValue.depthStencil = {1.0f, 0};
  VkRenderingInfo ri{};
  ri.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  ri.renderArea = {{0, 0}, {swapchain.width, swapchain.height}};
  ri.layerCount = 1;
  ri.colorAttachmentCount = 1;
  ri.pColorAttachments = &color;
  ri.pDepthAttachment = &depth;
  vkCmdBeginRendering(cmd, &ri);
  const VkViewport viewport{0, 0, static_cast<float>(swapchain.width), static_cast<float>(swapchain.height), 0, 1};
  const VkRect2D scissor{{0, 0}, {swapchain.width, swapchain.height}};
  vkCmdSetViewport(cmd, 0, 1, &viewport);
  vkCmdSetScissor(cmd, 0, 1, &scissor);

  // 10. Push block.
  push = PushBlock{};
  push.viewProj = scene.proj * scene.view;
  push.eye = glm::vec4(scene.eye, 1.0f);
  push.time = scene.time;
  const PushBlock skyPush = push;  // the sky sees the block as it stands here

  auto drawProps = [&] {
    if (propCount == 0) return;
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &frameRings[f][kProps].buffer, &offset);
    for (const DrawRange& r : scene.propRanges) {
      if (r.count == 0 || static_cast<std::uint64_t>(r.first) + r.count > propCount) continue;
      vkCmdDraw(cmd, r.count, 1, r.first, 0);
    }
  };
  auto propValuesAndDraw = [&] {
    if (propCount == 0) return;
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &frameRings[f][kProps].buffer, &offset);
    for (const DrawRange& r : scene.propRanges) {
      if (r.count == 0 || static_cast<std::uint64_t>(r.first) + r.count > propCount) continue;
      push.value = r.push;
      pushMode(3);
      vkCmdDraw(cmd, r.count, 1, r.first, 0);
    }
  };
  const VkDescriptorSet sets[2] = {frameSets[f], materialSet};
  // The snow's slot, if any, is the last of the frame's slot draws.
  const bool snowDrawn = meshSlotValid(scene.snowSlot);
  const std::size_t chunkDraws = slotDraws.size() - (snowDrawn ? 1 : 0);

  // 11. Depth pre-pass.
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, depthPipeline);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, worldLayout, 0, 2, sets, 0, nullptr);
  pushBlock(worldLayout);
  vkCmdSetCullMode(cmd, VK_CULL_MODE_BACK_BIT);
  // Seen from above the ground, the chunk meshes are the ground: one layer
  // that hides little of itself, so laying its depth down beforehand saves
  // almost no shading and costs a second pass over its many small
  // triangles. The snow lies on the ground in one layer as well, so it too
  // lays its depth down in its own region, drawn first there so that the
  // ground it covers is not shaded (below). The moving lists still go
  // first, so the ground that buildings and trees hide is not shaded.
  const bool groundInDepth = scene.eye.y <= kEyeAboveGround || groundInDepthFromAbove;
  if (groundInDepth) {
    for (std::size_t i = 0; i < chunkDraws; ++i) drawSlot(cmd, f, slotDraws[i]);
    if (snowDrawn) drawSlot(cmd, f, slotDraws.back());
  }
  // The moving lists and the props are two-sided, but here one side of
  // them is enough, and of the lists only their large triangles: whatever
  // the pre-pass leaves out is drawn, and meets its depth, in its own
  // region, and of a closed shape the side that remains, near or far, still
  // hides what lies behind it. That cuts what a device that sets triangles
  // up one at a time spends on them here.
  vkCmdSetCullMode(cmd, listsWholeInDepth ? VK_CULL_MODE_NONE : VK_CULL_MODE_BACK_BIT);
  drawList(cmd, f, kLit, lit, true);
  drawList(cmd, f, kGlow, glow, true);
  drawList(cmd, f, kGuardian, guardian, true);
  drawProps();
  writeTimestamp(cmd, f, 2);

  // 12-13. World and snow.
  boundWorldPipeline = VK_NULL_HANDLE;
  push.scale = groundExtent;
  push.value = glm::vec4(0, 1, 0, 0);
  // The slots are drawn with the pipeline for what each holds, bound (and
  // pushed) only where it changes.
  auto slotMode = [&](int mode, const SlotDraw& d) {
    const int holds = meshLayouts[d.slot].holds;
    if (static_cast<float>(mode) != push.mode || worldPipelineFor(lightsNow, mode, holds) != boundWorldPipeline)
      pushMode(mode, holds);
  };
  vkCmdSetCullMode(cmd, VK_CULL_MODE_BACK_BIT);
  vkCmdSetDepthCompareOp(cmd, VK_COMPARE_OP_LESS_OR_EQUAL);
  auto drawChunks = [&] {
    for (std::size_t i = 0; i < chunkDraws; ++i) {
      if (slotDraws[i].count > 0) slotMode(0, slotDraws[i]);
      drawSlot(cmd, f, slotDraws[i]);
      stats.chunkVertices += vertexCounts[slotDraws[i].slot];
      stats.chunksDrawn += 1;
    }
  };
  // Underground the rock hides all the snow: its draw is empty.
  const bool snowShows = snowDrawn && slotDraws.back().count > 0;
  // Seen from above, the ground has laid no depth down, so the snow goes
  // first and the ground it covers then fails the depth test instead of
  // being shaded in vain. The ground passes only where it lies strictly
  // nearer, so where the two meet at one depth the snow still wins, as it
  // does drawn after the ground.
  const bool snowFirst = snowShows && !groundInDepth;
  regionsSnowFirst[f] = snowFirst && frameTimed;
  if (snowFirst) {
    slotMode(4, slotDraws.back());
    drawSlot(cmd, f, slotDraws.back());
    // The snow is handed over while the ground is set up.
    writeTimestamp(cmd, f, 3, chunkDraws > 0);
    vkCmdSetDepthCompareOp(cmd, VK_COMPARE_OP_LESS);
    drawChunks();
    vkCmdSetDepthCompareOp(cmd, VK_COMPARE_OP_LESS_OR_EQUAL);
  } else {
    drawChunks();
    // The world is not handed over for the little that follows it
    // underground.
    writeTimestamp(cmd, f, 3, snowShows);
    if (snowShows) {
      slotMode(4, slotDraws.back());
      drawSlot(cmd, f, slotDraws.back());
    }
  }
  for (const auto* list : {scene.litVertices, scene.glowVertices, scene.guardianVertices, scene.hazeVertices}) {
    if (list) stats.dynamicVertices += list->size();
  }
  for (const HeldVertices& run : scene.litHeld) stats.dynamicVertices += run.count;
  writeTimestamp(cmd, f, 4, lit.count || glow.count || guardian.count || propCount);

  // 14. Props and moving geometry.
  vkCmdSetCullMode(cmd, VK_CULL_MODE_NONE);
  push.value = glm::vec4(0.0f);
  push.props = 1.0f;
  if (lit.count) {
    pushMode(0, lit.holds);
    drawList(cmd, f, kLit, lit);
  }
  if (glow.count) {
    pushMode(1, glow.holds);
    drawList(cmd, f, kGlow, glow);
  }
  if (guardian.count) {
    pushMode(2, guardian.holds);
    drawList(cmd, f, kGuardian, guardian);
  }
  if (propCount) {
    push.scale = material.tileSize;
    propValuesAndDraw();
  }
  push.value = glm::vec4(0.0f);
  const bool openAir = std::clamp(scene.aboveGround, 0.0f, 1.0f) > 0.0f;
  writeTimestamp(cmd, f, 5, openAir);

  // 15-17. Sky and mountains, in the open air only; their regions are timed
  // either way so every frame reports nine.
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, frameLayout, 0, 1, &frameSets[f], 0, nullptr);
  const VkExtent2D extent{swapchain.width, swapchain.height};
  // The stars are culled by sky cell: on a software rasteriser the Milky
  // Way's 1.5 million stars cost a second a frame drawn whole, and the cells
  // out of view add nothing to the picture.
  if (openAir)
    sky.draw(cmd, frameLayout, skyPush, extent, skyRotationNow, starsShownNow, milkyWayShownNow, moonShownNow,
             bandShownNow, static_cast<const FrameUniforms*>(frameUniforms[f].mapped));
  writeTimestamp(cmd, f, 6, openAir);
  if (openAir) mountains.draw(cmd, frameSets[f], extent, scene.time, mountainLight, scene.snowLine, inverseViewProjNow);
  writeTimestamp(cmd, f, 7, haze != 0);

  // 18. Haze.
  if (haze) {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, hazePipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, frameLayout, 0, 1, &frameSets[f], 0, nullptr);
    PushBlock hazePush;
    hazePush.viewProj = scene.proj * scene.view;
    hazePush.eye = glm::vec4(scene.eye, 1.0f);
    push = hazePush;
    pushBlock(frameLayout);
    drawRing(cmd, f, kHaze, static_cast<std::uint32_t>(haze));
  }
  writeTimestamp(cmd, f, 8, hud != 0);

  // 19. HUD in window pixels.
  if (hud) {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, uiPipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, frameLayout, 0, 1, &frameSets[f], 0, nullptr);
    push = PushBlock{};
    push.viewProj = glm::mat4(glm::vec4(2.0f / static_cast<float>(swapchain.width), 0, 0, 0),
                              glm::vec4(0, 2.0f / static_cast<float>(swapchain.height), 0, 0),
                              glm::vec4(0, 0, -0.5f, 0), glm::vec4(-1, -1, 0.5f, 1));
    push.eye = glm::vec4(0.0f);
    pushBlock(frameLayout);
    drawRing(cmd, f, kHud, static_cast<std::uint32_t>(hud));
  }

  // 20. End of the pass.
  vkCmdEndRendering(cmd);
  writeTimestamp(cmd, f, 9);

  // 21. Presentation layout, through a copy when a screenshot is wanted.
  GpuBuffer readback;
  bool capture = !screenshotPath.empty();
  // The readback holds four bytes a texel in red-green-blue or blue-green-red
  // order; a wider or packed format would overrun it and read as noise.
  const bool eightBitFormat =
      swapchain.format == VK_FORMAT_B8G8R8A8_SRGB || swapchain.format == VK_FORMAT_B8G8R8A8_UNORM ||
      swapchain.format == VK_FORMAT_R8G8B8A8_SRGB || swapchain.format == VK_FORMAT_R8G8B8A8_UNORM;
  if (capture && (!swapchain.transferSource || !eightBitFormat)) {
    // Recording the copy anyway would be invalid, so the request fails plainly.
    capture = false;
    lastScreenshotOk = false;
    lastScreenshotPath = screenshotPath;
    std::cout << "screenshot: " << screenshotPath << std::endl;
    std::cerr << (swapchain.transferSource ? "screenshot: the window's pixel format can't be saved\n"
                                           : "screenshot: the window's images can't be copied\n");
    screenshotPath.clear();
  }
  if (capture) {
    AllocationInfo info;
    const std::uint64_t bytes = static_cast<std::uint64_t>(swapchain.width) * swapchain.height * 4;
    core.createBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, kAllocMapped | kAllocHostRandomRead, &readback.buffer,
                      &readback.allocation, &info);
    readback.mapped = info.mapped;
    readback.size = bytes;
    imageBarrier(cmd, target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                 VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                 VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {swapchain.width, swapchain.height, 1};
    vkCmdCopyImageToBuffer(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
  }
  // The frame's last command: the image goes to the window (the swapchain's
  // present, or our own copy that reads its memory), and the CPU reads the
  // timestamps and any screenshot after the fence.
  {
    BarrierBatch end;
    const VkImageLayout drawnLayout =
        capture ? VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const VkPipelineStageFlags2 drawnStage =
        capture ? VK_PIPELINE_STAGE_2_TRANSFER_BIT : VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    const VkAccessFlags2 drawnAccess = capture ? VK_ACCESS_2_TRANSFER_READ_BIT : VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    if (swapchain.ownImages) {
      end.image(target, drawnLayout, VK_IMAGE_LAYOUT_GENERAL, drawnStage, drawnAccess, VK_PIPELINE_STAGE_2_HOST_BIT,
                VK_ACCESS_2_HOST_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    } else {
      end.image(target, drawnLayout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, drawnStage, drawnAccess,
                VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, 0, VK_IMAGE_ASPECT_COLOR_BIT);
    }
    end.global(VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_HOST_BIT,
               VK_ACCESS_2_HOST_READ_BIT);
    end.record(cmd);
  }
  recording = VK_NULL_HANDLE;

  // 22. Submit and present.
  const std::int64_t t2 = nowNs();
  const VkResult presented = frames.end(core, swapchain);
  const std::int64_t t3 = nowNs();
  stats.recordMs = msBetween(t1, t2);
  stats.submitMs = msBetween(t2, t3);

  // 23. The screenshot of this very frame: its fence, not the ring's next.
  if (capture) finishScreenshot(readback, ctx.fence);

  // 24. Rebuild after a non-success present or a size change.
  if (presented != VK_SUCCESS || window.takeResized()) resize(window);
}

// ---------------------------------------------------------------------------
// [SECTION] Screenshot
// ---------------------------------------------------------------------------

void Renderer::finishScreenshot(const GpuBuffer& readback, VkFence fence) {
  const VkResult waited = vkWaitForFences(core.device, 1, &fence, VK_TRUE, UINT64_MAX);
  const std::uint32_t w = swapchain.width, h = swapchain.height;
  const bool bgra = swapchain.format == VK_FORMAT_B8G8R8A8_SRGB || swapchain.format == VK_FORMAT_B8G8R8A8_UNORM;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  const auto* src = static_cast<const std::uint8_t*>(readback.mapped);
  for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
    rgb[i * 3 + 0] = src[i * 4 + (bgra ? 2 : 0)];
    rgb[i * 3 + 1] = src[i * 4 + 1];
    rgb[i * 3 + 2] = src[i * 4 + (bgra ? 0 : 2)];
  }
  lastScreenshotOk = waited == VK_SUCCESS && assets::writePng(screenshotPath, rgb, w, h);
  lastScreenshotPath = screenshotPath;
  std::cout << "screenshot: " << screenshotPath << std::endl;
  GpuBuffer b = readback;
  core.destroyBuffer(b);
  screenshotPath.clear();
}

}  // namespace render
