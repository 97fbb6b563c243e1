#pragma once
// Rock that hides what lies behind it.
//
// The cave's drawn surface is closed and faces the open space, and a cell
// whose whole neighbourhood is rock has no part of the surface in it. So a
// line of sight from the open space that reaches such a cell has already
// passed a drawn wall, and nothing further along it can show. Each frame the
// boxes of those cells (found by the chunk jobs) are laid into a coarse map
// of the screen: a tile keeps the nearest distance, along the view axis, by
// which one box is sure to have covered every line of sight through the
// whole tile. A cluster of triangles whose bounds lie beyond that distance
// in every tile they touch cannot show, and the frame leaves it out.
//
// Everything errs towards drawing: boxes and bounds are widened by a margin
// on screen and in depth, a box the eye is in or near is left out, and
// bounds reaching behind the eye are never hidden.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace render {

class OcclusionMap {
public:
  static constexpr int kTilesX = 160, kTilesY = 90;  // 8 x 8 pixels at 1280 x 720

  // Empties the map for the camera of `view` (right-handed) and `proj` (a
  // perspective with 0..1 depth, such as glm::perspectiveRH_ZO, its y axis
  // either way round).
  void begin(const glm::mat4& view, const glm::mat4& proj);
  struct Box {
    glm::vec3 low{0.0f}, high{0.0f};  // corners in metres
  };
  // Lays in a box of rock.
  void addOccluder(const glm::vec3& low, const glm::vec3& high);
  // Lays in many, nearest first for the least work (the map is the same in
  // any order).
  void addOccluders(const std::vector<Box>& boxes);
  // True when the box lies behind laid-in rock in every tile it touches.
  bool hidden(const glm::vec3& low, const glm::vec3& high) const;

  // Where the camera of the last begin stands.
  const glm::vec3& eyePosition() const { return eye; }
  // Boxes laid in since begin that lowered at least one tile (those hidden
  // behind rock laid in before them lower none).
  int occluders() const { return laidIn; }
  // The nearest covering distance of tile (x, y), or infinity.
  float tileDistance(int x, int y) const { return tiles[static_cast<std::size_t>(y) * kTilesX + x]; }

private:
  // Lays a box with corners `v` (see corners) in; true when it lowered a tile.
  bool layIn(const Box& box, const glm::vec4 (&v)[8]);
  // hidden, for a box's corners.
  bool hiddenAt(const glm::vec4 (&v)[8]) const;
  // The box's corners in clip space (w: the distance along the view axis).
  void corners(const glm::vec3& low, const glm::vec3& high, glm::vec4 (&out)[8]) const;
  glm::vec2 toTiles(const glm::vec4& clip) const;

  glm::mat4 viewProj{1.0f};
  glm::vec3 eye{0.0f};
  float nearDistance = 0.04f;
  // Blocks of kBlock x kBlock tiles: for each, a bound that no tile's cover
  // (and no tile's `behind`) in it exceeds, so that a box can be found
  // hidden, or with nothing to lower, a block at a time. The tiles only
  // come nearer, so a bound stays true; it is tightened whenever a box
  // covers the whole block.
  static constexpr int kBlock = 4;
  static constexpr int kBlocksX = (kTilesX + kBlock - 1) / kBlock, kBlocksY = (kTilesY + kBlock - 1) / kBlock;
  // True when every block the tiles [x0, x1) x [y0, y1) touch has its bound
  // in `bounds` below `limit` (or, with `orEqual`, at most `limit`).
  bool blocksBelow(const std::vector<float>& bounds, int x0, int x1, int y0, int y1, float limit, bool orEqual) const;

  std::vector<float> tiles;
  std::vector<float> behind;  // per tile, what a distance must pass to lie behind its cover
  std::vector<float> tileBounds, behindBounds;  // per block
  int laidIn = 0;
};

}  // namespace render
