/*
 * Hands out pieces of larger device allocations and creates the Vulkan buffers and images that
 * live in them. A request passes from GpuAllocator to GpuMemory, which ranks the memory types,
 * looks for room in existing blocks and takes a new block only when none fits. Each block keeps a
 * map of its free ranges; placing a piece splits a range and freeing it merges the range back.
 * Pieces refer to their block by index, so released blocks leave an empty slot instead of shifting
 * the others. The device has to outlive the blocks, because destroying the allocator releases them
 * through it. There is no locking here, so callers on several threads must take turns.
 */
#include "render/gpu_memory.h"

#include <algorithm>
#include <cstdio>

namespace render {

// ---------------------------------------------------------------------------
// [SECTION] GpuMemory
// ---------------------------------------------------------------------------

namespace {

// Rounds up to a multiple of a, which need not be a power of two: 10 with 8 gives 16, and 16 stays
// 16. An alignment of 0 or 1 leaves the value alone and avoids dividing by zero.
VkDeviceSize alignUp(VkDeviceSize v, VkDeviceSize a) { return a <= 1 ? v : (v + a - 1) / a * a; }

}  // namespace

// In GpuAllocator the backend is declared before this object and so is destroyed after it, which
// keeps the backend usable for these last releases.
GpuMemory::~GpuMemory() { destroy(); }

void GpuMemory::init(const VkPhysicalDeviceMemoryProperties& properties, MemoryBackend* memoryBackend) {
  // Old blocks go back through the old backend and are looked up with the old properties, so this
  // precedes both assignments.
  destroy();
  props = properties;
  backend = memoryBackend;
}

VkDeviceSize GpuMemory::blockSizeFor(VkDeviceSize heapSize) {
  constexpr VkDeviceSize kLarge = 64ull << 20;
  // A 256 MiB heap gets 32 MiB blocks. A 4 MiB heap would get 512 KiB and is raised to the 1 MiB
  // minimum.
  if (heapSize <= (1ull << 30)) return std::max<VkDeviceSize>(heapSize / 8, 1ull << 20);
  return kLarge;
}

VkMemoryPropertyFlags GpuMemory::typeFlags(std::uint32_t type) const {
  return type < props.memoryTypeCount ? props.memoryTypes[type].propertyFlags : 0;
}

// Filters the types the resource allows, scores the rest for the use and returns them best first,
// so that allocate can fall back along the list. A type that is merely less suitable stays in as a
// later choice; one that cannot serve the use at all is left out.
std::vector<std::uint32_t> GpuMemory::candidateTypes(std::uint32_t typeBits, MemoryUse use,
                                                     bool preferDeviceLocal) const {
  const VkMemoryPropertyFlags hostBits = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  struct Candidate {
    std::uint32_t type;
    int score;
  };
  std::vector<Candidate> found;
  for (std::uint32_t t = 0; t < props.memoryTypeCount; ++t) {
    if (!(typeBits & (1u << t))) continue;
    const VkMemoryPropertyFlags f = props.memoryTypes[t].propertyFlags;
    // Memory the driver keeps for protected content or lazy attachments is
    // of no use to plain buffers and images.
    if (f & (VK_MEMORY_PROPERTY_PROTECTED_BIT | VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT)) continue;
    const bool local = f & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    const bool visible = f & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const bool cached = f & VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    int score = 0;
    switch (use) {
      case MemoryUse::DeviceLocal:
        // Being device-local outweighs all else: local and hidden from the CPU scores 5, local and
        // visible 4, system memory 1 or 0. System memory stays in the list as a last resort when
        // video memory is full.
        score = (local ? 4 : 0) + (visible ? 0 : 1);
        break;
      case MemoryUse::HostWrite:
        // Host-coherent memory is required as well as visible, because nothing here flushes or
        // invalidates mapped ranges. The continue leaves the switch and moves on to the next
        // memory type.
        if ((f & hostBits) != hostBits) continue;
        // Matching the wish for or against device-local memory counts 2, uncached memory 1.
        // Staging data thus goes to system memory first and per-frame data to CPU-visible video
        // memory first.
        score = (preferDeviceLocal == local ? 2 : 0) + (cached ? 0 : 1);
        break;
      case MemoryUse::HostRead:
        if ((f & hostBits) != hostBits) continue;
        // Cached memory comes first because CPU reads from uncached memory are slow.
        score = (cached ? 2 : 0) + (local ? 0 : 1);
        break;
    }
    found.push_back({t, score});
  }
  // Stable, so types with equal scores keep the driver's order, in which Vulkan lists the faster
  // of otherwise comparable types earlier.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<std::uint32_t> out;
  for (const auto& c : found) out.push_back(c.type);
  return out;
}

// Takes one device allocation, maps it if the CPU can see it, and records it as a block with a
// single free range. Returns its index, or -1 when there is no backend, the budget is reached, or
// allocating or mapping fails; nothing stays allocated in those cases. A non-null forResource ties
// the memory to that request's buffer or image.
int GpuMemory::newBlock(std::uint32_t type, VkDeviceSize size, bool linear, bool dedicated,
                        const MemoryRequest* forResource) {
  if (!backend) return -1;
  // Never take more of a heap than it has to give.
  const std::uint32_t heap = props.memoryTypes[type].heapIndex;
  if (heapUse(heap).blockBytes + size > heapBudget(heap)) return -1;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  const VkResult result =
      forResource ? backend->allocateFor(type, size, forResource->dedicatedBuffer, forResource->dedicatedImage, &memory)
                  : backend->allocate(type, size, &memory);
  if (result != VK_SUCCESS || memory == VK_NULL_HANDLE) return -1;
  void* mapped = nullptr;
  // Mapped once as a whole and left so: Vulkan does not allow a memory object to be mapped twice
  // at the same time, so the pieces in it have to share one mapping.
  if (typeFlags(type) & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
    if (backend->map(memory, &mapped) != VK_SUCCESS) {
      backend->release(memory);
      return -1;
    }
  }
  Block block;
  block.memory = memory;
  block.size = size;
  block.type = type;
  block.linear = linear;
  block.dedicated = dedicated;
  block.mapped = mapped;
  block.freeRanges[0] = size;
  // Reuses the slot of a released block, so the vector does not grow with every release and new
  // allocation. Indexes held by live pieces stay valid either way.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].memory == VK_NULL_HANDLE) {
      blocks[i] = std::move(block);
      return static_cast<int>(i);
    }
  }
  // Growing the vector can move the blocks, so a Block reference must not be held across a call to
  // newBlock.
  blocks.push_back(std::move(block));
  return static_cast<int>(blocks.size() - 1);
}

// First fit: takes the lowest free range that can hold the piece once its start is aligned.
// Returns null when none can, leaving the block unchanged.
MemoryAllocation* GpuMemory::placeIn(int blockIndex, VkDeviceSize size, VkDeviceSize alignment) {
  Block& b = blocks[static_cast<std::size_t>(blockIndex)];
  for (auto it = b.freeRanges.begin(); it != b.freeRanges.end(); ++it) {
    // With a free range of 400 bytes at 100, a size of 128 and an alignment of 256, the piece
    // starts at 256 and ends at 384. Ranges of 156 bytes at 100 and 116 bytes at 384 stay free.
    const VkDeviceSize start = alignUp(it->first, alignment);
    const VkDeviceSize end = it->first + it->second;
    if (start + size > end) continue;
    // Copied because erasing the range invalidates the iterator.
    const VkDeviceSize rangeStart = it->first;
    b.freeRanges.erase(it);
    // The alignment gap before and the rest after stay free.
    if (start > rangeStart) b.freeRanges[rangeStart] = start - rangeStart;
    if (end > start + size) b.freeRanges[start + size] = end - (start + size);
    auto a = std::make_unique<MemoryAllocation>();
    a->memory = b.memory;
    a->offset = start;
    a->size = size;
    a->mapped = b.mapped ? static_cast<char*>(b.mapped) + start : nullptr;
    a->type = b.type;
    // For a dedicated block, allocate replaces the -1 with the real index before the piece is
    // handed out; free indexes the blocks with it.
    a->block = b.dedicated ? -1 : blockIndex;
    b.allocations += 1;
    b.used += size;
    MemoryAllocation* raw = a.get();
    // The map owns the record under its own address, so the raw pointer stays good until free or
    // destroy.
    live.emplace(raw, std::move(a));
    return raw;
  }
  return nullptr;
}

// For each candidate type, best first, a request either gets a block of its own or shares one:
// existing blocks are searched before a new one is taken. A failure moves on to the next type, so
// null means that all of them were tried.
MemoryAllocation* GpuMemory::allocate(const MemoryRequest& request) {
  // A size of 0 becomes 1, so every piece occupies bytes of its own.
  const VkDeviceSize size = std::max<VkDeviceSize>(request.requirements.size, 1);
  const VkDeviceSize alignment = std::max<VkDeviceSize>(request.requirements.alignment, 1);
  for (std::uint32_t type : candidateTypes(request.requirements.memoryTypeBits, request.use, request.preferDeviceLocal)) {
    const VkDeviceSize heapSize = props.memoryHeaps[props.memoryTypes[type].heapIndex].size;
    const VkDeviceSize blockSize = blockSizeFor(heapSize);
    const bool forResource = request.dedicatedBuffer != VK_NULL_HANDLE || request.dedicatedImage != VK_NULL_HANDLE;
    // With 64 MiB blocks, anything over 32 MiB gets its own allocation. A shared block could not
    // hold two pieces that large, and the rest of it might stay unused.
    if (request.dedicated || forResource || size > blockSize / 2) {
      const int b = newBlock(type, size, request.linear, true, forResource ? &request : nullptr);
      if (b >= 0) {
        // This cannot fail: the block is exactly as large as the piece. Alignment 1 is enough
        // because the piece starts at offset 0, a multiple of any alignment.
        MemoryAllocation* a = placeIn(b, size, 1);
        a->block = b;  // a dedicated block is found by its index all the same
        return a;
      }
      continue;
    }
    // Linear and optimal resources never share a block, so neighbours never
    // need the buffer-image granularity between them.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      if (b.memory == VK_NULL_HANDLE || b.dedicated || b.type != type || b.linear != request.linear) continue;
      if (MemoryAllocation* a = placeIn(static_cast<int>(i), size, alignment)) return a;
    }
    // A full block first; when the heap cannot give one, halves of it down
    // to what the request needs, before trying the next memory type.
    for (VkDeviceSize blockBytes = blockSize; blockBytes >= size + alignment || blockBytes == blockSize; blockBytes /= 2) {
      const int b = newBlock(type, blockBytes, request.linear, false);
      if (b >= 0) {
        if (MemoryAllocation* a = placeIn(b, size, alignment)) return a;
        releaseBlock(b);
      }
      if (blockBytes < 2) break;
    }
  }
  return nullptr;
}

// Resets the slot rather than erasing it, since erasing would shift the indexes stored in live
// pieces. Releasing the memory also ends its mapping, so pointers into it become invalid.
void GpuMemory::releaseBlock(int blockIndex) {
  Block& b = blocks[static_cast<std::size_t>(blockIndex)];
  if (b.memory != VK_NULL_HANDLE && backend) backend->release(b.memory);
  b = Block{};
}

void GpuMemory::free(MemoryAllocation* allocation) {
  // Looked up by address alone, so a null or unknown pointer is ignored without being read.
  auto it = live.find(allocation);
  if (it == live.end()) return;
  const int index = allocation->block;
  Block& b = blocks[static_cast<std::size_t>(index)];
  b.allocations -= 1;
  b.used -= allocation->size;
  // Give the range back and merge it with free neighbours.
  VkDeviceSize start = allocation->offset, length = allocation->size;
  // Looks at the free range just before the piece and the one just after. Giving back 128 bytes at
  // 256 between ranges of 156 bytes at 100 and 116 bytes at 384 first joins to 284 at 100, then to
  // 400 at 100. Without merging, large requests would fail in a block whose free space is merely
  // split up.
  auto next = b.freeRanges.lower_bound(start);
  if (next != b.freeRanges.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      length += prev->second;
      b.freeRanges.erase(prev);
    }
  }
  next = b.freeRanges.lower_bound(start);
  if (next != b.freeRanges.end() && next->first == start + length) {
    length += next->second;
    b.freeRanges.erase(next);
  }
  b.freeRanges[start] = length;
  // Destroys the record, so the allocation pointer must not be read below this point.
  live.erase(it);

  if (b.allocations == 0) {
    // Keep one empty block of a kind for the next allocation; more empty
    // blocks go back to the device.
    bool anotherEmpty = false;
    // A spare counts only if it is shared, empty and of the same memory type and linear setting,
    // since only such a block could serve the same requests. Keeping one avoids a device
    // allocation each time a lone piece is freed and made again.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const Block& o = blocks[i];
      if (static_cast<int>(i) != index && o.memory != VK_NULL_HANDLE && !o.dedicated && o.allocations == 0 &&
          o.type == b.type && o.linear == b.linear) {
        anotherEmpty = true;
      }
    }
    if (b.dedicated || anotherEmpty) releaseBlock(index);
  }
}

void GpuMemory::destroy() {
  // Pieces still handed out die here too: their records and mapped addresses are invalid
  // afterwards, and freeing them later has no effect as long as their address has not been reused
  // by a new piece.
  live.clear();
  for (std::size_t i = 0; i < blocks.size(); ++i) releaseBlock(static_cast<int>(i));
  blocks.clear();
}

// Added up from the blocks on each call, so there is no separate total to keep in step. blockBytes
// includes the unused parts of blocks and is what newBlock holds against the budget.
HeapUse GpuMemory::heapUse(std::uint32_t heap) const {
  HeapUse use;
  for (const Block& b : blocks) {
    if (b.memory == VK_NULL_HANDLE || props.memoryTypes[b.type].heapIndex != heap) continue;
    use.blockBytes += b.size;
    use.blocks += 1;
    use.allocationBytes += b.used;
    use.allocations += b.allocations;
  }
  return use;
}

VkDeviceSize GpuMemory::heapBudget(std::uint32_t heap) const {
  // An unknown heap has a budget of 0, so nothing can be taken from it.
  if (heap >= props.memoryHeapCount) return 0;
  // A reported budget is capped at the heap's own size; 0 means none was reported and falls
  // through to the estimate.
  if (reportedBudget[heap] != 0) return std::min(reportedBudget[heap], props.memoryHeaps[heap].size);
  // Dividing before multiplying rounds down a little: 1009 bytes give 800.
  return props.memoryHeaps[heap].size / 10 * 8;
}

void GpuMemory::setHeapBudget(std::uint32_t heap, VkDeviceSize bytes) {
  if (heap < VK_MAX_MEMORY_HEAPS) reportedBudget[heap] = bytes;
}

std::uint32_t GpuMemory::deviceAllocationCount() const {
  std::uint32_t n = 0;
  // Released slots stay in the vector, so its size would count too many.
  for (const Block& b : blocks) n += b.memory != VK_NULL_HANDLE ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------
// [SECTION] GpuAllocator
// ---------------------------------------------------------------------------

VkResult GpuAllocator::VulkanBackend::allocate(std::uint32_t type, VkDeviceSize size, VkDeviceMemory* out) {
  VkMemoryAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.allocationSize = size;
  info.memoryTypeIndex = type;
  return vkAllocateMemory(device, &info, nullptr, out);
}

VkResult GpuAllocator::VulkanBackend::allocateFor(std::uint32_t type, VkDeviceSize size, VkBuffer buffer, VkImage image,
                                                  VkDeviceMemory* out) {
  // Chained through pNext, so it has to live until vkAllocateMemory returns. Vulkan lets it name a
  // buffer or an image but not both; the other handle stays null.
  VkMemoryDedicatedAllocateInfo dedicated{};
  dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
  dedicated.buffer = buffer;
  dedicated.image = image;
  VkMemoryAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.pNext = &dedicated;
  info.allocationSize = size;
  info.memoryTypeIndex = type;
  return vkAllocateMemory(device, &info, nullptr, out);
}

// vkFreeMemory also unmaps the memory, so no separate unmap call is needed.
void GpuAllocator::VulkanBackend::release(VkDeviceMemory memory) { vkFreeMemory(device, memory, nullptr); }

VkResult GpuAllocator::VulkanBackend::map(VkDeviceMemory memory, void** out) {
  return vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, out);
}

// Reads the memory properties and, if asked, the budgets, then hands them to the bookkeeping. Pass
// memoryBudget only when the device supports the memory-budget extension, since its structure is
// then chained into the query. The budgets are read once here and do not follow later changes.
// Returns false on a null handle, before anything is touched.
bool GpuAllocator::init(VkPhysicalDevice physicalDevice, VkDevice logicalDevice, bool memoryBudget) {
  if (physicalDevice == VK_NULL_HANDLE || logicalDevice == VK_NULL_HANDLE) return false;
  VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{};
  budget.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
  VkPhysicalDeviceMemoryProperties2 props2{};
  props2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
  if (memoryBudget) props2.pNext = &budget;
  vkGetPhysicalDeviceMemoryProperties2(physicalDevice, &props2);
  device = logicalDevice;
  backend.device = logicalDevice;
  mem.init(props2.memoryProperties, &backend);
  if (memoryBudget) {
    for (std::uint32_t h = 0; h < props2.memoryProperties.memoryHeapCount; ++h) mem.setHeapBudget(h, budget.heapBudget[h]);
  }
  return true;
}

void GpuAllocator::destroy() {
  // The blocks are released through backend.device, so this comes before the handles are cleared.
  mem.destroy();
  device = VK_NULL_HANDLE;
  backend.device = VK_NULL_HANDLE;
}

// Translates allocation flags into a memory use. Reading wins over writing when both are set, a
// mapped buffer without further flags counts as written by the CPU, and no host flag at all means
// device-local memory.
MemoryRequest GpuAllocator::requestFor(const VkMemoryRequirements& req, std::uint32_t flags, bool linear,
                                       VkBufferUsageFlags usage) {
  MemoryRequest r;
  r.requirements = req;
  r.linear = linear;
  r.dedicated = flags & kAllocDedicated;
  if (flags & kAllocHostRandomRead) {
    r.use = MemoryUse::HostRead;
  } else if (flags & (kAllocHostSequentialWrite | kAllocMapped)) {
    r.use = MemoryUse::HostWrite;
    // Staging only passes through; what the GPU reads every frame is better
    // in device-local memory the CPU can see, where there is such memory.
    r.preferDeviceLocal = (usage & ~VkBufferUsageFlags(VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) != 0;
  }
  return r;
}

namespace {

// A resource's memory needs, with whether the driver wants it in memory of
// its own; `which` is the buffer or image query, chained by the caller.
struct Needs {
  VkMemoryDedicatedRequirements dedicated{};
  VkMemoryRequirements2 req2{};
  Needs() {
    dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    req2.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    // The driver fills in the dedicated part through this link, so a single query answers both
    // questions.
    req2.pNext = &dedicated;
  }
  Needs(const Needs&) = delete;  // req2 points into this very record
  bool wantsOwnMemory() const { return dedicated.prefersDedicatedAllocation || dedicated.requiresDedicatedAllocation; }
};

// Allocates the request's memory and binds the new resource to it. On any
// failure the resource is destroyed and its handle cleared, so the caller
// is left holding nothing.
template <class Handle, class Bind, class Destroy>
VkResult placeResource(GpuMemory& mem, const MemoryRequest& request, Handle* handle, MemoryAllocation** allocation,
                       Bind bind, Destroy destroy) {
  MemoryAllocation* a = mem.allocate(request);
  // No memory from any type is reported as out of device memory; a bind error is passed on as it
  // is.
  const VkResult r = a ? bind(*a) : VK_ERROR_OUT_OF_DEVICE_MEMORY;
  if (r != VK_SUCCESS) {
    if (a) mem.free(a);
    destroy();
    *handle = VK_NULL_HANDLE;
    return r;
  }
  *allocation = a;
  return VK_SUCCESS;
}

}  // namespace

// Creates the buffer, asks for its needs, then places and binds it. On failure both the buffer and
// the allocation come back null, and out is left as it was.
VkResult GpuAllocator::createBuffer(const VkBufferCreateInfo& info, std::uint32_t flags, VkBuffer* buffer,
                                    MemoryAllocation** allocation, AllocationInfo* out) {
  *buffer = VK_NULL_HANDLE;
  *allocation = nullptr;
  const VkResult created = vkCreateBuffer(device, &info, nullptr, buffer);
  if (created != VK_SUCCESS) return created;
  Needs needs;
  const VkBufferMemoryRequirementsInfo2 which{VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2, nullptr, *buffer};
  vkGetBufferMemoryRequirements2(device, &which, &needs.req2);
  // Buffers are always linear, which keeps them out of the blocks that hold optimal-tiling images.
  MemoryRequest request = requestFor(needs.req2.memoryRequirements, flags, true, info.usage);
  // Naming the buffer makes allocate give it a block of its own and go through allocateFor.
  if (needs.wantsOwnMemory()) request.dedicatedBuffer = *buffer;
  const VkBuffer made = *buffer;
  const VkResult r = placeResource(
      mem, request, buffer, allocation,
      [&](const MemoryAllocation& a) { return vkBindBufferMemory(device, made, a.memory, a.offset); },
      [&] { vkDestroyBuffer(device, made, nullptr); });
  // mapped is null when the chosen type is not CPU-visible. The size is what the driver required,
  // which can exceed the size asked for in info.
  if (r == VK_SUCCESS && out) *out = {(*allocation)->mapped, (*allocation)->size, (*allocation)->type};
  return r;
}

VkResult GpuAllocator::createImage(const VkImageCreateInfo& info, std::uint32_t flags, VkImage* image,
                                   MemoryAllocation** allocation) {
  *image = VK_NULL_HANDLE;
  *allocation = nullptr;
  const VkResult created = vkCreateImage(device, &info, nullptr, image);
  if (created != VK_SUCCESS) return created;
  Needs needs;
  const VkImageMemoryRequirementsInfo2 which{VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2, nullptr, *image};
  vkGetImageMemoryRequirements2(device, &which, &needs.req2);
  // Only the tiling decides which blocks an image may share. Usage is passed as 0, so an image
  // written by the CPU prefers system memory, as staging does.
  MemoryRequest request = requestFor(needs.req2.memoryRequirements, flags, info.tiling == VK_IMAGE_TILING_LINEAR, 0);
  if (needs.wantsOwnMemory()) request.dedicatedImage = *image;
  const VkImage made = *image;
  return placeResource(
      mem, request, image, allocation,
      [&](const MemoryAllocation& a) { return vkBindImageMemory(device, made, a.memory, a.offset); },
      [&] { vkDestroyImage(device, made, nullptr); });
}

// The buffer goes before its memory, so it never refers to a range that has been handed out again.
// Either argument may be null. The GPU must have finished with the buffer by then.
void GpuAllocator::destroyBuffer(VkBuffer buffer, MemoryAllocation* allocation) {
  if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
  if (allocation) mem.free(allocation);
}

void GpuAllocator::destroyImage(VkImage image, MemoryAllocation* allocation) {
  if (image != VK_NULL_HANDLE) vkDestroyImage(device, image, nullptr);
  if (allocation) mem.free(allocation);
}

// Tells a caller what kind of memory a piece ended up in, which can differ from the first choice;
// null gives 0.
VkMemoryPropertyFlags GpuAllocator::memoryFlags(const MemoryAllocation* allocation) const {
  return allocation ? mem.typeFlags(allocation->type) : 0;
}

// "ours" is the sum of the pieces and "in use" the blocks that hold them. One 64 MiB block with 10
// MiB placed in an 8192 MB video heap, with no reported budget, reads " 0 (video) 8192 MB: ours 10
// MB, in use 64 of budget 6554 MB;".
std::string heapReport(const GpuMemory& mem) {
  const VkPhysicalDeviceMemoryProperties& mp = mem.properties();
  std::string report;
  char piece[256];
  for (std::uint32_t i = 0; i < mp.memoryHeapCount; ++i) {
    bool visible = false;
    for (std::uint32_t t = 0; t < mp.memoryTypeCount; ++t) {
      if (mp.memoryTypes[t].heapIndex == i && (mp.memoryTypes[t].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) {
        visible = true;
      }
    }
    const HeapUse use = mem.heapUse(i);
    std::snprintf(piece, sizeof piece, " %u%s%s %.0f MB: ours %.0f MB, in use %.0f of budget %.0f MB;", i,
                  (mp.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? " (video" : " (system",
                  visible ? ", CPU-visible)" : ")", static_cast<double>(mp.memoryHeaps[i].size) / 1048576.0,
                  static_cast<double>(use.allocationBytes) / 1048576.0, static_cast<double>(use.blockBytes) / 1048576.0,
                  static_cast<double>(mem.heapBudget(i)) / 1048576.0);
    report += piece;
  }
  return report;
}

// Needs only the properties, so it works before any allocator exists. A heap with one plain
// device-local type reads "Memory heap 0: 8192 MB, device-local, types [0 device]"; sizes are cut
// to whole MB.
std::string heapLines(const VkPhysicalDeviceMemoryProperties& mp) {
  std::string lines;
  for (std::uint32_t i = 0; i < mp.memoryHeapCount; ++i) {
    lines += "Memory heap " + std::to_string(i) + ": " + std::to_string(mp.memoryHeaps[i].size >> 20) + " MB" +
             ((mp.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? ", device-local" : "") + ", types";
    for (std::uint32_t j = 0; j < mp.memoryTypeCount; ++j) {
      if (mp.memoryTypes[j].heapIndex != i) continue;
      const VkMemoryPropertyFlags f = mp.memoryTypes[j].propertyFlags;
      lines += " [" + std::to_string(j) + ((f & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) ? " device" : "") +
               ((f & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) ? " host-visible" : "") +
               ((f & VK_MEMORY_PROPERTY_HOST_CACHED_BIT) ? " cached" : "") + "]";
    }
    lines += "\n";
  }
  return lines;
}

}  // namespace render
