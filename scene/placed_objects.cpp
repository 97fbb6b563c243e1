/*
 * Turns the game's lists of placed things into lit triangles, glowing triangles and lights for one
 * frame. drawPlacedObjects walks the lists it is given, skips the null ones, and appends to its
 * output lists without clearing them. Movement and variety come from the given time and from ids,
 * so no animation state is kept between frames. Where a prop model can't be drawn, beams or boxes
 * take its place. addPebbleFlights draws nothing and only fills a list of flying pieces.
 */
#include "scene/placed_objects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "player/items.h"
#include "player/pebbles.h"
#include "scene/dynamic_scene.h"
#include "scene/ore_lumps.h"
#include "scene/scene_helpers.h"

namespace render {
namespace {

// The rope down the shaft of a new world hangs from the windlass.
const glm::vec3 kShaftRopeTop{0.0f, 0.15f, 1.55f};

// False, with nothing appended, when there is no prop set or the model is not loaded, so the
// caller can draw its own shape. No glow list is passed, so a model's glow triangles land in `lit`
// at their plain colour.
bool prop(const PlacedObjects& in, PropKind kind, const glm::vec3& at, const glm::mat3& turn, VertexList& lit) {
  return in.props && drawProp(*in.props, static_cast<int>(kind), at, turn, false, nullptr, nullptr, lit);
}

void drawRope(const PlacedObjects& in, const game::Rope& rope, VertexList& lit) {
  const glm::vec3 c = game::itemColor(static_cast<int>(game::ItemKind::Rope));
  const float h = static_cast<float>(rope.id % 97u);
  const float t = in.time;
  // Sway grows with length only up to 20: a rope of length 5 swings by 0.1, one of 20 or more by
  // 0.25.
  const float a = std::min(rope.length, 20.0f) * 0.01f + 0.05f;
  const glm::vec3 sway = glm::vec3(std::sin(0.7f * t + h), 0.0f, std::cos(0.53f * t + 1.3f * h)) * a;
  const glm::vec3& top = rope.top;
  glm::vec3 start = top;
  // A rope hung within 0.3 of the shaft top is wound on a beam above it and starts just under that
  // beam; elsewhere it hangs from a small iron box.
  if (glm::distance(top, kShaftRopeTop) <= 0.3f) {
    addBeam(lit, {-2.5f, 1.22f, top.z}, {2.5f, 1.22f, top.z}, 0.11f, 0.7f * kWoodColour);
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) {
        const float x = top.x - 0.09f + 0.06f * static_cast<float>(j);
        // Each of the four turns is a ring of four straight pieces, a quarter turn (1.5708) apart;
        // the 0.4 per turn keeps the corners of neighbouring rings from lining up.
        const float th = 1.5708f * static_cast<float>(k) + 0.4f * static_cast<float>(j);
        addBeam(lit, {x, 1.22f + 0.13f * std::sin(th), top.z + 0.13f * std::cos(th)},
                {x + 0.00156f, 1.22f + 0.13f * std::sin(th + 1.5708f), top.z + 0.13f * std::cos(th + 1.5708f)}, 0.022f,
                (0.9f - 0.05f * static_cast<float>(k % 2)) * c);
      }
    }
    addBoxAt(lit, {top.x + 0.02f, 1.06f, top.z + 0.02f}, glm::vec3(0.05f), 0.8f * c);
    start = {top.x, 1.05f, top.z};
  } else {
    addBoxAt(lit, top + glm::vec3(0.0f, -0.04f, 0.0f), {0.05f, 0.08f, 0.05f}, 2.0f * kDarkIron);
  }
  // Measured from rope.top even when the drawn rope starts at the windlass, so the lower end still
  // shows the rope's length.
  const glm::vec3 end = glm::vec3(top.x, top.y - rope.length, top.z) + sway;
  // The average carries half of the end's sway and 0.35 is taken back, so the middle moves by only
  // 0.15 of it and the rope bows instead of swinging like a rod.
  addTwistedRope(lit, start, (start + end) * 0.5f - 0.35f * sway, end, 0.03f, c);
}

void drawTorch(const PlacedObjects& in, const game::Torch& torch, VertexList& lit, VertexList& glow,
               std::vector<Light>& lights) {
  const glm::vec3 n = torch.normal;
  const glm::vec3 base = torch.point - 0.12f * n;
  // A level unit normal gives a lean of about 39 degrees upward. No unit normal can cancel the
  // 0.8, so there is always a direction to normalise.
  const glm::vec3 u = glm::normalize(n + glm::vec3(0.0f, 0.8f, 0.0f));
  const glm::vec3 tip = base + 0.32f * u;
  const float t = in.time;
  const float id = static_cast<float>(torch.id);
  float f;
  if (torch.hay) {
    addBeam(lit, base, tip - 0.08f * u, 0.018f, 0.8f * kWoodColour);
    const glm::vec3 hay = game::itemColor(static_cast<int>(game::ItemKind::Hay));
    for (int j = 0; j < 6; ++j) {
      // Steps of 1.047 (60 degrees) spread the six straws round the stick, and the cross product
      // keeps each offset square to it.
      const float psi = static_cast<float>(torch.id % 7u) + 1.047f * static_cast<float>(j);
      const glm::vec3 v = glm::normalize(glm::cross(u, glm::vec3(std::cos(psi), 0.3f, std::sin(psi))));
      addBeam(lit, tip - 0.14f * u + 0.03f * v, tip + 0.042f * v, 0.012f, hay * (0.6f + 0.06f * static_cast<float>(j)));
    }
    addBoxAt(lit, tip - 0.1f * u, {0.038f, 0.012f, 0.038f}, {0.3f, 0.2f, 0.12f});
    f = std::sin(0.3f * id + 6.1f * t) * std::sin(21.0f * t + id) * 0.25f + 0.75f;
    const float b = torch.burnLeft;
    // With less than 30 left the light fades, but never below 0.35 of its flicker: at 15 left,
    // with the sine at 0, the factor is 0.7 * 0.5 * 0.65 + 0.35 = 0.5775.
    if (b < 30.0f) f *= (std::sin(9.0f * t) * 0.3f + 0.7f) * std::max(b / 30.0f, 0.0f) * 0.65f + 0.35f;
    addBoxAt(glow, tip + glm::vec3(0.0f, 0.08f, 0.0f), {0.06f, 0.1f, 0.06f}, {1.6f, 1.056f, 0.32f});
  } else {
    if (!prop(in, PropKind::Torch, base, orientAlong(u, id), lit)) addBeam(lit, base, tip, 0.025f, 0.7f * kWoodColour);
    f = std::sin(5.3f * t + 0.7f * id) * std::sin(17.0f * t + id) * 0.15f + 0.85f;
    addBoxAt(glow, tip + glm::vec3(0.0f, 0.05f, 0.0f), {0.045f, 0.07f, 0.045f}, {1.6f, 0.96f, 0.32f});
  }
  // Kept from frame to frame, so asking for the keys allocates nothing.
  thread_local std::string key;
  const glm::vec3 colour = torch.hay ? glm::vec3(1.0f, 0.66f, 0.3f) : glm::vec3(1.0f, 0.62f, 0.3f);
  key.assign(torchKey(torch.hay ? 1 : 0)).append(".intensity");
  const float intensity = in.tuning ? in.tuning->get(key, 5.0f) : 5.0f;
  key.assign(torchKey(torch.hay ? 1 : 0)).append(".reach");
  const float reach = in.tuning ? in.tuning->get(key, 10.0f) : 10.0f;
  lights.push_back({tip + 0.1f * n + glm::vec3(0.0f, 0.12f, 0.0f), colour, intensity * f, reach});
}

void drawSupport(const PlacedObjects& in, const game::Support& support, VertexList& lit) {
  const glm::vec3 foot = support.position;
  float height = 3.0f;
  if (in.grid) {
    const game::RayHit hit = in.grid->raycast(foot + glm::vec3(0.0f, 0.1f, 0.0f), {0.0f, 1.0f, 0.0f}, 5.0f);
    // The ray starts 0.1 above the foot, so adding 0.3 runs the post 0.2 into the roof: a roof 2.4
    // up gives distance 2.3 and height 2.6. With no grid, or no hit within 5, the height stays 3.
    if (hit.hit) height = std::max(hit.distance + 0.3f, 1.0f);
  }
  addBoxAt(lit, foot + glm::vec3(0.0f, height * 0.5f, 0.0f), {0.11f, height * 0.5f, 0.11f}, kWoodColour);
  addBoxAt(lit, foot + glm::vec3(0.0f, height - 0.08f, 0.0f), {0.8f, 0.09f, 0.14f}, {0.378f, 0.27f, 0.162f});
}

void drawPlank(const game::Plank& plank, VertexList& lit) {
  // a is 1 for a plank along x and b for one along z; multiplying by them swaps length and width,
  // so one set of sizes serves both directions.
  const float a = plank.alongZ ? 0.0f : 1.0f, b = plank.alongZ ? 1.0f : 0.0f;
  const glm::vec3 p = game::itemColor(static_cast<int>(game::ItemKind::Plank));
  const float v = 0.9f + 0.1f * static_cast<float>(plank.id % 3u);
  const glm::vec3& at = plank.centre;
  for (const auto& [o, factor] : {std::pair{-0.125f, 1.0f}, std::pair{0.125f, 0.92f}}) {
    addBoxAt(lit, at + glm::vec3(b * o, -0.03f, a * o), {1.25f * a + 0.118f * b, 0.03f, 1.25f * b + 0.118f * a},
             factor * v * p);
  }
  for (const float k : {-1.0f, 1.0f}) {
    addBoxAt(lit, at + glm::vec3(1.1f * k * a, -0.08f, 1.1f * k * b), {0.04f * a + 0.25f * b, 0.02f, 0.25f * a + 0.04f * b},
             0.6f * p);
  }
}

void drawPile(const PlacedObjects& in, const game::Pile& pile, VertexList& lit, VertexList& glow,
              std::vector<Light>& lights) {
  const glm::vec3& at = pile.position;
  if (pile.leftPack) {
    addBoxAt(lit, at + glm::vec3(0.0f, 0.25f, 0.0f), {0.35f, 0.25f, 0.25f}, {0.504f, 0.36f, 0.216f});
    // g runs from 0 to 1, so the box glows at 0.5 to 1.5 times the beacon colour and the light's
    // strength goes from 0.8 to 1.4.
    const float g = 0.5f * std::sin(3.0f * in.time) + 0.5f;
    const glm::vec3 beacon(0.3f, 0.9f, 0.8f);
    addBoxAt(glow, at + glm::vec3(0.0f, 0.6f, 0.0f), glm::vec3(0.06f), (g + 0.5f) * beacon);
    lights.push_back({at + glm::vec3(0.0f, 0.8f, 0.0f), beacon, 0.6f * g + 0.8f, 5.0f});
    return;
  }
  addPilePebbles(lit, pile, in.pebbleSize);
  // k counts slots across all kinds, so a later kind carries on where the earlier one stopped, and
  // drawing ends at six units whatever the pile holds.
  int k = 0;
  for (int kind = 1; kind < game::kItemKindCount && k < 6; ++kind) {
    if (kind <= static_cast<int>(game::ItemKind::AncientGlass)) continue;  // the pebbles show them
    for (int unit = 0; unit < pile.contents[kind] && k < 6; ++unit, ++k) {
      // Slots fill in rows of three: k = 4 is the middle of the second row, with dx 0 and dy 0.32.
      const float col = static_cast<float>(k % 3 - 1), row = static_cast<float>(k / 3);
      const float dx = col * 0.22f, dy = 0.12f + 0.2f * row;
      // If the model can't be drawn, the rope falls through to the plain box below. The 0.12 taken
      // off puts the first row at the pile's own height.
      if (kind == static_cast<int>(game::ItemKind::Rope) &&
          prop(in, PropKind::RopeBundleB, at + glm::vec3(dx, dy - 0.12f, 0.0f),
               turnY(static_cast<float>(pile.id) + static_cast<float>(k)), lit)) {
        continue;
      }
      if (kind == static_cast<int>(game::ItemKind::Wood)) {
        const float alpha = static_cast<float>(pile.id % 16u) * 0.3927f;
        const glm::vec3 along(std::cos(alpha), 0.0f, std::sin(alpha));
        // The second row is shifted by half a log spacing, so its logs lie over the gaps of the
        // first.
        const float s = (col + 0.5f * row) * 0.189f;
        const glm::vec3 centre = at + s * glm::vec3(-std::sin(alpha), 0.0f, std::cos(alpha)) +
                                 glm::vec3(0.0f, 0.09f + 0.162f * row, 0.0f);
        const float shade = 0.85f + 0.05f * static_cast<float>((static_cast<std::uint32_t>(k) + pile.id) % 4u);
        addRope(lit, centre - 0.42f * along, centre + 0.42f * along, 0.09f,
                game::itemColor(kind) * shade, {0.72f, 0.58f, 0.4f}, 8);
        continue;
      }
      addBoxAt(lit, at + glm::vec3(dx, dy, 0.0f), glm::vec3(0.11f), game::itemColor(kind));
    }
  }
}

bool within60(const glm::vec3& a, const glm::vec3& b) { return glm::distance(a, b) <= 60.0f; }

}  // namespace

void addPilePebbles(VertexList& vertices, const game::Pile& pile, float pebbleSize) {
  for (const game::Pebble& p : pile.pebbles) {
    const glm::vec4 turn(p.orientation.x, p.orientation.y, p.orientation.z, p.orientation.w);
    addOrePiece(vertices, p.kind, p.variant, p.position, turn, 1.0f, pebbleSize);
  }
}

// The anchor decides only whether a pebble flies and for how long; the piece itself stores the
// taker's slot and animal, not the point. With no anchor function nothing is added.
void addPebbleFlights(const std::vector<game::FlyingPebble>& taken, const AnchorFn& anchor,
                      std::vector<FlyingPiece>& flying) {
  // Starts are 0.025 apart for up to 24 pebbles and closer beyond that, so the last one leaves
  // before 0.6: 60 pebbles go 0.01 apart.
  const float step = taken.empty() ? 0.0f : std::min(0.6f / static_cast<float>(taken.size()), 0.025f);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const game::Pebble& p = taken[i].pebble;
    const std::optional<glm::vec3> to = anchor ? anchor(taken[i].slot, taken[i].animal) : std::nullopt;
    if (!to) continue;
    FlyingPiece f;
    f.kind = p.kind;
    f.variant = p.variant;
    f.position = p.position;
    // glm::quat takes w first, unlike the x, y, z, w order that addPilePebbles hands on.
    f.rotation = glm::quat(p.orientation.w, p.orientation.x, p.orientation.y, p.orientation.z);
    const std::uint32_t h = static_cast<std::uint32_t>(i) * 0x9E37u - p.seed * 0x61C8864Fu;
    f.hash = h;
    // Three bytes of the hash become the axis. They are whole numbers, so after taking off 127.5
    // and adding 0.01 no component can be 0, and the vector can always be normalised.
    f.spinAxis = glm::normalize(glm::vec3(static_cast<float>(h & 0xFFu), static_cast<float>((h >> 8) & 0xFFu),
                                          static_cast<float>((h >> 16) & 0xFFu)) -
                                glm::vec3(127.5f) + glm::vec3(0.01f));
    f.targetSlot = taken[i].slot;
    f.targetAnimal = taken[i].animal;
    // Counted by place in the list, so a pebble left out above leaves its gap in the sequence.
    f.delay = static_cast<float>(i) * step;
    // From 0.22 at no distance to 0.64 at 6 or more; a taker 2 away gives 0.36.
    f.flightTime = 0.22f + 0.07f * std::min(glm::distance(p.position, *to), 6.0f);
    f.sourceSlot = -1;
    f.startScale = 1.0f;
    f.endScale = 0.25f;
    f.arcHeight = 0.3f;
    flying.push_back(f);
  }
}

void drawPlacedObjects(const PlacedObjects& in, VertexList& lit, VertexList& glow, std::vector<Light>& lights) {
  if (in.ropes) {
    for (const game::Rope& rope : *in.ropes) drawRope(in, rope, lit);
  }
  if (in.torches) {
    for (const game::Torch& torch : *in.torches) drawTorch(in, torch, lit, glow, lights);
  }
  if (in.burntTorches) {
    for (const game::Torch& torch : *in.burntTorches) {
      // The same foot and lean as in drawTorch, so a torch that burns out keeps its place and
      // tilt. No light is added for it.
      const glm::vec3 base = torch.point - 0.12f * torch.normal;
      const glm::vec3 u = glm::normalize(torch.normal + glm::vec3(0.0f, 0.8f, 0.0f));
      if (!prop(in, PropKind::TorchBurnt, base, orientAlong(u, static_cast<float>(torch.id)), lit)) {
        addBeam(lit, base, base + 0.3f * u, 0.025f, {0.08f, 0.07f, 0.06f});
      }
    }
  }
  if (in.supports) {
    for (const game::Support& support : *in.supports) drawSupport(in, support, lit);
  }
  if (in.planks) {
    for (const game::Plank& plank : *in.planks) {
      if (within60(plank.centre, in.player)) drawPlank(plank, lit);
    }
  }
  if (in.piles) {
    for (const game::Pile& pile : *in.piles) {
      if (within60(pile.position, in.player)) drawPile(in, pile, lit, glow, lights);
    }
  }
}

void addDigTargetOutline(const glm::ivec3& cell, float wear, bool targetActive, int targetTree, VertexList& glow) {
  if (targetTree >= 0 || !(targetActive || wear > 0.0f)) return;
  const float g = 0.6f * wear + 0.15f;
  const glm::vec3 colour = g * glm::vec3(0.9f, 0.8f, 0.6f);
  const glm::vec3 lo = 0.5f * glm::vec3(cell);
  constexpr float kCell = 0.5f, kEdge = 0.012f;
  // For each axis, its four edges: the other two coordinates at 0 or 1.
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int e = 0; e < 4; ++e) {
      glm::vec3 a = lo;
      // The two bits of e choose the near or far side on u and v: for axis 0, e = 3 is the edge at
      // high y and high z.
      a[u] += (e & 1) ? kCell : 0.0f;
      a[v] += (e & 2) ? kCell : 0.0f;
      glm::vec3 b = a;
      b[axis] += kCell;
      addBeam(glow, a, b, kEdge, colour);
    }
  }
}

}  // namespace render
