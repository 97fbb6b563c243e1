// The lift and the Storehouse on screen (see lift_drawing.h).
#include "scene/lift_drawing.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "game/lift_controls.h"
#include "player/items.h"
#include "scene/mesh_primitives.h"
#include "scene/ore_lumps.h"
#include "town/lift.h"
#include "town/yard_shapes.h"
#include "world/cell_grid.h"

namespace render {
namespace {

constexpr float kPi = 3.14159265f;
const glm::vec3 kWood(0.42f, 0.3f, 0.18f);
const glm::vec3 kDarkIron(0.16f, 0.16f, 0.18f);
const glm::vec3 kCord(0.4f, 0.33f, 0.22f);
const glm::vec3 kIron(0.32f, 0.32f, 0.36f);
const glm::vec3 kPulleySide(0.416f, 0.416f, 0.468f);

void boxAt(VertexList& list, const glm::vec3& centre, const glm::vec3& half, const glm::vec3& colour) {
  addBoxAt(list, centre, half, colour, 0.0f);
}

// The centre and half sizes are in the frame's own axes, so a box drawn this way tilts and moves
// with the frame.
void boxIn(VertexList& list, const glm::mat4& frame, const glm::vec3& centre, const glm::vec3& half,
           const glm::vec3& colour) {
  addBox(list, glm::translate(frame, centre), half, colour);
}

glm::vec3 worldPoint(const glm::mat4& m, const glm::vec3& local) { return glm::vec3(m * glm::vec4(local, 1.0f)); }

bool stillFlying(const FlyingPiece& f) { return !f.done(); }

// Bells 0 to 2 are the stations', 3 is the cage's cord and 4 the top signal bell. The times are
// subtracted before the narrowing to float, so a large clock value costs the swing no precision at
// that step.
float swingOf(const LiftDrawInput& in, int bell) {
  return game::bellSwing(static_cast<float>(in.now - in.swingStart[static_cast<std::size_t>(bell)]));
}

}  // namespace

void addOreLump(VertexList& list, int kind, int variant, const glm::vec3& position, const glm::quat& rotation,
                float scale, float pebbleSize) {
  addOrePiece(list, kind, variant, position, {rotation.x, rotation.y, rotation.z, rotation.w}, scale, pebbleSize);
}

// ---------------------------------------------------------------------------
// The shaft head
// ---------------------------------------------------------------------------

void drawShaftHead(VertexList& lit, float cageY) {
  // Collar and headframe; the front (+z) of the collar is open.
  boxAt(lit, {0.0f, 0.55f, -2.4f}, {2.19f, 0.55f, 0.2f}, kWood);
  // The side boards' inner faces lie at 2.2 from the middle, just beyond the back board's ends at
  // 2.19, so the boxes meet without cutting into each other.
  boxAt(lit, {-2.4f, 0.55f, 0.0f}, {0.2f, 0.55f, 2.6f}, kWood);
  boxAt(lit, {2.4f, 0.55f, 0.0f}, {0.2f, 0.55f, 2.6f}, kWood);
  for (int i = 0; i < 4; ++i) {
    const town::YardBox& leg = town::kHeadframeLegs[static_cast<std::size_t>(i)];
    boxAt(lit, leg.centre(), leg.half(), (0.9f + 0.03f * static_cast<float>(i)) * kWood);
  }
  boxAt(lit, {0.0f, 7.1f, -2.4f}, {2.7f, 0.25f, 0.25f}, kWood);
  boxAt(lit, {0.0f, 7.1f, 2.4f}, {2.7f, 0.25f, 0.25f}, kWood);
  // A half length of 2.14 stops these beams just short of the cross beams' inner faces at 2.15.
  boxAt(lit, {-2.4f, 7.12f, 0.0f}, {0.2f, 0.2f, 2.14f}, {0.399f, 0.285f, 0.171f});
  boxAt(lit, {2.4f, 7.12f, 0.0f}, {0.2f, 0.2f, 2.14f}, {0.399f, 0.285f, 0.171f});
  const glm::vec3 brace(0.336f, 0.24f, 0.144f);
  addBeam(lit, {-2.4f, 1.2f, -2.4f}, {-2.4f, 6.8f, 2.4f}, 0.07f, brace);
  addBeam(lit, {2.4f, 1.2f, -2.4f}, {2.4f, 6.8f, 2.4f}, 0.07f, brace);
  addBeam(lit, {-2.4f, 1.2f, -2.4f}, {2.4f, 6.8f, -2.4f}, 0.07f, brace);
  boxAt(lit, {-0.45f, 7.45f, 0.0f}, {0.1f, 0.1f, 2.62f}, {0.357f, 0.255f, 0.153f});
  boxAt(lit, {0.45f, 7.45f, 0.0f}, {0.1f, 0.1f, 2.62f}, {0.357f, 0.255f, 0.153f});

  // The sheave turns with the rope.
  const glm::vec3 c(0.0f, 8.15f, -0.9f);
  // Rope length over radius gives the angle, so the rim moves as far as the cage: at cageY -9 the
  // wheel has turned 10 radians.
  const float phi = -cageY / 0.9f;
  auto rim = [&](float a) { return c + 0.9f * glm::vec3(0.0f, std::cos(a), std::sin(a)); };
  addRope(lit, {-0.5f, 8.15f, -0.9f}, {0.5f, 8.15f, -0.9f}, 0.05f, kIron, {0.4f, 0.4f, 0.45f}, 8);
  boxAt(lit, {-0.45f, 7.75f, -0.9f}, {0.08f, 0.3f, 0.12f}, {0.256f, 0.256f, 0.288f});
  boxAt(lit, {0.45f, 7.75f, -0.9f}, {0.08f, 0.3f, 0.12f}, {0.256f, 0.256f, 0.288f});
  addRope(lit, {-0.08f, 8.15f, -0.9f}, {0.08f, 8.15f, -0.9f}, 0.16f, {0.384f, 0.384f, 0.432f}, {0.48f, 0.48f, 0.54f}, 10);
  for (int i = 0; i < 16; ++i) {
    // Alternating light and dark segments let the turning show on a rim that would otherwise look
    // the same at every angle; the one red spoke below does the same for the spokes.
    const float k = i % 2 == 0 ? 2.8f : 2.0f;
    addBeam(lit, rim(static_cast<float>(i + 1) * kPi / 8.0f + phi), rim(static_cast<float>(i) * kPi / 8.0f + phi), 0.06f,
            k * glm::vec3(0.16f, 0.16f, 0.18f));
  }
  for (int i = 0; i < 6; ++i) {
    addBeam(lit, c, rim(static_cast<float>(i) * kPi / 3.0f + phi), 0.035f,
            i == 0 ? glm::vec3(0.55f, 0.12f, 0.08f) : kPulleySide);
  }
  // The cord rises at z = 0 and leaves at z = -1.8, the sheave's front and back edges (-0.9 plus
  // and minus its radius 0.9), then runs down to the top of the winch drum. Moving or resizing the
  // wheel means moving these ends too.
  addBeam(lit, {0.0f, 6.6f, 0.0f}, {0.0f, 8.15f, 0.0f}, 0.025f, kCord);
  addBeam(lit, {0.0f, 8.15f, -1.8f}, {0.0f, 0.9f, -3.5f}, 0.025f, kCord);

  // The winch behind the shaft: drum, staves, trestle and crank.
  const float psi = -cageY / 0.28f;
  addRope(lit, {-0.55f, 0.6f, -3.5f}, {0.55f, 0.6f, -3.5f}, 0.28f, {0.3f, 0.27f, 0.24f}, {0.294f, 0.21f, 0.126f}, 12);
  for (int i = 0; i < 4; ++i) {
    // psi uses the drum's radius of 0.28, so the drum turns faster than the sheave for the same
    // rope: 10 radians at cageY -2.8. The staves sit at 0.29, just proud of the drum, and show
    // that turn.
    const float t = static_cast<float>(i) * kPi / 2.0f + psi;
    const float y = 0.6f + 0.29f * std::cos(t), z = -3.5f + 0.29f * std::sin(t);
    addBeam(lit, {0.55f, y, z}, {-0.55f, y, z}, 0.02f, kIron);
  }
  for (const float x : {-0.7f, 0.7f}) {
    addBeam(lit, {x, 0.0f, -3.1f}, {x, 0.6f, -3.5f}, 0.05f, {0.315f, 0.225f, 0.135f});
    addBeam(lit, {x, 0.0f, -3.9f}, {x, 0.6f, -3.5f}, 0.05f, {0.315f, 0.225f, 0.135f});
  }
  addBeam(lit, {0.55f, 0.6f, -3.5f}, {0.75f, 0.6f, -3.5f}, 0.03f, kIron);
  // The crank shares the drum's angle. Its handle runs along x from the arm's end, so it stays
  // level through the whole turn.
  const glm::vec3 arm(0.75f, 0.6f + 0.32f * std::cos(psi), -3.5f + 0.32f * std::sin(psi));
  addBeam(lit, {0.75f, 0.6f, -3.5f}, arm, 0.03f, kIron);
  addBeam(lit, arm, {0.97f, arm.y, arm.z}, 0.025f, {0.336f, 0.24f, 0.144f});
}

// ---------------------------------------------------------------------------
// The lift
// ---------------------------------------------------------------------------

void drawBell(VertexList& lit, const glm::vec3& p, float a, float k) {
  // At a = 0 the bell hangs straight down, and a swing tilts it in the y-z plane. The three
  // sections widen along this direction and overlap by 0.01 k, so no gap opens between them at any
  // tilt.
  const glm::vec3 d(0.0f, -std::cos(a), std::sin(a));
  addRope(lit, p, p + 0.07f * k * d, 0.045f * k, {0.558f, 0.432f, 0.198f}, {0.62f, 0.48f, 0.22f}, 8);
  addRope(lit, p + 0.06f * k * d, p + 0.15f * k * d, 0.08f * k, {0.62f, 0.48f, 0.22f}, {0.372f, 0.288f, 0.132f}, 10);
  addRope(lit, p + 0.14f * k * d, p + 0.19f * k * d, 0.105f * k, {0.651f, 0.504f, 0.231f}, {0.31f, 0.24f, 0.11f}, 10);
}

void drawLift(VertexList& lit, VertexList& glow, const LiftDrawInput& in) {
  // The game pointer is read without a test, so the caller must set it.
  const game::Game& g = *in.game;
  const town::Lift& lift = g.lift;
  const int level = g.world.town.liftLevel;
  const float y = lift.cageY;

  // The top's bell post stands even while the winch is broken.
  boxAt(lit, {3.2f, 1.3f, -3.2f}, {0.08f, 1.3f, 0.08f}, {0.378f, 0.27f, 0.162f});
  boxAt(lit, {3.2f, 0.03f, -3.2f}, {0.22f, 0.03f, 0.22f}, {0.252f, 0.18f, 0.108f});

  // The cage: floor, corner posts with their cables, the bell post.
  boxAt(lit, {0.0f, y - 0.15f, 0.0f}, {1.95f, 0.15f, 1.95f}, level > 0 ? kWood : glm::vec3(0.21f, 0.15f, 0.09f));
  for (const float x : {-1.8f, 1.8f}) {
    for (const float z : {-1.8f, 1.8f}) {
      boxAt(lit, {x, y + 0.6f, z}, {0.06f, 0.6f, 0.06f}, kIron);
      // The four cables meet at height 6.6 over the shaft's middle, where the cord from the sheave
      // ends; the two heights must change together.
      addBeam(lit, {x, y + 1.2f, z}, {0.0f, 6.6f, 0.0f}, 0.02f, kDarkIron);
    }
  }
  boxAt(lit, {0.0f, y + 1.0f, -1.7f}, {0.08f, 1.0f, 0.08f}, {0.48f, 0.48f, 0.54f});
  // At level 0 only the bell post and the bare cage are drawn. Everything below, from the lamp to
  // the whim's rope, can count on a level of at least 1.
  if (level <= 0) return;
  boxAt(glow, {0.0f, y + 2.05f, -1.7f}, glm::vec3(0.07f),
        lift.inMotion() ? glm::vec3(1.0f, 0.5f, 0.1f) : glm::vec3(0.2f, 0.9f, 0.3f));

  // The stations below: post, arm and lantern.
  for (int j = 1; j <= std::min(level, 2); ++j) {
    const float f = town::layerFloorY(j);
    boxAt(lit, {3.2f, f + 1.2f, -3.2f}, {0.08f, 1.2f, 0.08f}, kWood);
    addBeam(lit, {3.2f, f + 2.36f, -3.2f}, {2.95f, f + 2.36f, -2.95f}, 0.03f, {0.336f, 0.24f, 0.144f});
    const float turn = 0.4f;
    // The columns of a turn of 0.4 radians about the vertical axis, for the lantern model.
    const glm::mat3 yaw(glm::vec3(std::cos(turn), 0.0f, -std::sin(turn)), glm::vec3(0.0f, 1.0f, 0.0f),
                        glm::vec3(std::sin(turn), 0.0f, std::cos(turn)));
    // The plain box stands in when there is no prop callback or when it returns false. The
    // callback is tested first so that an unset one is never called.
    if (!(in.prop && in.prop(7, {3.0f, f + 2.0f, -3.0f}, yaw))) {
      boxAt(lit, {3.2f, f + 2.4f, -3.2f}, glm::vec3(0.12f), {0.18f, 0.16f, 0.12f});
    }
  }

  // Every station's bell with its bracket and cord.
  for (int s = 0; s <= std::min(level, 2); ++s) {
    // This loop starts at 0, so unlike the lanterns it includes the top station. A level above 2
    // still gives only stations 0 to 2.
    const float e = town::stationFloorY(s) + 2.05f;
    const float swing = swingOf(in, s);
    addBeam(lit, {3.2f, e, -3.2f}, {2.9f, e, -2.95f}, 0.025f, {0.336f, 0.24f, 0.144f});
    drawBell(lit, {2.9f, e, -2.95f}, swing, 0.8f);
    // The cord starts just inside the bell's mouth, and its lower end and the toggle take the same
    // sideways shift, so they stay joined as the bell swings.
    addBeam(lit, {2.9f, e - 0.14f, -2.95f}, {2.9f, e - 0.95f, -2.95f + 0.06f * swing}, 0.008f, kCord);
    boxAt(lit, {2.9f, e - 0.98f, -2.95f + 0.06f * swing}, {0.025f, 0.04f, 0.025f}, {0.252f, 0.18f, 0.108f});
  }
  drawBell(lit, town::kTopSignalBell, swingOf(in, 4), 1.0f);

  // The cage's cord and the hand line.
  const float h = y + 2.0f;
  addBeam(lit, {0.0f, h, -1.7f}, {0.0f, h + 0.5f, -1.7f}, 0.02f, kIron);
  addBeam(lit, {0.0f, h + 0.5f, -1.7f}, {0.05f * swingOf(in, 3), h, -1.58f}, 0.008f, kCord);
  boxAt(lit, {0.0f, h - 0.35f, -1.62f}, {0.06f, 0.025f, 0.03f}, {0.294f, 0.21f, 0.126f});
  // The line hangs from a fixed point at 6.9. Once the cage has lifted h to that height there is
  // nothing left to hang, so it is left out.
  if (h < 6.9f) addBeam(lit, {0.12f, h - 0.35f, -1.62f}, {0.12f, 6.9f, -1.7f}, 0.012f, kCord);

  // The counterweight rises as the cage goes down to the deepest stop.
  const float deepest = town::stationStopY(std::max(level, 1));
  // The result runs from 0.55 to 6.15. With the deepest stop at -20 and the cage at -5, a quarter
  // of the travel gives 1.95. Capping the divisor at -1 keeps it negative and away from zero, and
  // a cage above y = 0 clamps to the bottom.
  const float w = std::clamp(y / std::min(deepest, -1.0f), 0.0f, 1.0f) * 5.6f + 0.55f;
  for (const float dx : {-0.32f, 0.32f}) boxAt(lit, {-1.4f + dx, 3.5f, -2.95f}, {0.035f, 3.5f, 0.035f}, {0.294f, 0.21f, 0.126f});
  boxAt(lit, {-1.4f, w, -2.95f}, {0.26f, 0.32f, 0.2f}, {0.315f, 0.225f, 0.135f});
  boxAt(lit, {-1.4f, w + 0.2f, -2.95f}, {0.24f, 0.06f, 0.19f}, {0.36f, 0.35f, 0.33f});
  for (const float dy : {-0.2f, 0.2f}) boxAt(lit, {-1.4f, w + dy, -2.95f}, {0.27f, 0.025f, 0.21f}, {0.256f, 0.256f, 0.288f});
  addBeam(lit, {-1.4f, 6.95f, -2.6f}, {-1.4f, w + 0.32f, -2.95f}, 0.012f, kCord);
  addRope(lit, {-1.45f, 6.95f, -2.6f}, {-1.35f, 6.95f, -2.6f}, 0.12f, kPulleySide, kIron, 8);

  // The depth gauge behind the crank.
  boxAt(lit, {1.25f, 1.45f, -4.25f}, {0.2f, 0.55f, 0.025f}, {0.462f, 0.33f, 0.198f});
  boxAt(lit, {1.25f, 0.5f, -4.25f}, {0.04f, 0.4f, 0.04f}, {0.294f, 0.21f, 0.126f});
  const int n = std::clamp(level, 1, 2);
  for (int s = 0; s <= n; ++s) {
    // The marks, the pointer and the target light all go through liftGaugeHeight, so the pointer
    // meets a mark when the cage is at that stop. Each also sits a little further forward than the
    // last, so none is buried in the board or in another.
    boxAt(lit, {1.25f, game::liftGaugeHeight(g, town::stationStopY(s)), -4.22f}, {0.14f, 0.012f, 0.008f},
          {0.096f, 0.096f, 0.108f});
  }
  boxAt(lit, {1.19f, game::liftGaugeHeight(g, y), -4.21f}, {0.07f, 0.02f, 0.01f}, {0.806f, 0.624f, 0.286f});
  if (lift.moving()) {
    boxAt(glow, {1.33f, game::liftGaugeHeight(g, lift.targetY), -4.205f}, {0.03f, 0.03f, 0.012f}, {0.9f, 0.18f, 0.08f});
  }

  // The whim's rope to the headframe.
  if (g.world.town.hasFinished(town::Building::WhimHouse)) {
    addBeam(lit, {2.4f, 7.05f, 0.9f}, {8.25f, 3.0f, 3.0f}, 0.02f, kCord);
    addRope(lit, {2.3f, 7.05f, 0.9f}, {2.55f, 7.05f, 0.9f}, 0.16f, kPulleySide, kIron, 8);
  }
}

// ---------------------------------------------------------------------------
// The crate
// ---------------------------------------------------------------------------

void drawCrate(VertexList& lit, const CrateDrawInput& in) {
  const glm::mat4& m = in.transform;
  boxIn(lit, m, {0.0f, 0.035f, 0.0f}, {0.5f, 0.03f, 0.5f}, {0.336f, 0.24f, 0.144f});
  const glm::vec3 wall(0.42f, 0.3f, 0.18f);
  for (const float s : {-0.47f, 0.47f}) {
    boxIn(lit, m, {s, 0.3f, 0.0f}, {0.03f, 0.3f, 0.5f}, wall);
    boxIn(lit, m, {0.0f, 0.3f, s}, {0.5f, 0.3f, 0.03f}, wall);
  }
  for (const float s : {-0.5f, 0.5f}) boxIn(lit, m, {0.0f, 0.62f, s}, {0.05f, 0.03f, 0.03f}, kIron);
  // Without contents or a show the crate is still drawn, but empty.
  if (!in.crate || !in.show) return;

  int flyingToSlots = 0, woodFlyingIn = 0;
  if (in.flying) {
    for (const FlyingPiece& f : *in.flying) {
      // Pieces on their way into the crate are already counted in its contents, so they are
      // counted here and taken off below; otherwise they would be drawn both in the air and at
      // rest. Finished flights and those that do not land are passed over.
      if (!stillFlying(f) || !f.lands) continue;
      if (f.targetCrateSlot >= 0) ++flyingToSlots;
      if (f.targetCrateSlot == -2 && f.kind == 6) ++woodFlyingIn;
    }
  }
  const int shown = static_cast<int>(in.show->shown.size());
  const int resting = std::clamp(shown - flyingToSlots, 0, kCratePiecesShown);
  // Rounds up to whole layers of 25: 0 pieces give 0 layers, 25 give 1 and 26 give 2.
  const int layers = (resting + 24) / 25;
  int dominant = 0;
  for (int kind = 1; kind <= 3; ++kind) {
    // The most plentiful of kinds 1 to 3; on a tie the lower kind stays, and 0 means the crate
    // holds none of them.
    if ((*in.crate)[kind] > 0 && (dominant == 0 || (*in.crate)[kind] > (*in.crate)[dominant])) dominant = kind;
  }
  // Only the top two layers are drawn piece by piece, and one box in the dominant colour fills the
  // space beneath. With 5 layers it stands for three of them and reaches from 0.07 to 0.325.
  if (layers > 2 && dominant != 0) {
    const float hb = static_cast<float>(layers - 2) * 0.085f * 0.5f;
    boxIn(lit, m, {0.0f, hb + 0.07f, 0.0f}, {0.43f, hb, 0.43f}, 0.7f * game::itemColor(dominant));
  }
  // The conversion holds only for a pure rotation, so the crate's transform must carry no scale.
  const glm::quat turn = glm::quat_cast(glm::mat3(m));
  // Starts at the first piece of the upper two layers: 110 resting pieces make 5 layers, so 75 to
  // 109 are drawn. As resting never exceeds shown, the index stays inside the list.
  for (int i = std::max(layers * 25 - 50, 0); i < resting; ++i) {
    const int kind = in.show->shown[static_cast<std::size_t>(i)];
    const PieceLook look = cratePieceLook(i, kind);
    // The place is worked out from the full shown count, not from resting, so a piece at rest does
    // not shift when a flight lands.
    addOreLump(lit, kind, look.variant, worldPoint(m, cratePiecePosition(i, shown)), turn * look.rotation, 1.0f,
               in.pebbleSize);
  }
  const int logs = std::clamp(static_cast<int>((*in.crate)[6]) - woodFlyingIn, 0, 8);
  for (int j = 0; j < logs; ++j) {
    // Rows of five lying on top of the ore: log 6 is the second of the upper row, at x = -0.15.
    // Over two layers of ore its height is 0.43.
    const float x = static_cast<float>(j % 5) * 0.15f - 0.3f;
    const float ly = static_cast<float>(j / 5) * 0.12f + static_cast<float>(std::max(layers, 0)) * 0.085f + 0.14f;
    addRope(lit, worldPoint(m, {x, ly, -0.4f}), worldPoint(m, {x, ly, 0.4f}), 0.065f,
            game::itemColor(6) * (0.85f + static_cast<float>(j % 4) * 0.05f), {0.72f, 0.58f, 0.4f}, 8);
  }
}

// ---------------------------------------------------------------------------
// The Storehouse
// ---------------------------------------------------------------------------

int shownAtSpot(int spot, const StorehouseDrawInput& in) {
  // The item kind kept at each spot. The table is indexed without a check, so spot must lie in 0
  // to kStorehouseSpots - 1.
  constexpr int kKinds[kStorehouseSpots] = {1, 2, 3, 6, 9, 10};
  int flying = 0;
  if (in.flying) {
    for (const FlyingPiece& f : *in.flying) {
      if (stillFlying(f) && f.lands && f.targetBin == spot) ++flying;
    }
  }
  const int stock = in.stock ? (*in.stock)[kKinds[spot]] : 0;
  // A stock of 10 with 3 pieces still in the air shows 7. The lower bound covers more pieces in
  // flight than in stock, and the upper one is what the spot has room for.
  return std::clamp(stock - flying, 0, storehouseSpotCapacity(spot, in.heapSize));
}

// Writes to show as well as to the list: each heap is rebuilt to its present count, and its
// finished vertices are kept there for later frames.
void drawStorehouse(VertexList& lit, StorehouseShow& show, const StorehouseDrawInput& in) {
  const glm::vec3 timber(0.38f, 0.27f, 0.16f), board(0.46f, 0.34f, 0.2f), roof(0.3f, 0.22f, 0.16f);
  // The shed on the plot, open toward the yard, round the rack, the bales
  // and the bundles: its walls and a roof over them.
  for (const town::YardBox& wall : town::kStorehouseWalls) boxAt(lit, wall.centre(), wall.half(), board);
  boxAt(lit, {-9.0f, town::kStorehouseWallTop + 0.05f, -3.0f}, {2.3f, 0.05f, 2.3f}, roof);
  // The bin shed beside the lift: posts, a roof and the hoist that lifts the
  // crate out over the bins when it tips.
  for (const town::YardBox& post : town::kBinShedPosts) boxAt(lit, post.centre(), post.half(), timber);
  boxAt(lit, {-4.2f, 3.25f, 1.35f}, {1.7f, 0.05f, 2.0f}, roof);
  boxAt(lit, town::kHoistPost.centre(), town::kHoistPost.half(), timber);
  addBeam(lit, {-1.1f, 5.4f, -1.3f}, {-4.7f, 5.4f, -1.3f}, 0.08f, timber);
  // A negative progress means no tipping, and then no hoist cord. Otherwise the cord drops
  // straight from the beam to the crate's handle, following it through the crate's transform.
  if (in.tipProgress >= 0.0f) {
    const glm::vec3 handle = worldPoint(in.crate, {0.0f, 0.62f, 0.0f});
    addBeam(lit, {handle.x, 5.35f, handle.z}, handle, 0.012f, kCord);
  }

  for (int b = 0; b < 3; ++b) {
    const float x = town::binCentreX(b);
    // The bin: two side boards and a back, the chute down from the hoist.
    for (const float dx : {-0.78f, 0.78f}) boxAt(lit, {x + dx, 0.25f, 1.36f}, {0.02f, 0.25f, 1.76f}, board);
    boxAt(lit, {x, 0.25f, -0.42f}, {0.78f, 0.25f, 0.02f}, board);
    addBeam(lit, {x, 1.96f, 0.1f}, {x, 1.13f, 0.85f}, 0.05f, 0.85f * board);
    addBeam(lit, {x, 1.88f, -2.4f}, {x, 1.96f, 0.1f}, 0.05f, 0.8f * board);
    // The flap swings open as pieces come down.
    const float a = std::clamp(4.0f * show.shake[static_cast<std::size_t>(b)], 0.0f, 1.0f);
    // A smooth ease in and out: a shake of 0.125 gives a = 0.5 and 0.55 radians, and from 0.25 up
    // the flap is fully open at 1.1. At 0 it hangs straight down from its hinge.
    const float theta = 1.1f * a * a * (3.0f - 2.0f * a);
    const glm::vec3 hinge(x, 1.27f, 0.87f), end(x, 1.27f - 0.34f * std::cos(theta), 0.87f + 0.34f * std::sin(theta));
    glm::mat4 flap = glm::translate(glm::mat4(1.0f), 0.5f * (hinge + end));
    flap = flap * glm::mat4(orientAlong(end - hinge, 0.0f));
    addBox(lit, flap, {0.16f, 0.17f, 0.015f}, board);

    // The fill box shows how full the bin is.
    const int heapFull = std::max(in.heapSize, 1);
    const int stock = in.stock ? (*in.stock)[b + 1] : 0;
    // Measured against twice the heap size, so with a heap of 100 a stock of 50 gives 0.25. The
    // box is then 0.2 high, and its foot stays at 2.3 because the centre rises with the half
    // height. This uses the raw stock, pieces in flight included.
    const float fill = std::min(static_cast<float>(stock) / static_cast<float>(std::max(2 * heapFull, 1)), 1.0f);
    if (fill > 0.0f) boxAt(lit, {x, 2.3f + 0.4f * fill, -0.1f}, {0.3f, 0.4f * fill, 0.05f}, 0.8f * game::itemColor(b + 1));

    // The heap's surface from its height grid, then its newest pieces.
    town::OreHeap& heap = show.heaps[static_cast<std::size_t>(b)];
    // The rebuild has to come before any reading of the heap's count, heights or pebbles below.
    heap.rebuild(shownAtSpot(b, in));
    if (heap.count() <= 0) continue;
    StorehouseShow::DrawnHeap& drawn = show.drawnHeaps[static_cast<std::size_t>(b)];
    // An unchanged heap is copied from its kept vertices instead of being built again. Count and
    // pebble size are the whole key, so anything new that alters the heap's look must join this
    // test.
    if (drawn.count == heap.count() && drawn.pebbleSize == in.pebbleSize) {
      lit.insert(lit.end(), drawn.vertices.begin(), drawn.vertices.end());
      continue;
    }
    // Marks where this heap begins in the shared list. What is appended from here to the end of
    // the loop body is what gets kept, so nothing that changes on its own may be drawn in between.
    const std::size_t first = lit.size();
    const game::Material material = b == 0 ? game::Material::Coal : b == 1 ? game::Material::Iron : game::Material::AncientGlass;
    const glm::vec3 colour = game::materialColor(material) * (b == 2 ? 0.75f : 0.8f);
    constexpr int C = town::OreHeap::kColumns, R = town::OreHeap::kRows;
    auto corner = [&](int c, int r) {
      // The mean of the four cells that meet at this corner. Corners run from 0 to C and 0 to R,
      // so at the edges height is asked for cells one step outside the grid.
      const float mean = 0.25f * (heap.height(c - 1, r - 1) + heap.height(c, r - 1) + heap.height(c - 1, r) + heap.height(c, r));
      // The jitter hangs on the corner and bin alone, so neighbouring cells get the same point and
      // the surface has no cracks, nor does it shimmer between rebuilds.
      const float jitter = (town::pieceHash(static_cast<std::uint32_t>(c + 100003 * b + 131 * r)) - 0.5f) * 0.025f;
      glm::vec3 p = heap.cellCentre(c, r) - glm::vec3(0.04f, 0.0f, 0.04f);
      // A corner with almost no ore drops to -0.03, so the heap's rim slopes into the ground; a
      // cell with all four corners below zero is skipped in the loop.
      p.y = mean < 0.012f ? -0.03f : mean + jitter;
      return p;
    };
    for (int r = 0; r < R; ++r) {
      for (int c = 0; c < C; ++c) {
        const glm::vec3 p00 = corner(c, r), p10 = corner(c + 1, r), p01 = corner(c, r + 1), p11 = corner(c + 1, r + 1);
        if (p00.y < 0.0f && p10.y < 0.0f && p01.y < 0.0f && p11.y < 0.0f) continue;
        const float shade = 0.8f + 0.35f * town::pieceHash(static_cast<std::uint32_t>(r * C + c) * 2654435761u + static_cast<std::uint32_t>(b));
        // A point one unit under the cell's middle, which tells addOutwardTriangle the side that
        // both triangles face away from.
        const glm::vec3 below = 0.25f * (p00 + p10 + p01 + p11) - glm::vec3(0.0f, 1.0f, 0.0f);
        addOutwardTriangle(lit, p00, p10, p11, below, shade * colour);
        addOutwardTriangle(lit, p00, p11, p01, below, 0.94f * shade * colour);
      }
    }
    int pieces = 0;
    // Runs from the newest piece back, looking at no more than 400 and drawing no more than 80.
    // With 1000 pieces it stops at 600 at the latest; hidden ones are passed over without using up
    // the 80.
    for (int i = heap.count() - 1; i >= std::max(heap.count() - 400, 0) && pieces < 80; --i) {
      if (heap.pebbleHidden(i)) continue;
      const glm::vec3 place = heap.pebblePosition(i);
      const PieceLook look = stockPieceLook(b, i, place);
      addOreLump(lit, b + 1, look.variant, place, look.rotation, 1.0f, in.pebbleSize);
      ++pieces;
    }
    // The key and the vertices are stored together, so the test above never matches a drawing made
    // for another count or size.
    drawn.count = heap.count();
    drawn.pebbleSize = in.pebbleSize;
    drawn.vertices.assign(lit.begin() + static_cast<std::ptrdiff_t>(first), lit.end());
  }

  // The wood rack and its logs.
  for (const float z : {-4.75f, -3.85f}) boxAt(lit, {-9.9f, 0.03f, z}, {1.3f, 0.03f, 0.06f}, timber);
  const int logs = shownAtSpot(3, in);
  for (int k = 0; k < logs; ++k) {
    const glm::vec3 p = town::woodPiecePosition(k);
    addRope(lit, p - glm::vec3(0.0f, 0.0f, 0.6f), p + glm::vec3(0.0f, 0.0f, 0.6f), 0.09f,
            game::itemColor(6) * (0.85f + 0.05f * static_cast<float>(k % 4)), {0.72f, 0.58f, 0.4f}, 8);
  }
  // Hay bales and fleece bundles, one for every five.
  for (const int slot : {town::kHaySlot, town::kFleeceSlot}) {
    // Rounds up, so 1 to 5 items show one bundle, 6 show two and none show nothing.
    const int items = (shownAtSpot(slot, in) + 4) / 5;
    const glm::vec3 half = town::stackSlotSize(slot);
    const glm::vec3 colour = game::itemColor(slot == town::kHaySlot ? 9 : 10);
    for (int n = 0; n < items; ++n) {
      boxAt(lit, town::stackSlotPosition(slot, n), half, (0.9f + 0.05f * static_cast<float>(n % 3)) * colour);
    }
  }
}

void drawFlyingPieces(VertexList& lit, const std::vector<FlyingPiece>& flying, const AnchorFn& anchor,
                      const glm::mat4& crate, int crateShown, float pebbleSize) {
  for (const FlyingPiece& f : flying) {
    // A piece without a pose draws nothing this frame. Landing pieces drawn here are the ones the
    // crate and the Storehouse leave out of their resting counts.
    const std::optional<PiecePose> pose = flyingPiecePose(f, anchor, crate, crateShown);
    if (!pose) continue;
    addOreLump(lit, f.kind, f.variant, pose->position, pose->rotation, pose->scale, pebbleSize);
  }
}

}  // namespace render
