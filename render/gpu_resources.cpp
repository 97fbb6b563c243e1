// GPU resources: buffers and images with their memory, views, shaders,
// uploads, barriers, samplers, layouts and pipelines.
//
// [SECTION] Files and shaders
// [SECTION] Buffers and images
// [SECTION] Uploads and barriers
// [SECTION] Samplers, layouts and descriptor writes
// [SECTION] Pipelines
#include "render/gpu_resources.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/program_folder.h"
#include "render/spirv_check.h"
#include "render/vk_core.h"

namespace render {

// ---------------------------------------------------------------------------
// [SECTION] Files and shaders
// ---------------------------------------------------------------------------

std::vector<char> readFile(const std::string& path) {
  // Only a plain file has a size worth trusting: a folder opens too, and its
  // end position would be taken for gigabytes to allocate.
  std::error_code ec;
  // The error_code overload keeps a missing path from raising filesystem_error, so a missing file
  // and a folder both end in the runtime_error that callers expect.
  if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("failed to open " + path);
  // Opening at the end lets tellg give the size before anything is read; the seek back to 0 below
  // is what makes the read start at the first byte.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("failed to open " + path);
  const std::streamoff size = in.tellg();
  // The signed position is checked before the cast, since a negative one would turn into a huge
  // unsigned size. An empty file gives an empty vector, and its read of zero bytes passes the
  // length check.
  std::vector<char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A read cut short would hand on zeros as if they were the file.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) throw std::runtime_error("failed to open " + path);
  return bytes;
}

namespace {

// The file each shader module was made from, so that a pipeline that fails
// names its shaders. Shaders are loaded on several threads at once (the
// world pipeline's copies are each made on a thread of their own while the
// main thread goes on), so the table is only touched under its lock: two
// insertions at once would rehash it under each other's feet.
struct ShaderNames {
  std::mutex lock;
  // Keyed by the raw handle. A driver may hand out the value of a destroyed module again, so an
  // entry means the latest module loaded under that handle.
  std::unordered_map<VkShaderModule, std::string> byModule;
};

// The table is a function-local static: it is built on first use, and the language guarantees that
// several threads arriving together build it once.
ShaderNames& shaderNames() {
  static ShaderNames names;
  return names;
}

}  // namespace

// Returns a copy made while the lock is still held, not a reference into the map, because another
// thread may replace that string as soon as the lock is released. The lock is not recursive, so
// this must not be called by code that already holds it.
std::string shaderNameOf(VkShaderModule module) {
  if (module == VK_NULL_HANDLE) return "none";
  ShaderNames& names = shaderNames();
  std::lock_guard<std::mutex> hold(names.lock);
  const auto found = names.byModule.find(module);
  return found == names.byModule.end() ? std::string("unnamed") : found->second;
}

// Reads the file, checks it, creates the module and then records its name. The lock is taken only
// for the last step, so threads loading different shaders read files and call the driver side by
// side.
VkShaderModule loadShader(VkCore& core, const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  const std::vector<char> code = readFile(path);
  // Checked here as well as in createShaderModule because only this function knows the path, and
  // the reason for the damage belongs in the message.
  if (const std::string problem = spirvProblem(code.data(), code.size()); !problem.empty())
    throw std::runtime_error("damaged shader " + path + ": " + problem);
  VkShaderModule module = VK_NULL_HANDLE;
  try {
    module = core.createShaderModule(code);
  } catch (const std::runtime_error& e) {
    // createShaderModule sees bytes and not a file, so the path is added to its message on the way
    // out.
    throw std::runtime_error(std::string(e.what()) + " from " + path);
  }
  ShaderNames& names = shaderNames();
  std::lock_guard<std::mutex> hold(names.lock);
  // Assignment rather than insert, so that a handle value seen before takes the new name. The name
  // is stored without its folder, while the errors above give the full path.
  names.byModule[module] = name;
  return module;
}

VkShaderModule VkCore::createShaderModule(const std::vector<char>& code) {
  // A driver trusts the code it is given: a cut or foreign module must never
  // reach it.
  if (!spirvProblem(code.data(), code.size()).empty()) throw std::runtime_error("failed to create shader module");
  // Vulkan wants the code as 32-bit words, and a char vector does not promise that alignment,
  // hence the copy. The size has to be a multiple of 4 for the words to hold it: 4096 bytes fill
  // 1024 words.
  std::vector<std::uint32_t> words(code.size() / 4);
  std::memcpy(words.data(), code.data(), code.size());
  VkShaderModuleCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // codeSize is counted in bytes, not in words.
  ci.codeSize = code.size();
  ci.pCode = words.data();
  VkShaderModule m = VK_NULL_HANDLE;
  checkResult(vkCreateShaderModule(device, &ci, nullptr, &m), "failed to create shader module");
  return m;
}

// Looks beside the program first and falls back to the source tree only when nothing exists there.
// The fallback path is returned unchecked, so a file missing from both places shows up when the
// caller opens it.
std::string dataPath(const std::string& name) {
  const std::filesystem::path beside = platform::exeDir() / "data" / name;
  std::error_code ec;
  const auto st = std::filesystem::status(beside, ec);
  // A missing file may also set ec, so the type is tested first and ec only matters for the other
  // outcomes. A path that exists but can't be examined throws, instead of silently picking the
  // source tree's copy.
  if (st.type() != std::filesystem::file_type::not_found) {
    if (ec) throw std::filesystem::filesystem_error("data path", beside, ec);
    return beside.string();
  }
  // The data folder is a sibling of the assets folder: with /src/assets as the macro's value, the
  // result is /src/data/ followed by the name.
  return (std::filesystem::path(ORVANE_SOURCE_ASSETS).parent_path() / "data" / name).string();
}

// ---------------------------------------------------------------------------
// [SECTION] Buffers and images
// ---------------------------------------------------------------------------

void VkCore::createBuffer(std::uint64_t size, VkBufferUsageFlags usage, std::uint32_t allocFlags, VkBuffer* buffer,
                          MemoryAllocation** allocation, AllocationInfo* info) {
  // Gives the caller a buffer and its allocation through the out pointers, which the caller then
  // owns. info may be null when the mapping is not needed.
  VkBufferCreateInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  bi.size = size;
  bi.usage = usage;
  bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // Filled even when the caller passes no info, because the mapping check below needs it.
  AllocationInfo local;
  if (!allocator || allocator->createBuffer(bi, allocFlags, buffer, allocation, &local) != VK_SUCCESS) {
    throw std::runtime_error("failed to create buffer");
  }
  // Callers that ask for a mapping write through the pointer straight away, as both uploads do, so
  // a buffer without one is given back and reported as a failure.
  if ((allocFlags & kAllocMapped) && !local.mapped) {
    allocator->destroyBuffer(*buffer, *allocation);
    throw std::runtime_error("failed to create buffer");
  }
  if (info) *info = local;
}

// Resetting the struct makes a second call harmless and lets callers destroy a buffer that was
// never created.
void VkCore::destroyBuffer(GpuBuffer& buffer) {
  if (allocator && (buffer.buffer || buffer.allocation)) allocator->destroyBuffer(buffer.buffer, buffer.allocation);
  buffer = GpuBuffer{};
}

VkImageView VkCore::createImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, std::uint32_t mipLevels) {
  VkImageViewCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vi.image = image;
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = format;
  // Starts at level 0 and layer 0 and covers a single layer, to match the one-layer images that
  // createImage makes.
  vi.subresourceRange = {aspect, 0, mipLevels, 0, 1};
  VkImageView view = VK_NULL_HANDLE;
  checkResult(vkCreateImageView(device, &vi, nullptr, &view), "failed to create image view");
  return view;
}

// Creates the image, its memory and a view over all its mip levels as one unit: the caller gets
// all three or an exception.
GpuImage VkCore::createImage(const ImageDesc& desc) {
  VkImageCreateInfo ii{};
  ii.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ii.flags = desc.flags;
  ii.imageType = VK_IMAGE_TYPE_2D;
  ii.format = desc.format;
  ii.extent = {desc.width, desc.height, 1};
  // Vulkan does not allow zero levels, so 0 becomes 1. The clamped value is also what goes into
  // the GpuImage and the view, so later uploads loop over the real number of levels.
  ii.mipLevels = desc.mipLevels < 1 ? 1 : desc.mipLevels;
  ii.arrayLayers = 1;
  ii.samples = desc.samples;
  ii.tiling = VK_IMAGE_TILING_OPTIMAL;
  ii.usage = desc.usage;
  ii.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The image has no defined contents at first, so its first use must be a transition out of
  // UNDEFINED, as uploadImage does.
  ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  GpuImage img;
  if (!allocator || allocator->createImage(ii, desc.dedicated ? std::uint32_t{kAllocDedicated} : 0u, &img.image, &img.allocation) !=
                        VK_SUCCESS) {
    throw std::runtime_error("failed to create image");
  }
  img.format = desc.format;
  img.width = desc.width;
  img.height = desc.height;
  img.mipLevels = ii.mipLevels;
  try {
    img.view = createImageView(img.image, desc.format, desc.aspect, ii.mipLevels);
  } catch (...) {
    // The view is still null at this point, so destroyImage skips it and releases only the image
    // and its memory.
    destroyImage(img);
    throw;
  }
  return img;
}

void VkCore::destroyImage(GpuImage& image) {
  // The view refers to the image, so it goes first. The GPU must have finished with both before
  // this is called.
  if (image.view) vkDestroyImageView(device, image.view, nullptr);
  if (allocator && (image.image || image.allocation)) allocator->destroyImage(image.image, image.allocation);
  image = GpuImage{};
}

// ---------------------------------------------------------------------------
// [SECTION] Uploads and barriers
// ---------------------------------------------------------------------------

void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                  VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess, VkPipelineStageFlags2 dstStages,
                  VkAccessFlags2 dstAccess, VkImageAspectFlags aspect, std::uint32_t baseMip, std::uint32_t mipCount,
                  std::uint32_t layerCount) {
  // Goes through a batch of one so that single and gathered barriers are filled in by the same
  // code.
  BarrierBatch one;
  one.image(image, oldLayout, newLayout, srcStages, srcAccess, dstStages, dstAccess, aspect, baseMip, mipCount,
            layerCount);
  one.record(cmd);
}

void memoryBarrier(VkCommandBuffer cmd, VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess,
                   VkPipelineStageFlags2 dstStages, VkAccessFlags2 dstAccess) {
  BarrierBatch one;
  one.global(srcStages, srcAccess, dstStages, dstAccess);
  one.record(cmd);
}

void BarrierBatch::image(VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                         VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess, VkPipelineStageFlags2 dstStages,
                         VkAccessFlags2 dstAccess, VkImageAspectFlags aspect, std::uint32_t baseMip,
                         std::uint32_t mipCount, std::uint32_t layerCount) {
  // The arrays are of fixed size, so a fifth image barrier throws instead of writing past the end.
  // Image and memory barriers are counted apart: a batch holds up to four of each.
  if (imageCount == kMost) throw std::logic_error("too many image barriers in one batch");
  VkImageMemoryBarrier2& b = images[imageCount++];
  b = VkImageMemoryBarrier2{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
  b.srcStageMask = srcStages;
  b.srcAccessMask = srcAccess;
  b.dstStageMask = dstStages;
  b.dstAccessMask = dstAccess;
  b.oldLayout = oldLayout;
  b.newLayout = newLayout;
  // Equal, ignored families mean that no queue ownership changes hands; the barrier only orders
  // work and changes the layout.
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  // The range starts at layer 0, while the first mip is the caller's choice. The subresources
  // named must really be in oldLayout, unless that is UNDEFINED, which lets their contents be
  // dropped.
  b.subresourceRange = {aspect, baseMip, mipCount, 0, layerCount};
}

void BarrierBatch::global(VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess, VkPipelineStageFlags2 dstStages,
                          VkAccessFlags2 dstAccess) {
  if (memoryCount == kMost) throw std::logic_error("too many memory barriers in one batch");
  VkMemoryBarrier2& mb = memory[memoryCount++];
  mb = VkMemoryBarrier2{};
  mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
  mb.srcStageMask = srcStages;
  mb.srcAccessMask = srcAccess;
  mb.dstStageMask = dstStages;
  mb.dstAccessMask = dstAccess;
}

// Does not clear the counts, so recording the same batch twice issues the same barriers twice.
// Start a new batch for a new set.
void BarrierBatch::record(VkCommandBuffer cmd) const {
  if (imageCount == 0 && memoryCount == 0) return;
  VkDependencyInfo d{};
  d.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
  d.memoryBarrierCount = memoryCount;
  d.pMemoryBarriers = memory;
  d.imageMemoryBarrierCount = imageCount;
  d.pImageMemoryBarriers = images;
  vkCmdPipelineBarrier2(cmd, &d);
}

std::vector<VkBufferImageCopy> mipLevelCopies(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                              std::uint32_t bytesPerTexel) {
  std::vector<VkBufferImageCopy> regions;
  // Running byte position in the buffer. For an 8 x 2 image of 4 bytes per texel and 4 levels, the
  // offsets are 0, 64, 80 and 88 for extents 8 x 2, 4 x 1, 2 x 1 and 1 x 1, and the whole chain
  // takes 92 bytes.
  std::uint64_t offset = 0;
  std::uint32_t w = width, h = height;
  for (std::uint32_t level = 0; level < levels; ++level) {
    // The row length and image height stay 0, which tells Vulkan that the rows are tightly packed
    // to the extent.
    VkBufferImageCopy r{};
    r.bufferOffset = offset;
    r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    r.imageExtent = {w, h, 1};
    regions.push_back(r);
    // Widened before multiplying: 32768 x 32768 texels of 4 bytes are 4 GiB, which would wrap to 0
    // in 32 bits.
    offset += static_cast<std::uint64_t>(w) * h * bytesPerTexel;
    // Each side is halved by itself and held at 1, so a long, thin image goes on shrinking along
    // its longer side.
    w = w / 2 > 0 ? w / 2 : 1;
    h = h / 2 > 0 ? h / 2 : 1;
  }
  return regions;
}

// Fills every mip level from one block of memory by way of a staging buffer. byteCount must cover
// the whole chain as mipLevelCopies lays it out, because the copy regions are worked out from the
// image's size and not from byteCount.
void VkCore::uploadImage(const GpuImage& image, const void* bytes, std::uint64_t byteCount, std::uint32_t bytesPerTexel) {
  GpuBuffer staging;
  AllocationInfo info;
  createBuffer(byteCount, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kAllocMapped | kAllocHostSequentialWrite, &staging.buffer,
               &staging.allocation, &info);
  std::memcpy(info.mapped, bytes, byteCount);
  try {
    // From here on a throw would leak the staging buffer, so the rest stands in a try block that
    // frees it and passes the exception on.
    VkCommandBuffer cmd = beginOneShot();
    // UNDEFINED as the old layout throws away what the image held, which is fine since every level
    // is overwritten. There is no earlier work to wait for, hence no source access.
    imageBarrier(cmd, image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                 VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, image.mipLevels);
    const std::vector<VkBufferImageCopy> regions =
        mipLevelCopies(image.width, image.height, image.mipLevels, bytesPerTexel);
    vkCmdCopyBufferToImage(cmd, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<std::uint32_t>(regions.size()), regions.data());
    // Makes the copied texels visible to fragment shader sampling only. An image read in another
    // stage would need that stage added here.
    imageBarrier(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                 VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                 VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, image.mipLevels);
    submitOneShot(cmd);
  } catch (...) {
    destroyBuffer(staging);
    throw;
  }
  // The copy reads from this buffer on the GPU, so freeing it here relies on submitOneShot not
  // returning before the copy is done.
  destroyBuffer(staging);
}

// Copies the bytes into a new buffer made without a mapping request, passing through a staging
// buffer the CPU can write. The caller owns the new buffer and its allocation.
void VkCore::uploadBuffer(const void* bytes, std::uint64_t byteCount, VkBufferUsageFlags usage, VkBuffer* buffer,
                          MemoryAllocation** allocation) {
  GpuBuffer staging;
  AllocationInfo info;
  createBuffer(byteCount, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kAllocMapped | kAllocHostSequentialWrite, &staging.buffer,
               &staging.allocation, &info);
  std::memcpy(info.mapped, bytes, byteCount);
  try {
    // The transfer destination bit is added here, so callers pass only the uses the buffer has
    // afterwards.
    createBuffer(byteCount, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT, 0, buffer, allocation, nullptr);
    VkCommandBuffer cmd = beginOneShot();
    VkBufferCopy region{0, 0, byteCount};
    vkCmdCopyBuffer(cmd, staging.buffer, *buffer, 1, &region);
    submitOneShot(cmd);
  } catch (...) {
    destroyBuffer(staging);
    throw;
  }
  destroyBuffer(staging);
}

// ---------------------------------------------------------------------------
// [SECTION] Samplers, layouts and descriptor writes
// ---------------------------------------------------------------------------

VkSampler createSampler(VkDevice device, VkFilter filter, VkSamplerAddressMode mode) {
  // One filter serves for both magnifying and minifying, and blending between mip levels is always
  // linear. Anisotropy and depth comparison stay off through the zeroed struct.
  VkSamplerCreateInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  si.magFilter = filter;
  si.minFilter = filter;
  si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  si.addressModeU = si.addressModeV = si.addressModeW = mode;
  si.minLod = 0.0f;
  // Far above the length of any real mip chain, so the levels in the image view set the limit and
  // not the sampler.
  si.maxLod = 1000.0f;
  // Only matters when mode clamps to the border: samples outside the image then read as opaque
  // white.
  si.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
  VkSampler s = VK_NULL_HANDLE;
  checkResult(vkCreateSampler(device, &si, nullptr, &s), "sampler");
  return s;
}

VkDescriptorSetLayout createFrameSetLayout(VkDevice device) {
  // Every binding starts as an image sampler for the fragment stage, then 0 and 2 are changed. The
  // result is a uniform buffer at 0, a storage buffer at 2 and image samplers at 1 and 3 to 9.
  // Shaders and descriptor writes must agree with these numbers and types.
  std::vector<VkDescriptorSetLayoutBinding> b(10);
  for (std::uint32_t i = 0; i < 10; ++i) {
    b[i].binding = i;
    b[i].descriptorCount = 1;
    b[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    b[i].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  }
  b[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  b[0].stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  b[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  // Only the vertex stage may read the storage buffer; a fragment shader that uses it needs its
  // bit added here.
  b[2].stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
  VkDescriptorSetLayoutCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  ci.bindingCount = static_cast<std::uint32_t>(b.size());
  ci.pBindings = b.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  checkResult(vkCreateDescriptorSetLayout(device, &ci, nullptr, &layout), "failed to create descriptor set layout");
  return layout;
}

VkPipelineLayout createPipelineLayout(VkDevice device, VkDescriptorSetLayout setLayout) {
  // One range of 112 bytes shared by both stages, below the 128 bytes that every Vulkan device
  // must support. As both stages share it, each vkCmdPushConstants call for it has to name both.
  VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 112};
  VkPipelineLayoutCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  ci.setLayoutCount = 1;
  ci.pSetLayouts = &setLayout;
  ci.pushConstantRangeCount = 1;
  ci.pPushConstantRanges = &push;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  checkResult(vkCreatePipelineLayout(device, &ci, nullptr, &layout), "failed to create pipeline layout");
  return layout;
}

VertexLayout staticVertexLayout() {
  VertexLayout l;
  // One interleaved buffer: three attributes of three floats, 12 bytes each, give the stride of 36
  // and the offsets 0, 12 and 24. The vertex data and the shader locations must follow the same
  // order.
  l.bindings.push_back({0, 36, VK_VERTEX_INPUT_RATE_VERTEX});
  l.attributes.push_back({0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0});
  l.attributes.push_back({1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12});
  l.attributes.push_back({2, 0, VK_FORMAT_R32G32B32_SFLOAT, 24});
  return l;
}

void addImageWrites(std::vector<VkWriteDescriptorSet>& writes, VkDescriptorSet set, std::uint32_t firstBinding,
                    const VkDescriptorImageInfo* infos) {
  // Writes three neighbouring bindings, so infos must point to at least three entries. For a set
  // of createFrameSetLayout, firstBinding can be 3 to 7: starting at 1 would reach the storage
  // buffer at 2, and 8 would run past the last binding.
  for (std::uint32_t i = 0; i < 3; ++i) {
    VkWriteDescriptorSet w{};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = set;
    w.dstBinding = firstBinding + i;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    // Only the address is kept, so the array must stay in place until the update call has run.
    w.pImageInfo = &infos[i];
    writes.push_back(w);
  }
}

void addFrameWrite(std::vector<VkWriteDescriptorSet>& writes, VkDescriptorSet set, std::uint32_t binding,
                   VkDescriptorType type, const VkDescriptorImageInfo* image, const VkDescriptorBufferInfo* buffer) {
  // Vulkan reads either the image or the buffer pointer depending on type, so the other may be
  // null. The type must be the one the layout gives that binding.
  VkWriteDescriptorSet w{};
  w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  w.dstSet = set;
  w.dstBinding = binding;
  w.descriptorCount = 1;
  w.descriptorType = type;
  w.pImageInfo = image;
  w.pBufferInfo = buffer;
  writes.push_back(w);
}

// ---------------------------------------------------------------------------
// [SECTION] Pipelines
// ---------------------------------------------------------------------------

PipelineState pipelineState(const PipelineDesc& desc) {
  // Works out the parts of a pipeline that depend on the description alone, without touching the
  // device. createPipeline adds the rest and points Vulkan at the vectors and structs held in the
  // result.
  PipelineState s;
  for (auto [module, stage] : {std::pair{desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT},
                               std::pair{desc.fragmentShader, VK_SHADER_STAGE_FRAGMENT_BIT}}) {
    // A pipeline that only writes depth can leave out the fragment shader; its stage is then
    // simply not listed.
    if (!module) continue;
    VkPipelineShaderStageCreateInfo st{};
    st.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    st.stage = stage;
    st.module = module;
    st.pName = "main";
    s.stages.push_back(st);
  }
  s.raster = {};
  s.raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  s.raster.polygonMode = desc.polygonMode;
  s.raster.cullMode = desc.cullMode;
  s.raster.frontFace = desc.frontFace;
  // NaN compares unequal to 0, so it turns the bias on as any other value.
  s.raster.depthBiasEnable = (desc.depthBiasConstant != 0.0f || desc.depthBiasSlope != 0.0f) ? VK_TRUE : VK_FALSE;
  s.raster.depthBiasConstantFactor = desc.depthBiasConstant;
  s.raster.depthBiasSlopeFactor = desc.depthBiasSlope;
  // Any other width needs a device feature, and 0 from the cleared struct would not be valid.
  s.raster.lineWidth = 1.0f;

  s.depth = {};
  s.depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  s.depth.depthTestEnable = desc.depthTest;
  s.depth.depthWriteEnable = desc.depthWrite;
  s.depth.depthCompareOp = desc.depthCompare;
  if (desc.stencil) {
    s.depth.stencilTestEnable = VK_TRUE;
    VkStencilOpState op{VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL, 0xFF, 0xFF, 0};
    s.depth.front = op;
    s.depth.back = op;
  }

  // Without a colour format the blend list stays empty, matching the colour attachment count of 0
  // that createPipeline sets. The two must agree.
  if (desc.colorFormat != VK_FORMAT_UNDEFINED) {
    VkPipelineColorBlendAttachmentState a{};
    // An override replaces the whole state, write mask included, and alphaBlend is then not looked
    // at.
    if (desc.blendOverride) {
      a = *desc.blendOverride;
    } else {
      a.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                         VK_COLOR_COMPONENT_A_BIT;
      if (desc.alphaBlend) {
        a.blendEnable = VK_TRUE;
        // Ordinary blending over what is there: a source alpha of 0.25 gives a quarter of the new
        // colour and three quarters of the old. Alpha uses ONE for the source so that coverage
        // adds up: 0.25 over an opaque 1 gives 0.25 + 0.75 = 1.
        a.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        a.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        a.colorBlendOp = VK_BLEND_OP_ADD;
        a.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        a.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        a.alphaBlendOp = VK_BLEND_OP_ADD;
      }
    }
    s.blend.push_back(a);
  }
  return s;
}

// Vulkan gets pointers to the locals here and into desc, so all of them have to live until
// vkCreateGraphicsPipelines returns. The caller owns the pipeline.
VkPipeline VkCore::createPipeline(const PipelineDesc& desc) {
  PipelineState s = pipelineState(desc);
  // Declared outside the if because the fragment stage keeps a pointer to specialisation, which in
  // turn points into this vector.
  std::vector<VkSpecializationMapEntry> constants;
  VkSpecializationInfo specialisation{};
  if (!desc.fragmentConstants.empty()) {
    for (std::uint32_t i = 0; i < desc.fragmentConstants.size(); ++i)
      constants.push_back({i, i * 4u, sizeof(std::int32_t)});
    // The entries' address is taken only after the loop, since growing the vector may move them.
    // Constant i has id i and sits at byte i * 4, so the third one is id 2 at offset 8.
    specialisation.mapEntryCount = static_cast<std::uint32_t>(constants.size());
    specialisation.pMapEntries = constants.data();
    specialisation.dataSize = desc.fragmentConstants.size() * sizeof(std::int32_t);
    specialisation.pData = desc.fragmentConstants.data();
    for (VkPipelineShaderStageCreateInfo& stage : s.stages)
      if (stage.stage == VK_SHADER_STAGE_FRAGMENT_BIT) stage.pSpecializationInfo = &specialisation;
  }
  VkPipelineVertexInputStateCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  vi.vertexBindingDescriptionCount = static_cast<std::uint32_t>(desc.bindings.size());
  vi.pVertexBindingDescriptions = desc.bindings.data();
  vi.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(desc.attributes.size());
  vi.pVertexAttributeDescriptions = desc.attributes.data();
  VkPipelineInputAssemblyStateCreateInfo ia{};
  ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  ia.topology = desc.topology;
  VkPipelineViewportStateCreateInfo vp{};
  vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // The counts are fixed at one each but the rectangles are left null, because viewport and
  // scissor are dynamic and must be set in the command buffer before drawing.
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  // Room for the two states that are always dynamic and the two optional ones; another optional
  // state needs a larger array.
  VkDynamicState dynamic[4] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  std::uint32_t dynamicCount = 2;
  // Once a state is dynamic, the pipeline's own value for it is ignored and the command buffer
  // must set it before drawing.
  if (desc.dynamicCullMode) dynamic[dynamicCount++] = VK_DYNAMIC_STATE_CULL_MODE;
  if (desc.dynamicDepthCompare) dynamic[dynamicCount++] = VK_DYNAMIC_STATE_DEPTH_COMPARE_OP;
  VkPipelineDynamicStateCreateInfo dy{};
  dy.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dy.dynamicStateCount = dynamicCount;
  dy.pDynamicStates = dynamic;
  VkPipelineMultisampleStateCreateInfo ms{};
  ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  ms.rasterizationSamples = desc.samples;
  VkPipelineColorBlendStateCreateInfo cb{};
  cb.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  cb.attachmentCount = static_cast<std::uint32_t>(s.blend.size());
  cb.pAttachments = s.blend.data();
  std::memcpy(cb.blendConstants, desc.blendConstants, sizeof cb.blendConstants);
  VkPipelineRenderingCreateInfo ri{};
  ri.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  ri.colorAttachmentCount = desc.colorFormat != VK_FORMAT_UNDEFINED ? 1 : 0;
  ri.pColorAttachmentFormats = &desc.colorFormat;
  ri.depthAttachmentFormat = desc.depthFormat;
  ri.stencilAttachmentFormat = desc.stencilFormat;

  VkGraphicsPipelineCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  // The attachment formats come in through this chain instead of a render pass, so the pipeline is
  // for dynamic rendering and must be used with attachments of these formats.
  ci.pNext = &ri;
  ci.stageCount = static_cast<std::uint32_t>(s.stages.size());
  ci.pStages = s.stages.data();
  ci.pVertexInputState = &vi;
  ci.pInputAssemblyState = &ia;
  ci.pViewportState = &vp;
  ci.pRasterizationState = &s.raster;
  ci.pMultisampleState = &ms;
  ci.pDepthStencilState = &s.depth;
  ci.pColorBlendState = &cb;
  ci.pDynamicState = &dy;
  ci.layout = desc.layout;
  VkPipeline p = VK_NULL_HANDLE;
  const VkResult result = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &ci, nullptr, &p);
  if (result != VK_SUCCESS) {
    // Names both shaders, so a failure can be traced to its files: a pipeline without a fragment
    // shader reports "none" for it, and a module not made by loadShader reports "unnamed".
    throw std::runtime_error("failed to create the graphics pipeline of the shaders " +
                             shaderNameOf(desc.vertexShader) + " and " + shaderNameOf(desc.fragmentShader) +
                             " (" + resultName(result) + ")");
  }
  return p;
}

}  // namespace render
