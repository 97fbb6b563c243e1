#include "render/mountains.h"

#include <glm/gtc/packing.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

#include "render/gpu_resources.h"
#include "render/sky_resources.h"
#include "render/vk_core.h"

namespace render {

namespace {

// Above the ridge line: the shader's jagged detail, less than an eighth of
// a degree either way, and a little for rounding.
constexpr float kReachMargin = 0.125f + 0.05f;

// The view direction of a pixel's centre (x, y from the top left, in
// pixels) worked out as the shaders do, unit length; `ok` false when the
// matrix gives none.
glm::dvec3 pixelDirection(const glm::dmat4& inverse, double px, double py, std::uint32_t width, std::uint32_t height,
                          bool& ok) {
  const double x = (px + 0.5) / width * 2.0 - 1.0, y = (py + 0.5) / height * 2.0 - 1.0;
  const glm::dvec4 far = inverse * glm::dvec4(x, y, 1.0, 1.0), near = inverse * glm::dvec4(x, y, 0.0, 1.0);
  const glm::dvec3 d = glm::dvec3(far) / far.w - glm::dvec3(near) / near.w;
  const double length = glm::length(d);
  ok = length > 0.0 && std::isfinite(length);
  return ok ? d / length : glm::dvec3(0.0);
}

}  // namespace

std::vector<float> ridgeReachByDegree(const std::vector<std::uint16_t>& texels) {
  const std::size_t n = texels.size() / 8;  // two rows of four channels
  if (n == 0) return {};
  // A texel's highest layer; the shader's filtered value at an azimuth lies
  // between those of the texel at or before it and the next.
  std::vector<float> highest(n, -90.0f);
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) highest[i] = std::max(highest[i], glm::unpackHalf1x16(texels[i * 4 + c]));
  std::vector<float> reach(360, -90.0f);
  for (int degree = 0; degree < 360; ++degree) {
    const std::size_t first = static_cast<std::size_t>(std::floor(degree * static_cast<double>(n) / 360.0));
    const std::size_t last = static_cast<std::size_t>(std::ceil((degree + 1) * static_cast<double>(n) / 360.0));
    for (std::size_t i = first; i <= last; ++i) reach[degree] = std::max(reach[degree], highest[i % n]);
    reach[degree] += kReachMargin;
  }
  return reach;
}

bool skylineFitsDevice(const Skyline& skyline, std::uint32_t maxImageWidth) {
  return skyline.samples() <= maxImageWidth;
}

void Mountains::init(VkCore& core, VkDescriptorSetLayout frameSetLayout, VkFormat colorFormat, VkFormat depthFormat,
                     const std::string& shaderDir, const Skyline& skyline) {
  if (skyline.elevations.empty()) return;
  // 1-2. Two rows of N texels: elevations, then extras.
  const std::vector<std::uint16_t> texels = skylineTexels(skyline);
  // The shader's ridge line is the texels' filtered elevation plus a jagged
  // detail of less than an eighth of a degree either way. Every texel lies
  // between some degree and the next, so the highest of the degrees'
  // reaches is the highest of all.
  reachByDegree = ridgeReachByDegree(texels);
  highestReach = reachByDegree.empty() ? -90.0f + kReachMargin
                                       : *std::max_element(reachByDegree.begin(), reachByDegree.end());
  ImageDesc d;
  d.width = static_cast<std::uint32_t>(skyline.samples());
  d.height = 2;
  d.format = VK_FORMAT_R16G16B16A16_SFLOAT;
  d.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  texture = core.createImage(d);
  core.uploadImage(texture, texels.data(), texels.size() * sizeof(std::uint16_t), 8);

  // 3-6. Azimuth wraps, the two rows do not; set layout, pipeline layout,
  // pool and set.
  sampler = createAzimuthSampler(core.device, "mountains: sampler");
  setLayout = createImageSetLayout(core.device, "mountains: set layout");
  layout = createFramePlusImageLayout(core.device, frameSetLayout, setLayout, 32, "mountains: pipeline layout");
  createImageSet(core.device, setLayout, texture.view, sampler, {"mountains: pool", "mountains: set"}, &pool, &set);
  // 7. The pipeline over the sky's full-screen triangle.
  VkShaderModule vert = VK_NULL_HANDLE, frag = VK_NULL_HANDLE;
  auto destroyModules = [&] {
    if (vert) vkDestroyShaderModule(core.device, vert, nullptr);
    if (frag) vkDestroyShaderModule(core.device, frag, nullptr);
  };
  try {
    vert = loadShader(core, shaderDir, "sky.vert.spv");
    frag = loadShader(core, shaderDir, "mountains.frag.spv");
    PipelineDesc p;
    p.vertexShader = vert;
    p.fragmentShader = frag;
    p.depthTest = true;
    p.depthWrite = false;
    p.depthCompare = VK_COMPARE_OP_LESS_OR_EQUAL;
    p.alphaBlend = true;
    p.layout = layout;
    p.colorFormat = colorFormat;
    p.depthFormat = depthFormat;
    pipeline = core.createPipeline(p);
  } catch (...) {
    destroyModules();
    throw;
  }
  destroyModules();
}

std::uint32_t firstRidgeRow(const glm::mat4& inverseViewProj, std::uint32_t width, std::uint32_t height,
                            float reachDegrees) {
  if (width == 0 || height == 0 || !(reachDegrees < 90.0f)) return 0;
  const double limit = std::sin(glm::radians(static_cast<double>(reachDegrees)));
  const glm::dmat4 inverse(inverseViewProj);
  // Whether the pixel's view direction, worked out as the shader does, is
  // lower than the reach; false in `ok` when it gives no direction.
  auto canShow = [&](double px, double py, bool& ok) {
    const double x = (px + 0.5) / width * 2.0 - 1.0, y = (py + 0.5) / height * 2.0 - 1.0;
    const glm::dvec4 far = inverse * glm::dvec4(x, y, 1.0, 1.0), near = inverse * glm::dvec4(x, y, 0.0, 1.0);
    const glm::dvec3 d = glm::dvec3(far) / far.w - glm::dvec3(near) / near.w;
    const double length = glm::length(d);
    if (!(length > 0.0) || !std::isfinite(length)) {
      ok = false;
      return true;
    }
    return d.y / length < limit;
  };
  // Columns across the view, each scanned down from the top in steps of a
  // few rows; the line of equal elevation bends gently, so between the
  // columns and the steps it lies within the margin.
  constexpr std::uint32_t kColumns = 32, kStep = 4, kMargin = 8;
  std::uint32_t top = height;
  for (std::uint32_t c = 0; c <= kColumns; ++c) {
    const double px = static_cast<double>(c) * (width - 1) / kColumns;
    for (std::uint32_t r = 0;; r += kStep) {
      r = std::min(r, height - 1);  // the bottom row is looked at too
      if (r >= top) break;
      bool ok = true;
      const bool shows = canShow(px, static_cast<double>(r), ok);
      if (!ok) return 0;
      if (shows) {
        top = r;
        break;
      }
      if (r == height - 1) break;
    }
  }
  if (top >= height) return height;
  return top > kStep + kMargin ? top - kStep - kMargin : 0;
}

void firstRidgeRows(const glm::mat4& inverseViewProj, std::uint32_t width, std::uint32_t height,
                    std::uint32_t bandWidth, const std::vector<float>& reachByDegree, std::vector<std::uint32_t>& rows) {
  rows.clear();
  if (width == 0 || height == 0 || bandWidth == 0 || reachByDegree.size() != 360) return;
  const std::uint32_t bands = (width + bandWidth - 1) / bandWidth;
  rows.assign(bands, 0);
  const glm::dmat4 inverse(inverseViewProj);
  const float highest = *std::max_element(reachByDegree.begin(), reachByDegree.end());
  // The highest reach over azimuths from `low` to `high` degrees (high -
  // low under 360), whole degrees outward.
  auto reachOver = [&](double low, double high) {
    float most = -90.0f;
    const int from = static_cast<int>(std::floor(low)), to = static_cast<int>(std::floor(high));
    for (int d = from; d <= to; ++d) most = std::max(most, reachByDegree[static_cast<std::size_t>(((d % 360) + 360) % 360)]);
    return most;
  };
  // Each band scanned down from the top in steps of a few rows, at its two
  // edge columns and its middle. Along a row the azimuth turns steadily
  // from one edge to the other (unless the row passes over the zenith or
  // the nadir, where the arc grows wide and the highest reach of all is
  // taken), so the ridges a row of the band can meet are those over the arc
  // its three columns span, widened by a degree for the rows between the
  // steps; the elevation bends gently, and the margin of rows covers that.
  constexpr std::uint32_t kStep = 4, kMargin = 8;
  constexpr double kArcMargin = 1.0, kWidestArc = 90.0;
  for (std::uint32_t b = 0; b < bands; ++b) {
    const double left = static_cast<double>(b * bandWidth);
    const double right = static_cast<double>(std::min(width, (b + 1) * bandWidth) - 1);
    const double columns[3] = {left, 0.5 * (left + right), right};
    std::uint32_t top = height;
    for (std::uint32_t r = 0;; r += kStep) {
      r = std::min(r, height - 1);  // the bottom row is looked at too
      double azimuth[3], elevation[3];
      for (int k = 0; k < 3; ++k) {
        bool ok = true;
        const glm::dvec3 d = pixelDirection(inverse, columns[k], static_cast<double>(r), width, height, ok);
        if (!ok) {
          rows.assign(bands, 0);
          return;
        }
        azimuth[k] = glm::degrees(std::atan2(d.x, -d.z));
        elevation[k] = glm::degrees(std::asin(std::clamp(d.y, -1.0, 1.0)));
      }
      // The arc round the middle column's azimuth.
      double low = 0.0, high = 0.0;
      for (int k : {0, 2}) {
        double off = std::fmod(azimuth[k] - azimuth[1], 360.0);
        if (off > 180.0) off -= 360.0;
        if (off <= -180.0) off += 360.0;
        low = std::min(low, off);
        high = std::max(high, off);
      }
      const bool wide = high - low > kWidestArc;
      const double reach = wide ? highest : reachOver(azimuth[1] + low - kArcMargin, azimuth[1] + high + kArcMargin);
      if (elevation[0] < reach || elevation[1] < reach || elevation[2] < reach) {
        top = r;
        break;
      }
      if (r == height - 1) break;
    }
    rows[b] = top >= height ? height : top > kStep + kMargin ? top - kStep - kMargin : 0;
  }
}

void Mountains::draw(VkCommandBuffer cmd, VkDescriptorSet frameSet, VkExtent2D extent, float time,
                     const glm::vec3& lightColor, float snowLine, const glm::mat4& inverseViewProj) {
  if (!pipeline) return;
  // Above the ridges every pixel is left to the sky: in each band of
  // columns the rows above the highest ridge it looks past are not drawn.
  // Every band draws the one full-screen triangle, so a pixel is shaded
  // exactly as it is with the whole view drawn at once.
  if (!wholeScreen) firstRidgeRows(inverseViewProj, extent.width, extent.height, kBandWidth, reachByDegree, bandRows);
  // Without bands (no reach to go by) the whole view is one band.
  const bool oneBand = wholeScreen || bandRows.empty();
  if (oneBand) bandRows.assign(1, 0);
  const std::uint32_t bandWidth = oneBand ? extent.width : kBandWidth;
  if (std::all_of(bandRows.begin(), bandRows.end(), [&](std::uint32_t r) { return r >= extent.height; })) return;
  const float push[8] = {time, snowLine, static_cast<float>(extent.width), static_cast<float>(extent.height),
                         lightColor.r, lightColor.g, lightColor.b, 0.0f};
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  const VkDescriptorSet sets[2] = {frameSet, set};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 2, sets, 0, nullptr);
  vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
  // Neighbouring bands that start on the same row are drawn as one.
  for (std::size_t b = 0; b < bandRows.size();) {
    std::size_t end = b + 1;
    while (end < bandRows.size() && bandRows[end] == bandRows[b]) ++end;
    const std::uint32_t first = bandRows[b];
    if (first < extent.height) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(b) * bandWidth;
      const std::uint32_t x1 = std::min(extent.width, static_cast<std::uint32_t>(end) * bandWidth);
      const VkRect2D rows{{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(first)}, {x1 - x0, extent.height - first}};
      vkCmdSetScissor(cmd, 0, 1, &rows);
      vkCmdDraw(cmd, 3, 1, 0, 0);
    }
    b = end;
  }
  const VkRect2D whole{{0, 0}, extent};
  vkCmdSetScissor(cmd, 0, 1, &whole);
}

void Mountains::destroy(VkCore& core) {
  if (!core.device) return;
  if (pipeline) vkDestroyPipeline(core.device, pipeline, nullptr);
  if (layout) vkDestroyPipelineLayout(core.device, layout, nullptr);
  if (pool) vkDestroyDescriptorPool(core.device, pool, nullptr);
  if (setLayout) vkDestroyDescriptorSetLayout(core.device, setLayout, nullptr);
  if (sampler) vkDestroySampler(core.device, sampler, nullptr);
  if (texture.image) core.destroyImage(texture);
  *this = Mountains{};
}

}  // namespace render
