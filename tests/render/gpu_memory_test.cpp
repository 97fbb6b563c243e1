// The allocator's bookkeeping on made-up memory tables: which type a use
// lands in, block sub-allocation with alignment, linear and optimal
// resources apart, dedicated memory, falling back when a heap is full, and
// the per-heap figures of the memory report.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "render/gpu_memory.h"

namespace {

using render::GpuMemory;
using render::MemoryRequest;
using render::MemoryUse;

constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// A discrete card: 4 GiB video, 16 GiB system, a 256 MiB window of video
// memory the CPU can see.
VkPhysicalDeviceMemoryProperties discreteCard() {
  VkPhysicalDeviceMemoryProperties p{};
  p.memoryHeapCount = 3;
  p.memoryHeaps[0] = {4ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
  p.memoryHeaps[1] = {16ull << 30, 0};
  p.memoryHeaps[2] = {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
  p.memoryTypeCount = 4;
  p.memoryTypes[0] = {kLocal, 0};
  p.memoryTypes[1] = {kHost, 1};
  p.memoryTypes[2] = {kHost | kCached, 1};
  p.memoryTypes[3] = {kLocal | kHost, 2};
  return p;
}

// Device memory out of a map; a type can be made to run out.
class FakeDevice : public render::MemoryBackend {
public:
  VkResult allocate(std::uint32_t type, VkDeviceSize size, VkDeviceMemory* out) override {
    if (exhausted.count(type)) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    ++next;
    *out = reinterpret_cast<VkDeviceMemory>(next);
    memories[next] = {type, size};
    storage[next].resize(static_cast<std::size_t>(size <= (1u << 20) ? size : 16));
    return VK_SUCCESS;
  }
  void release(VkDeviceMemory m) override {
    memories.erase(reinterpret_cast<std::uintptr_t>(m));
    storage.erase(reinterpret_cast<std::uintptr_t>(m));
  }
  VkResult map(VkDeviceMemory m, void** out) override {
    *out = storage[reinterpret_cast<std::uintptr_t>(m)].data();
    return VK_SUCCESS;
  }
  std::set<std::uint32_t> exhausted;
  std::map<std::uintptr_t, std::pair<std::uint32_t, VkDeviceSize>> memories;
  std::map<std::uintptr_t, std::vector<char>> storage;
  std::uintptr_t next = 0x1000;
};

MemoryRequest request(VkDeviceSize size, VkDeviceSize alignment, MemoryUse use, bool linear = true,
                      std::uint32_t typeBits = 0xF) {
  MemoryRequest r;
  r.requirements = {size, alignment, typeBits};
  r.use = use;
  r.linear = linear;
  return r;
}

struct Fixture : ::testing::Test {
  void SetUp() override { memory.init(discreteCard(), &device); }
  FakeDevice device;
  GpuMemory memory;
};

TEST_F(Fixture, EachUseLandsInTheTypeThatSuitsIt) {
  struct Case {
    MemoryUse use;
    bool preferDeviceLocal;
    std::uint32_t typeBits;
    std::uint32_t want;
  } cases[] = {
      {MemoryUse::DeviceLocal, false, 0xF, 0},  // meshes and images: video memory
      {MemoryUse::HostWrite, false, 0xF, 1},    // staging: plain system memory
      {MemoryUse::HostWrite, true, 0xF, 3},     // rings and uniforms: the CPU-visible video window
      {MemoryUse::HostRead, false, 0xF, 2},     // screenshots: cached for reading back
      {MemoryUse::DeviceLocal, false, 0x6, 1},  // the resource allows system memory only
  };
  for (const Case& c : cases) {
    MemoryRequest r = request(4096, 256, c.use, true, c.typeBits);
    r.preferDeviceLocal = c.preferDeviceLocal;
    render::MemoryAllocation* a = memory.allocate(r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, c.want);
    if (memory.typeFlags(a->type) & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
      EXPECT_NE(a->mapped, nullptr);
    }
    memory.free(a);
  }
  // Host access without a host-visible type in the resource's types fails.
  EXPECT_EQ(memory.allocate(request(64, 16, MemoryUse::HostWrite, true, 0x1)), nullptr);
}

TEST_F(Fixture, ManySmallMeshesShareAFewBlocksAndRespectAlignment) {
  std::vector<render::MemoryAllocation*> meshes;
  for (int i = 0; i < 3000; ++i) {
    const VkDeviceSize alignment = (i % 3 == 0) ? 256 : 16;
    render::MemoryAllocation* a = memory.allocate(request(36 * (100 + i % 700), alignment, MemoryUse::DeviceLocal));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->offset % alignment, 0u);
    meshes.push_back(a);
  }
  // 3000 meshes of about 14 KB: a handful of 64 MiB blocks, far below any
  // driver's limit on allocations.
  EXPECT_LE(memory.deviceAllocationCount(), 2u);
  // No two pieces of one block overlap.
  std::map<VkDeviceMemory, std::vector<std::pair<VkDeviceSize, VkDeviceSize>>> ranges;
  for (auto* a : meshes) ranges[a->memory].push_back({a->offset, a->offset + a->size});
  for (auto& [m, list] : ranges) {
    std::sort(list.begin(), list.end());
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].second, list[i].first);
  }
  const VkDeviceSize used = memory.heapUse(0).allocationBytes;
  for (auto* a : meshes) memory.free(a);
  EXPECT_GT(used, 0u);
  EXPECT_EQ(memory.heapUse(0).allocationBytes, 0u);
  EXPECT_EQ(memory.liveAllocations(), 0u);
  // One empty block is kept for the next meshes; the rest went back.
  EXPECT_LE(memory.deviceAllocationCount(), 1u);
}

TEST_F(Fixture, FreedRangesMergeSoALargePieceFitsAgain) {
  const VkDeviceSize block = GpuMemory::blockSizeFor(4ull << 30);
  std::vector<render::MemoryAllocation*> quarters;
  for (int i = 0; i < 4; ++i) quarters.push_back(memory.allocate(request(block / 4, 256, MemoryUse::DeviceLocal)));
  EXPECT_EQ(memory.deviceAllocationCount(), 1u);
  // Free the middle two: a piece of half a block fits into the hole.
  memory.free(quarters[1]);
  memory.free(quarters[2]);
  render::MemoryAllocation* half = memory.allocate(request(block / 2 - 256, 256, MemoryUse::DeviceLocal));
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->memory, quarters[0]->memory);
  EXPECT_EQ(memory.deviceAllocationCount(), 1u);
  memory.free(half);
  memory.free(quarters[0]);
  memory.free(quarters[3]);
}

TEST_F(Fixture, BuffersAndOptimalImagesNeverShareABlock) {
  render::MemoryAllocation* buffer = memory.allocate(request(1000, 16, MemoryUse::DeviceLocal, true));
  render::MemoryAllocation* image = memory.allocate(request(1000, 16, MemoryUse::DeviceLocal, false));
  ASSERT_TRUE(buffer && image);
  EXPECT_NE(buffer->memory, image->memory);
  memory.free(buffer);
  memory.free(image);
}

TEST_F(Fixture, DepthAndHugeResourcesGetTheirOwnMemory) {
  MemoryRequest depth = request(1920 * 1080 * 4, 4096, MemoryUse::DeviceLocal, false);
  depth.dedicated = true;
  render::MemoryAllocation* a = memory.allocate(depth);
  render::MemoryAllocation* huge = memory.allocate(request(100ull << 20, 256, MemoryUse::DeviceLocal));
  ASSERT_TRUE(a && huge);
  EXPECT_EQ(a->offset, 0u);
  EXPECT_EQ(device.memories[reinterpret_cast<std::uintptr_t>(a->memory)].second, depth.requirements.size);
  EXPECT_EQ(device.memories[reinterpret_cast<std::uintptr_t>(huge->memory)].second, 100ull << 20);
  EXPECT_EQ(memory.heapUse(0).blocks, 2u);
  memory.free(a);
  memory.free(huge);
  // Dedicated memory goes back at once.
  EXPECT_EQ(memory.deviceAllocationCount(), 0u);
}

TEST_F(Fixture, AFullHeapFallsBackToTheNextFittingType) {
  device.exhausted.insert(0);
  render::MemoryAllocation* a = memory.allocate(request(4096, 256, MemoryUse::DeviceLocal));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->type, 0u);
  memory.free(a);
  // With every type out of memory (and no block kept from before) nothing fits.
  memory.destroy();
  memory.init(discreteCard(), &device);
  device.exhausted = {0, 1, 2, 3};
  EXPECT_EQ(memory.allocate(request(4096, 256, MemoryUse::DeviceLocal)), nullptr);
}

TEST_F(Fixture, HeapFiguresForTheMemoryReport) {
  render::MemoryAllocation* a = memory.allocate(request(10 << 20, 256, MemoryUse::DeviceLocal));
  render::MemoryAllocation* b = memory.allocate(request(1 << 20, 256, MemoryUse::HostWrite));
  const render::HeapUse video = memory.heapUse(0), system = memory.heapUse(1), window = memory.heapUse(2);
  EXPECT_EQ(video.allocationBytes, 10u << 20);
  EXPECT_EQ(video.blockBytes, 64u << 20);
  EXPECT_EQ(system.allocationBytes, 1u << 20);
  EXPECT_EQ(window.blockBytes, 0u);
  EXPECT_EQ(memory.heapBudget(0), (4ull << 30) / 10 * 8);
  EXPECT_EQ(GpuMemory::blockSizeFor(256ull << 20), 32ull << 20);
  // The report marks a heap CPU-visible only when one of its types is.
  EXPECT_EQ(render::heapReport(memory),
            " 0 (video) 4096 MB: ours 10 MB, in use 64 of budget 3277 MB;"
            " 1 (system, CPU-visible) 16384 MB: ours 1 MB, in use 64 of budget 13107 MB;"
            " 2 (video, CPU-visible) 256 MB: ours 0 MB, in use 0 of budget 205 MB;");
  memory.free(a);
  memory.free(b);
  memory.destroy();
  EXPECT_TRUE(device.memories.empty());

  EXPECT_EQ(render::heapLines(discreteCard()),
            "Memory heap 0: 4096 MB, device-local, types [0 device]\n"
            "Memory heap 1: 16384 MB, types [1 host-visible] [2 host-visible cached]\n"
            "Memory heap 2: 256 MB, device-local, types [3 device host-visible]\n");

  // One device-local heap of 8 GiB whose only type the CPU can't see, and a
  // heap with no types at all.
  VkPhysicalDeviceMemoryProperties card{};
  card.memoryHeapCount = 1;
  card.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
  card.memoryTypeCount = 1;
  card.memoryTypes[0] = {kLocal, 0};
  GpuMemory one;
  one.init(card, &device);
  EXPECT_EQ(render::heapReport(one), " 0 (video) 8192 MB: ours 0 MB, in use 0 of budget 6554 MB;");
  card.memoryHeapCount = 2;
  card.memoryHeaps[1] = {1ull << 30, 0};
  EXPECT_EQ(render::heapLines(card),
            "Memory heap 0: 8192 MB, device-local, types [0 device]\nMemory heap 1: 1024 MB, types\n");
  one.destroy();
}

}  // namespace

namespace {

// A device whose type 0 gives no allocation above a size (the heap is
// nearly full): the allocator tries halves of a block before another type.
class TightDevice : public FakeDevice {
public:
  VkResult allocate(std::uint32_t type, VkDeviceSize size, VkDeviceMemory* out) override {
    asked.push_back({type, size});
    if (type == 0 && size > largest) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    return FakeDevice::allocate(type, size, out);
  }
  VkResult allocateFor(std::uint32_t type, VkDeviceSize size, VkBuffer buffer, VkImage image,
                       VkDeviceMemory* out) override {
    dedicatedFor.push_back({buffer, image});
    return FakeDevice::allocate(type, size, out);
  }
  VkDeviceSize largest = ~VkDeviceSize{0};
  std::vector<std::pair<std::uint32_t, VkDeviceSize>> asked;
  std::vector<std::pair<VkBuffer, VkImage>> dedicatedFor;
};

TEST(GpuMemoryLimits, HeapUseIsHeldToItsBudget) {
  struct Case {
    const char* what;
    VkDeviceSize reported;  // the memory-budget extension's figure, 0 none
    VkDeviceSize expectBudget;
  } cases[] = {
      {"our own estimate", 0, (256ull << 20) / 10 * 8},
      {"the driver's budget", 100ull << 20, 100ull << 20},
      {"a budget above the heap is the heap", 1ull << 40, 256ull << 20},
  };
  for (const Case& c : cases) {
    VkPhysicalDeviceMemoryProperties card{};
    card.memoryHeapCount = 1;
    card.memoryHeaps[0] = {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    card.memoryTypeCount = 1;
    card.memoryTypes[0] = {kLocal, 0};
    FakeDevice device;
    GpuMemory memory;
    memory.init(card, &device);
    if (c.reported) memory.setHeapBudget(0, c.reported);
    EXPECT_EQ(memory.heapBudget(0), c.expectBudget) << c.what;
    // 32 MiB blocks: allocate until refused; never beyond the budget.
    std::vector<render::MemoryAllocation*> held;
    for (int i = 0; i < 100; ++i) {
      render::MemoryAllocation* a = memory.allocate(request(20 << 20, 256, MemoryUse::DeviceLocal));
      if (!a) break;
      held.push_back(a);
    }
    EXPECT_LE(memory.heapUse(0).blockBytes, c.expectBudget) << c.what;
    EXPECT_LT(held.size(), 100u) << c.what;
    EXPECT_FALSE(held.empty()) << c.what;
    for (auto* a : held) memory.free(a);
    memory.destroy();
  }
}

TEST(GpuMemoryLimits, ASmallerBlockBeforeAnotherTypeAndDedicatedWhenAsked) {
  TightDevice device;
  GpuMemory memory;
  memory.init(discreteCard(), &device);
  device.largest = 16ull << 20;  // type 0 can give 16 MiB, not a 64 MiB block
  render::MemoryAllocation* a = memory.allocate(request(4096, 256, MemoryUse::DeviceLocal));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, 0u);
  EXPECT_EQ(memory.heapUse(0).blockBytes, 16ull << 20);
  // A request larger than any block type 0 can give goes to another type.
  render::MemoryAllocation* b = memory.allocate(request(20 << 20, 256, MemoryUse::DeviceLocal));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->type, 0u);

  // The driver's dedicated preference: its own allocation, made for the resource.
  MemoryRequest r = request(4096, 256, MemoryUse::DeviceLocal);
  r.dedicatedBuffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x77});
  render::MemoryAllocation* c = memory.allocate(r);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(device.dedicatedFor.size(), 1u);
  EXPECT_EQ(device.dedicatedFor[0].first, r.dedicatedBuffer);
  EXPECT_EQ(c->offset, 0u);
  EXPECT_EQ(memory.heapUse(0).blocks, 2u);
  for (auto* x : {a, b, c}) memory.free(x);
  memory.destroy();
  EXPECT_TRUE(device.memories.empty());
}

}  // namespace
