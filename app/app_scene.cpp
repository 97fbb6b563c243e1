// App: scene building. Keeps the renderer's copy of the cave in step with the
// grid (occupancy texels, chunk meshes on the game's worker pool, bounds and
// lump colliders) and gathers each frame's scene: camera, sky and cave light,
// the dynamic lists, the culled chunk slots and the HUD.
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/app.h"
#include "scene/creature_figures.h"
#include "core/worker_pool.h"
#include "player/items.h"
#include "scene/dynamic_scene.h"
#include "scene/guardian_drawing.h"
#include "scene/placed_objects.h"
#include "scene/menu_overlays.h"
#include "scene/ore_lumps.h"
#include "scene/scene_helpers.h"
#include "world/surface_mesh.h"
#include "world/surface_snow.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Tuning keys, made once so a frame's lookups allocate nothing.
struct SceneKeys {
  std::string ambient = "cave.ambient", fogDensity = "cave.fog_density", headlampReach = "headlamp.reach",
              caustics = "glass.caustics", lampIntensity = "lamp.intensity", lampReach = "lamp.reach",
              headlampIntensity = "headlamp.intensity", coneCos = "headlamp.cone_cos", spill = "headlamp.spill",
              lowFraction = "lamp.low_fraction", dimFloor = "lamp.dim_floor", groundSnow = "ground.snow";
};
const SceneKeys& keys() {
  static const SceneKeys k;
  return k;
}

// Empties the kept scene record without giving back its lists' memory.
void resetScene(render::Scene& scene) {
  std::vector<render::Light> lights = std::move(scene.lights);
  std::vector<render::SpotLight> spots = std::move(scene.spotLights);
  std::vector<std::int32_t> slots = std::move(scene.visibleSlots);
  std::vector<render::DrawRange> ranges = std::move(scene.propRanges);
  scene = render::Scene{};
  lights.clear();
  spots.clear();
  slots.clear();
  ranges.clear();
  scene.lights = std::move(lights);
  scene.spotLights = std::move(spots);
  scene.visibleSlots = std::move(slots);
  scene.propRanges = std::move(ranges);
}

}  // namespace

void App::renderFrame() {
  const auto start = Clock::now();
  render::Scene& scene = played->frame.frameScene;
  resetScene(scene);
  int w = 0, h = 0;
  window.framebufferSize(w, h);
  const float width = static_cast<float>(w > 0 ? w : 1), height = static_cast<float>(h > 0 ? h : 1);
  const float aspect = width / std::max(1.0f, height);
  scene.time = time;
  played->frame.uiVertices.clear();
  played->frame.gatherMs = 0.0;

  if (!(mode == 2 && game && game->localSlot >= 0)) {
    // The menus: a fixed view of the sky.
    const glm::vec3 eye(18.0f, 6.0f, 22.0f);
    played->frame.viewMatrix = glm::lookAt(eye, glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const float t35 = std::tan(35.0f * 0.017453292f);
    played->frame.projMatrix = glm::mat4(0.0f);
    played->frame.projMatrix[0][0] = 1.0f / (aspect * t35);
    played->frame.projMatrix[1][1] = -1.0f / t35;
    played->frame.projMatrix[2][2] = -1.0000555f;
    played->frame.projMatrix[2][3] = -1.0f;
    played->frame.projMatrix[3][2] = -0.050002776f;
    scene.view = played->frame.viewMatrix;
    scene.proj = played->frame.projMatrix;
    scene.eye = eye;
    scene.aboveGround = 1.0f;
    fillSkyParameters(scene);
    drawMenuOverlays(played->frame.uiVertices, width, height);
    drawMenus(played->frame.uiVertices);
    scene.uiVertices = &played->frame.uiVertices;
    renderer.drawFrame(window, scene);
    return;
  }

  // Camera: the eye, or behind and above it in the third-person view.
  const glm::vec3 eye = cameraPosition();
  const glm::vec3 forward = lookDirection();
  played->frame.viewMatrix = glm::lookAt(eye, eye + forward, glm::vec3(0.0f, 1.0f, 0.0f));
  // A blow's kick and the cave's shaking move the view, not the eye the
  // scene is lit from.
  glm::vec3 kickAngles, shakeAngles, shakeOffset;
  float kickPush = 0.0f;
  render::cameraKick(time, played->shows.digFx.kickStart, played->shows.digFx.kickAngle, played->shows.digFx.kickPush, runState.kickScale, kickAngles, kickPush);
  render::cameraShake(played->shows.caveFx.currentShake, runState.quakeScale, time, shakeAngles, shakeOffset);
  played->frame.viewMatrix = render::shakenView(played->frame.viewMatrix, shakeAngles, shakeOffset, kickAngles, kickPush);
  played->frame.projMatrix = glm::perspectiveRH_ZO(runState.fieldOfView * 0.017453292f, aspect, 0.04f, 900.0f);
  played->frame.projMatrix[1][1] = -played->frame.projMatrix[1][1];
  scene.view = played->frame.viewMatrix;
  scene.proj = played->frame.projMatrix;
  scene.eye = eye;
  fillSkyParameters(scene);

  const float t = std::clamp((eye.y + 12.0f) / 11.0f, 0.0f, 1.0f);
  scene.aboveGround = t * t * (3.0f - 2.0f * t);
  const SceneKeys& k = keys();
  const float a = tuning->get(k.ambient, 0.004f);
  scene.caveAmbient = eye.y < -72.0f ? glm::vec3(0.6f * a, 1.2f * a, 1.1f * a) : glm::vec3(0.8f * a, 0.9f * a, 1.2f * a);
  const float m = std::clamp(-eye.y / 150.0f, 0.0f, 1.0f);
  scene.fogColor = (1.0f + m) * glm::vec3(0.004f, 0.005f, 0.007f);
  scene.fogDensity = tuning->get(k.fogDensity, 0.045f) * (1.0f + 0.6f * m);

  // The dynamic scene: the players with their lamps and tools, the old
  // workings, then the collision view on top.
  setToolMaterial(game->world.town.pickaxeTier);
  played->frame.propVertices.clear();
  played->frame.propRanges.clear();
  played->frame.litVertices.clear();
  played->frame.glowVertices.clear();
  played->frame.guardianVertices.clear();
  played->frame.hazeVertices.clear();
  played->frame.ownLamp = false;
  played->frame.spotLights.clear();
  buildDynamicScene(played->frame.litVertices, played->frame.glowVertices, played->frame.guardianVertices, scene.lights);
  if (options.showColliders) drawColliders(played->frame.glowVertices);
  scene.ownLampPosition = played->frame.ownLampPosition;
  scene.ownLamp = played->frame.ownLamp;
  scene.spotLights.assign(played->frame.spotLights.begin(), played->frame.spotLights.end());
  scene.litVertices = &played->frame.litVertices;
  scene.glowVertices = &played->frame.glowVertices;
  render::drawDust(played->shows.digFx.dustPuffs, played->frame.viewMatrix, scene.lights, scene.spotLights, played->frame.hazeVertices);
  scene.guardianVertices = &played->frame.guardianVertices;
  scene.propVertices = &played->frame.propVertices;
  scene.propRanges.assign(played->frame.propRanges.begin(), played->frame.propRanges.end());
  scene.hazeVertices = &played->frame.hazeVertices;
  scene.headlampReach = tuning->get(k.headlampReach, 26.0f);
  scene.shaderTime = time;
  scene.glassCaustics = tuning->get(k.caustics, 1.0f);

  // The chunk slots that can be seen.
  const render::FrustumPlanes planes = render::frustumPlanes(played->frame.projMatrix * played->frame.viewMatrix);
  played->frame.visibleChunks = played->meshes.visibleSlots(game->world.grid, planes, eye, scene.visibleSlots);
  updateTerrain();
  scene.snowSlot = terrain.slot;

  played->frame.frameViewProjection = played->frame.projMatrix * played->frame.viewMatrix;  // the HUD's name tags
  drawHud(played->frame.uiVertices);
  drawMenus(played->frame.uiVertices);
  scene.uiVertices = &played->frame.uiVertices;
  played->frame.gatherMs = msSince(start);
  renderer.drawFrame(window, scene);
}

void App::updateTerrain() {
  const float share = tuning->get(keys().groundSnow, 0.8f);
  const std::uint64_t key = game::surfaceLayoutKey(game->world.town, share);
  // The slot and key outlive a world: the next world's town, laid out the
  // same, keeps the terrain it already has.
  if (terrain.slot >= 0 && key == terrain.layoutKey) return;
  const auto start = Clock::now();
  terrain.layoutKey = key;
  const game::SurfaceMaps maps = game::buildSurface(game->world.town, share);
  const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(maps.snowHeight);
  const double buildMs = msSince(start);
  renderer.setGroundMap(game::kSurfaceSide, game::kGroundMapHalfExtent, maps.groundMap);
  if (terrain.slot < 0)
    terrain.slot = renderer.addMesh(mesh);
  else
    renderer.updateMesh(terrain.slot, mesh);
  ++terrain.builds;
  char line[128];
  std::snprintf(line, sizeof line, "terrain: built %zu snow vertices in %.1f ms (snow share %.2f)\n", mesh.size(),
                buildMs, static_cast<double>(share));
  std::cout << line;
}

void App::addOreLump(std::vector<render::StaticVertex>& vertices, std::uint8_t kind, std::uint8_t variant,
                     const glm::vec3& position, const game::Quat& orientation, float scale) {
  render::addOrePiece(vertices, kind, variant, position, {orientation.x, orientation.y, orientation.z, orientation.w},
                      scale, runState.pebbleSize);
}

// While a world is on its way: the lobby a joining player waits in, or a
// line saying the game is joining or loading. Centred texts stand at
// x = W / 2 - width / 2.
void App::drawMenuOverlays(std::vector<render::UiVertex>& list, float width, float height) {
  auto centred = [&](float y, const std::string& text, float size, const glm::vec4& colour) {
    renderer.drawText(list, width * 0.5f - renderer.textWidth(text, size) * 0.5f, y, text, colour, size);
  };
  const glm::vec4 plain(1.0f, 1.0f, 1.0f, 0.9f);
  const render::MenuOverlay overlay = render::menuOverlayFor(mode, game.get(), runState.worldStartPending);
  if (overlay == render::MenuOverlay::Joining || overlay == render::MenuOverlay::Loading) {
    centred(height * 0.45f, render::menuOverlayLine(overlay), 28.0f, plain);
    return;
  }
  if (overlay == render::MenuOverlay::Lobby) {
    const float y0 = height * 0.28f;
    const float panel = static_cast<float>(game->lobby.size()) * 40.0f + 150.0f;
    const std::string host = render::lobbyHostName(game->lobby);
    renderer.addRect(list, width * 0.5f - 230.0f, y0 - 20.0f, 460.0f, panel, {0.04f, 0.035f, 0.03f, 0.82f});
    centred(y0 + 8.0f, "LOBBY", 40.0f, {1.0f, 0.85f, 0.6f, 1.0f});
    centred(y0 + 56.0f, render::lobbyStatusText(host, game->lobbyStarting, time), 20.0f, {1.0f, 0.8f, 0.35f, 0.95f});
    for (std::size_t i = 0; i < game->lobby.size(); ++i) {
      const game::LobbyEntry& e = game->lobby[i];
      const float y = y0 + 100.0f + 40.0f * static_cast<float>(i);
      const glm::vec3 c = render::slotColor(e.slot, static_cast<std::int8_t>(e.colour));
      renderer.addRect(list, width * 0.5f - 194.0f, y + 3.0f, 18.0f, 18.0f, glm::vec4(c, 1.0f));
      renderer.drawText(list, width * 0.5f - 160.0f, y, render::lobbyRowText(e), {0.95f, 0.93f, 0.88f, 1.0f}, 22.0f);
    }
    centred(y0 + panel - 50.0f, "ESC: LEAVE", 18.0f, {0.75f, 0.7f, 0.62f, 0.9f});
  }
}

// Everything of the game that moves or is placed, rebuilt every frame: the
// players slot by slot (their lamps' lights, then their figure or, for the
// local player, the tool in hand), then the old workings' carts. The
// builders of the other moving things take their places in this order as
// they come: cave-in rocks, dig marks, debris, chips and flashes, placed
// objects, the town, the animals, (the carts), the guardian, the dig target.
void App::buildDynamicScene(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                            std::vector<render::StaticVertex>& guardian, std::vector<render::Light>& lights) {
  const game::Game& g = *game;
  const SceneKeys& k = keys();
  render::LampTuning lamp;
  lamp.intensity = tuning->get(k.lampIntensity, 9.0f);
  lamp.reach = tuning->get(k.lampReach, 14.0f);
  lamp.headlampIntensity = tuning->get(k.headlampIntensity, 26.0f);
  lamp.coneCos = tuning->get(k.coneCos, 0.89f);
  lamp.spill = tuning->get(k.spill, 0.35f);
  lamp.lensIntensity = render::lensIntensityMul(g.world.town, *tuning);
  lamp.lensReach = render::lensReachMul(g.world.town, *tuning);
  const float lowFraction = tuning->get(k.lowFraction, 0.2f), dimFloor = tuning->get(k.dimFloor, 0.25f);
  const float fullLamp = g.lampFuelSeconds();
  const int tier = g.world.town.pickaxeTier;

  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& player = g.players[static_cast<std::size_t>(slot)];
    if (!player.inUse) continue;
    render::ShownPlayer p;
    p.slot = slot;
    p.local = slot == g.localSlot;
    p.position = p.local ? played->view.position : player.shownPosition;
    p.yaw = p.local ? played->view.yaw : player.shownYaw;
    p.pitch = p.local ? played->view.pitch : player.shownPitch;
    p.lampTier = g.lampTier(slot);
    p.strength = render::lampFuelFactor(player.lampFuel, fullLamp, lowFraction, dimFloor);
    p.lampOn = player.lampOn != 0;
    p.crouching = p.local ? played->view.crouching : player.crouched != 0;
    p.down = player.down != 0;
    p.carried = player.carriedBy >= 0;
    p.poncho = player.pack[game::ItemKind::Poncho] > 0;
    p.colour = render::playerColor(g, slot);
    p.ponchoColour = game::itemColor(static_cast<int>(game::ItemKind::Poncho));
    if (p.local) {
      p.eye = eyePosition();
      p.look = lookDirection();
    }
    if (render::addLampLights(p, lamp, time, lights, played->frame.spotLights) && p.local) {
      played->frame.ownLampPosition = render::lampPosition(p);
      played->frame.ownLamp = true;
    }

    if (p.local && !played->view.thirdPerson) {
      if (!p.down) drawFirstPersonTool(played->frame.viewMatrix, lit);
      continue;
    }
    render::addPlayerFigure(p, lit, glow);
    if (p.down || p.carried) continue;
    const float since = time - played->aim.lastSwingTime[slot];
    const render::HandPose hand = render::figureHand(render::figureTransform(p), render::figureSwing(p.local, since));
    if (!drawToolModel(tier, hand.hand, hand.axis, hand.side, render::figureToolScale(tier), lit)) {
      render::addFigureToolBoxes(tier, hand, lit);
    }
  }

  // The animals and the trader.
  drawCreatures(lit, glow, lights);
  // The slabs of cave-ins and the rocks their effects set loose.
  render::drawCaveInRocks(g.fallingRocks, g.clock, time, tuning->get("cavein.windup", 3.0f), played->shows.caveFx.fallingRocks, lit);
  // The marks on struck blocks, the sparks, flashes and debris of blows.
  drawDigEffects(played->frame.frameScene);
  // What the players placed: ropes, torches, supports, planks and piles.
  drawPlacedObjects(lit, glow, lights);
  // Pieces in flight, the cage, its crate and stations, and the town's
  // shaft head and Storehouse.
  drawLiftAndStorehouse(cameraPosition(), lit, glow);
  // The town round the shaft head: gate, board, buildings, trees and hay.
  drawTownScenery(lit, glow, lights);
  drawOldWorkings(cameraPosition(), lit);
  // The guardian in its hall, its live weak points in their own list.
  if (g.guardian) render::drawGuardian(*g.guardian, *tuning, time, lit, glow, guardian);
  // Last: the outline of the cell being dug.
  const game::SwingAim& aim = played->aim;
  render::addDigTargetOutline(aim.targetCell, std::clamp(aim.targetWear, 0.0f, 1.0f), aim.hasTarget, aim.targetTree, glow);
}



void App::drawCreatures(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                        std::vector<render::Light>& lights) {
  render::CreatureView view;
  view.eye = eyePosition();
  view.localPosition = played->view.position;
  view.localYaw = played->view.yaw;
  view.time = time;
  render::drawCreatures(*game, view, lit, glow, lights);
}

void App::syncMeshes() {
  if (!game) return;
  double meshingMs = 0.0;
  if (played->meshes.sync(game->world.grid, game->world.seed, renderer, meshingMs)) {
    perf.timing.remeshMs += meshingMs;
    perf.timing.remeshed = played->meshes.chunkMeshes().meshedChunks;
  }
}
