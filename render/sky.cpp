// The sky, the stars and the planets: start-up (the Milky Way texture, the
// star list with its generated stars, sorted into sky cells), drawing and
// shut-down.
//
// [SECTION] Milky Way stars and sky cells
// [SECTION] Start-up
// [SECTION] Drawing and culling
// [SECTION] Shut-down
#include "render/sky.h"

#include <stdexcept>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "asset_formats/asset_file.h"
#include "core/random.h"
#include "render/frame_uniforms.h"
#include "render/gpu_resources.h"
#include "render/renderer.h"
#include "render/sky_resources.h"
#include "render/vk_core.h"

namespace render {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint64_t kGamma = 0x9e3779b97f4a7c15ull;

// The splitmix64 finaliser alone (game::mix64 adds the golden step first).
std::uint64_t finalise(std::uint64_t z) { return game::mix64(z - game::kGolden); }

// Keeps the top 53 bits, as many as a double holds exactly, and scales them to 0 up to but not
// including 1. The logarithm in generateMilkyWayStars relies on 1 being out of reach.
double uniformOf(std::uint64_t mixed) { return static_cast<double>(mixed >> 11) * 0x1.0p-53; }

double ringDeclination(int edge) { return (static_cast<double>(edge) / kSkyRings - 0.5) * kPi; }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Milky Way stars and sky cells
// ---------------------------------------------------------------------------

int skyRingCells(int ring) {
  // The cosine of the ring's middle declination shrinks the count towards the poles, so cells keep
  // about the same width on the sky. The result never exceeds kSkyCellsPerRing, which the cell
  // numbering in buildSkyCells needs.
  const double c = std::cos(((ring + 0.5) / kSkyRings - 0.5) * kPi) * kSkyCellsPerRing;
  return std::max(1, static_cast<int>(std::round(c)));
}

// Scatters stars over the map with a density that follows its brightness. It walks the pixels
// once, adding up their weights, and sets a star whenever the sum passes the next random
// threshold. The same map, limit and seed give the same stars.
std::vector<StarVertex> generateMilkyWayStars(std::uint32_t w, std::uint32_t h, const std::uint8_t* pixels,
                                              std::uint32_t limit, std::uint64_t seed) {
  std::vector<StarVertex> stars;
  if (!pixels || w == 0 || h == 0 || limit == 0) return stars;
  std::vector<double> rowWeight(h);
  // Rows near the poles cover less sky, so their pixels weigh less by the cosine of the row's
  // middle declination.
  for (std::uint32_t i = 0; i < h; ++i) rowWeight[i] = std::cos((0.5 - (i + 0.5) / h) * kPi);
  double lut[256];
  for (int b = 0; b < 256; ++b) {
    const double v = b / 255.0;
    // Squares the brightness and cuts off the dark end: bytes up to 57 weigh nothing, 100 gives
    // about 0.42, and 140 and above weigh 1.
    lut[b] = std::clamp((v * v - 0.05) * 4.0, 0.0, 1.0);
  }
  double total = 0.0;
  for (std::uint32_t i = 0; i < h; ++i) {
    double row = 0.0;
    for (std::uint32_t j = 0; j < w; ++j) row += lut[pixels[static_cast<std::size_t>(i) * w + j]];
    total += rowWeight[i] * row;
  }
  // A map with no pixel above the cut-off has no place for a star.
  if (total <= 0.0) return stars;

  std::uint64_t x = (seed + 1) * kGamma;
  // One gap more than there are stars: the threshold update after the last star still reads
  // gaps[limit], and that gap is the stretch left over behind it.
  std::vector<double> gaps(static_cast<std::size_t>(limit) + 1);
  double sum = 0.0;
  for (double& g : gaps) {
    x += kGamma;
    // Exponentially distributed gaps, as between independent random events, so stars cluster and
    // thin out naturally instead of being evenly spaced.
    g = -std::log(1.0 - uniformOf(finalise(x)));
    sum += g;
  }
  // Stretches the gaps to fill the map's total weight. With a limit of 2, gaps 1, 1, 2 and a total
  // of 8, the scale is 2 and the stars fall at 2 and 4.
  const double scale = total / sum;

  // Bounds for drawing magnitudes between 6 and 9, with the number of stars growing as 10^(0.35
  // m), so faint ones are far more common.
  const double low = std::pow(10.0, 0.35 * 6.0), high = std::pow(10.0, 0.35 * 9.0);
  stars.reserve(limit);
  double accumulated = 0.0, threshold = scale * gaps[0];
  for (std::uint32_t i = 0; i < h && stars.size() < limit; ++i) {
    // Equal steps in the sine of the declination cover equal areas, so drawing between the two
    // edges' sines spreads stars evenly within the row.
    const double top = std::sin((0.5 - static_cast<double>(i) / h) * kPi);
    const double bottom = std::sin((0.5 - static_cast<double>(i + 1) / h) * kPi);
    for (std::uint32_t j = 0; j < w && stars.size() < limit; ++j) {
      accumulated += rowWeight[i] * lut[pixels[static_cast<std::size_t>(i) * w + j]];
      // A loop, not a test, because one heavy pixel can pass several thresholds and then holds
      // several stars.
      while (accumulated > threshold && stars.size() < limit) {
        // Each star uses exactly four numbers of the sequence. Changing their number or order
        // changes this star and those after it.
        const double u1 = uniformOf(finalise(x + kGamma)), u2 = uniformOf(finalise(x + 2 * kGamma));
        const double u3 = uniformOf(finalise(x + 3 * kGamma)), u4 = uniformOf(finalise(x + 4 * kGamma));
        x += 4 * kGamma;
        // Right ascension runs against the columns: the left edge is pi, the middle 0. In a map 4
        // wide, column 3 with u1 = 0 gives -pi/2, which wraps to 3 pi/2.
        double ra = (0.5 - (u1 + j) / w) * 2.0 * kPi;
        if (ra < 0.0) ra += 2.0 * kPi;
        const double dec = std::asin(std::clamp(u2 * (top - bottom) + bottom, -1.0, 1.0));
        // The added 100 marks a generated star, giving stored magnitudes of 106 to 109;
        // buildSkyPatches and starCutOf tell the two kinds apart by it.
        const double mag = std::log10(u3 * (high - low) + low) / 0.35 + 100.0;
        stars.push_back({static_cast<float>(ra), static_cast<float>(dec), static_cast<float>(mag),
                         static_cast<float>(u4 * 0.6 + 0.2)});
        threshold += scale * gaps[stars.size()];
      }
    }
  }
  return stars;
}

// Sorts the stars in place by cell, with a counting sort that keeps their order within a cell, and
// returns the occupied cells. The first of a cell indexes the reordered list, so the list must not
// be reordered afterwards.
std::vector<SkyCell> buildSkyCells(std::vector<StarVertex>& stars) {
  constexpr int kCells = kSkyRings * kSkyCellsPerRing;
  int ringCells[kSkyRings];
  for (int k = 0; k < kSkyRings; ++k) ringCells[k] = skyRingCells(k);
  std::vector<std::uint32_t> cellOf(stars.size());
  std::vector<std::uint32_t> counts(kCells, 0);
  for (std::size_t i = 0; i < stars.size(); ++i) {
    const double dec = stars[i].declination;
    // A star exactly at the north pole would land in ring kSkyRings; the clamp puts it in the last
    // one.
    const int k = std::clamp(static_cast<int>(std::floor((dec / kPi + 0.5) * kSkyRings)), 0, kSkyRings - 1);
    double ra = std::fmod(static_cast<double>(stars[i].rightAscension), 2.0 * kPi);
    if (ra < 0.0) ra += 2.0 * kPi;
    const int n = ringCells[k];
    const int j = std::clamp(static_cast<int>(std::floor(ra / (2.0 * kPi) * n)), 0, n - 1);
    // Every ring reserves kSkyCellsPerRing numbers, though rings near the poles use fewer; the
    // unused ones keep a count of 0 and are dropped below.
    cellOf[i] = static_cast<std::uint32_t>(k * kSkyCellsPerRing + j);
    ++counts[cellOf[i]];
  }
  std::vector<std::uint32_t> start(kCells + 1, 0);
  // Running sums give each cell's first place: counts 2, 0, 3 give starts 0, 2, 2, 5.
  for (int c = 0; c < kCells; ++c) start[c + 1] = start[c] + counts[c];
  std::vector<StarVertex> sorted(stars.size());
  // A separate copy moves along as stars are placed, because start is still needed for the cells'
  // first.
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < stars.size(); ++i) sorted[next[cellOf[i]]++] = stars[i];
  stars = std::move(sorted);

  std::vector<SkyCell> cells;
  for (int c = 0; c < kCells; ++c) {
    if (counts[c] == 0) continue;
    const int k = c / kSkyCellsPerRing, j = c % kSkyCellsPerRing, n = ringCells[k];
    const double r0 = j * 2.0 * kPi / n, r1 = (j + 1) * 2.0 * kPi / n;
    const double d0 = ringDeclination(k), d1 = ringDeclination(k + 1);
    auto dir = [](double ra, double dec) {
      return glm::dvec3(std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec));
    };
    const glm::dvec3 axis = dir((r0 + r1) / 2.0, (d0 + d1) / 2.0);
    // Holds the smallest cosine met, which is the widest angle between the axis and the border;
    // nine points along each of the four edges are tried.
    double e = 1.0;
    for (int s = 0; s <= 8; ++s) {
      const double f = s / 8.0;
      for (const glm::dvec3& p : {dir(r0 + f * (r1 - r0), d0), dir(r0 + f * (r1 - r0), d1), dir(r0, d0 + f * (d1 - d0)),
                                  dir(r1, d0 + f * (d1 - d0))}) {
        e = std::min(e, glm::dot(axis, p));
      }
    }
    SkyCell cell;
    cell.axis = glm::vec3(axis);
    // The constant is half a degree in radians, a reserve for border points between the samples.
    // The clamp keeps rounding from handing acos a value above 1.
    cell.radius = static_cast<float>(std::acos(std::clamp(e, -1.0, 1.0)) + 0.008726646259971648);
    cell.first = start[c];
    cell.count = counts[c];
    cells.push_back(cell);
  }
  return cells;
}

// Cuts each cell's run into patches of at most patchStars, each with its own cone and brightest
// magnitudes. A cell of 130 stars with patches of 64 gives 64, 64 and 2. The patches of cell i are
// those from cellPatches[i] up to cellPatches[i + 1].
std::vector<SkyPatch> buildSkyPatches(const std::vector<StarVertex>& stars, const std::vector<SkyCell>& cells,
                                      std::uint32_t patchStars, std::vector<std::uint32_t>& cellPatches) {
  std::vector<SkyPatch> patches;
  cellPatches.assign(1, 0);
  const float none = std::numeric_limits<float>::infinity();
  for (const SkyCell& c : cells) {
    // Added in 64 bits so that it cannot wrap, then cut to the list's end.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{c.first} + c.count, stars.size());
    // Patches of no size given: one patch a cell.
    const std::uint64_t step = patchStars > 0 ? patchStars : std::max<std::uint64_t>(c.count, 1);
    for (std::uint64_t from = c.first; from < end; from += step) {
      const std::uint64_t to = std::min<std::uint64_t>(from + step, end);
      std::vector<glm::dvec3> dirs;
      dirs.reserve(static_cast<std::size_t>(to - from));
      glm::dvec3 sum(0.0);
      SkyPatch p;
      p.first = static_cast<std::uint32_t>(from);
      p.count = static_cast<std::uint32_t>(to - from);
      // Infinity stands for no star of that kind, and no finite cut reaches it.
      p.brightest = p.brightestMilkyWay = none;
      for (std::uint64_t i = from; i < to; ++i) {
        const StarVertex& s = stars[static_cast<std::size_t>(i)];
        const double ra = s.rightAscension, dec = s.declination;
        dirs.emplace_back(std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec));
        sum += dirs.back();
        const float m = s.magnitude;
        // Smaller magnitudes are brighter, hence the minimum. Values from 99 to below 100 count
        // for neither kind, as they are never shown.
        if (m < 99.0f) p.brightest = std::min(p.brightest, m);
        else if (m >= 100.0f) p.brightestMilkyWay = std::min(p.brightestMilkyWay, m);
        else if (!(m == m)) p.brightest = p.brightestMilkyWay = -none;  // no order to go by: always drawn
      }
      const double length = glm::length(sum);
      // Directions that cancel out leave no usable mean, so the patch takes the cone of its cell,
      // which encloses it.
      if (length > 1e-9) {
        const glm::dvec3 axis = sum / length;
        double e = 1.0;
        for (const glm::dvec3& d : dirs) e = std::min(e, glm::dot(axis, d));
        // Half a degree to spare, as round a cell.
        p.axis = glm::vec3(axis);
        p.radius = static_cast<float>(std::acos(std::clamp(e, -1.0, 1.0)) + 0.008726646259971648);
      } else {
        p.axis = c.axis;
        p.radius = c.radius;
      }
      patches.push_back(p);
    }
    // Added even for a cell that yielded no patch, so the list stays one longer than the cells, as
    // cullCells checks.
    cellPatches.push_back(static_cast<std::uint32_t>(patches.size()));
  }
  return patches;
}

// Turns the frame's visibility values into the faintest stored magnitudes worth drawing. With
// faintest 6.5 and visibility 1 the catalogue's cut is 6.5 + 2.5 log10(500) + 0.01, about 13.26.
StarCut starCutOf(float faintest, float milkyWayBrightness, float starVisibility) {
  // The shader shows a star while 10^(-0.4 (m - faintest)) x k x visibility
  // is at least 0.002, k being 1 for the catalogue and 2.5 x the Milky Way's
  // brightness for its own stars: while m <= faintest + 2.5 log10(k x
  // visibility / 0.002). The cut reaches 0.01 magnitudes further, well past
  // what the shader's single-precision powers make of a star at the edge.
  constexpr double kShown = 0.002, kSpare = 0.01;
  const double none = -std::numeric_limits<double>::infinity();
  auto limit = [&](double k) {
    const double scale = k * static_cast<double>(starVisibility);
    // The negated comparison also catches NaN. The result of minus infinity rejects every patch
    // except those holding a star of unordered magnitude.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(faintest)) return none;
    return static_cast<double>(faintest) + 2.5 * std::log10(scale / kShown) + kSpare;
  };
  StarCut cut;
  cut.catalogue = static_cast<float>(limit(1.0));
  // Moved up by 100 to compare with the magnitudes generated stars are stored under.
  cut.milkyWay = static_cast<float>(limit(2.5 * static_cast<double>(milkyWayBrightness)) + 100.0);
  return cut;
}

// Goes by the brightest star alone, so a patch that passes may still contain stars too faint to
// see.
bool patchMayShow(const SkyPatch& patch, const StarCut& cut) {
  // The catalogue's rule holds below 99 (99 to 100 never shows), the Milky
  // Way's from 100 on.
  return patch.brightest <= cut.catalogue || (cut.milkyWay >= 100.0f && patch.brightestMilkyWay <= cut.milkyWay);
}

// ---------------------------------------------------------------------------
// [SECTION] Start-up
// ---------------------------------------------------------------------------

void Sky::init(VkCore& core, const PipelineDesc& base, const std::string& shaderDir,
               const assets::StarCatalogue& catalogue, const assets::SkyMap* map, std::uint32_t starLimit) {
  // 1. The Milky Way texture, or one black texel.
  hasSkyMap = map && !map->pixels.empty() &&
              map->pixels.size() == assets::mipChainPixels(map->width, map->height, map->mipCount);
  ImageDesc d;
  d.format = VK_FORMAT_R8_UNORM;
  d.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  if (hasSkyMap) {
    d.width = map->width;
    d.height = map->height;
    d.mipLevels = map->mipCount;
  }
  // Created with or without a map, so the sky's descriptor set always has an image to bind.
  skyMap = core.createImage(d);
  const std::uint8_t black = 0;
  if (hasSkyMap) core.uploadImage(skyMap, map->pixels.data(), map->pixels.size(), 1);
  else core.uploadImage(skyMap, &black, 1, 1);

  // 2-5. Sampler, layouts, pool and set.
  skyMapSampler = createAzimuthSampler(core.device, "failed to create the sky map sampler");
  skyMapSetLayout = createImageSetLayout(core.device, "failed to create the sky map set layout");
  ownFrameSetLayout = createFrameSetLayout(core.device);
  skyLayout = createFramePlusImageLayout(core.device, ownFrameSetLayout, skyMapSetLayout, sizeof(PushBlock),
                                         "failed to create the sky's pipeline layout");
  createImageSet(core.device, skyMapSetLayout, skyMap.view, skyMapSampler,
                 {"failed to create the sky map pool", "failed to allocate the sky map set"}, &skyMapPool, &skyMapSet);
  // The star list's set layout and the stars' pipeline layout, for the
  // star shader's reads of the list by vertex index; destroy() frees both.
  {
    const VkDescriptorSetLayoutBinding b{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    ci.bindingCount = 1;
    ci.pBindings = &b;
    checkResult(vkCreateDescriptorSetLayout(core.device, &ci, nullptr, &starSetLayout),
                "failed to create the star list's set layout");
  }
  // Shares the frame set layout and push constant size with skyLayout; draw binds only set 1 for
  // each pipeline and leaves the frame set as the caller bound it.
  starLayout = createFramePlusImageLayout(core.device, ownFrameSetLayout, starSetLayout, sizeof(PushBlock),
                                          "failed to create the stars' pipeline layout");

  // 6-7. The two pipelines; the modules go either way.
  VkShaderModule modules[4] = {};
  auto destroyModules = [&] {
    for (VkShaderModule& m : modules) {
      if (m) vkDestroyShaderModule(core.device, m, nullptr);
      m = VK_NULL_HANDLE;
    }
  };
  try {
    modules[0] = loadShader(core, shaderDir, "sky.vert.spv");
    modules[1] = loadShader(core, shaderDir, "sky.frag.spv");
    PipelineDesc sky = base;
    sky.vertexShader = modules[0];
    sky.fragmentShader = modules[1];
    // No vertex input: the shader works from the vertex index alone.
    sky.bindings.clear();
    sky.attributes.clear();
    sky.depthTest = true;
    // Tested but not written, so nearer geometry already drawn hides the sky and the depth buffer
    // stays as it was.
    sky.depthWrite = false;
    sky.depthCompare = VK_COMPARE_OP_LESS_OR_EQUAL;
    sky.alphaBlend = false;
    sky.blendOverride = nullptr;
    sky.layout = skyLayout;
    skyPipeline = core.createPipeline(sky);
    // The same handle in two places, which destroy has to respect.
    skyPipelines[1][1] = skyPipeline;
    for (int moon = 0; moon < 2; ++moon) {
      for (int band = 0; band < 2; ++band) {
        if (moon == 1 && band == 1) continue;
        PipelineDesc without = sky;
        without.fragmentConstants = {moon, band};
        // Only a saving: without it the frame takes the whole sky.
        try {
          skyPipelines[moon][band] = core.createPipeline(without);
        } catch (const std::exception&) {
          skyPipelines[moon][band] = VK_NULL_HANDLE;
        }
      }
    }

    modules[2] = loadShader(core, shaderDir, "sky_stars.vert.spv");
    modules[3] = loadShader(core, shaderDir, "sky_stars.frag.spv");
    // Adds star light to the sky behind it and keeps the target's alpha, so the order in which
    // stars are drawn does not matter.
    static const VkPipelineColorBlendAttachmentState additive{
        VK_TRUE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE,
        VK_BLEND_OP_ADD,
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT};
    PipelineDesc stars = sky;
    stars.vertexShader = modules[2];
    stars.fragmentShader = modules[3];
    stars.layout = starLayout;
    stars.blendOverride = &additive;
    starPipeline = core.createPipeline(stars);
  } catch (...) {
    destroyModules();
    // Objects made before the failure stay in their members, where destroy finds them.
    throw;
  }
  destroyModules();

  // 8-10. The star list: the catalogue, then the Milky Way's own stars from
  // the map's second level, sorted into cells, in one device-local buffer.
  std::vector<StarVertex> list(catalogue.stars.begin(), catalogue.stars.end());
  cells = buildSkyCells(list);
  catalogueStars = static_cast<std::uint32_t>(list.size());
  // Cells before this index belong to the catalogue, later ones to generated stars; draw stops
  // here when the Milky Way is hidden.
  generatedCellsFrom = cells.size();
  if (hasSkyMap && starLimit != 0) {
    const std::uint32_t level = map->mipCount > 1 ? 1 : 0;
    const std::uint32_t w = std::max(1u, map->width >> level), h = std::max(1u, map->height >> level);
    std::vector<StarVertex> generated =
        generateMilkyWayStars(w, h, map->pixels.data() + map->pixelCount(level), starLimit, 1);
    // buildSkyCells also sorts generated, so it has to run before the insertion below. Its cells
    // count from 0 and are shifted past the catalogue.
    for (SkyCell c : buildSkyCells(generated)) {
      c.first += catalogueStars;
      cells.push_back(c);
    }
    list.insert(list.end(), generated.begin(), generated.end());
  }
  // Taken before the padding, which therefore enters neither the count nor a patch.
  starCount = static_cast<std::uint32_t>(list.size());
  patches = buildSkyPatches(list, cells, kPatchStars, cellPatches);
  if (starCount > 0) {
    // The planets are drawn as six instances through the same vertex
    // binding, so the buffer holds at least six records; the padding is
    // never drawn as stars.
    while (list.size() < 6) list.push_back({0.0f, 0.0f, 99.0f, 0.0f});
    // The star list the star shader reads; destroy() frees it.
    core.uploadBuffer(list.data(), list.size() * sizeof(StarVertex), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                      &starBuffer.buffer, &starBuffer.allocation);
    starBuffer.size = list.size() * sizeof(StarVertex);
    // A star's first triangle has the corners (-1, -1), (1, -1), (1, 1), its
    // second (-1, -1), (1, 1), (-1, 1).
    std::vector<std::uint16_t> corners(std::size_t{kIndexedStars} * 6);
    // Four vertices a star: star 2 uses 8, 9, 10 and 8, 10, 11. The indices have 16 bits, so
    // kIndexedStars must not exceed 16384.
    for (std::uint32_t i = 0; i < kIndexedStars; ++i) {
      const std::uint32_t c = 4 * i;
      const std::uint32_t six[6] = {c, c + 1, c + 2, c, c + 2, c + 3};
      for (int k = 0; k < 6; ++k) corners[std::size_t{i} * 6 + k] = static_cast<std::uint16_t>(six[k]);
    }
    // The corner indices every star draw takes; destroy() frees them.
    core.uploadBuffer(corners.data(), corners.size() * sizeof(std::uint16_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                      &cornerIndices.buffer, &cornerIndices.allocation);
    cornerIndices.size = corners.size() * sizeof(std::uint16_t);
    // The pool of the one set that binds the star list; destroy() frees
    // the pool, and the set with it.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1};
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = 1;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &size;
    checkResult(vkCreateDescriptorPool(core.device, &pi, nullptr, &starPool), "failed to create the star list's pool");
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = starPool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &starSetLayout;
    checkResult(vkAllocateDescriptorSets(core.device, &ai, &starSet), "failed to allocate the star list's set");
    const VkDescriptorBufferInfo info{starBuffer.buffer, 0, VK_WHOLE_SIZE};
    std::vector<VkWriteDescriptorSet> writes;
    addFrameWrite(writes, starSet, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, nullptr, &info);
    vkUpdateDescriptorSets(core.device, 1, writes.data(), 0, nullptr);
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Drawing and culling
// ---------------------------------------------------------------------------

void Sky::draw(VkCommandBuffer cmd, VkPipelineLayout layout, const PushBlock& given, VkExtent2D extent,
               const std::optional<glm::mat3>& rotation, bool starsShown, bool milkyWayShown, bool moonShown,
               bool bandShown, const FrameUniforms* block) {
  // Nothing is drawn before init or after destroy.
  if (!skyPipeline) return;
  VkPipeline drawn = alwaysWhole ? skyPipeline : skyPipelines[moonShown ? 1 : 0][bandShown ? 1 : 0];
  // A variant that could not be built falls back on the whole sky.
  if (!drawn) drawn = skyPipeline;
  constexpr VkShaderStageFlags kStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  // The caller's block is left alone: this copy carries the mode and the window size, and the last
  // call of the function puts the given values back for later draws.
  PushBlock push = given;
  push.mode = 0.0f;
  push.props = static_cast<float>(extent.width);
  push.scale = static_cast<float>(extent.height);
  vkCmdPushConstants(cmd, layout, kStages, 0, sizeof push, &push);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, drawn);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, skyLayout, 1, 1, &skyMapSet, 0, nullptr);
  vkCmdDraw(cmd, 3, 1, 0, 0);

  if (starCount > 0 && starsShown) {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, starPipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, starLayout, 1, 1, &starSet, 0, nullptr);
    vkCmdBindIndexBuffer(cmd, cornerIndices.buffer, 0, VK_INDEX_TYPE_UINT16);
    // Stars first to first + count, at most kIndexedStars a draw.
    auto drawStars = [&](std::uint32_t first, std::uint32_t count) {
      while (count > 0) {
        const std::uint32_t n = std::min(count, kIndexedStars);
        // The vertex offset selects the star: with first = 100 the vertices begin at 400, the
        // first corner of star 100. The short index list can thus serve a list of any length in
        // batches.
        vkCmdDrawIndexed(cmd, 6 * n, 1, 0, static_cast<std::int32_t>(4 * first), 0);
        first += n;
        count -= n;
      }
    };
    const std::size_t cellCount = milkyWayShown ? cells.size() : generatedCellsFrom;
    if (rotation) {
      StarCut cut;
      // Without the uniform block there is no brightness cut and only position decides.
      if (block) cut = starCutOf(block->skyRotation[1].w, block->milkyWay.w, block->zenith.w);
      for (const auto& [first, count] : cullCells(*rotation, push, 0.02f, cellCount, block ? &cut : nullptr)) {
        drawStars(first, count);
      }
    } else {
      // With no rotation the cells cannot be placed in the world, so whole runs are drawn; the
      // catalogue comes first in the list and can be drawn alone.
      drawStars(0, milkyWayShown ? starCount : catalogueStars);
    }
    // The planets reuse the star pipeline and index buffer bound above, so they are skipped too
    // when stars are absent or hidden.
    push.mode = 1.0f;
    vkCmdPushConstants(cmd, layout, kStages, 0, sizeof push, &push);
    vkCmdDrawIndexed(cmd, 6, 6, 0, 0, 0);
  }
  vkCmdPushConstants(cmd, layout, kStages, 0, sizeof given, &given);
}

// Returns the runs of stars that may be in view, in list order. The result refers to a member that
// the next call overwrites.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& Sky::cullCells(const glm::mat3& rotation,
                                                                           const PushBlock& push, float margin,
                                                                           std::size_t cellCount, const StarCut* cut) {
  visibleRanges.clear();
  const glm::mat4& m = push.viewProj;
  glm::vec4 planes[6];
  const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
  // Sums and differences of the matrix rows give the six planes, positive inside. glm indexes by
  // column first, hence m[0][r] to m[3][r]. The plane for -w <= z is looser than Vulkan's 0 <= z,
  // so it drops nothing visible.
  for (int r = 0; r < 3; ++r) {
    const glm::vec4 row(m[0][r], m[1][r], m[2][r], m[3][r]);
    planes[2 * r] = row3 + row;
    planes[2 * r + 1] = row3 - row;
  }
  // Unit normals turn the dot products below into distances; the lower bound avoids dividing by
  // zero.
  for (glm::vec4& p : planes) p /= std::max(1e-12f, glm::length(glm::vec3(p)));
  const glm::vec3 eye(push.eye);
  auto keep = [&](std::uint32_t first, std::uint32_t count) {
    // Joins runs that touch: 0 to 64 followed by 64 to 128 becomes one run of 128, and one draw
    // instead of two.
    if (!visibleRanges.empty() && visibleRanges.back().first + visibleRanges.back().second == first) {
      visibleRanges.back().second += count;
    } else {
      visibleRanges.emplace_back(first, count);
    }
  };
  // Whether a cone of this axis (turned into the world) and radius, margin
  // included, lies wholly below the horizon or outside a plane of the view.
  auto outOfView = [&](const glm::vec3& worldAxis, float r) {
    // y points up here; an axis more than r below the horizon takes the whole cone with it.
    if (worldAxis.y < -std::sin(r)) return true;
    const glm::vec3 centre = eye + 100.0f * worldAxis;
    // The stars are treated as lying 100 units from the eye. The slack is the chord from the axis
    // to the cone's rim, the farthest any star of the cone can be from centre.
    const float slack = 200.0f * std::sin(r / 2.0f);
    for (const glm::vec4& p : planes) {
      if (glm::dot(glm::vec3(p), centre) + p.w < -slack) return true;
    }
    return false;
  };
  // The shader darkens a star to nothing at or below this height of its
  // direction (its extinction), so a patch wholly below adds nothing.
  const float unlit = std::asin(-0.02f);
  // Falls back on whole cells when the patch boundaries do not match the cells.
  const bool byPatch = !wholeCells && cellPatches.size() == cells.size() + 1;
  for (std::size_t i = 0; i < cells.size() && i < cellCount; ++i) {
    const SkyCell& c = cells[i];
    const float r = c.radius + margin;
    // Cones of 1.5 radians or more, close to a right angle, skip the test and are kept, since its
    // sines only serve narrower ones.
    if (r < 1.5f && outOfView(rotation * c.axis, r)) continue;
    if (!byPatch) {
      keep(c.first, c.count);
      continue;
    }
    for (std::uint32_t k = cellPatches[i]; k < cellPatches[i + 1] && k < patches.size(); ++k) {
      const SkyPatch& p = patches[k];
      // The cheap brightness test comes first and saves the rotation.
      if (cut && !patchMayShow(p, *cut)) continue;
      const float pr = p.radius + margin;
      if (pr < 1.5f) {
        const glm::vec3 axis = rotation * p.axis;
        if (outOfView(axis, pr)) continue;
        // The axis height plus the radius is the highest point of the patch. The margin is left
        // out, as the radius already includes half a degree.
        if (std::asin(std::clamp(axis.y, -1.0f, 1.0f)) + p.radius < unlit) continue;
      }
      keep(p.first, p.count);
    }
  }
  return visibleRanges;
}

// Tells whether a disc in the sky could touch the picture, by comparing its angle from the view
// direction with a cone around the whole view. It may say yes for a disc just outside, but the
// spare angle keeps it from dropping one at the edge.
bool discMayShow(const glm::mat4& view, const glm::mat4& proj, const glm::vec3& direction, float radius) {
  // The projection's scale is the inverse of the half-angle's tangent. A zero scale becomes a huge
  // tangent, a view of nearly 90 degrees to each side.
  const double tanX = proj[0][0] != 0.0f ? 1.0 / std::fabs(static_cast<double>(proj[0][0])) : 1e9;
  const double tanY = proj[1][1] != 0.0f ? 1.0 / std::fabs(static_cast<double>(proj[1][1])) : 1e9;
  // The angle to a corner of the picture: tangents of 1 and 1 give about 54.7 degrees.
  const double halfDiagonal = std::atan(std::sqrt(tanX * tanX + tanY * tanY));
  // The camera looks down its -z; the view matrix's rotation rows are its
  // axes in the world.
  const glm::dvec3 forward = -glm::dvec3(view[0][2], view[1][2], view[2][2]);
  const double forwardLength = glm::length(forward), directionLength = glm::length(glm::dvec3(direction));
  // Without a usable direction, NaN included, the disc counts as visible.
  if (!(forwardLength > 0.0) || !(directionLength > 0.0)) return true;
  const double c = glm::dot(forward, glm::dvec3(direction)) / (forwardLength * directionLength);
  const double apart = std::acos(std::clamp(c, -1.0, 1.0));
  return apart <= halfDiagonal + static_cast<double>(radius) + 0.02;
}

// ---------------------------------------------------------------------------
// [SECTION] Shut-down
// ---------------------------------------------------------------------------

void Sky::destroy(VkCore& core) {
  // The GPU must have finished with these objects. Handles are nulled as they go, so a second call
  // frees nothing twice.
  if (!core.device) return;
  for (int moon = 0; moon < 2; ++moon) {
    for (int band = 0; band < 2; ++band) {
      VkPipeline& p = skyPipelines[moon][band];
      // The full variant shares its handle with skyPipeline, which the next loop destroys; freeing
      // it here as well would destroy it twice.
      if (p && p != skyPipeline) vkDestroyPipeline(core.device, p, nullptr);
      p = VK_NULL_HANDLE;
    }
  }
  for (VkPipeline* p : {&skyPipeline, &starPipeline}) {
    if (*p) vkDestroyPipeline(core.device, *p, nullptr);
    *p = VK_NULL_HANDLE;
  }
  if (starBuffer.buffer) core.destroyBuffer(starBuffer);
  starBuffer = GpuBuffer{};
  if (cornerIndices.buffer) core.destroyBuffer(cornerIndices);
  cornerIndices = GpuBuffer{};
  if (starPool) vkDestroyDescriptorPool(core.device, starPool, nullptr);
  starPool = VK_NULL_HANDLE;
  starSet = VK_NULL_HANDLE;
  if (starLayout) vkDestroyPipelineLayout(core.device, starLayout, nullptr);
  starLayout = VK_NULL_HANDLE;
  if (starSetLayout) vkDestroyDescriptorSetLayout(core.device, starSetLayout, nullptr);
  starSetLayout = VK_NULL_HANDLE;
  if (skyMapPool) vkDestroyDescriptorPool(core.device, skyMapPool, nullptr);
  skyMapPool = VK_NULL_HANDLE;
  skyMapSet = VK_NULL_HANDLE;
  if (skyLayout) vkDestroyPipelineLayout(core.device, skyLayout, nullptr);
  skyLayout = VK_NULL_HANDLE;
  for (VkDescriptorSetLayout* l : {&skyMapSetLayout, &ownFrameSetLayout}) {
    if (*l) vkDestroyDescriptorSetLayout(core.device, *l, nullptr);
    *l = VK_NULL_HANDLE;
  }
  if (skyMapSampler) vkDestroySampler(core.device, skyMapSampler, nullptr);
  skyMapSampler = VK_NULL_HANDLE;
  if (skyMap.image) core.destroyImage(skyMap);
  skyMap = GpuImage{};
  hasSkyMap = false;
  starCount = 0;
  catalogueStars = 0;
  generatedCellsFrom = 0;
  cells.clear();
  patches.clear();
  cellPatches.clear();
  visibleRanges.clear();
}

}  // namespace render
