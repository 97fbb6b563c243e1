// What the renderer keeps without touching the GPU: mesh slot numbers and
// the free list, the occupancy queue and its per-frame batches, solid
// rectangles, pass names and timestamp arithmetic, the checks of shader
// files and one-shot results, and the pure choices of the Vulkan core.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/gfx/window.h"
#include "render/gpu_resources.h"
#include "render/renderer.h"
#include "support/scratch_path.h"

namespace {

// Free numbers work as a stack and are used before the list grows. Six adds give 0 to 5; removing
// 3 and then 5 leaves 5 on top, so the next adds return 5, then 3, and with nothing left free a
// new slot, 6.
TEST(MeshSlots, FreedNumbersComeBackLastFreedFirst) {
  render::Renderer r;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.addMesh({}), i);
  r.removeMesh(3);
  r.removeMesh(5);
  EXPECT_EQ(r.addMesh({}), 5);
  EXPECT_EQ(r.addMesh({}), 3);
  EXPECT_EQ(r.addMesh({}), 6);
  // An empty mesh takes its slot but is never drawn.
  EXPECT_FALSE(r.meshSlotValid(6));
  // The count of an empty slot reads 0, so asking about a slot that holds no mesh is allowed.
  EXPECT_EQ(r.meshVertexCount(6), 0u);
}

// If the second removal put 1 on the free list again, the next two adds would both return 1 and
// two owners would share one mesh. Listed once, it gives 1 and then a new slot, 2, and the free
// list ends empty.
TEST(MeshSlots, RemovingAFreeSlotTwiceIsIgnored) {
  render::Renderer r;
  r.addMesh({});
  r.addMesh({});
  r.removeMesh(1);
  r.removeMesh(1);
  const int a = r.addMesh({}), b = r.addMesh({});
  EXPECT_NE(a, b);
  EXPECT_EQ(r.freeSlots.size(), 0u);
}

// With one slot in use, 0 is the only valid number; 1 is just past the end. An update out of range
// must not grow the slot list, nor a removal add a number to the free list that a later add would
// hand out.
TEST(MeshSlots, OutOfRangeNumbersAreIgnored) {
  render::Renderer r;
  r.addMesh({});
  r.updateMesh(-1, {});
  r.updateMesh(7, {});
  r.removeMesh(-1);
  r.removeMesh(9);
  EXPECT_EQ(r.meshSlots.size(), 1u);
  EXPECT_TRUE(r.freeSlots.empty());
  EXPECT_FALSE(r.meshSlotValid(-1));
  EXPECT_FALSE(r.meshSlotValid(1));
}

// The volume spans x and z from -128 to 127 and y from -320 to -1. The inside cell is its far
// corner: 127 + 128 = 255 and -1 + 320 = 319. The other two miss by one cell, at x = 256 and y =
// -1 relative to the origin, and must not enter the queue.
TEST(Occupancy, CellsAreStoredRelativeToTheVolumeAndOutsideOnesDropped) {
  render::Renderer r;
  r.occupancy.origin[0] = -128;
  r.occupancy.origin[1] = -320;
  r.occupancy.origin[2] = -128;
  r.occupancy.size[0] = 256;
  r.occupancy.size[1] = 320;
  r.occupancy.size[2] = 256;
  const int inside[3] = {127, -1, 127}, east[3] = {128, 0, 0}, deep[3] = {0, -321, 0};
  r.queueOccupancyTexel(inside, 7, 9);
  r.queueOccupancyTexel(east, 1, 1);
  r.queueOccupancyTexel(deep, 1, 1);
  ASSERT_EQ(r.occupancyQueue.size(), 1u);
  EXPECT_EQ(r.occupancyQueue[0].x, 255);
  EXPECT_EQ(r.occupancyQueue[0].y, 319);
  EXPECT_EQ(r.occupancyQueue[0].z, 255);
}

TEST(Occupancy, ABatchTakesAFramesWorthAndKeepsTheLaterValueOfACell) {
  std::vector<render::OccupancyTexel> queue;
  // x runs fastest, then y. 40000 cells fill about 156 rows of 256, so no cell repeats and the
  // batch has nothing to merge: taken and the number of texels agree.
  for (int i = 0; i < 40000; ++i) queue.push_back({i % 256, (i / 256) % 320, i / (256 * 320), 1, 2});
  auto batch = render::takeOccupancyBatch(queue, render::kUploadStagingBytes / 2);
  EXPECT_EQ(batch.taken, 32768u);
  EXPECT_EQ(batch.texels.size(), 32768u);
  // Taking a batch leaves the queue as it was; the caller erases the first `taken` entries. What
  // stays for the next frame is 40000 - 32768 = 7232.
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(batch.taken));
  EXPECT_EQ(render::takeOccupancyBatch(queue, 32768).taken, 7232u);

  // One cell dug and filled again in the same frame: one copy, the later bytes.
  std::vector<render::OccupancyTexel> twice = {{3, 4, 5, 10, 11}, {1, 1, 1, 0, 0}, {3, 4, 5, 20, 21}};
  batch = render::takeOccupancyBatch(twice, 32768);
  ASSERT_EQ(batch.texels.size(), 2u);
  // `taken` counts queue entries used up, not texels produced. Erasing only two here would leave
  // the third entry to be uploaded again next frame. The merged cell keeps the place of its first
  // entry, with the bytes of its last.
  EXPECT_EQ(batch.taken, 3u);
  EXPECT_EQ(batch.texels[0].first, 20);
  EXPECT_EQ(batch.texels[0].second, 21);
  EXPECT_EQ(batch.texels[1].x, 1);
}

TEST(Rectangles, TwoTrianglesOnTheAtlasWhiteTexel) {
  render::Renderer r;
  std::vector<render::UiVertex> list;
  r.addRect(list, 10, 20, 5, 4, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
  // The far corner is (10 + 5, 20 + 4) = (15, 24). Both triangles share the diagonal from (10, 20)
  // to it and wind the same way round, so culling treats them alike.
  const glm::vec2 want[6] = {{10, 20}, {15, 20}, {15, 24}, {10, 20}, {15, 24}, {10, 24}};
  ASSERT_EQ(list.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(list[i].position, want[i]);
    // One uv at every corner keeps the interpolated coordinate fixed over the whole rectangle, so
    // its look comes from the vertex colour alone, whatever its size.
    EXPECT_EQ(list[i].uv, glm::vec2(0.00390625f, 0.99612403f));
    EXPECT_EQ(list[i].color, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
  }
}

TEST(FrameTiming, PassNamesAndWrappedTimestamps) {
  const char* names[] = {"uploads", "depth", "world", "snow", "props", "sky", "mountains", "haze", "HUD"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(render::passName(i), names[i]);
  EXPECT_STREQ(render::passName(9), "?");
  EXPECT_STREQ(render::passName(-1), "?");
  // A 36-bit counter that wrapped between the two stamps.
  const std::uint64_t mask = (1ull << 36) - 1;
  // 499 ticks reach the mask, one more wraps to 0 and 500 follow: 1000 ticks, at 1 ns each 0.001
  // ms. The difference has to be masked to 36 bits; a plain 64-bit subtraction would give a huge
  // time.
  const std::uint64_t stamps[2] = {mask - 499, 500};
  EXPECT_NEAR(render::gpuMillis(stamps, 0, 1, 1.0, mask), 1000 * 1e-6, 1e-12);
  EXPECT_DOUBLE_EQ(render::msBetween(1000000, 3500000), 2.5);

  // A family without valid bits, a period of 0 or a family past the list:
  // no GPU timing ("GPU timestamps: none").
  VkQueueFamilyProperties timed{}, untimed{};
  timed.timestampValidBits = 36;
  struct Case {
    std::uint32_t family;
    std::vector<VkQueueFamilyProperties> families;
    float period;
    bool usable;
  } cases[] = {
      {0, {timed}, 1.0f, true},     {0, {untimed}, 1.0f, false}, {0, {timed}, 0.0f, false},
      {1, {timed}, 1.0f, false},    {1, {untimed, timed}, 0.5f, true},
  };
  // In {1, {timed}} the family index equals the list's size, so the bound must be checked before
  // the list is read. In the last case only the family asked for counts, not the first one.
  for (const Case& c : cases) {
    EXPECT_EQ(render::timestampsUsable(c.family, c.families, c.period), c.usable)
        << "family " << c.family << " of " << c.families.size() << ", period " << c.period;
  }
  EXPECT_EQ(render::timestampMaskFor(36), mask);
  // Shifting a 64-bit value by 64 is undefined in C++, so a full-width counter cannot get its mask
  // from (1 << bits) - 1.
  EXPECT_EQ(render::timestampMaskFor(64), ~0ull);
}

TEST(OneShot, EveryFailedStepThrowsItsOwnMessage) {
  struct Case {
    VkResult end, submit, wait;
    const char* want;
  } cases[] = {
      {VK_SUCCESS, VK_SUCCESS, VK_SUCCESS, nullptr},
      {VK_ERROR_OUT_OF_HOST_MEMORY, VK_SUCCESS, VK_SUCCESS, "failed to record one-shot commands"},
      {VK_SUCCESS, VK_ERROR_DEVICE_LOST, VK_SUCCESS, "failed to submit one-shot commands"},
      {VK_SUCCESS, VK_SUCCESS, VK_ERROR_DEVICE_LOST, "failed to wait for one-shot commands"},
  };
  // oneShotFailure returns the message, or null when all three steps succeeded. Each failing row
  // has a single bad result, so the text must tell which step it was.
  for (const Case& c : cases) {
    const char* got = render::oneShotFailure(c.end, c.submit, c.wait);
    if (!c.want) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.want);
    }
  }
}

// A failure names its result as the headers do, so a message can be looked
// up; a value from a newer header still shows its number.
TEST(VulkanResults, AreNamedAsTheHeadersNameThem) {
  const struct {
    VkResult result;
    const char* name;
  } cases[] = {
      {VK_SUCCESS, "VK_SUCCESS"},
      {VK_ERROR_UNKNOWN, "VK_ERROR_UNKNOWN"},
      {VK_ERROR_OUT_OF_DEVICE_MEMORY, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
      {VK_ERROR_OUT_OF_DATE_KHR, "VK_ERROR_OUT_OF_DATE_KHR"},
      {VK_ERROR_INVALID_SHADER_NV, "VK_ERROR_INVALID_SHADER_NV"},
      {static_cast<VkResult>(-999), "VkResult -999"},
  };
  for (const auto& c : cases) EXPECT_EQ(render::resultName(c.result), c.name);
}

TEST(ShaderFiles, CutOrForeignFilesNeverReachTheDriver) {
  const auto dir = test_support::scratchPath("shader_test");
  std::filesystem::create_directories(dir);
  const std::uint32_t header[5] = {0x07230203, 0x00010600, 0, 8, 0};
  const char* headerBytes = reinterpret_cast<const char*>(header);
  // Each case gets one check further: 18 bytes fail on length, 20 letters are long enough but fail
  // on the magic number, and a bare header passes both and fails for want of an entry point.
  struct Case {
    const char* name;
    std::vector<char> bytes;
    const char* problem;
  } cases[] = {
      {"cut.spv", std::vector<char>(headerBytes, headerBytes + 18), "shorter than a SPIR-V header (18 bytes)"},
      {"text.spv", std::vector<char>(20, 'x'), "no SPIR-V magic number"},
      {"empty.spv", {}, "shorter than a SPIR-V header (0 bytes)"},
      {"header.spv", std::vector<char>(headerBytes, headerBytes + 20), "no entry point"},
  };
  render::VkCore core;  // no device: a check that passed would fail later, not here
  for (const Case& c : cases) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before loadShader opens it.
    std::ofstream(dir / c.name, std::ios::binary).write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    try {
      render::loadShader(core, dir.string(), c.name);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "damaged shader " + (dir / c.name).string() + ": " + c.problem);
    }
    // The same bytes given directly must be refused too, so the check also holds for callers that
    // do not go through loadShader.
    EXPECT_THROW(core.createShaderModule(c.bytes), std::runtime_error);
  }
  // A missing file, and a folder where a shader should be: a folder opens as
  // a stream whose end lies at 2^63, which must not become the file's size.
  std::filesystem::create_directories(dir / "folder.spv");
  for (const std::string& path : {std::string("no/such/shader.spv"), (dir / "folder.spv").string()}) {
    try {
      render::readFile(path);
      ADD_FAILURE() << path;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "failed to open " + path);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ImageUploads, EachMipLevelIsCopiedFromItsOwnOffset) {
  struct Level {
    std::uint64_t offset;
    std::uint32_t w, h;
  };
  struct Case {
    std::uint32_t w, h, levels;
    std::vector<Level> want;
  } cases[] = {
      {4, 2, 3, {{0, 4, 2}, {32, 2, 1}, {40, 1, 1}}},
      // Past 1 x 1 the chain keeps copying single texels.
      {2, 2, 4, {{0, 2, 2}, {16, 1, 1}, {20, 1, 1}, {24, 1, 1}}},
      {1, 8, 2, {{0, 1, 8}, {32, 1, 4}}},
  };
  // At 4 bytes a texel, 4 x 2 takes 32 bytes and 2 x 1 takes 8, so the levels start at 0, 32 and
  // 40. Sides halve but stop at 1, as 1 x 8 going to 1 x 4 shows.
  for (const Case& c : cases) {
    const auto regions = render::mipLevelCopies(c.w, c.h, c.levels, 4);
    ASSERT_EQ(regions.size(), c.want.size()) << c.w << "x" << c.h;
    for (std::size_t i = 0; i < regions.size(); ++i) {
      EXPECT_EQ(regions[i].bufferOffset, c.want[i].offset) << c.w << "x" << c.h << " level " << i;
      EXPECT_EQ(regions[i].imageSubresource.mipLevel, i);
      EXPECT_EQ(regions[i].imageExtent.width, c.want[i].w) << c.w << "x" << c.h << " level " << i;
      EXPECT_EQ(regions[i].imageExtent.height, c.want[i].h) << c.w << "x" << c.h << " level " << i;
      EXPECT_EQ(regions[i].imageExtent.depth, 1u);
      // In Vulkan a row length of 0 means that rows follow each other at the width of the copied
      // extent.
      EXPECT_EQ(regions[i].bufferRowLength, 0u) << "tightly packed";
    }
  }
}

TEST(RendererLifecycle, ARendererThatNeverStartedDrawsAndShutsDownToNothing) {
  render::Renderer r;
  window::Window w;  // never opened
  // With no device or swapchain behind it, drawFrame has to return before it uses either. The
  // second shutdown checks that the call may be repeated.
  r.drawFrame(w, render::Scene{});
  r.shutdown();
  r.shutdown();
  EXPECT_FALSE(r.initialised());
}

TEST(Pipelines, DescriptionsBecomeTheirFixedState) {
  render::PipelineDesc d;
  // Any non-null handle will do: pipelineState only fills in structures and no driver sees it.
  // With no fragment shader set there is one stage, and with no colour format no blend attachment.
  d.vertexShader = reinterpret_cast<VkShaderModule>(std::uintptr_t{1});
  d.colorFormat = VK_FORMAT_UNDEFINED;
  auto s = render::pipelineState(d);
  EXPECT_EQ(s.stages.size(), 1u);
  EXPECT_TRUE(s.blend.empty());
  EXPECT_FALSE(s.raster.depthBiasEnable);
  d.depthBiasSlope = 2.0f;
  EXPECT_TRUE(render::pipelineState(d).raster.depthBiasEnable);
  // NaN is unequal to 0 but not greater than it, so the bias stays on only if the slope is tested
  // for being non-zero.
  d.depthBiasSlope = std::nanf("");
  EXPECT_TRUE(render::pipelineState(d).raster.depthBiasEnable);
  d.colorFormat = VK_FORMAT_B8G8R8A8_SRGB;
  d.alphaBlend = true;
  s = render::pipelineState(d);
  ASSERT_EQ(s.blend.size(), 1u);
  EXPECT_TRUE(s.blend[0].blendEnable);
  EXPECT_EQ(s.blend[0].dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);

  render::PipelineDesc shadow;
  shadow.frontFace = VK_FRONT_FACE_CLOCKWISE;
  shadow.samples = VK_SAMPLE_COUNT_4_BIT;
  // The setup keeps the caller's winding and sample count and sets the depth bias. By the checks
  // above, a description with this slope and no colour format gets the bias enabled and no blend
  // attachment.
  render::shadowPipelineSetup(shadow);
  EXPECT_EQ(shadow.frontFace, VK_FRONT_FACE_CLOCKWISE);
  EXPECT_EQ(shadow.samples, VK_SAMPLE_COUNT_4_BIT);
  EXPECT_EQ(shadow.colorFormat, VK_FORMAT_UNDEFINED);
  EXPECT_FLOAT_EQ(shadow.depthBiasSlope, 2.0f);
}

TEST(CoreChoices, PresentModesExtentsImageCountsAndQueueFamilies) {
  using M = VkPresentModeKHR;
  EXPECT_EQ(render::choosePresentMode({VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, false),
            VK_PRESENT_MODE_MAILBOX_KHR);
  EXPECT_EQ(render::choosePresentMode({VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, true), M(VK_PRESENT_MODE_FIFO_KHR));
  EXPECT_EQ(render::choosePresentMode({VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_FIFO_KHR}, true),
            VK_PRESENT_MODE_FIFO_RELAXED_KHR);

  VkSurfaceCapabilitiesKHR caps{};
  caps.minImageCount = 2;
  caps.maxImageCount = 0;
  // One image more than the minimum is asked for: 2 + 1 = 3. A maximum of 0 means no limit in
  // Vulkan, so it must not be used as a cap.
  EXPECT_EQ(render::chooseImageCount(caps), 3u);
  caps.minImageCount = 3;
  caps.maxImageCount = 3;
  // 3 + 1 = 4 is over the maximum and is cut back to 3.
  EXPECT_EQ(render::chooseImageCount(caps), 3u);
  caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
  caps.minImageExtent = {64, 64};
  caps.maxImageExtent = {1024, 768};
  // A current extent of all ones means that the swapchain sets the size, so the 2000 x 10 asked
  // for is clamped per side: 2000 down to 1024, 10 up to 64.
  const VkExtent2D e = render::chooseExtent(caps, 2000, 10);
  EXPECT_EQ(e.width, 1024u);
  EXPECT_EQ(e.height, 64u);

  VkQueueFamilyProperties graphics{}, compute{};
  graphics.queueFlags = VK_QUEUE_GRAPHICS_BIT;
  compute.queueFlags = VK_QUEUE_COMPUTE_BIT;
  auto q = render::pickQueueFamilies({graphics, graphics}, {false, true});
  EXPECT_EQ(*q.graphics, 1u);
  EXPECT_EQ(*q.present, 1u);
  q = render::pickQueueFamilies({graphics, compute, graphics, compute}, {false, true, false, true});
  // No family here does both jobs. Graphics could be 0 or 2 and present 1 or 3; the later one is
  // picked each time, and the two may differ.
  EXPECT_EQ(*q.graphics, 2u);
  EXPECT_EQ(*q.present, 3u);
}

TEST(Bones, WritesStayInsideTheirRegion) {
  render::BoneBuffer bones;
  std::vector<char> memory(render::kBoneRegionBytes, 0);
  bones.capacity = 1;
  // Plain memory takes the place of the mapped buffer. It is exactly one region long, for one
  // frame and one instance, so a write past the region would leave the vector.
  bones.frames.push_back({VK_NULL_HANDLE, nullptr, memory.data()});
  std::vector<float> matrices(200 * 16, 1.0f);
  bones.write(0, 0, matrices.data(), 200);  // 128 fit
  bones.write(0, 1, matrices.data(), 1);    // no second instance
  bones.write(1, 0, matrices.data(), 1);    // no second frame
  // The memory starts as zeros and the top byte of 1.0f is not zero, so a match shows that the
  // shortened write filled the region to its last byte.
  EXPECT_EQ(memory.back(), reinterpret_cast<const char*>(matrices.data())[3]);
  // An index without a frame gives an empty range instead of reading past the list.
  EXPECT_EQ(bones.bufferInfo(2).range, 0u);
  EXPECT_EQ(bones.bufferInfo(0).range, render::kBoneRegionBytes);
}

}  // namespace
