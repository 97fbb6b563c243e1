#pragma once
// The renderer: the one object that draws the game. App owns it, calls init
// once after the window exists, drawFrame once a frame and shutdown at exit
// (before the window goes). A renderer destroyed without it, after a start
// that threw or a return on the way, shuts itself down. Everything runs on
// the main thread.
#include <vulkan/vulkan.h>

#include <glm/vec2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "render/frame_uniforms.h"
#include "render/list_cache.h"
#include "render/mesh_index.h"
#include "render/gpu_types.h"
#include "render/mountains.h"
#include "render/scene.h"
#include "render/shadow.h"
#include "render/sky.h"
#include "render/snow_cover.h"
#include "render/skyline.h"
#include "render/vk_core.h"
#include "render/window_presenter.h"

namespace window { class Window; }
namespace assets { struct GlyphAtlas; }

namespace render {

// Frames in flight: two, or three on a device that draws on the CPU and
// copies its frames into the window itself (Renderer::framesInFlight). There
// the main thread's building and recording of a frame, the queue thread's
// set-up and the rasteriser threads' shading each take a good part of a
// frame; with a third frame the shading no longer waits for the first two.
// Per-frame resources are made for the most.
constexpr std::uint32_t kFramesInFlight = 3;
constexpr int kTimedRegions = 9;
constexpr std::uint32_t kFrameListKinds = 6;  // lit, glow, guardian, HUD, props, haze
constexpr std::size_t kUploadStagingBytes = 65536;
// Faint stars the Milky Way map scatters over the sky at most.
constexpr std::uint32_t kSkyStarLimit = 1500000;

const char* passName(int index);
double msBetween(std::int64_t aNs, std::int64_t bNs);
// Difference of two timestamps in ms, masked to the valid bits.
double gpuMillis(const std::uint64_t* results, int first, int second, double periodNs, std::uint64_t mask);
// Whether the graphics family can time the frame, and the mask of a
// timestamp's valid bits (all 64 from 64 bits on).
bool timestampsUsable(std::uint32_t graphicsFamily, const std::vector<VkQueueFamilyProperties>& families,
                      float periodNs);
std::uint64_t timestampMaskFor(std::uint32_t validBits);

struct FrameStats {
  double fenceWaitMs = 0, acquireMs = 0, recordMs = 0, submitMs = 0;
  std::uint64_t chunkVertices = 0, dynamicVertices = 0;
  std::int32_t chunksDrawn = 0, pointLightCount = 0, spotLightCount = 0;
  bool gpuValid = false;
  double gpuFrameMs = 0, gpuIdleMs = -1;
  double regionMs[kTimedRegions] = {};
  std::uint32_t width = 0, height = 0;
};

// The 112-byte push block shared by the scene pipelines.
struct PushBlock {
  glm::mat4 viewProj{1.0f};    // 0
  glm::vec4 eye{0.0f};         // 64
  float time = 0;              // 80
  float mode = 0;              // 84: draw mode 0..4
  float props = 0;             // 88: 1 in the props region
  float scale = 0;             // 92: ground-map extent or material tile size
  glm::vec4 value{0.0f};       // 96: per-draw value
};
static_assert(sizeof(PushBlock) == 112);

struct PendingUpload {
  GpuBuffer staging;
  VkBuffer destination = VK_NULL_HANDLE;
  std::uint64_t bytes = 0;
};

struct RetiredBuffer {
  GpuBuffer buffer;
  std::uint64_t frame = 0;
};

struct MaterialSlot {
  GpuImage color, normal, roughness;
  float tileSize = 0.0f;  // 0: empty
};

struct OccupancyTexel {
  std::int32_t x = 0, y = 0, z = 0;  // relative to the volume's origin
  std::uint8_t first = 0, second = 0;
};

// The texels one frame copies: at most `limit` queue entries from the front,
// a cell queued twice in them kept once with its later bytes (two copies to
// one texel in a single command would overlap). `taken` is how many queue
// entries the batch used up.
struct OccupancyBatch {
  std::vector<OccupancyTexel> texels;
  std::size_t taken = 0;
};
OccupancyBatch takeOccupancyBatch(const std::vector<OccupancyTexel>& queue, std::size_t limit);

struct Glyph {
  float uMin = 0, vMin = 0, uMax = 0, vMax = 0, xoff = 0, yoff = 0, width = 0, height = 0, advance = 0;
};

// The glyph atlas texture: 512 x 516 texels of white whose alpha is the baked
// coverage in rows 0..511 (0 without a font) over four opaque rows that solid
// rectangles sample.
constexpr std::uint32_t kAtlasWidth = 512, kAtlasHeight = 516;
std::vector<std::uint8_t> glyphAtlasTexels(const assets::GlyphAtlas* atlas);
// The glyph table of a baked 512 x 512 atlas, in texture coordinates of the
// 512 x 516 texture.
std::vector<Glyph> glyphTableFrom(const assets::GlyphAtlas& atlas);
// Reads one character of UTF-8 text and moves `position` past it: two-byte
// characters give their code point, longer ones 0, and any other byte stands
// for the Latin-1 character of its own value.
std::uint32_t nextCodePoint(const std::string& text, std::size_t& position);

class Renderer {
public:
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  // --- start-up and shut-down ----------------------------------------------
  void init(window::Window& window, const std::string& shaderDir, const std::string& fontPath, bool validation,
            const std::string& skylinePath);
  // Destroys every object of the device, and the device; again, or on a
  // renderer that never started, or whose start stopped half way, it
  // destroys what there is.
  void shutdown();
  bool initialised() const { return core.device != VK_NULL_HANDLE; }
  // The device draws on the CPU (lavapipe): there leaving out what the rock
  // hides pays for the work of finding it; on a graphics card it does not.
  bool drawsOnCpu() const { return cpuDevice; }

  // --- the frame -------------------------------------------------------------
  void drawFrame(window::Window& window, const Scene& scene);
  void requestScreenshot(const std::string& path) { screenshotPath = path; }
  void resize(window::Window& window);
  void setVsync(bool on);
  void createDepthImage();

  // --- mesh slots --------------------------------------------------------------
  int addMesh(const std::vector<StaticVertex>& vertices);
  void updateMesh(int slot, const std::vector<StaticVertex>& vertices);
  // The same from a list already prepared (mesh_index.h), on any thread.
  int addPreparedMesh(const PreparedMesh& prepared);
  void updatePreparedMesh(int slot, const PreparedMesh& prepared);
  // The same in two halves, for a caller that copies many meshes' bytes on
  // threads of its own: staging makes the slot's buffers and keeps its
  // layout (on this thread); copyPreparedMesh then fills them from the
  // prepared mesh, which must outlive the copy (on any thread, each copy
  // once, all before the next frame is drawn).
  // (MeshCopy and copyPreparedMesh are in mesh_index.h.)
  MeshCopy stagePreparedMesh(int slot, const PreparedMesh& prepared);
  int addStagedMesh(const PreparedMesh& prepared, MeshCopy& copy);
  void removeMesh(int slot);
  // Where the mesh now in `slot` covers the ground (buildSnowCover of it):
  // drawn as the frame's snow, it lets the frame leave out the clusters of
  // ground that the snow hides from the eye.
  void setSnowCover(int slot, SnowCover cover);
  bool meshSlotValid(int slot) const;
  std::uint32_t meshVertexCount(int slot) const;

  // --- material, occupancy, ground map ----------------------------------------
  bool loadMaterial(int slot, const std::string& path, std::string* error);
  void clearMaterial(int slot);
  void bindMaterial(int slot);
  void resetOccupancy(const int size[3], const int origin[3], const std::vector<std::uint8_t>& texels, float cellSize);
  // The same in two steps, for a caller that writes the texels straight
  // into the upload's memory (on as many threads as it likes): where the
  // size[0] * size[1] * size[2] * 2 bytes go, or nullptr when there is no
  // device or no volume this big; finishOccupancy copies them to the image.
  std::uint8_t* beginOccupancy(const int size[3], const int origin[3], float cellSize);
  void finishOccupancy();
  void queueOccupancyTexel(const int cell[3], std::uint8_t first, std::uint8_t second);
  void bindOccupancy();
  void setGroundMap(std::uint32_t size, float extent, const std::vector<std::uint8_t>& rgba);
  void addRect(std::vector<UiVertex>& list, float x, float y, float w, float h, const glm::vec4& color) const;
  std::string memoryReport() const;

  // --- text ------------------------------------------------------------------
  // Six vertices a visible glyph; (x, y) is the top-left corner of the line
  // box and `size` the pixel size.
  void drawText(std::vector<UiVertex>& list, float x, float y, const std::string& text, const glm::vec4& color,
                float size) const;
  float textWidth(const std::string& text, float size) const;

  // --- buffers with placement accounting and deferred destruction -----------
  GpuBuffer createDeviceBuffer(std::uint64_t size, VkBufferUsageFlags usage);
  GpuBuffer createHostBuffer(std::uint64_t size, VkBufferUsageFlags usage);
  void noteBufferPlacement(GpuBuffer& buffer, VkBufferUsageFlags usage);
  void retireBuffer(const GpuBuffer& buffer);
  void destroyRetired(bool force);
  void releaseBuffer(GpuBuffer& buffer);
  void retireMeshBuffer(GpuBuffer& buffer);
  void ensureFrameBuffer(std::uint32_t frame, std::uint32_t kind, std::uint64_t bytes);

  // --- members the application touches --------------------------------------
  std::function<std::string(const std::string&)> textFilter;
  bool vsync = true;
  // Off: a device that draws on the CPU presents through the swapchain too
  // (set before init; tests compare the two).
  bool copyFramesIntoWindow = true;
  std::uint32_t framesInFlight = 2;  // set by init, at most kFramesInFlight
  bool rebuildRequested = false;
  std::string screenshotPath;
  std::string lastScreenshotPath;
  bool lastScreenshotOk = false;
  FrameStats stats;

  // --- state (public for the renderer's own tests) ---------------------------
  VkCore core;
  Swapchain swapchain;
  std::unique_ptr<WindowPresenter> windowPresenter;  // with the swapchain's own images
  FrameRing frames;
  GpuImage depthImage;
  VkDescriptorSetLayout frameSetLayout = VK_NULL_HANDLE;
  VkDescriptorSetLayout materialSetLayout = VK_NULL_HANDLE;
  VkPipelineLayout frameLayout = VK_NULL_HANDLE;
  VkPipelineLayout worldLayout = VK_NULL_HANDLE;
  VkPipeline depthPipeline = VK_NULL_HANDLE, worldPipeline = VK_NULL_HANDLE, uiPipeline = VK_NULL_HANDLE,
             hazePipeline = VK_NULL_HANDLE;
  // Copies of the world pipeline made for a frame with up to two point and
  // two spot lights, for one draw mode and for what the draw's mesh holds
  // (kMeshGround, kMeshOre), [points][spots][mode][holds], each the first
  // time a frame needs it; a frame with more lights, or one whose copy could
  // not be made, draws with worldPipeline. The picture is the same either
  // way.
  static constexpr int kLightPipelineMost = 2;
  static constexpr int kDrawModes = 5;
  VkPipeline lightPipelines[kLightPipelineMost + 1][kLightPipelineMost + 1][kDrawModes][kMeshAnything + 1] = {};
  bool lightPipelineFailed[kLightPipelineMost + 1][kLightPipelineMost + 1][kDrawModes][kMeshAnything + 1] = {};
  // The copies still being made, each on a thread of its own: frames draw
  // with worldPipeline until a copy is ready, so making one (a good part of
  // a second on a CPU device) holds no frame up.
  std::future<VkPipeline> lightPipelineMaking[kLightPipelineMost + 1][kLightPipelineMost + 1][kDrawModes]
                                             [kMeshAnything + 1];
  // Makes each copy at once, in the frame that first needs it (on when a
  // test compares the copies' pictures).
  bool lightPipelinesAtOnce = false;
  // The world pipeline bound in the frame being recorded.
  VkPipeline boundWorldPipeline = VK_NULL_HANDLE;
  // Draws every frame with worldPipeline (off only when a test compares).
  bool lightPipelinesUsed = true;
  std::string shaderFolder;
  VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
  VkDescriptorSet frameSets[kFramesInFlight] = {};
  VkDescriptorSet materialSet = VK_NULL_HANDLE;
  GpuBuffer frameUniforms[kFramesInFlight];
  GpuBuffer uploadStaging[kFramesInFlight];
  GpuBuffer frameRings[kFramesInFlight][kFrameListKinds];
  // Each frame's indices of the mesh-slot clusters it draws; grows like the
  // rings and never shrinks.
  GpuBuffer indexRings[kFramesInFlight];
  // Each frame's indices of its lit, glow and guardian lists, which are
  // drawn from their distinct corners: the lists' shapes share most corners,
  // and a CPU device shades every corner it is given. Grows like the rings.
  GpuBuffer listIndexRings[kFramesInFlight];
  struct ListDraw {
    VkDeviceSize offset = 0;  // bytes into the frame's list index ring
    std::uint32_t count = 0;  // indices: the list's corners in view
    // Those of its triangles the depth pre-pass lays down, in the ring too.
    VkDeviceSize depthOffset = 0;
    std::uint32_t depthCount = 0;
    int holds = kMeshAnything;  // what its corners in view can show (meshHolds)
  };
  struct SlotDraw {
    int slot = -1;
    VkDeviceSize offset = 0;  // into the frame's index ring
    std::uint32_t count = 0;  // indices
    std::uint32_t firstRun = 0, runEnd = 0;  // its runs in slotRuns
  };
  std::vector<SlotDraw> slotDraws;  // the frame's visible slots then the snow, reused
  struct IndexRun {
    std::uint32_t first = 0, count = 0;  // into the slot's indices
  };
  std::vector<IndexRun> slotRuns;  // the frame's runs of slot indices that show, reused
  GpuImage whiteImage, flatNormalImage, glyphAtlas;
  VkSampler clampSampler = VK_NULL_HANDLE, borderSampler = VK_NULL_HANDLE, repeatSampler = VK_NULL_HANDLE;
  // Ten region timestamps a frame, each followed by one that is not read.
  static constexpr std::uint32_t kTimestampsPerFrame = 20;
  VkQueryPool timestampPool = VK_NULL_HANDLE;
  double timestampPeriodNs = 0;
  std::uint64_t timestampMask = ~0ull;
  bool queriesWritten[kFramesInFlight] = {};
  std::uint64_t lastEndTimestamp = 0;
  // Each slot's timestamps, copied there by the slot's next frame (its
  // last one has drawn by then), so the use after reads plain memory:
  // asking the device for them (vkGetQueryPoolResults) makes a CPU device
  // finish all its work first, which would stall the frame being built.
  GpuBuffer timestampResults[kFramesInFlight];
  bool resultsCopied[kFramesInFlight] = {};    // the buffer holds a frame's times
  bool copiedTimed[kFramesInFlight] = {};      // that frame timed its regions
  bool copiedSnowFirst[kFramesInFlight] = {};  // and drew its snow first
  // Frames that time their nine regions: one in this many. On a device that
  // draws on the CPU each timestamp hands the work before it to all the
  // rasteriser threads at once, and the many of a timed frame cost several
  // ms, so there only every 16th frame is timed; elsewhere every frame.
  // Every frame writes its last timestamp, so a timed frame's idle time
  // before it is still known.
  std::uint32_t timedFrameEvery = 1;
  bool cpuDevice = false;  // drawsOnCpu
  // The region timestamps (bit = timestamp) a frame that is not timed still
  // writes, each where work follows it. On a device that draws on the CPU
  // (lavapipe) the rasteriser threads start on the work recorded before a
  // timestamp as soon as it is written, and otherwise only at the frame's
  // end, while one queue thread sets up every triangle of the frame first.
  // There timestamp 3 hands over what the world region drew first: seen
  // from above, the snow, which is shaded while the ground's many triangles
  // are still being set up; underground, where the snow's draw is empty, it
  // is left out. More hand-overs measured no better, and each costs a wake
  // of every thread. Elsewhere none.
  std::uint32_t handOverTimestamps = 0;
  bool frameTimed = true;                      // the frame being recorded
  bool regionsTimed[kFramesInFlight] = {};     // each slot's last frame
  bool regionsSnowFirst[kFramesInFlight] = {};  // its snow drawn before the world
  std::vector<Glyph> glyphs;
  float fontPixelHeight = 28.0f, fontAscent = 22.0f;
  glm::vec2 whiteTexelUv{0.00390625f, 0.99612403f};
  ShadowMap shadowMap;
  BoneBuffer bones;
  Sky sky;
  Skyline skyline;
  Mountains mountains;
  // The main light before the skyline shades it, for the mountains pass.
  glm::vec3 mountainLight{0.0f};
  // This frame's sky rotation and whether any star shows (by day none do).
  glm::mat3 skyRotationNow{1.0f};
  glm::mat4 inverseViewProjNow{1.0f};  // the frame's, for the mountains' rows
  bool starsShownNow = true;
  bool milkyWayShownNow = true;
  bool moonShownNow = true, bandShownNow = true;  // the sky's moon disc and Milky Way band
  LightsInUse lightsNow;  // the lights of the frame being recorded

  std::vector<GpuBuffer> meshSlots;
  std::vector<std::uint32_t> vertexCounts;  // the corners drawn: three a triangle
  // A slot's triangles in clusters (see mesh_index.h): the buffer holds
  // only the shared vertices; the indices stay here, and each frame copies
  // those of the clusters that can show into its index ring.
  int takeMeshSlot();
  struct MeshLayout {
    std::vector<std::uint8_t> indices;  // 16 bits each when they fit, else 32
    std::vector<TriangleCluster> clusters;
    // The bounds of all its clusters: a frame tests them first, and leaves
    // the slot out whole where they are beyond a side of the view or behind
    // the rock, as each of its clusters would be.
    glm::vec3 low{0.0f}, high{0.0f};
    bool shortIndices = true;
    int holds = kMeshAnything;  // kMeshGround, kMeshOre: what its vertices can show
    // For the snow's slot: where its mesh covers the ground (setSnowCover);
    // empty until given and again once the slot's mesh is replaced.
    SnowCover snowCover;
  };
  std::vector<MeshLayout> meshLayouts;
  // Leaves out the mesh-slot clusters and the moving lists' runs of
  // triangles that cannot show (on unless a test compares).
  bool cullHidden = true;
  // Leaves out the triangles of the moving lists' closed shapes that face
  // away from the eye (on unless a test compares).
  bool dropHiddenFaces = true;
  // Leaves out the mesh-slot clusters of ground that the snow hides (on
  // unless a test compares; cullHidden turns it off too).
  bool cullUnderSnow = true;
  // The corners of mesh-slot clusters the last frame left out under the snow.
  std::uint64_t cornersUnderSnow = 0;
  // Draws the chunk meshes and the snow in the depth pre-pass when the eye
  // is above the ground too (off unless a test compares).
  bool groundInDepthFromAbove = false;
  // Draws the moving lists whole and two-sided in the depth pre-pass as
  // well (off unless a test compares).
  bool listsWholeInDepth = false;
  // The corners of mesh slots, and of the lit, glow and guardian lists, this
  // frame handed to the device after what cannot show was left out (the
  // frame's statistics still count whole slots and lists).
  std::uint64_t meshCornersSubmitted = 0, listCornersSubmitted = 0;
  // The winding that faces out of a mesh slot's triangles: a chunk's smooth
  // rock as extracted (out of the rock), everything else as turned to face
  // its normals. The projection flips y, so the world's counter-clockwise
  // stays it.
  static constexpr VkFrontFace kMeshSlotFrontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  PreparedMesh prepareScratch;  // reused by every upload of a plain list
  // The lit, glow and guardian lists as indexed the last time each part
  // changed, and which parts' shared vertices each frame's ring holds
  // where: a part whose copy is already in place is not copied again.
  ListCache listCaches[3];
  struct ListPartCopy {
    std::uint64_t version = 0;
    std::size_t offset = 0;  // in vertices
  };
  std::vector<ListPartCopy> listRingCopies[kFramesInFlight][3];
  // The parts indexed anew in the last frame, all lists together.
  std::size_t listPartsIndexed = 0;
  std::vector<int> freeSlots;
  std::vector<PendingUpload> pendingUploads;
  std::vector<RetiredBuffer> retired;
  std::uint64_t frameCounter = 0;
  std::uint64_t vertexBytesVideo = 0, vertexBytesSystem = 0;
  bool systemMemoryReported = false;
  std::size_t allocationsLeftAtShutdown = 0;  // 0 after a clean shut-down

  MaterialSlot material;
  GpuImage occupancyImage;  // 3-D; its view is occupancyImage.view
  GpuBuffer occupancyStaging;  // between beginOccupancy and finishOccupancy
  GpuBuffer occupancyFill;     // a whole volume the next frame copies into the image
  OccupancyPlacement occupancy;
  std::vector<OccupancyTexel> occupancyQueue;
  GpuImage groundMap;
  float groundExtent = 0.0f;

private:
  PushBlock push;
  VkCommandBuffer recording = VK_NULL_HANDLE;
  // Sets the push block's mode, binds the world pipeline for it and for a
  // mesh holding `holds`, and pushes.
  void pushMode(int mode, int holds = kMeshAnything);
  void pushBlock(VkPipelineLayout layout);
  // `workFollows`: whether the region this timestamp opens records anything.
  void writeTimestamp(VkCommandBuffer cmd, std::uint32_t frame, std::uint32_t slot, bool workFollows = true);
  void readGpuTimes(VkCommandBuffer cmd, std::uint32_t frame);
  void recordUploads(VkCommandBuffer cmd, std::uint32_t frame, bool occupancyMoved);
  std::uint64_t fillRing(std::uint32_t frame, std::uint32_t kind, const std::vector<StaticVertex>* list);
  // The lit, glow and guardian lists into their rings as distinct corners
  // and indices, leaving out what lies beside the view or behind the rock.
  void fillLists(std::uint32_t frame, const Scene& scene, ListDraw (&draws)[3]);
  void drawList(VkCommandBuffer cmd, std::uint32_t frame, std::uint32_t kind, const ListDraw& draw,
                bool depthPass = false);
  ListSelection listSelections[3];  // reused by fillLists
  void drawRing(VkCommandBuffer cmd, std::uint32_t frame, std::uint32_t kind, std::uint32_t count,
                std::uint32_t first = 0);
  void gatherSlotDraws(std::uint32_t frame, const Scene& scene);
  void drawSlot(VkCommandBuffer cmd, std::uint32_t frame, const SlotDraw& draw);
  void finishScreenshot(const GpuBuffer& readback, VkFence fence);
  void createPipelines(const std::string& shaderDir);
  // The world pipeline for a frame with these lights in use, for a draw mode
  // and a mesh that holds `holds` (kMeshGround, kMeshOre).
  VkPipeline worldPipelineFor(const LightsInUse& lights, int mode, int holds = kMeshAnything);
  // What the four scene pipelines share, and the world pipeline's description.
  PipelineDesc scenePipelineBase(VkShaderModule meshVert) const;
  PipelineDesc worldPipelineDesc(VkShaderModule meshVert, VkShaderModule worldFrag) const;
  void createGlyphAtlas(const std::string& fontPath);
  void createSky(const std::string& shaderDir, const std::string& skylinePath);
  void writeFrameSets();
  void destroyOccupancy();
};

}  // namespace render
