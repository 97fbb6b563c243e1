/*
 * Loads the prop models into a PropSet and copies them, turned and moved, into vertex lists.
 * loadPropModels has to run first: it sets a loaded flag for each model, and drawProp refuses any
 * kind whose flag is off, which is how callers learn to draw something else. drawSiteProps lays
 * out a building site's tools through drawProp.
 */
#include "scene/props.h"

#include <glm/geometric.hpp>

#include <filesystem>
#include <system_error>

#include "asset_formats/asset_path.h"
#include "scene/scene_helpers.h"
#include "town/town.h"

namespace render {

// The order must match PropKind, because the position here is also the index into models and
// loaded: entry 19 is torch.smc, as PropKind::Torch is 19.
const std::array<const char*, kPropCount> kPropFiles = {
    "models/props/anvil.smc",         "models/props/hammer.smc",        "models/props/tongs.smc",
    "models/props/file.smc",          "models/props/chisel.smc",        "models/props/grindstone.smc",
    "models/props/magnifying_glass.smc", "models/props/lantern.smc",    "models/props/saw.smc",
    "models/props/mallet.smc",        "models/props/handplane.smc",     "models/props/handdrill.smc",
    "models/props/nail.smc",          "models/props/rope_bundle_A.smc", "models/props/rope_bundle_B.smc",
    "models/props/bucket_metal.smc",  "models/props/axe.smc",           "models/props/shovel.smc",
    "models/props/trowel.smc",        "models/props/torch.smc",         "models/props/torch_burnt.smc",
    "models/props/minecart.smc",
};

namespace {

// Absent is an answer (reported as missing); a test that fails for another
// reason is passed on.
bool fileExists(const std::string& path) {
  std::error_code ec;
  const bool there = std::filesystem::exists(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    throw std::filesystem::filesystem_error("exists", path, ec);
  }
  return there;
}

// first and count are in indices, not triangles, and the end is exclusive: first 6 and count 3
// hold i = 6 but not 9. A null group holds nothing. The sum is made in size_t so it can't wrap at
// 32 bits.
bool inGroup(const assets::ModelGroup* group, std::size_t i) {
  return group && i >= group->first && i < std::size_t{group->first} + group->count;
}

}  // namespace

int loadPropModels(PropSet& props, std::ostream& out, std::ostream& err) {
  int count = 0;
  for (int k = 0; k < kPropCount; ++k) {
    // Cleared before any test, so a prop that fails on a repeated load is not drawn from what an
    // earlier load left.
    props.loaded[k] = false;
    const std::string path = assets::assetPath(kPropFiles[k]);
    if (!fileExists(path)) {
      // Said by name: a prop drawn in boxes should be traceable to its file.
      err << kPropFiles[k] << ": missing (drawn in boxes)\n";
      continue;
    }
    std::string error;
    if (!assets::readModel(path, props.models[k], &error) || props.models[k].indices.size() < 3) {
      // An empty error text here means the reader gave no message, as with a model that was read
      // but has fewer than 3 indices.
      err << kPropFiles[k] << ": " << (error.empty() ? std::string("empty") : error) << " (drawn in boxes)\n";
      continue;
    }
    props.loaded[k] = true;
    ++count;
  }
  out << "props: " << count << " of " << kPropCount << " models\n";
  return count;
}

bool drawProp(const PropSet& props, int kind, const glm::vec3& position, const glm::mat3& orientation, bool onGround,
              VertexList* glow, const char* skipGroup, VertexList& lit) {
  if (kind < 0 || kind >= kPropCount || !props.loaded[kind]) return false;
  const assets::Model& model = props.models[kind];
  glm::vec3 at = position;
  if (onGround) {
    // Every vertex is measured after turning, including those of a skipped group. A lowest point
    // of -0.2 lifts the prop by 0.2.
    float lowest = 1e9f;
    for (const StaticVertex& v : model.vertices) lowest = std::min(lowest, (orientation * v.position).y);
    at.y -= lowest;
  }
  const assets::ModelGroup* glowGroup = glow ? assets::findGroup(model, "glow") : nullptr;
  const assets::ModelGroup* skipped = skipGroup ? assets::findGroup(model, skipGroup) : nullptr;
  const std::size_t indexCount = model.indices.size();
  // Still true: the prop counts as drawn, so the caller adds no boxes.
  if (indexCount < 3) return true;
  for (std::size_t i = 0; i + 2 < indexCount; i += 3) {
    // A triangle belongs to a group by its first index alone, and skipping is tested before
    // glowing, so it wins if the groups overlap.
    if (inGroup(skipped, i)) continue;
    const bool glowing = inGroup(glowGroup, i);
    VertexList& target = glowing ? *glow : lit;
    const std::uint32_t* tri = &model.indices[i];
    // The reader refuses indices past the vertices; a model made in code
    // might still hold one, and half a triangle would spoil the whole list.
    if (tri[0] >= model.vertices.size() || tri[1] >= model.vertices.size() || tri[2] >= model.vertices.size()) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      const StaticVertex& v = model.vertices[tri[k]];
      // Normals take the turn but not the move, since they are directions; normalising keeps them
      // at unit length.
      target.push_back({orientation * v.position + at, glm::normalize(orientation * v.normal),
                        glowing ? v.color * 1.6f : v.color});
    }
  }
  return true;
}

void drawSiteProps(const PropSet& props, const town::Site& site, VertexList& lit) {
  // Plots are 6 wide and the half step finds the centre: plotX 2 gives x0 = 15.
  const float x0 = (static_cast<float>(site.plotX) + 0.5f) * 6.0f, z0 = (static_cast<float>(site.plotZ) + 0.5f) * 6.0f;
  auto put = [&](PropKind kind, float dx, float dz, const glm::mat3& orientation) {
    // The result is ignored, so a prop that isn't loaded is simply absent from the site. With
    // onGround set, each prop rests at height 0.1 however it is turned.
    drawProp(props, static_cast<int>(kind), glm::vec3(x0 + dx, 0.1f, z0 + dz), orientation, true, nullptr, nullptr, lit);
  };
  put(PropKind::Shovel, 1.92f, 2.0f, tiltThenTurn(-1.5707964f, 0.2f));
  put(PropKind::RopeBundleA, -1.65f, 1.85f, turnY(0.4f));
  const auto building = static_cast<town::Building>(site.building);
  // These two buildings get a saw, a hammer and nails; every other building gets the bucket,
  // trowel, chisel and mallet.
  if (building == town::Building::CarpentersShed || building == town::Building::Corral) {
    put(PropKind::Saw, -0.55f, 1.9f, layAlongHeading(0.15f));
    put(PropKind::Hammer, 0.3f, 1.85f, layAlongHeading(0.8f));
    const float nails[3][2] = {{0.75f, 1.95f}, {0.84f, 1.83f}, {0.66f, 1.78f}};
    for (int i = 0; i < 3; ++i) put(PropKind::Nail, nails[i][0], nails[i][1], layAcrossHeading(1.9f * static_cast<float>(i)));
  } else {
    put(PropKind::BucketMetal, -0.85f, 1.85f, turnY(0.9f));
    put(PropKind::Trowel, -0.35f, 1.95f, layAcrossHeading(0.3f));
    put(PropKind::Chisel, 0.15f, 1.8f, layAcrossHeading(1.2f));
    put(PropKind::Mallet, 0.65f, 1.95f, layAlongHeading(-0.4f));
  }
}

}  // namespace render
