#pragma once
// The sky behind everything in the open air: a full-screen gradient with the
// sun, the moon and the Milky Way map, then the stars (the catalogue and up
// to 1.5 million faint Milky Way stars scattered by the map) and the six
// planets of the frame's uniform block.
#include <vulkan/vulkan.h>

#include <glm/mat3x3.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "asset_formats/sky_files.h"
#include "render/gpu_types.h"

namespace render {

struct VkCore;
struct PushBlock;
struct FrameUniforms;

// One star of the star list: right ascension and declination (radians),
// magnitude (generated Milky Way stars carry theirs plus 100) and colour index.
using StarVertex = assets::Star;

struct SkyCell {
  glm::vec3 axis{0.0f, 0.0f, 1.0f};  // unit, equatorial
  float radius = 0.0f;                // cone half-angle, radians
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};
static_assert(sizeof(SkyCell) == 24);

constexpr int kSkyRings = 18;
constexpr int kSkyCellsPerRing = 36;
// Cells of equal right-ascension width in ring k (36 at the equator).
int skyRingCells(int ring);

std::vector<StarVertex> generateMilkyWayStars(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels,
                                              std::uint32_t limit, std::uint64_t seed);
// Sorts the stars by sky cell (stably) and returns the cells that hold any.
std::vector<SkyCell> buildSkyCells(std::vector<StarVertex>& stars);

// A run of consecutive stars of one cell, with a cone round them: culling
// keeps or drops a cell's patches one by one, so that only the part of a
// large cell near the view is drawn, in the order the cell holds its stars.
// `brightest` is the smallest magnitude below 99 among them (the catalogue's
// kind of star), `brightestMilkyWay` the smallest of 100 or more (the Milky
// Way's own); infinity where there is none.
struct SkyPatch {
  glm::vec3 axis{0.0f, 0.0f, 1.0f};  // unit, equatorial
  float radius = 0.0f;                // cone half-angle, radians
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  float brightest = 0.0f;
  float brightestMilkyWay = 0.0f;
};
// The Milky Way's stars of a cell run along the map's pixel rows, a few to
// a pixel: a patch of this many is a short stretch of a row where the band
// is dense, a few rows where it is thin.
constexpr std::uint32_t kPatchStars = 64;
// The patches of each cell in turn, at most `patchStars` stars each (the
// last of a cell takes what is left); `cellPatches` receives, per cell, the
// index of its first patch, and one entry more for the end.
std::vector<SkyPatch> buildSkyPatches(const std::vector<StarVertex>& stars, const std::vector<SkyCell>& cells,
                                      std::uint32_t patchStars, std::vector<std::uint32_t>& cellPatches);

// The faintest stored magnitudes the star shader shows under a frame's sky,
// from the faintest magnitude drawn now, the Milky Way's brightness and the
// star visibility of the frame's block: catalogue stars up to `catalogue`
// (below 99), the Milky Way's own (stored with 100 added) up to `milkyWay`;
// -infinity where none can show. Both reach a little past the shader's own
// cut, so a star it draws is never left out.
struct StarCut {
  float catalogue = 0.0f;
  float milkyWay = 0.0f;
};
StarCut starCutOf(float faintest, float milkyWayBrightness, float starVisibility);
// Whether any star of the patch can show under the cut.
bool patchMayShow(const SkyPatch& patch, const StarCut& cut);

class Sky {
public:
  void init(VkCore& core, const PipelineDesc& base, const std::string& shaderDir, const assets::StarCatalogue& catalogue,
            const assets::SkyMap* map, std::uint32_t starLimit);
  // With a sky rotation the stars are culled by sky cell and patch and,
  // given the frame's uniform block, by magnitude. `starsShown`
  // false (a day sky, whose stars all come out invisible) skips the stars
  // and planets; `milkyWayShown` false (its brightness is 0 in twilight and
  // moonlight) skips the generated stars, which would all come out black.
  // `moonShown` false (the moon not up, or its disc out of view) and
  // `bandShown` false (the Milky Way's brightness 0, as by day) draw the
  // sky with a pipeline that leaves them out; the pixels are the same.
  void draw(VkCommandBuffer cmd, VkPipelineLayout layout, const PushBlock& push, VkExtent2D extent,
            const std::optional<glm::mat3>& rotation, bool starsShown = true, bool milkyWayShown = true,
            bool moonShown = true, bool bandShown = true, const FrameUniforms* block = nullptr);
  void destroy(VkCore& core);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& cullCells(const glm::mat3& rotation,
                                                                         const PushBlock& push, float margin,
                                                                         std::size_t cellCount = SIZE_MAX,
                                                                         const StarCut* cut = nullptr);

  VkPipeline skyPipeline = VK_NULL_HANDLE;  // with the moon and the Milky Way
  // [moon][band]: [1][1] is skyPipeline; the others may be null, and their
  // frames then take skyPipeline.
  VkPipeline skyPipelines[2][2] = {};
  VkPipeline starPipeline = VK_NULL_HANDLE;
  // The star pipeline reads the star list as a storage buffer (set 1): its
  // layout is the frame's set, that set and the push block.
  VkDescriptorSetLayout starSetLayout = VK_NULL_HANDLE;
  VkPipelineLayout starLayout = VK_NULL_HANDLE;
  VkDescriptorPool starPool = VK_NULL_HANDLE;
  VkDescriptorSet starSet = VK_NULL_HANDLE;
  bool alwaysWhole = false;  // every frame takes skyPipeline (tests compare)
  bool wholeCells = false;   // stars culled by whole cell only, by no patch or magnitude (tests compare)
  VkDescriptorSetLayout ownFrameSetLayout = VK_NULL_HANDLE;
  VkDescriptorSetLayout skyMapSetLayout = VK_NULL_HANDLE;
  VkPipelineLayout skyLayout = VK_NULL_HANDLE;
  VkDescriptorPool skyMapPool = VK_NULL_HANDLE;
  VkDescriptorSet skyMapSet = VK_NULL_HANDLE;
  GpuImage skyMap;
  VkSampler skyMapSampler = VK_NULL_HANDLE;
  bool hasSkyMap = false;
  GpuBuffer starBuffer;
  // The indices of kIndexedStars stars' triangles, six a star over its four
  // corners (4i, 4i + 1, 4i + 2, 4i, 4i + 2, 4i + 3); longer runs of stars
  // are drawn in pieces, each with its own vertex offset.
  GpuBuffer cornerIndices;
  static constexpr std::uint32_t kIndexedStars = 16384;
  std::uint32_t starCount = 0;
  std::vector<SkyCell> cells;
  // Every cell's patches, in cell order; cell i's run from cellPatches[i] to
  // cellPatches[i + 1] (empty when there are none: cells are culled whole).
  std::vector<SkyPatch> patches;
  std::vector<std::uint32_t> cellPatches;
  // The catalogue's stars come first in the buffer, each part sorted by
  // cell; cells from this index on hold the generated Milky Way stars.
  std::uint32_t catalogueStars = 0;
  std::size_t generatedCellsFrom = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> visibleRanges;
};

// Whether any of the view can lie within `radius` radians of the unit
// direction: false only when the whole view (the camera's axis and its
// half diagonal) is farther from it than that, with a little to spare.
bool discMayShow(const glm::mat4& view, const glm::mat4& proj, const glm::vec3& direction, float radius);

}  // namespace render
