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
#include "core/worker_pool.h"
#include "scene/scene_helpers.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// While a world's first full mesh is under way, a frame meshes at most this
// many chunks, so the window keeps drawing while the cave appears.
constexpr std::size_t kFirstMeshChunksPerFrame = 160;

// Tuning keys, made once so a frame's lookups allocate nothing.
struct SceneKeys {
  std::string ambient = "cave.ambient",
              fogDensity = "cave.fog_density", headlampReach = "headlamp.reach", caustics = "glass.caustics";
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
  render::Scene& scene = frameScene;
  resetScene(scene);
  int w = 0, h = 0;
  window.framebufferSize(w, h);
  const float width = static_cast<float>(w > 0 ? w : 1), height = static_cast<float>(h > 0 ? h : 1);
  const float aspect = width / std::max(1.0f, height);
  scene.time = time;
  uiVertices.clear();
  gatherMs = 0.0;

  if (!(mode == 2 && game && game->localSlot >= 0)) {
    // The menus: a fixed view of the sky.
    const glm::vec3 eye(18.0f, 6.0f, 22.0f);
    viewMatrix = glm::lookAt(eye, glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const float t35 = std::tan(35.0f * 0.017453292f);
    projMatrix = glm::mat4(0.0f);
    projMatrix[0][0] = 1.0f / (aspect * t35);
    projMatrix[1][1] = -1.0f / t35;
    projMatrix[2][2] = -1.0000555f;
    projMatrix[2][3] = -1.0f;
    projMatrix[3][2] = -0.050002776f;
    scene.view = viewMatrix;
    scene.proj = projMatrix;
    scene.eye = eye;
    scene.aboveGround = 1.0f;
    fillSkyParameters(scene);
    drawMenus(uiVertices);
    scene.uiVertices = &uiVertices;
    renderer.drawFrame(window, scene);
    return;
  }

  // Camera: the eye, or behind and above it in the third-person view.
  const glm::vec3 eye = cameraPosition();
  const glm::vec3 forward = lookDirection();
  viewMatrix = glm::lookAt(eye, eye + forward, glm::vec3(0.0f, 1.0f, 0.0f));
  projMatrix = glm::perspectiveRH_ZO(fieldOfView * 0.017453292f, aspect, 0.04f, 900.0f);
  projMatrix[1][1] = -projMatrix[1][1];
  scene.view = viewMatrix;
  scene.proj = projMatrix;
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

  // The dynamic scene: lamps, the tool in hand, the old workings, colliders.
  guardianVertices.clear();
  hazeVertices.clear();
  buildWorldLists(scene);
  scene.guardianVertices = &guardianVertices;
  scene.hazeVertices = &hazeVertices;
  scene.headlampReach = tuning->get(k.headlampReach, 26.0f);
  scene.shaderTime = time;
  scene.glassCaustics = tuning->get(k.caustics, 1.0f);

  // The chunk slots that can be seen.
  scene.visibleSlots.push_back(chunkMeshes.farGroundSlot);
  if (openingsDirty) buildSurfaceOpenings();
  const render::FrustumPlanes planes = render::frustumPlanes(projMatrix * viewMatrix);
  visibleChunks = 0;
  for (const auto& [key, slot] : chunkMeshes.slots) {
    const auto box = chunkMeshes.boxes.find(key);
    if (box != chunkMeshes.boxes.end() && !chunkVisible(box->second, planes, eye)) continue;
    scene.visibleSlots.push_back(slot);
    ++visibleChunks;
  }
  scene.snowSlot = terrainSlot;

  frameViewProjection = projMatrix * viewMatrix;  // the HUD's name tags
  drawHud(uiVertices);
  drawMenus(uiVertices);
  scene.uiVertices = &uiVertices;
  gatherMs = msSince(start);
  renderer.drawFrame(window, scene);
}

// What the world frame draws so far, in the order the dynamic scene will
// keep: the local player's lamp, the first-person tool, the old workings,
// then the collision view on top.
void App::buildWorldLists(render::Scene& scene) {
  // The tool's material follows the town's pickaxe tier.
  setToolMaterial(game->world.town.pickaxeTier);
  litVertices.clear();
  glowVertices.clear();
  propVertices.clear();
  propRanges.clear();

  const int slot = game->localSlot;
  const game::Player& me = game->players[slot];
  const glm::mat4 camera = glm::inverse(scene.view);
  const glm::vec3 right(camera[0]), forward = -glm::vec3(camera[2]);
  const int lamp = game->lampTier(slot);
  const float strength = render::lampFuelFactor(me.lampFuel, game->lampFuelSeconds(),
                                                tuning->get("lamp.low_fraction", 0.2f), tuning->get("lamp.dim_floor", 0.25f));
  if (lamp > 0 && me.lampOn && strength > 0.0f) {
    const float flicker = strength >= 1.0f ? 1.0f : 0.85f + 0.15f * std::sin(23.0f * time + slot) * std::sin(7.3f * time);
    const glm::vec3 colour(1.0f, 0.78f, 0.48f);
    const float intensity = tuning->get("lamp.intensity", 9.0f) * strength * flicker;
    const float reach = tuning->get("lamp.reach", 14.0f) * (0.55f + 0.45f * strength);
    if (lamp < 2) {
      const glm::vec3 level = glm::normalize(glm::vec3(forward.x + 0.0001f, 0.0001f, forward.z + 0.0001f));
      scene.ownLampPosition = scene.eye - 0.25f * right - glm::vec3(0.0f, 0.55f, 0.0f) + 0.25f * level;
      scene.lights.push_back({scene.ownLampPosition, colour, intensity, reach});
    } else {
      scene.ownLampPosition = scene.eye + glm::vec3(0.0f, 0.12f, 0.0f);
      const float spot = tuning->get("headlamp.intensity", 26.0f) * strength * flicker;
      scene.spotLights.push_back({scene.ownLampPosition + 0.12f * forward, forward, colour, spot,
                                  tuning->get("headlamp.cone_cos", 0.89f), 0.12f});
      scene.lights.push_back({scene.ownLampPosition, colour, tuning->get("headlamp.spill", 0.35f) * intensity, reach * 0.5f});
    }
    scene.ownLamp = true;
  }
  drawDigEffects(scene);
  if (!me.down && !options.thirdPerson) drawFirstPersonTool(scene.view, litVertices);
  drawOldWorkings(scene.eye, litVertices);
  if (options.showColliders) drawColliders(glowVertices);

  scene.litVertices = &litVertices;
  scene.glowVertices = &glowVertices;
  scene.propVertices = &propVertices;
  scene.propRanges.assign(propRanges.begin(), propRanges.end());
}

void App::buildSurfaceOpenings() {
  if (!game) return;
  const int open = render::buildSurfaceOpenings(game->world.grid, surfaceOpenings);
  openingsDirty = false;
  std::cout << render::surfaceOpeningsLine(open);
}

bool App::chunkVisible(const render::ChunkBox& box, const render::FrustumPlanes& planes, const glm::vec3& eye) const {
  return render::chunkVisible(box, planes, eye, surfaceOpenings);
}

void App::syncMeshes() {
  if (!game) return;
  game::CellGrid& grid = game->world.grid;
  render::ChunkMeshes& cm = chunkMeshes;

  if (!cm.meshesReady) {
    firstMeshStart = Clock::now();
    render::buildOccupancy(grid, occupancyTexels);
    const int size[3] = {256, 320, 256}, origin[3] = {-128, -320, -128};
    renderer.resetOccupancy(size, origin, occupancyTexels, 0.5f);
    grid.takeChangedCells();
    for (const auto& [key, slot] : cm.slots) renderer.removeMesh(slot);
    cm.slots.clear();
    cm.boxes.clear();
    openingsDirty = true;
    grid.markAllChunksDirty();
    if (cm.farGroundSlot < 0) cm.farGroundSlot = renderer.addMesh(render::farGroundVertices());
    cm.meshesReady = true;
    firstMeshLeft = game::kChunkCount;
    firstMeshMs = 0.0;
  }

  for (const glm::ivec3& c : grid.takeChangedCells()) {
    const std::array<std::uint8_t, 2> texel = render::occupancyTexel(grid, c);
    const int cell[3] = {c.x, c.y, c.z};
    renderer.queueOccupancyTexel(cell, texel[0], texel[1]);
    if (c.y == -1) openingsDirty = true;
  }

  chunkWork = grid.takeDirtyChunks();
  for (const glm::ivec3& c : cm.pendingChunks) {
    if (std::find(chunkWork.begin(), chunkWork.end(), c) == chunkWork.end()) chunkWork.push_back(c);
  }
  cm.pendingChunks.clear();
  // During the first full mesh the rest waits for the next frames.
  if (firstMeshLeft > 0 && chunkWork.size() > kFirstMeshChunksPerFrame) {
    cm.pendingChunks.assign(chunkWork.begin() + kFirstMeshChunksPerFrame, chunkWork.end());
    chunkWork.resize(kFirstMeshChunksPerFrame);
  }
  if (chunkWork.empty()) return;
  cm.meshedChunks += static_cast<int>(chunkWork.size());

  const auto start = Clock::now();
  render::meshChunks(grid, chunkWork, game->world.seed, cm.takenLumps, chunkResults, game::gamePool());
  for (std::size_t i = 0; i < chunkWork.size(); ++i) {
    const int key = render::chunkKey(chunkWork[i]);
    render::ChunkResult& r = chunkResults[i];
    if (r.colliders.empty()) {
      cm.colliders.erase(key);
    } else {
      cm.colliders[key] = r.colliders;
    }
    render::ChunkBox box;
    if (render::vertexBounds(r.vertices, box)) {
      cm.boxes[key] = box;
    } else {
      cm.boxes.erase(key);
    }
    const auto slot = cm.slots.find(key);
    if (slot != cm.slots.end()) {
      renderer.updateMesh(slot->second, r.vertices);
    } else if (!r.vertices.empty()) {
      cm.slots[key] = renderer.addMesh(r.vertices);
    }
  }
  const double ms = msSince(start);
  timing.remeshMs += ms;
  timing.remeshed = cm.meshedChunks;
  if (firstMeshLeft > 0) {
    firstMeshMs += ms;
    firstMeshLeft -= static_cast<int>(std::min<std::size_t>(chunkWork.size(), static_cast<std::size_t>(firstMeshLeft)));
    if (firstMeshLeft == 0) {
      std::printf("first mesh: %d chunks in %.1f ms (%.1f ms meshing, %u threads), %zu with geometry\n",
                  game::kChunkCount, msSince(firstMeshStart), firstMeshMs, game::gamePool().concurrency(),
                  cm.slots.size());
      std::fflush(stdout);
    }
  }
}
