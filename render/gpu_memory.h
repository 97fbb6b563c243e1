#pragma once
// GPU memory: our own small allocator in place of the Vulkan Memory
// Allocator. Device memory is taken in large blocks (a few per memory type)
// and handed out in pieces, because a device allocation per chunk mesh would
// run into the driver's limit on allocations (often 4096).
//
// [SECTION] GpuMemory: the bookkeeping (types, blocks, free ranges, heap use).
//           It calls the device only through MemoryBackend, so tests run it on
//           a made-up table of memory types without a GPU.
// [SECTION] GpuAllocator: buffers and images with their memory, on Vulkan.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace render {

// ---------------------------------------------------------------------------
// [SECTION] GpuMemory
// ---------------------------------------------------------------------------

// What the memory is for; decides which memory types fit.
enum class MemoryUse {
  DeviceLocal,  // read by the GPU only: meshes, images, depth
  HostWrite,    // written by the CPU through a persistent mapping: staging, rings, uniforms
  HostRead,     // read back by the CPU: screenshots
};

// The device-memory calls of the allocator.
class MemoryBackend {
public:
  virtual ~MemoryBackend() = default;
  virtual VkResult allocate(std::uint32_t type, VkDeviceSize size, VkDeviceMemory* out) = 0;
  // An allocation for one buffer or image alone (the driver asked for it);
  // by default a plain allocation.
  virtual VkResult allocateFor(std::uint32_t type, VkDeviceSize size, VkBuffer buffer, VkImage image,
                               VkDeviceMemory* out) {
    (void)buffer;
    (void)image;
    return allocate(type, size, out);
  }
  virtual void release(VkDeviceMemory memory) = 0;
  // Maps the whole allocation; it stays mapped until it is released.
  virtual VkResult map(VkDeviceMemory memory, void** out) = 0;
};

struct MemoryRequest {
  VkMemoryRequirements requirements{};
  MemoryUse use = MemoryUse::DeviceLocal;
  bool linear = true;               // buffers and linear images; false for optimal-tiling images
  bool dedicated = false;           // its own device allocation (depth, shadow map)
  bool preferDeviceLocal = false;   // for HostWrite: GPU-read data (rings, uniforms) over staging
  // The resource a dedicated allocation is made for, when the driver prefers
  // or requires one (VkMemoryDedicatedRequirements).
  VkBuffer dedicatedBuffer = VK_NULL_HANDLE;
  VkImage dedicatedImage = VK_NULL_HANDLE;
};

// One piece handed out. Owned by GpuMemory; freed by GpuMemory::free.
struct MemoryAllocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  VkDeviceSize size = 0;
  void* mapped = nullptr;      // CPU address of offset, when the type is host-visible
  std::uint32_t type = 0;
  int block = -1;              // index into the blocks, -1 for a dedicated allocation
};

struct HeapUse {
  VkDeviceSize blockBytes = 0;       // device memory taken from the heap
  VkDeviceSize allocationBytes = 0;  // what the pieces handed out add up to
  std::uint32_t blocks = 0;          // device allocations, dedicated ones included
  std::uint32_t allocations = 0;
};

class GpuMemory {
public:
  GpuMemory() = default;
  GpuMemory(const GpuMemory&) = delete;
  GpuMemory& operator=(const GpuMemory&) = delete;
  ~GpuMemory();

  void init(const VkPhysicalDeviceMemoryProperties& properties, MemoryBackend* backend);
  // Null when no fitting type had memory left.
  MemoryAllocation* allocate(const MemoryRequest& request);
  void free(MemoryAllocation* allocation);
  // Gives every block back to the device.
  void destroy();

  const VkPhysicalDeviceMemoryProperties& properties() const { return props; }
  VkMemoryPropertyFlags typeFlags(std::uint32_t type) const;
  HeapUse heapUse(std::uint32_t heap) const;
  // What the game may take from a heap: the driver's budget when the device
  // reports one (setHeapBudget), else our own estimate of 80% of the heap.
  // New device memory is never taken beyond it.
  VkDeviceSize heapBudget(std::uint32_t heap) const;
  // The memory-budget extension's budget for a heap (0: none reported).
  void setHeapBudget(std::uint32_t heap, VkDeviceSize bytes);
  std::uint32_t deviceAllocationCount() const;
  std::size_t liveAllocations() const { return live.size(); }

  // Blocks are 64 MiB, or an eighth of a small heap.
  static VkDeviceSize blockSizeFor(VkDeviceSize heapSize);
  // The fitting types for a use, best first.
  std::vector<std::uint32_t> candidateTypes(std::uint32_t typeBits, MemoryUse use, bool preferDeviceLocal) const;

private:
  struct Block {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    std::uint32_t type = 0;
    bool linear = true;
    bool dedicated = false;
    void* mapped = nullptr;
    std::map<VkDeviceSize, VkDeviceSize> freeRanges;  // offset -> size, merged
    std::uint32_t allocations = 0;
    VkDeviceSize used = 0;
  };

  MemoryAllocation* placeIn(int blockIndex, VkDeviceSize size, VkDeviceSize alignment);
  int newBlock(std::uint32_t type, VkDeviceSize size, bool linear, bool dedicated,
               const MemoryRequest* forResource = nullptr);
  void releaseBlock(int blockIndex);

  VkPhysicalDeviceMemoryProperties props{};
  MemoryBackend* backend = nullptr;
  std::vector<Block> blocks;  // released blocks keep their slot with a null memory
  VkDeviceSize reportedBudget[VK_MAX_MEMORY_HEAPS] = {};
  std::map<MemoryAllocation*, std::unique_ptr<MemoryAllocation>> live;
};

// The heap part of the memory report: for each heap its number, whether it
// is video or system memory (and CPU-visible when a type of it is), its size,
// our allocations in it, its use and its budget, all in MB.
std::string heapReport(const GpuMemory& memory);
// The start-up log's heap lines: "Memory heap <i>: <MB> MB[, device-local],
// types" and each type of that heap in brackets, one line a heap.
std::string heapLines(const VkPhysicalDeviceMemoryProperties& mp);

// ---------------------------------------------------------------------------
// [SECTION] GpuAllocator
// ---------------------------------------------------------------------------

// Allocation flags of buffers and images.
enum AllocationFlags : std::uint32_t {
  kAllocMapped = 1,               // keep a CPU address for the buffer's life
  kAllocHostSequentialWrite = 2,  // the CPU writes it front to back
  kAllocHostRandomRead = 4,       // the CPU reads it back
  kAllocDedicated = 8,            // its own device allocation
};

struct AllocationInfo {
  void* mapped = nullptr;
  VkDeviceSize size = 0;
  std::uint32_t type = 0;
};

class GpuAllocator {
public:
  GpuAllocator() = default;
  GpuAllocator(const GpuAllocator&) = delete;
  GpuAllocator& operator=(const GpuAllocator&) = delete;

  bool init(VkPhysicalDevice physicalDevice, VkDevice device, bool memoryBudget = false);
  void destroy();
  bool valid() const { return device != VK_NULL_HANDLE; }

  VkResult createBuffer(const VkBufferCreateInfo& info, std::uint32_t flags, VkBuffer* buffer,
                        MemoryAllocation** allocation, AllocationInfo* out);
  VkResult createImage(const VkImageCreateInfo& info, std::uint32_t flags, VkImage* image,
                       MemoryAllocation** allocation);
  void destroyBuffer(VkBuffer buffer, MemoryAllocation* allocation);
  void destroyImage(VkImage image, MemoryAllocation* allocation);
  VkMemoryPropertyFlags memoryFlags(const MemoryAllocation* allocation) const;

  const GpuMemory& memory() const { return mem; }

private:
  class VulkanBackend : public MemoryBackend {
  public:
    VkDevice device = VK_NULL_HANDLE;
    VkResult allocate(std::uint32_t type, VkDeviceSize size, VkDeviceMemory* out) override;
    VkResult allocateFor(std::uint32_t type, VkDeviceSize size, VkBuffer buffer, VkImage image,
                         VkDeviceMemory* out) override;
    void release(VkDeviceMemory memory) override;
    VkResult map(VkDeviceMemory memory, void** out) override;
  };

  static MemoryRequest requestFor(const VkMemoryRequirements& req, std::uint32_t flags, bool linear,
                                  VkBufferUsageFlags usage);

  VkDevice device = VK_NULL_HANDLE;
  VulkanBackend backend;
  GpuMemory mem;
};

}  // namespace render
