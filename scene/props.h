#pragma once
// Props: the 22 small hand-made models that dress the town and the mine
// (tools on benches, lanterns, rope, buckets, torches, the mine cart), each
// an SMC file loaded once at start-up and copied, turned and placed, into a
// frame's vertex lists by whoever draws one. A prop whose file is missing or
// broken draws nothing and says so, and its caller puts boxes in its place.
// Headless: the loading and the drawing need no window.
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "asset_formats/model.h"
#include "scene/mesh_primitives.h"

namespace town { struct Site; }

namespace render {

enum class PropKind : std::uint8_t {
  Anvil = 0, Hammer, Tongs, File, Chisel, Grindstone, MagnifyingGlass, Lantern, Saw, Mallet, HandPlane, HandDrill,
  Nail, RopeBundleA, RopeBundleB, BucketMetal, Axe, Shovel, Trowel, Torch, TorchBurnt, Minecart,
};
constexpr int kPropCount = 22;

// Each prop's file, relative to the asset folder, in kind order.
extern const std::array<const char*, kPropCount> kPropFiles;

struct PropSet {
  std::array<assets::Model, kPropCount> models;
  std::array<bool, kPropCount> loaded{};
};

// Loads every prop whose file exists (a missing file is skipped silently;
// an unreadable one, or one with fewer than 3 indices, is reported on `err`
// with " (drawn in boxes)"), then reports "props: N of 22 models" on `out`.
// Returns N.
int loadPropModels(PropSet& props, std::ostream& out, std::ostream& err);

// Copies prop `kind` into `lit` (and its "glow" triangles into `glow`, 1.6
// times as bright, when a glow list is given), turned by `orientation` and
// moved to `position`; with onGround its lowest turned point sits at
// position.y. Triangles of the group named `skipGroup` are left out. False,
// with nothing appended, for a kind of 22 or more or a prop not loaded.
bool drawProp(const PropSet& props, int kind, const glm::vec3& position, const glm::mat3& orientation, bool onGround,
              VertexList* glow, const char* skipGroup, VertexList& lit);

// The props lying around a building site under construction, in the site's
// unturned frame around its plot centre (the town scenery turns them).
void drawSiteProps(const PropSet& props, const town::Site& site, VertexList& lit);

}  // namespace render
