/*
 * Builds the animals and traders out of boxes and beams, appended to the caller's vertex lists
 * from the game state, which is only read. drawCreatures turns each animal's state into a pose
 * (growth, fleece, grazing, pack, rope end) and hands it to drawCreature, which lays out the parts
 * in the animal's own frame: feet at y = 0, nose towards +Z. Neck and head positions come from
 * creatureSkeleton, which creatureLeadPoint shares. The scale formula 0.55 + 0.45 * growth is
 * repeated in three places that must agree, or ropes and lanterns leave the body.
 */
#include "scene/creature_figures.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "game/game.h"
#include "scene/scene_helpers.h"

namespace render {
namespace {

// The figure fields of a species, by their figure names.
struct Figure {
  float backHeight, bodyLength, bodyWidth, bodyHeight, neckLength, neckThickness, headLength, earLength,
      legThickness, fleeceDepth;
  bool bellyPatch;
  glm::vec3 bellyColor, faceColor;
};

// The fields are filled by position, so this list must keep the order of Figure's declaration. The
// info's bodyHeight is the height of the back above the ground; the body box's own height is
// bodyWidths[1].
Figure figureOf(const game::SpeciesInfo& i) {
  return {i.bodyHeight,     i.bodyLength,     i.bodyWidths[0],  i.bodyWidths[1],  i.neckLength,
          i.proportions[0], i.proportions[1], i.proportions[2], i.proportions[3], i.proportions[4],
          i.figureFlag != 0, i.markings[0],    i.markings[1]};
}

void boxIn(VertexList& lit, const glm::mat4& frame, const glm::vec3& centre, const glm::vec3& half,
           const glm::vec3& colour) {
  addBox(lit, glm::translate(frame, centre), half, colour);
}

// Only the end points pass through the frame. The half width is used as given, so callers drawing
// in a scaled frame multiply it by the scale themselves.
void beamIn(VertexList& lit, const glm::mat4& frame, const glm::vec3& a, const glm::vec3& b, float halfWidth,
            const glm::vec3& colour) {
  addBeam(lit, transformPoint(frame, a), transformPoint(frame, b), halfWidth, colour);
}

}  // namespace

// A point is scaled first, then turned about +Y, then moved, so the scale never affects the
// position and the feet stay on the ground at any size. At a heading of zero the figure faces +Z.
glm::mat4 poseMatrix(const glm::vec3& position, float heading, float scale) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
  m = glm::rotate(m, heading, glm::vec3(0.0f, 1.0f, 0.0f));
  return glm::scale(m, glm::vec3(scale));
}

glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// Works in unscaled local metres. With back height 1, body length 1, neck 0.5 and head 0.4, the
// neck starts at y 0.94, z 0.42; standing, the head centre is at y 1.48, z 0.685, and grazing at y
// 0.31, z 1.0. The grazing drop follows the back height and not the neck length, so that the head
// comes near the ground.
CreatureSkeleton creatureSkeleton(const game::SpeciesInfo& info, bool grazing) {
  const float B = info.bodyHeight, L = info.bodyLength, N = info.neckLength, H = info.proportions[1];
  CreatureSkeleton s;
  s.neckBase = glm::vec3(0.0f, B - 0.06f, 0.42f * L);
  if (!grazing) {
    s.neckTop = glm::vec3(0.0f, B - 0.06f + N, 0.42f * L + 0.25f * N);
    s.headCentre = glm::vec3(0.0f, s.neckTop.y + 0.04f, s.neckTop.z + 0.35f * H);
  } else {
    s.neckTop = glm::vec3(0.0f, B - 0.06f - 0.55f * B, 0.42f * L + 0.8f * N);
    s.headCentre = glm::vec3(0.0f, s.neckTop.y - 0.08f, s.neckTop.z + 0.45f * H);
  }
  return s;
}

glm::vec3 coatColor(const game::Creature& animal) {
  const game::SpeciesInfo& info = game::speciesInfo(animal.species);
  if (!info.palette || info.paletteSize <= 0) return glm::vec3(0.6f);
  return info.coatColour(animal.coat);
}

// The local point is the end of the arm that drawTrader keeps still; the two must be changed
// together, or the rope ends away from the hand.
glm::vec3 traderHandPoint(const game::Trader& trader) {
  return transformPoint(poseMatrix(trader.shownPosition, trader.shownYaw, 1.0f), glm::vec3(0.3f, 0.95f, 0.05f));
}

glm::vec3 creatureLeadPoint(const game::Creature& animal, float growth) {
  const game::SpeciesInfo& info = game::speciesInfo(animal.species);
  // The standing skeleton is used whatever the animal is doing, so this point does not dip when
  // the drawn head goes down to graze.
  const glm::vec3 hc = creatureSkeleton(info, false).headCentre;
  const float s = 0.55f + 0.45f * std::clamp(growth, 0.0f, 1.0f);
  return transformPoint(poseMatrix(animal.shownPosition, animal.shownYaw, s),
                        glm::vec3(0.0f, hc.y - 0.05f, hc.z + 0.2f * info.proportions[1]));
}

void drawCreature(VertexList& lit, const game::Creature& animal, const CreaturePose& pose) {
  const game::SpeciesInfo& info = game::speciesInfo(animal.species);
  const Figure f = figureOf(info);
  // 1. Size, colours, fleece.
  const float s = 0.55f + 0.45f * std::clamp(pose.growth, 0.0f, 1.0f);
  const glm::mat4 M = poseMatrix(animal.shownPosition, animal.shownYaw, s);
  const glm::vec3 c = coatColor(animal);
  // A face colour of pure black means none is set; the face is then a slightly darkened coat.
  const glm::vec3 D = f.faceColor == glm::vec3(0.0f) ? 0.92f * c : f.faceColor;
  // A is the wool's thickness added to the body on each side. A quarter of the depth remains at
  // fleece 0, so a shorn animal is thinner but not bare.
  const float A = (0.25f + 0.75f * std::clamp(pose.fleece, 0.0f, 1.0f)) * f.fleeceDepth;
  const float y0 = f.backHeight - 0.5f * f.bodyHeight;

  // 2. Body, belly and tail.
  boxIn(lit, M, {0.0f, y0, 0.0f}, {0.5f * f.bodyWidth + A, 0.5f * f.bodyHeight + A, 0.5f * f.bodyLength + A}, c);
  if (f.bellyPatch) {
    boxIn(lit, M, {0.0f, y0 - 0.42f * f.bodyHeight, 0.0f}, {0.46f * f.bodyWidth, 0.08f, 0.42f * f.bodyLength},
          f.bellyColor);
  }
  boxIn(lit, M, {0.0f, y0 + 0.2f * f.bodyHeight, -(0.5f * f.bodyLength + A + 0.04f)}, {0.5f * A + 0.05f, 0.3f * A + 0.1f, 0.05f},
        0.9f * c);

  // 3. Legs: right hind, left hind, right fore, left fore; a pacing gait.
  const float hy = y0 - 0.3f * f.bodyHeight;
  // The swing reaches half a radian at a gait of 1.5 or more and shrinks in proportion below it,
  // so a halting animal's legs settle straight: at gait 0.75 the limit is 0.25.
  const float w = 0.5f * std::sin(animal.walkPhase) * std::min(animal.gait / 1.5f, 1.0f);
  const glm::vec3 base = f.bellyPatch ? f.bellyColor : c;
  for (int leg = 0; leg < 4; ++leg) {
    const float x = (leg % 2 == 0 ? -1.0f : 1.0f) * 0.32f * f.bodyWidth;
    const float z = (leg < 2 ? -1.0f : 1.0f) * 0.36f * f.bodyLength;
    // The sign depends on the side alone, so fore and hind legs of one side move together.
    const float phi = x > 0.0f ? w : -w;
    const glm::vec3 hip(x, hy, z);
    // Thigh and shin are each half the hip height, so a straight leg ends exactly at y = 0. The
    // shin turns by only 0.6 of the angle, which bends the knee; at phi = 0.5 the foot rises by
    // about 0.08 of the hip height.
    const glm::vec3 knee = hip + glm::vec3(0.0f, -0.5f * hy * std::cos(phi), 0.5f * hy * std::sin(phi));
    const glm::vec3 foot = knee + glm::vec3(0.0f, -0.5f * hy * std::cos(0.6f * phi), 0.5f * hy * std::sin(0.6f * phi));
    beamIn(lit, M, hip, knee, 0.6f * f.legThickness * s * (2.0f * A + 1.0f), f.bellyPatch ? c : 0.95f * c);
    beamIn(lit, M, knee, foot + glm::vec3(0.0f, 0.02f, 0.0f), 0.5f * f.legThickness * s, 0.855f * base);
    boxIn(lit, M, foot + glm::vec3(0.0f, 0.02f, 0.025f), {0.55f * f.legThickness, 0.02f, 0.85f * f.legThickness},
          {0.12f, 0.1f, 0.09f});
  }

  // 4. Neck.
  const CreatureSkeleton sk = creatureSkeleton(info, pose.grazing);
  beamIn(lit, M, sk.neckBase, sk.neckTop, (0.6f * f.neckThickness + 0.5f * A) * s, c);

  // 5. Head, in its own frame along the neck's line.
  glm::vec3 d = sk.headCentre - sk.neckTop;
  d.z += 0.001f;
  d = glm::normalize(d);
  // Positive when the line from neck to head points down, which matches a positive turn about +X.
  // Grazing takes the whole angle; standing takes 0.3 of it, so the face stays nearly level. With
  // a head length of 0.4 that is about 0.42 rad down, against 0.08 rad up.
  const float theta = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z));
  const glm::mat4 head =
      glm::rotate(glm::translate(M, sk.headCentre), (pose.grazing ? 1.0f : 0.3f) * theta, glm::vec3(1.0f, 0.0f, 0.0f));
  const float H = f.headLength;
  boxIn(lit, head, {0.0f, 0.0f, 0.0f}, {0.4f * A + 0.065f, 0.3f * A + 0.07f, 0.3f * H}, A > 0.01f ? c : D);
  boxIn(lit, head, {0.0f, -0.03f, 0.38f * H}, {0.065f, 0.06f, 0.22f * H}, D);
  boxIn(lit, head, {0.0f, -0.035f, 0.6f * H}, {0.05f, 0.04f, 0.012f}, 0.45f * D);
  for (const float sigma : {-1.0f, 1.0f}) {
    // The 0.3 * A matches the growth of the head box, so the ears rise with the wool and are not
    // buried in it. Each ear turns about its own centre, its tip leaning inwards.
    const glm::mat4 ear = glm::rotate(
        glm::translate(head, glm::vec3(0.055f * sigma, 0.5f * f.earLength + 0.09f + 0.3f * A, -0.12f * H)),
        0.18f * sigma, glm::vec3(0.0f, 0.0f, 1.0f));
    addBox(lit, ear, {0.022f, 0.5f * f.earLength, 0.03f}, 0.85f * D);
  }
  for (const float sigma : {-1.0f, 1.0f}) {
    boxIn(lit, head, {0.07f * sigma, 0.035f, 0.18f * H}, glm::vec3(0.012f), {0.05f, 0.04f, 0.04f});
  }
  // A band round the muzzle marks every animal that is not wild. It is 5 mm larger than the muzzle
  // box on each side, so that it shows.
  if (!animal.is(game::CreatureState::Wild)) {
    boxIn(lit, head, {0.0f, -0.03f, 0.32f * H}, {0.07f, 0.065f, 0.014f}, {0.55f, 0.12f, 0.1f});
  }

  // 6. Saddle bags and cloth.
  if (pose.packShown) {
    for (const float sigma : {-1.0f, 1.0f}) {
      boxIn(lit, M, {sigma * (0.5f * f.bodyWidth + 0.1f), y0 + 0.02f, 0.0f}, {0.09f, 0.18f, 0.26f}, {0.36f, 0.26f, 0.16f});
    }
    boxIn(lit, M, {0.0f, f.backHeight + 0.03f, 0.0f}, {0.5f * f.bodyWidth + 0.12f, 0.03f, 0.22f}, {0.45f, 0.15f, 0.12f});
  }

  // 7. The lead rope, sagging to the hand.
  if (pose.hasLead) {
    // The head frame already holds position and scale, so K is in world space like the anchor, and
    // the rope is drawn without the animal's frame.
    const glm::vec3 K = transformPoint(head, glm::vec3(0.0f, -0.08f, 0.2f * H));
    const glm::vec3 Q = pose.leadAnchor;
    // The sag is 12% of the span, 0.24 m over 2 m, and stops growing at 0.4 m.
    const float g = std::min(0.12f * glm::length(Q - K), 0.4f);
    const glm::vec3 mid = (K + Q) * 0.5f - glm::vec3(0.0f, g, 0.0f);
    addBeam(lit, K, mid, 0.008f, {0.55f, 0.45f, 0.3f});
    addBeam(lit, mid, Q, 0.008f, {0.55f, 0.45f, 0.3f});
  }
}

void drawTrader(VertexList& lit, const game::Trader& trader) {
  const glm::mat4 M = poseMatrix(trader.shownPosition, trader.shownYaw, 1.0f);
  // The legs swing by opposite angles from hips at 0.85 m. With a leg of 0.82 m the foot hangs at
  // 0.03 m when standing.
  const float c = 0.45f * std::sin(trader.walkPhase) * std::min(trader.gait, 1.0f);
  for (const float f : {-1.0f, 1.0f}) {
    const glm::vec3 foot(0.1f * f, 0.85f - 0.82f * std::cos(f * c), 0.82f * std::sin(f * c));
    beamIn(lit, M, {0.1f * f, 0.85f, 0.0f}, foot, 0.075f, {0.18f, 0.16f, 0.15f});
    boxIn(lit, M, foot + glm::vec3(0.0f, 0.04f, 0.04f), {0.07f, 0.04f, 0.12f}, {0.12f, 0.09f, 0.07f});
  }
  boxIn(lit, M, {0.0f, 1.15f, 0.0f}, {0.24f, 0.32f, 0.14f}, {0.44f, 0.16f, 0.112f});
  boxIn(lit, M, {0.0f, 1.22f, 0.0f}, {0.38f, 0.26f, 0.2f}, {0.55f, 0.2f, 0.14f});
  for (const float y : {1.08f, 1.22f}) boxIn(lit, M, {0.0f, y, 0.0f}, {0.385f, 0.025f, 0.205f}, {0.85f, 0.7f, 0.35f});
  boxIn(lit, M, {0.0f, 1.6f, 0.0f}, {0.12f, 0.13f, 0.12f}, {0.62f, 0.45f, 0.34f});
  boxIn(lit, M, {0.0f, 1.74f, 0.0f}, {0.28f, 0.02f, 0.28f}, {0.22f, 0.18f, 0.14f});
  boxIn(lit, M, {0.0f, 1.82f, 0.0f}, {0.13f, 0.08f, 0.13f}, {0.264f, 0.216f, 0.168f});
  boxIn(lit, M, {0.0f, 1.25f, -0.3f}, {0.22f, 0.24f, 0.12f}, {0.5f, 0.42f, 0.28f});
  beamIn(lit, M, {0.32f, 1.38f, 0.0f}, {0.3f, 0.95f, 0.05f}, 0.05f, {0.495f, 0.18f, 0.126f});
  beamIn(lit, M, {-0.32f, 1.38f, 0.0f}, {-0.34f, 0.95f, -0.02f - 0.2f * c}, 0.05f, {0.495f, 0.18f, 0.126f});
}

void drawCreatures(const game::Game& game, const CreatureView& view, VertexList& lit, VertexList& glow,
                   std::vector<Light>& lights) {
  const tuning::Table& tuning = *game.tuning;
  const game::SpeciesParams params[2] = {game::speciesParams(tuning, 0), game::speciesParams(tuning, 1)};
  std::vector<std::int32_t> leading;  // traders who already lead an animal this frame
  // Counts six-second turns for the grazing choice below. Negative times are raised to zero first,
  // since converting a negative float to an unsigned integer is undefined.
  const std::uint32_t turn = static_cast<std::uint32_t>(std::max(view.time, 0.0f) / 6.0f);
  for (const game::Creature& c : game.world.creatures) {
    if (glm::length(c.shownPosition - view.eye) > 260.0f) continue;
    const game::SpeciesInfo& info = game::speciesInfo(c.species);
    const game::SpeciesParams& p = params[c.species == 1 ? 1 : 0];
    // Growth is the share of the growing time that has passed: born in expedition 3, adult after
    // 4, an animal in expedition 5 has growth 0.5 and is drawn at 0.775 of full size. The test for
    // fewer than 2 also keeps a zero out of the division.
    CreaturePose pose;
    // Animals that grow up within an expedition are drawn adult from birth.
    pose.growth = p.adultExpeditions < 2
                      ? 1.0f
                      : std::clamp(static_cast<float>(static_cast<std::int64_t>(game.world.expedition) - c.birthExpedition) /
                                       static_cast<float>(p.adultExpeditions),
                                   0.0f, 1.0f);
    pose.fleece = info.shearable ? std::clamp(static_cast<float>(c.fleece) / static_cast<float>(p.fleeceExpeditions), 0.0f, 1.0f)
                                 : 1.0f;
    // Replaces the value just worked out: wild animals and those for sale carry a nearly full
    // fleece whatever their counter says.
    if (c.is(game::CreatureState::Wild) || c.isForSale()) pose.fleece = 0.85f;
    // An idle animal grazes in one turn out of three, chosen from its id and the clock, so nothing
    // need be stored and consecutive ids take different turns. Id 4 grazes in turn 2, from 12 to
    // 18 seconds, as 28 + 2 divides by 3.
    pose.grazing = c.gait < 0.1f && !c.is(game::CreatureState::Led) && !c.isForSale() &&
                   (7u * static_cast<std::uint32_t>(c.id) + turn) % 3u == 0u;
    pose.packShown = info.hasPack && (!c.pack.empty() || c.is(game::CreatureState::Led));
    if (c.is(game::CreatureState::Led) && c.leader >= 0) {
      // A leader number past the last slot is held to that slot, which keeps the array access in
      // range. The local player's place comes from the view and not from the player record, so the
      // rope follows what is on screen.
      const int slot = std::min<int>(c.leader, game::kMaxPlayers - 1);
      const bool local = slot == game.localSlot;
      const game::Player& leader = game.players[static_cast<std::size_t>(slot)];
      const glm::vec3 at = local ? view.localPosition : leader.shownPosition;
      const float h = local ? view.localYaw : leader.shownYaw;
      pose.leadAnchor = heldItemPoint(at, h);  // the rope runs to the leader's hand
      pose.hasLead = true;
    } else if (c.isForSale() && std::find(leading.begin(), leading.end(), c.traderId) == leading.end()) {
      // The first animal in list order takes its trader's rope and the trader's others go without.
      // A trader who is not found is not noted, and the animal is drawn with no rope.
      const auto t = std::find_if(game.traders.begin(), game.traders.end(),
                                  [&](const game::Trader& tr) { return tr.id == c.traderId; });
      if (t != game.traders.end()) {
        leading.push_back(c.traderId);
        pose.leadAnchor = traderHandPoint(*t);
        pose.hasLead = true;
      }
    }
    drawCreature(lit, c, pose);
    if (c.lantern) {
      const float s = 0.55f + 0.45f * pose.growth;
      // The fourth component is 0 because this is an offset: it turns with the animal and is then
      // added to the position. The offset shrinks with a young animal, but the lantern's own boxes
      // keep their size.
      const glm::vec3 L = c.shownPosition + glm::vec3(glm::rotate(glm::mat4(1.0f), c.shownYaw, glm::vec3(0, 1, 0)) *
                                                      glm::vec4(0.38f * s, s, 0.3f * s, 0.0f));
      addBoxAt(lit, L + glm::vec3(0.0f, 0.12f, 0.0f), {0.07f, 0.015f, 0.07f}, {0.12f, 0.11f, 0.1f});
      addBoxAt(lit, L - glm::vec3(0.0f, 0.1f, 0.0f), {0.07f, 0.015f, 0.07f}, {0.12f, 0.11f, 0.1f});
      addBoxAt(glow, L, {0.05f, 0.09f, 0.05f}, {1.4f, 1.092f, 0.672f});
      Light light;
      light.position = L;
      light.color = {1.0f, 0.78f, 0.48f};
      light.intensity = tuning.get("lantern.intensity", 3.0f);
      light.reach = tuning.get("lantern.reach", 9.0f);
      lights.push_back(light);
    }
  }
  for (const game::Trader& t : game.traders) {
    if (glm::length(t.shownPosition - view.eye) <= 300.0f) drawTrader(lit, t);
  }
}

}  // namespace render
