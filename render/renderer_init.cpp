// Renderer start-up and shut-down.
//
// [SECTION] Small shared helpers
// [SECTION] Start-up
// [SECTION] Pipelines and the glyph atlas
// [SECTION] Shut-down
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "asset_formats/font_atlas.h"
#include "asset_formats/sky_files.h"
#include "platform/gfx/window.h"
#include "platform/gfx/window_pixels.h"
#include "render/gpu_resources.h"
#include "render/renderer.h"

namespace render {

// ---------------------------------------------------------------------------
// [SECTION] Small shared helpers
// ---------------------------------------------------------------------------

const char* passName(int index) {
  static const char* const names[] = {"uploads", "depth", "world", "snow", "props", "sky", "mountains", "haze", "HUD"};
  return index >= 0 && index < kTimedRegions ? names[index] : "?";
}

bool timestampsUsable(std::uint32_t graphicsFamily, const std::vector<VkQueueFamilyProperties>& families,
                      float periodNs) {
  return graphicsFamily < families.size() && families[graphicsFamily].timestampValidBits != 0 && periodNs > 0.0f;
}

std::uint64_t timestampMaskFor(std::uint32_t validBits) { return validBits >= 64 ? ~0ull : (1ull << validBits) - 1; }

double msBetween(std::int64_t aNs, std::int64_t bNs) { return static_cast<double>(bNs - aNs) / 1e6; }

double gpuMillis(const std::uint64_t* results, int first, int second, double periodNs, std::uint64_t mask) {
  return static_cast<double>((results[second] - results[first]) & mask) * periodNs * 1e-6;
}

// ---------------------------------------------------------------------------
// [SECTION] Start-up
// ---------------------------------------------------------------------------

void Renderer::init(window::Window& window, const std::string& shaderDir, const std::string& fontPath,
                    bool validation, const std::string& skylinePath) {
  // 1-4. Core, swapchain, frames in flight, depth.
  VkCoreConfig config;
  config.appName = "Orvane";
  config.enableValidation = validation;
  core.init(window.glfw(), config);
  VkPhysicalDeviceProperties props{};
  vkGetPhysicalDeviceProperties(core.physicalDevice, &props);
  const bool drawsOnCpu = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
  cpuDevice = drawsOnCpu;
  framesInFlight = 2;
  // A device that draws on the CPU shows its frames through a connection of
  // our own to the window where it can, and through the swapchain if not.
  if (drawsOnCpu && copyFramesIntoWindow) {
    std::string why;
    std::unique_ptr<window::WindowPixels> pixels = window::WindowPixels::open(window.glfw(), &why);
    if (pixels && swapchain.createOwn(core, window.glfw(), kFramesInFlight, true)) {
      windowPresenter = std::make_unique<WindowPresenter>(core.device, std::move(pixels), kFramesInFlight);
      framesInFlight = kFramesInFlight;
    } else {
      std::cout << "renderer: frames shown through the swapchain ("
                << (why.empty() ? "the device can't draw into images the CPU reads" : why) << ")\n";
    }
  }
  if (!windowPresenter) swapchain.create(core, window.glfw(), vsync, true);
  rebuildRequested = false;
  frames.create(core, swapchain, framesInFlight);
  frames.presenter = windowPresenter.get();
  createDepthImage();
  frames.presentLate = drawsOnCpu && !windowPresenter;
  timedFrameEvery = drawsOnCpu ? 16 : 1;
  handOverTimestamps = drawsOnCpu ? 1u << 3 : 0u;

  // 5. GPU timestamps, when the graphics queue can take them.
  {
    std::uint32_t n = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(core.physicalDevice, &n, nullptr);
    std::vector<VkQueueFamilyProperties> families(n);
    vkGetPhysicalDeviceQueueFamilyProperties(core.physicalDevice, &n, families.data());
    if (timestampsUsable(core.graphicsFamily, families, props.limits.timestampPeriod)) {
      VkQueryPoolCreateInfo qi{};
      qi.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
      qi.queryType = VK_QUERY_TYPE_TIMESTAMP;
      qi.queryCount = kFramesInFlight * kTimestampsPerFrame;
      // Destroyed at shut-down; copied out by the slot's next frame, read by the one after.
      if (vkCreateQueryPool(core.device, &qi, nullptr, &timestampPool) == VK_SUCCESS) {
        timestampPeriodNs = props.limits.timestampPeriod;
        timestampMask = timestampMaskFor(families[core.graphicsFamily].timestampValidBits);
        for (GpuBuffer& b : timestampResults) {
          AllocationInfo info;
          b.size = 10 * sizeof(std::uint64_t);
          core.createBuffer(b.size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, kAllocMapped | kAllocHostRandomRead, &b.buffer,
                            &b.allocation, &info);
          b.mapped = info.mapped;
        }
      } else {
        timestampPool = VK_NULL_HANDLE;
      }
    }
    if (timestampPool) {
      char line[64];
      std::snprintf(line, sizeof line, "%f", timestampPeriodNs);
      std::cout << "GPU timestamps: yes, " << line << " ns a tick\n";
    } else {
      std::cout << "GPU timestamps: none\n";
    }
  }

  // 6. One line per memory heap.
  std::cout << heapLines(core.allocator->memory().properties());

  // 7-9. Set and pipeline layouts (destroyed at shut-down).
  frameSetLayout = createFrameSetLayout(core.device);
  frameLayout = createPipelineLayout(core.device, frameSetLayout);
  {
    VkDescriptorSetLayoutBinding b[4] = {};
    for (std::uint32_t i = 0; i < 4; ++i) {
      b[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    }
    VkDescriptorSetLayoutCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    ci.bindingCount = 4;
    ci.pBindings = b;
    checkResult(vkCreateDescriptorSetLayout(core.device, &ci, nullptr, &materialSetLayout), "set 1 layout");
    const VkDescriptorSetLayout sets[2] = {frameSetLayout, materialSetLayout};
    VkPushConstantRange push112{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 112};
    VkPipelineLayoutCreateInfo li{};
    li.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    li.setLayoutCount = 2;
    li.pSetLayouts = sets;
    li.pushConstantRangeCount = 1;
    li.pPushConstantRanges = &push112;
    checkResult(vkCreatePipelineLayout(core.device, &li, nullptr, &worldLayout), "world layout");
  }

  // 10. Samplers.
  clampSampler = createSampler(core.device, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
  borderSampler = createSampler(core.device, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
  repeatSampler = createSampler(core.device, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT);

  // 11. Default maps for an empty material slot and unbound images.
  {
    ImageDesc d;
    d.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    const std::uint8_t white[4] = {255, 255, 255, 255}, flat[4] = {128, 128, 255, 255};
    whiteImage = core.createImage(d);
    core.uploadImage(whiteImage, white, 4, 4);
    flatNormalImage = core.createImage(d);
    core.uploadImage(flatNormalImage, flat, 4, 4);
  }

  // 12. The glyph atlas texture.
  createGlyphAtlas(fontPath);

  // 13. Shadow map (cleared once) and bone buffers.
  shadowMap.create(core, 16);
  {
    VkCommandBuffer cmd = core.beginOneShot();
    shadowMap.beginPass(cmd);
    shadowMap.endPass(cmd);
    core.submitOneShot(cmd);
  }
  bones.create(core, 1, kFramesInFlight);

  // 14. Descriptor pool for the two frame sets and the material set.
  {
    VkDescriptorPoolSize sizes[3] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2},
                                     {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2},
                                     {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 24}};
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = 3;
    pi.poolSizeCount = 3;
    pi.pPoolSizes = sizes;
    checkResult(vkCreateDescriptorPool(core.device, &pi, nullptr, &descriptorPool), "pool");
  }

  // 15. Per-frame uniform buffers and set 0.
  for (std::uint32_t j = 0; j < kFramesInFlight; ++j) {
    frameUniforms[j] = createHostBuffer(sizeof(FrameUniforms), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = descriptorPool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &frameSetLayout;
    checkResult(vkAllocateDescriptorSets(core.device, &ai, &frameSets[j]), "set 0");
  }
  writeFrameSets();

  // 16. Set 1 with the default maps.
  {
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = descriptorPool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &materialSetLayout;
    checkResult(vkAllocateDescriptorSets(core.device, &ai, &materialSet), "set 1");
  }
  bindMaterial(0);

  // 17. A one-cell occupancy volume until the world brings its own.
  {
    const int size[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    resetOccupancy(size, origin, {0, 0}, 1.0f);
  }

  // 18. Staging for the frame's occupancy texels.
  for (auto& s : uploadStaging) s = createHostBuffer(kUploadStagingBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);

  // 19-20. Shaders and the four scene pipelines.
  createPipelines(shaderDir);

  // 21-25. Stars, Milky Way, sky, skyline and mountains. Each file is
  // optional: what is missing is reported and the sky goes on without it.
  createSky(shaderDir, skylinePath);
}

void Renderer::createSky(const std::string& shaderDir, const std::string& skylinePath) {
  assets::StarCatalogue catalogue;
  std::string error;
  if (!assets::readStarCatalogue(dataPath("bright_stars.str1"), catalogue, &error)) {
    std::cerr << "sky: no stars: " << error << "\n";
  }
  assets::SkyMap map;
  const bool haveMap = assets::readSkyMap(dataPath("milky_way.skm"), map, &error);
  if (!haveMap) std::cerr << "sky: no Milky Way: " << error << "\n";

  PipelineDesc base;
  base.layout = frameLayout;
  base.colorFormat = swapchain.format;
  base.depthFormat = VK_FORMAT_D32_SFLOAT;
  sky.init(core, base, shaderDir, catalogue, haveMap ? &map : nullptr, kSkyStarLimit);

  if (!skylinePath.empty()) {
    // A skyline wider than the device's widest texture can't be drawn; it is
    // refused like any other skyline the game can't use.
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(core.physicalDevice, &props);
    const bool loaded = loadSkyline(skylinePath, skyline);
    if (loaded && !skylineFitsDevice(skyline, props.limits.maxImageDimension2D)) skyline = Skyline{};
    if (!loaded || skyline.samples() == 0) std::cerr << "sky: no skyline: " << skylinePath << "\n";
  }
  mountains.init(core, frameSetLayout, swapchain.format, VK_FORMAT_D32_SFLOAT, shaderDir, skyline);
}

void Renderer::writeFrameSets() {
  for (std::uint32_t j = 0; j < kFramesInFlight; ++j) {
    std::vector<VkWriteDescriptorSet> writes;
    const VkDescriptorBufferInfo uniforms{frameUniforms[j].buffer, 0, sizeof(FrameUniforms)};
    const VkDescriptorImageInfo shadow = shadowMap.imageInfo();
    const VkDescriptorBufferInfo boneInfo = bones.bufferInfo(j);
    const VkDescriptorImageInfo white{clampSampler, whiteImage.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo ground{clampSampler, groundMap.view ? groundMap.view : whiteImage.view,
                                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo atlas{clampSampler, glyphAtlas.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    addFrameWrite(writes, frameSets[j], 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, nullptr, &uniforms);
    addFrameWrite(writes, frameSets[j], 1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &shadow, nullptr);
    addFrameWrite(writes, frameSets[j], 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, nullptr, &boneInfo);
    for (std::uint32_t b = 3; b <= 8; ++b) {
      addFrameWrite(writes, frameSets[j], b, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, b == 5 ? &ground : &white,
                    nullptr);
    }
    addFrameWrite(writes, frameSets[j], 9, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &atlas, nullptr);
    vkUpdateDescriptorSets(core.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Pipelines and the glyph atlas
// ---------------------------------------------------------------------------

void Renderer::createPipelines(const std::string& shaderDir) {
  VkShaderModule meshVert = VK_NULL_HANDLE, depthVert = VK_NULL_HANDLE, worldFrag = VK_NULL_HANDLE,
                 uiFrag = VK_NULL_HANDLE, hazeFrag = VK_NULL_HANDLE;
  auto destroyModules = [&] {
    for (VkShaderModule m : {meshVert, depthVert, worldFrag, uiFrag, hazeFrag}) {
      if (m) vkDestroyShaderModule(core.device, m, nullptr);
    }
  };
  try {
    meshVert = loadShader(core, shaderDir, "mesh.vert.spv");
    depthVert = loadShader(core, shaderDir, "depth.vert.spv");
    worldFrag = loadShader(core, shaderDir, "world.frag.spv");
    uiFrag = loadShader(core, shaderDir, "ui.frag.spv");
    hazeFrag = loadShader(core, shaderDir, "haze.frag.spv");

    shaderFolder = shaderDir;
    const PipelineDesc base = scenePipelineBase(meshVert);

    worldPipeline = core.createPipeline(worldPipelineDesc(meshVert, worldFrag));

    // The depth pre-pass writes no colour at all, and its vertices carry
    // their positions alone through it.
    static const VkPipelineColorBlendAttachmentState noColor{};
    PipelineDesc depth = base;
    depth.vertexShader = depthVert;
    VertexLayout positions = staticVertexLayout();
    positions.attributes.resize(1);
    depth.setLayout(positions);
    depth.layout = worldLayout;
    depth.blendOverride = &noColor;
    depthPipeline = core.createPipeline(depth);

    PipelineDesc ui = base;
    ui.dynamicCullMode = false;
    ui.fragmentShader = uiFrag;
    ui.layout = frameLayout;
    ui.depthTest = false;
    ui.depthWrite = false;
    ui.alphaBlend = true;
    uiPipeline = core.createPipeline(ui);

    PipelineDesc haze = base;
    haze.dynamicCullMode = false;
    haze.fragmentShader = hazeFrag;
    haze.layout = frameLayout;
    haze.depthWrite = false;
    haze.alphaBlend = true;
    hazePipeline = core.createPipeline(haze);
  } catch (...) {
    destroyModules();
    throw;
  }
  destroyModules();
}

PipelineDesc Renderer::scenePipelineBase(VkShaderModule meshVert) const {
  PipelineDesc base;
  base.vertexShader = meshVert;
  base.setLayout(staticVertexLayout());
  base.colorFormat = swapchain.format;
  base.depthFormat = VK_FORMAT_D32_SFLOAT;
  // Mesh slots are drawn one-sided (their triangles face the side their
  // normals give); the moving lists come in either winding.
  base.frontFace = kMeshSlotFrontFace;
  base.dynamicCullMode = true;
  return base;
}

PipelineDesc Renderer::worldPipelineDesc(VkShaderModule meshVert, VkShaderModule worldFrag) const {
  PipelineDesc world = scenePipelineBase(meshVert);
  world.fragmentShader = worldFrag;
  world.layout = worldLayout;
  world.depthCompare = VK_COMPARE_OP_LESS_OR_EQUAL;
  world.dynamicDepthCompare = true;
  return world;
}

VkPipeline Renderer::worldPipelineFor(const LightsInUse& lights, int mode, int holds) {
  if (!lightPipelinesUsed || lights.points > kLightPipelineMost || lights.spots > kLightPipelineMost || mode < 0 ||
      mode >= kDrawModes || holds < 0 || holds > kMeshAnything)
    return worldPipeline;
  VkPipeline& made = lightPipelines[lights.points][lights.spots][mode][holds];
  bool& failed = lightPipelineFailed[lights.points][lights.spots][mode][holds];
  if (made || failed) return made ? made : worldPipeline;
  std::future<VkPipeline>& making = lightPipelineMaking[lights.points][lights.spots][mode][holds];
  if (!making.valid()) {
    // The copy's description and the shader folder are taken here, on the
    // frame's thread: a resize rewrites the swapchain's format and a renderer
    // torn down by an error frees its folder while a copy may still run. The
    // thread itself reads only the device and what it was given.
    PipelineDesc world = worldPipelineDesc(VK_NULL_HANDLE, VK_NULL_HANDLE);
    world.fragmentConstants = {lights.points, lights.spots, mode, holds & kMeshGround ? 1 : 0,
                               holds & kMeshOre ? 1 : 0};
    auto make = [this, world, folder = shaderFolder, lights, mode, holds]() mutable -> VkPipeline {
      VkShaderModule meshVert = VK_NULL_HANDLE, worldFrag = VK_NULL_HANDLE;
      VkPipeline pipeline = VK_NULL_HANDLE;
      try {
        meshVert = loadShader(core, folder, "mesh.vert.spv");
        worldFrag = loadShader(core, folder, "world.frag.spv");
        world.vertexShader = meshVert;
        world.fragmentShader = worldFrag;
        pipeline = core.createPipeline(world);
      } catch (const std::exception& e) {
        // The plain pipeline draws the same picture, only slower.
        std::cerr << "world pipeline for " << lights.points << " lamps and " << lights.spots << " headlamps, mode "
                  << mode << " (meshes holding " << holds << "): " << e.what() << "\n";
      }
      for (VkShaderModule m : {meshVert, worldFrag})
        if (m) vkDestroyShaderModule(core.device, m, nullptr);
      return pipeline;
    };
    making = std::async(lightPipelinesAtOnce ? std::launch::deferred : std::launch::async, make);
    if (!lightPipelinesAtOnce) return worldPipeline;
  } else if (making.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return worldPipeline;
  }
  made = making.get();
  failed = made == VK_NULL_HANDLE;
  return made ? made : worldPipeline;
}

void Renderer::createGlyphAtlas(const std::string& fontPath) {
  // The interface font baked at 28 px into 512 x 512, code points 32..255. A
  // font that fails leaves the table empty: text then draws nothing and
  // measures half its size a byte, while solid rectangles still work.
  assets::GlyphAtlas atlas;
  std::string error;
  const bool baked = assets::loadFontAtlas(fontPath, 28.0f, 512, atlas, &error, 32, 224);
  if (!baked) std::cerr << "font: " << error << "\n";
  const std::vector<std::uint8_t> texels = glyphAtlasTexels(baked ? &atlas : nullptr);
  ImageDesc d;
  d.width = kAtlasWidth;
  d.height = kAtlasHeight;
  d.format = VK_FORMAT_R8G8B8A8_SRGB;
  d.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  // Sampled by the ui pipeline for text and rectangles alike; destroyed at shut-down.
  glyphAtlas = core.createImage(d);
  core.uploadImage(glyphAtlas, texels.data(), texels.size(), 4);
  whiteTexelUv = glm::vec2(2.0f / 512.0f, 514.0f / 516.0f);
  glyphs.clear();
  if (baked) {
    glyphs = glyphTableFrom(atlas);
    fontPixelHeight = atlas.pixelHeight;
    fontAscent = atlas.ascent;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Shut-down
// ---------------------------------------------------------------------------

Renderer::~Renderer() { shutdown(); }

void Renderer::shutdown() {
  // A start that stopped before the device leaves the instance, its
  // messenger and the window's surface.
  if (core.device == VK_NULL_HANDLE) {
    core.destroy();
    return;
  }
  // The frames handed over are shown before their images go.
  windowPresenter.reset();
  frames.presenter = nullptr;
  vkDeviceWaitIdle(core.device);
  destroyRetired(true);
  if (timestampPool) vkDestroyQueryPool(core.device, timestampPool, nullptr);
  timestampPool = VK_NULL_HANDLE;
  for (GpuBuffer& b : timestampResults) {
    if (b.buffer) core.destroyBuffer(b);
  }
  // A renderer started again reads no times its last device wrote.
  for (std::uint32_t j = 0; j < kFramesInFlight; ++j) {
    queriesWritten[j] = regionsTimed[j] = regionsSnowFirst[j] = false;
    resultsCopied[j] = copiedTimed[j] = copiedSnowFirst[j] = false;
  }
  lastEndTimestamp = 0;
  frameCounter = 0;
  for (auto& u : pendingUploads) core.destroyBuffer(u.staging);
  pendingUploads.clear();
  for (auto& slot : meshSlots) {
    if (slot.buffer) core.destroyBuffer(slot);
  }
  meshSlots.clear();
  vertexCounts.clear();
  meshLayouts.clear();
  freeSlots.clear();
  for (std::uint32_t j = 0; j < kFramesInFlight; ++j) {
    core.destroyBuffer(frameUniforms[j]);
    core.destroyBuffer(uploadStaging[j]);
    for (auto& ring : frameRings[j]) {
      if (ring.buffer) core.destroyBuffer(ring);
    }
    if (indexRings[j].buffer) core.destroyBuffer(indexRings[j]);
    if (listIndexRings[j].buffer) core.destroyBuffer(listIndexRings[j]);
    for (auto& copies : listRingCopies[j]) copies.clear();
  }
  for (auto& cache : listCaches) cache.clear();
  destroyOccupancy();
  sky.destroy(core);
  mountains.destroy(core);
  bones.destroy(core);
  shadowMap.destroy(core);
  core.destroyImage(groundMap);
  core.destroyImage(material.color);
  core.destroyImage(material.normal);
  core.destroyImage(material.roughness);
  material.tileSize = 0.0f;
  core.destroyImage(whiteImage);
  core.destroyImage(flatNormalImage);
  core.destroyImage(glyphAtlas);
  for (VkSampler* s : {&repeatSampler, &clampSampler, &borderSampler}) {
    if (*s) vkDestroySampler(core.device, *s, nullptr);
    *s = VK_NULL_HANDLE;
  }
  for (VkPipeline* p : {&worldPipeline, &depthPipeline, &uiPipeline, &hazePipeline}) {
    if (*p) vkDestroyPipeline(core.device, *p, nullptr);
    *p = VK_NULL_HANDLE;
  }
  for (int points = 0; points <= kLightPipelineMost; ++points)
    for (int spots = 0; spots <= kLightPipelineMost; ++spots)
      for (int mode = 0; mode < kDrawModes; ++mode)
        for (int holds = 0; holds <= kMeshAnything; ++holds) {
          VkPipeline& p = lightPipelines[points][spots][mode][holds];
          std::future<VkPipeline>& making = lightPipelineMaking[points][spots][mode][holds];
          if (making.valid()) p = making.get();
          if (p) vkDestroyPipeline(core.device, p, nullptr);
          p = VK_NULL_HANDLE;
          lightPipelineFailed[points][spots][mode][holds] = false;
        }
  if (descriptorPool) vkDestroyDescriptorPool(core.device, descriptorPool, nullptr);
  descriptorPool = VK_NULL_HANDLE;
  for (VkPipelineLayout* l : {&worldLayout, &frameLayout}) {
    if (*l) vkDestroyPipelineLayout(core.device, *l, nullptr);
    *l = VK_NULL_HANDLE;
  }
  for (VkDescriptorSetLayout* l : {&frameSetLayout, &materialSetLayout}) {
    if (*l) vkDestroyDescriptorSetLayout(core.device, *l, nullptr);
    *l = VK_NULL_HANDLE;
  }
  core.destroyImage(depthImage);
  frames.destroy(core);
  swapchain.destroy(core);
  // Anything still holding GPU memory here was never destroyed: say so, as
  // the validation layer does for leaked objects.
  allocationsLeftAtShutdown = core.allocator ? core.allocator->memory().liveAllocations() : 0;
  if (allocationsLeftAtShutdown) {
    std::cerr << "renderer: " << allocationsLeftAtShutdown << " GPU allocations left at shut-down\n";
  }
  core.destroy();
}

}  // namespace render
