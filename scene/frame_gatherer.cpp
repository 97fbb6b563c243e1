/*
 * Gathers one frame into a kept Scene, reusing the memory of its lists. begin empties the scene,
 * then menuView or worldView sets the camera that the later steps read. For the world,
 * beginDynamic clears the working lists, buildDynamic fills them source by source, and
 * finishDynamic hands them to the scene; cullChunks then picks the chunks in view and finish stops
 * the clock. The scene points at the gatherer's vertex lists instead of copying them, so they must
 * stay untouched until the frame is drawn.
 */
#include "scene/frame_gatherer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/tuning.h"
#include "game/game.h"
#include "player/items.h"
#include "player/swing_aim.h"
#include "scene/cave_effects.h"
#include "scene/dynamic_scene.h"
#include "scene/guardian_drawing.h"
#include "scene/placed_objects.h"
#include "scene/scene_helpers.h"
#include "scene/world_meshes.h"
#include "scene/world_shows.h"

namespace render {

namespace {

using Clock = std::chrono::steady_clock;

// Tuning keys, made once so a frame's lookups allocate nothing.
struct SceneKeys {
  std::string ambient = "cave.ambient", fogDensity = "cave.fog_density", headlampReach = "headlamp.reach",
              caustics = "glass.caustics", lampIntensity = "lamp.intensity", lampReach = "lamp.reach",
              headlampIntensity = "headlamp.intensity", coneCos = "headlamp.cone_cos", spill = "headlamp.spill",
              lowFraction = "lamp.low_fraction", dimFloor = "lamp.dim_floor";
};
const SceneKeys& keys() {
  static const SceneKeys k;
  return k;
}

// Empties the kept scene record without giving back its lists' memory.
void resetScene(Scene& scene) {
  // The lists are moved out before the scene is overwritten, then emptied and moved back, which
  // keeps their capacity while all other fields return to their defaults. A vector added to Scene
  // needs the same treatment here, or it allocates anew each frame.
  std::vector<Light> lights = std::move(scene.lights);
  std::vector<SpotLight> spots = std::move(scene.spotLights);
  std::vector<std::int32_t> slots = std::move(scene.visibleSlots);
  std::vector<DrawRange> ranges = std::move(scene.propRanges);
  std::vector<std::uint32_t> litParts = std::move(scene.litParts), glowParts = std::move(scene.glowParts);
  std::vector<std::uint64_t> litStamps = std::move(scene.litStamps);
  std::vector<HeldVertices> litHeld = std::move(scene.litHeld);
  scene = Scene{};
  lights.clear();
  spots.clear();
  slots.clear();
  ranges.clear();
  litParts.clear();
  glowParts.clear();
  litStamps.clear();
  litHeld.clear();
  scene.lights = std::move(lights);
  scene.spotLights = std::move(spots);
  scene.visibleSlots = std::move(slots);
  scene.propRanges = std::move(ranges);
  scene.litParts = std::move(litParts);
  scene.glowParts = std::move(glowParts);
  scene.litStamps = std::move(litStamps);
  scene.litHeld = std::move(litHeld);
}

}  // namespace

// The returned scene is the gatherer's own record, reused by the next call, so a reference to it
// does not keep an old frame. gatherTime reads 0 until finish sets it.
Scene& FrameGatherer::begin(float time) {
  start = Clock::now();
  resetScene(frameScene);
  frameScene.time = time;
  uiVertices.clear();
  frameScene.uiVertices = &uiVertices;
  gatherTime = 0.0;
  return frameScene;
}

void FrameGatherer::menuView(float aspect) {
  const glm::vec3 eye(18.0f, 6.0f, 22.0f);
  view = glm::lookAt(eye, glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  // 35 degrees is half the vertical field of view. The depth terms written out below are those of
  // a near plane at 0.05 and a far plane at 900 with depth from 0 to 1; the minus on the Y scale
  // flips the picture as worldView does.
  const float t35 = std::tan(35.0f * 0.017453292f);
  proj = glm::mat4(0.0f);
  proj[0][0] = 1.0f / (aspect * t35);
  proj[1][1] = -1.0f / t35;
  proj[2][2] = -1.0000555f;
  proj[2][3] = -1.0f;
  proj[3][2] = -0.050002776f;
  frameScene.view = view;
  frameScene.proj = proj;
  frameScene.eye = eye;
  frameScene.aboveGround = 1.0f;
}

void FrameGatherer::worldView(const CameraInputs& in) {
  view = glm::lookAt(in.eye, in.eye + in.forward, glm::vec3(0.0f, 1.0f, 0.0f));
  glm::vec3 kickAngles, shakeAngles, shakeOffset;
  float kickPush = 0.0f;
  // Kick and shake go into the view matrix only. The scene's eye stays at the unshaken position,
  // so the light by depth in caveLight does not tremble with the camera.
  cameraKick(in.time, in.kickStart, in.kickAngle, in.kickPush, in.kickScale, kickAngles, kickPush);
  cameraShake(in.currentShake, in.quakeScale, in.time, shakeAngles, shakeOffset);
  view = shakenView(view, shakeAngles, shakeOffset, kickAngles, kickPush);
  // The field of view comes in degrees and is turned to radians here. GLM builds the matrix with Y
  // up, so the next line flips it.
  proj = glm::perspectiveRH_ZO(in.fieldOfView * 0.017453292f, in.aspect, 0.04f, 900.0f);
  proj[1][1] = -proj[1][1];
  frameScene.view = view;
  frameScene.proj = proj;
  frameScene.eye = in.eye;
}

void FrameGatherer::caveLight(const tuning::Table& tuning) {
  // Reads the eye that worldView stored, so it has to run after it. aboveGround eases from 0 at y
  // = -12 to 1 at y = -1, passing 0.5 at -6.5.
  const glm::vec3 eye = frameScene.eye;
  const float t = std::clamp((eye.y + 12.0f) / 11.0f, 0.0f, 1.0f);
  frameScene.aboveGround = t * t * (3.0f - 2.0f * t);
  const SceneKeys& k = keys();
  const float a = tuning.get(k.ambient, 0.004f);
  // Below -72 the ambient light switches at once from a bluish to a greenish tint; there is no
  // blend between them.
  frameScene.caveAmbient =
      eye.y < -72.0f ? glm::vec3(0.6f * a, 1.2f * a, 1.1f * a) : glm::vec3(0.8f * a, 0.9f * a, 1.2f * a);
  // m grows from 0 at y = 0 to 1 at -150 and stays there. At -75 it is 0.5, which makes the fog
  // colour 1.5 times as bright and the default density 0.045 * 1.3 = 0.0585.
  const float m = std::clamp(-eye.y / 150.0f, 0.0f, 1.0f);
  frameScene.fogColor = (1.0f + m) * glm::vec3(0.004f, 0.005f, 0.007f);
  frameScene.fogDensity = tuning.get(k.fogDensity, 0.045f) * (1.0f + 0.6f * m);
}

// Clears the lists but keeps their memory. The starts, stamps and held drawings must be emptied
// together with the vertices they index. ownLampAt keeps its old value, which counts only while
// ownLampLit is true. The scene's own lights are not touched here, since begin has emptied them.
void FrameGatherer::beginDynamic() {
  propVertices.clear();
  propDrawRanges.clear();
  litVertices.clear();
  glowVertices.clear();
  guardianVertices.clear();
  hazeVertices.clear();
  litStarts.clear();
  glowStarts.clear();
  litStamps.clear();
  held.clear();
  heldCount = 0;
  ownLampLit = false;
  spots.clear();
}

void FrameGatherer::buildDynamic(const DynamicInputs& in, DynamicSources& sources, std::vector<StaticVertex>& lit,
                                 std::vector<StaticVertex>& glow, std::vector<StaticVertex>& guardian,
                                 std::vector<Light>& lights) {
  // Vertices and point lights go to the lists passed in, while spot lights, part starts and the
  // own lamp go to members. The part starts are taken from the sizes of lit and glow, so these
  // must be the same lists that other marks of this frame measure.
  const game::Game& g = in.game;
  const tuning::Table& tuning = in.tuning;
  const SceneKeys& k = keys();
  LampTuning lamp;
  lamp.intensity = tuning.get(k.lampIntensity, 9.0f);
  lamp.reach = tuning.get(k.lampReach, 14.0f);
  lamp.headlampIntensity = tuning.get(k.headlampIntensity, 26.0f);
  lamp.coneCos = tuning.get(k.coneCos, 0.89f);
  lamp.spill = tuning.get(k.spill, 0.35f);
  lamp.lensIntensity = lensIntensityMul(g.world.town, tuning);
  lamp.lensReach = lensReachMul(g.world.town, tuning);
  const float lowFraction = tuning.get(k.lowFraction, 0.2f), dimFloor = tuning.get(k.dimFloor, 0.25f);
  const float fullLamp = g.lampFuelSeconds();
  const int tier = g.world.town.pickaxeTier;
  // Each source's drawing is a part of its own (Scene::litParts).
  auto part = [&] { markParts(lit.size(), glow.size()); };

  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& player = g.players[static_cast<std::size_t>(slot)];
    if (!player.inUse) continue;
    part();
    ShownPlayer p;
    // The local player is drawn from this frame's inputs, the others from their shown position and
    // angles. Lamp, fuel, being down and being carried come from the game record for both.
    p.slot = slot;
    p.local = slot == g.localSlot;
    p.position = p.local ? in.position : player.shownPosition;
    p.yaw = p.local ? in.yaw : player.shownYaw;
    p.pitch = p.local ? in.pitch : player.shownPitch;
    p.lampTier = g.lampTier(slot);
    p.strength = lampFuelFactor(player.lampFuel, fullLamp, lowFraction, dimFloor);
    p.lampOn = player.lampOn != 0;
    p.crouching = p.local ? in.crouching : player.crouched != 0;
    p.down = player.down != 0;
    p.carried = player.carriedBy >= 0;
    p.poncho = player.pack[game::ItemKind::Poncho] > 0;
    p.colour = playerColor(g, slot);
    p.ponchoColour = game::itemColor(static_cast<int>(game::ItemKind::Poncho));
    if (p.local) {
      p.eye = in.eye;
      p.look = in.look;
    }
    // addLampLights stands first in the condition so that it runs for every player in use; only
    // the local player's lit lamp is then remembered for the scene.
    if (addLampLights(p, lamp, in.time, lights, spots) && p.local) {
      ownLampAt = lampPosition(p);
      ownLampLit = true;
    }

    // In first person the player has no figure, just the tool, and not even that when down. The
    // tool is given the view with kick and shake already in it.
    if (p.local && !in.thirdPerson) {
      if (!p.down) sources.firstPersonTool(view, lit);
      continue;
    }
    addPlayerFigure(p, lit, glow);
    // A player who is down or carried shows no tool. Otherwise the beams are drawn only when
    // toolModel reports that it drew nothing.
    if (p.down || p.carried) continue;
    const float since = in.time - in.aim.lastSwingTime(slot);
    const HandPose hand = figureHand(figureTransform(p), figureSwing(p.local, since));
    if (!sources.toolModel(tier, hand.hand, hand.axis, hand.side, figureToolScale(tier), lit)) {
      addFigureToolBoxes(tier, hand, lit);
    }
  }

  // The slabs of cave-ins and the rocks their effects set loose.
  part();
  drawCaveInRocks(g.fallingRocks, g.clock, in.time, tuning.get("cavein.windup", 3.0f), in.shows.cave().fallingRocks,
                  lit);
  // The marks on struck blocks, the debris, sparks and flashes of blows.
  part();
  sources.digEffects(frameScene);
  // What the players placed: ropes, torches, supports, planks and piles.
  part();
  sources.placedObjects(lit, glow, lights);
  // Pieces in flight, the cage, its crate and stations, and the town's
  // shaft head and Storehouse.
  part();
  sources.liftAndStorehouse(lit, glow);
  // The town round the shaft head: gate, board, buildings, trees and hay.
  part();
  sources.townScenery(lit, glow, lights);
  // The animals and the trader.
  part();
  sources.creatures(lit, glow, lights);
  part();
  sources.oldWorkings(lit);
  // The guardian in its hall, its live weak points in their own list.
  part();
  // Without a guardian this part stays empty, and the next mark takes over its start. The weak
  // points go to a list that the part starts do not count.
  if (g.guardian) drawGuardian(*g.guardian, tuning, in.time, lit, glow, guardian);
  // Last: the outline of the cell being dug.
  const game::SwingAim& aim = in.aim;
  part();
  addDigTargetOutline(aim.targetCell(), std::clamp(aim.targetWear(), 0.0f, 1.0f), aim.hasTarget(), aim.targetTree(), glow);
}

namespace {

// A part's start at `size`, unless the last part already starts there (or
// past it); true when one was added.
bool addStart(std::vector<std::uint32_t>& starts, std::size_t size) {
  // Keeps the starts strictly rising. With starts 0 and 120, a size of 120 adds nothing, while 150
  // begins a new part.
  const auto s = static_cast<std::uint32_t>(size);
  if (starts.empty() || starts.back() < s) {
    starts.push_back(s);
    return true;
  }
  return false;
}

}  // namespace

// The stamp belongs to the lit part alone; glow parts carry none. Either list may gain a start
// without the other, so lit and glow parts do not match by index.
void FrameGatherer::markParts(std::size_t litSize, std::size_t glowSize, std::uint64_t litStamp) {
  markLitPart(litSize, litStamp);
  addStart(glowStarts, glowSize);
}

void FrameGatherer::markLitPart(std::size_t litSize, std::uint64_t litStamp) {
  // A mark where the last one stands leaves that part empty: the part
  // begun there is this one, with this one's stamp. The parts' starts
  // count the held drawings in.
  if (addStart(litStarts, litSize + heldCount)) {
    litStamps.push_back(litStamp);
  } else {
    litStamps.back() = litStamp;
  }
}

// Puts a drawing kept elsewhere into the lit parts without copying it. Only its address and length
// are stored, so the vector must neither change nor go away before the frame is drawn. With 300
// vertices in the list, none held yet and a drawing of 200, the stamped part starts at 300 and the
// next at 500, though the list itself still holds 300.
void FrameGatherer::holdLitPart(std::size_t litSize, const std::vector<StaticVertex>& drawing, std::uint64_t litStamp) {
  markLitPart(litSize, litStamp);
  if (!drawing.empty()) {
    // The first number is the place in the lit list proper, without the held drawings that the
    // part starts include.
    held.push_back({static_cast<std::uint32_t>(litSize), drawing.data(), static_cast<std::uint32_t>(drawing.size())});
    heldCount += drawing.size();
  }
  // Ends the held part, so that vertices added later do not fall under its stamp. After an empty
  // drawing this mark lands on the same start and puts the default stamp in place of the given
  // one.
  markLitPart(litSize);
}

void FrameGatherer::finishDynamic(const tuning::Table& tuning, const std::vector<DustPuff>& dust, float time) {
  const SceneKeys& k = keys();
  frameScene.ownLampPosition = ownLampAt;
  frameScene.ownLamp = ownLampLit;
  // The spot lights must be in the scene before drawDust below, which takes them and the point
  // lights to draw the dust. It also takes the view, so the camera has to be set by then.
  frameScene.spotLights.assign(spots.begin(), spots.end());
  frameScene.litVertices = &litVertices;
  frameScene.glowVertices = &glowVertices;
  drawDust(dust, view, frameScene.lights, frameScene.spotLights, hazeVertices);
  frameScene.guardianVertices = &guardianVertices;
  frameScene.propVertices = &propVertices;
  frameScene.propRanges.assign(propDrawRanges.begin(), propDrawRanges.end());
  frameScene.hazeVertices = &hazeVertices;
  // Starts, stamps and held records are copied into the scene's own vectors, whose kept capacity
  // assign reuses. The vertices held elsewhere are still only pointed at.
  frameScene.litParts.assign(litStarts.begin(), litStarts.end());
  frameScene.glowParts.assign(glowStarts.begin(), glowStarts.end());
  frameScene.litStamps.assign(litStamps.begin(), litStamps.end());
  frameScene.litHeld.assign(held.begin(), held.end());
  frameScene.headlampReach = tuning.get(k.headlampReach, 26.0f);
  frameScene.shaderTime = time;
  frameScene.glassCaustics = tuning.get(k.caustics, 1.0f);
}

void FrameGatherer::cullChunks(WorldMeshes& meshes, const game::CellGrid& grid, bool rockMap) {
  // The planes come from the view with kick and shake, the one the frame is drawn with, so a chunk
  // that a shake brings into sight is tested against the right edges. The camera must therefore be
  // set first.
  const FrustumPlanes planes = frustumPlanes(proj * view);
  chunksSeen = meshes.visibleSlots(grid, planes, frameScene.eye, frameScene.visibleSlots);
  frameScene.surfaceOpenings = &meshes.openings();
  // The occlusion data is asked for only when this call or rockMapAlways wants it; otherwise the
  // scene gets a null pointer, which its reader has to expect.
  frameScene.occlusion = rockMap || rockMapAlways ? &meshes.occlusion(view, proj, planes) : nullptr;
  frameViewProjection = proj * view;
}

void FrameGatherer::finish() {
  // Milliseconds since begin, including whatever the caller did between the steps. The steady
  // clock keeps the figure from jumping when the system time is changed.
  gatherTime = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace render
