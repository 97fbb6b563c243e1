// App: scene building. Keeps the renderer's copy of the cave in step with the
// grid (render::WorldMeshes) and has each frame's scene gathered
// (render::FrameGatherer): camera, sky and cave light, the dynamic lists, the
// culled chunk slots, the terrain and the HUD.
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

// The terrain's tuning key, made once so a frame's lookup allocates nothing.
const std::string& groundSnowKey() {
  static const std::string k = "ground.snow";
  return k;
}

// What the App itself still draws into the frame's dynamic scene.
class AppSources final : public render::DynamicSources {
public:
  explicit AppSources(App& app) : app(app) {}
  void firstPersonTool(const glm::mat4& view, std::vector<render::StaticVertex>& lit) override {
    app.drawFirstPersonTool(view, lit);
  }
  bool toolModel(int tier, const glm::vec3& hand, const glm::vec3& axis, const glm::vec3& side, float length,
                 std::vector<render::StaticVertex>& lit) override {
    return app.drawToolModel(tier, hand, axis, side, length, lit);
  }
  void creatures(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                 std::vector<render::Light>& lights) override {
    app.drawCreatures(lit, glow, lights);
  }
  void digEffects(render::Scene& scene) override { app.drawDigEffects(scene); }
  void placedObjects(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                     std::vector<render::Light>& lights) override {
    app.drawPlacedObjects(lit, glow, lights);
  }
  void liftAndStorehouse(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow) override {
    app.drawLiftAndStorehouse(app.eyePosition(), lit, glow);
  }
  void townScenery(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                   std::vector<render::Light>& lights) override {
    app.drawTownScenery(lit, glow, lights);
  }
  // Near the player, wherever the view stands: from the eye, not from a
  // camera behind it.
  void oldWorkings(std::vector<render::StaticVertex>& lit) override { app.drawOldWorkings(app.eyePosition(), lit); }

private:
  App& app;
};

}  // namespace

// The frame: gathered by the world's FrameGatherer (scene/frame_gatherer.*),
// with the sky, the tool's material, the collision view, the terrain, the
// HUD and the menus from the App, then drawn.
void App::renderFrame() {
  render::FrameGatherer& frame = played->frame;
  render::Scene& scene = frame.begin(time);
  int w = 0, h = 0;
  window.framebufferSize(w, h);
  const float width = static_cast<float>(w > 0 ? w : 1), height = static_cast<float>(h > 0 ? h : 1);
  const float aspect = width / std::max(1.0f, height);

  if (!(mode == 2 && game && game->localSlot >= 0)) {
    // The menus: a fixed view of the sky.
    frame.menuView(aspect);
    fillSkyParameters(scene);
    drawMenuOverlays(frame.ui(), width, height);
    drawMenus(frame.ui());
    renderer.drawFrame(window, scene);
    return;
  }

  // Camera: the eye, or behind and above it in the third-person view.
  render::CameraInputs camera;
  camera.eye = cameraPosition();
  camera.forward = lookDirection();
  camera.aspect = aspect;
  camera.fieldOfView = runState.fieldOfView;
  camera.time = time;
  camera.kickStart = played->shows.dig().kickStart;
  camera.kickAngle = played->shows.dig().kickAngle;
  camera.kickPush = played->shows.dig().kickPush;
  camera.kickScale = runState.kickScale;
  camera.currentShake = played->shows.cave().currentShake;
  camera.quakeScale = runState.quakeScale;
  frame.worldView(camera);
  fillSkyParameters(scene);
  frame.caveLight(*tuning);

  // The dynamic scene, then the collision view on top.
  setToolMaterial(game->world.town.pickaxeTier);
  frame.beginDynamic();
  buildDynamicScene(frame.lit(), frame.glow(), frame.guardian(), scene.lights);
  if (options.showColliders) drawColliders(frame.glow());
  frame.finishDynamic(*tuning, played->shows.dig().dustPuffs, time);

  // The chunk slots that can be seen.
  frame.cullChunks(played->meshes, game->world.grid, renderer.drawsOnCpu());
  updateTerrain();
  scene.snowSlot = terrain.slot;

  drawHud(frame.ui());
  drawMenus(frame.ui());
  frame.finish();
  renderer.drawFrame(window, scene);
  if (!played->startReported) reportWorldStart();
}

void App::startTerrain() { startTerrain(game->world.town); }

void App::startTerrain(const town::Town& town) {
  const float share = tuning->get(groundSnowKey(), 0.8f);
  const std::uint64_t key = game::surfaceLayoutKey(town, share);
  if (terrain.pending.valid()) {
    if (terrain.pendingKey == key) return;
    // A build for a layout the town has since left is dropped once it is
    // done: in play the frame never waits for it, and until then the next
    // layout waits its turn. A world's first frame waits for its own
    // terrain anyway, so there it is waited for and dropped at once.
    if (played->startReported && !terrainBuildReady()) return;
    terrain.pending.wait();
    terrain.pending = {};
  }
  // The slot and key outlive a world: the next world's town, laid out the
  // same, keeps the terrain it already has.
  if (terrain.slot >= 0 && key == terrain.layoutKey) return;
  terrain.pendingKey = key;
  // The task has its own copy of the town, which the frame may change meanwhile.
  // The snow's cover of the ground spares a device that sets triangles up
  // on the CPU the ground under the snow; a graphics card sets them up for
  // next to nothing, and there the frame would only pay for the tests.
  const bool withCover = renderer.drawsOnCpu();
  terrain.pending = game::gamePool().submit([town, share, key, withCover] {
    const auto start = Clock::now();
    const game::SurfaceMaps maps = game::buildSurface(town, share);
    const std::vector<render::StaticVertex> mesh = game::buildSurfaceMesh(maps.snowHeight);
    render::SnowTerrainBuild built;
    built.layoutKey = key;
    built.snowShare = share;
    built.buildMs = msSince(start);
    built.groundMap = maps.groundMap;
    render::prepareMesh(mesh, built.mesh);
    if (withCover) built.cover = render::buildSnowCover(built.mesh.mesh);
    return built;
  });
}

void App::reportWorldStart() {
  const game::Game::WorldStartTimes& t = game->startTimes;
  played->startReported = true;
  if (t.requested == Clock::time_point{} || t.entered == Clock::time_point{}) return;
  const double toEntered = std::chrono::duration<double, std::milli>(t.entered - t.requested).count();
  char line[200];
  std::snprintf(line, sizeof line,
                "world start: first frame in %.0f ms (cave %.0f ms, settling %.0f ms, terrain %.0f ms, first mesh %.0f ms, "
                "uploads %.0f ms)\n",
                msSince(t.requested), t.caveMs, std::max(0.0, toEntered - t.caveMs), played->terrainMs,
                played->meshes.firstFrameMeshMs(), played->meshes.firstFrameUploadMs() + played->terrainUploadMs);
  std::cout << line << std::flush;
}

bool App::terrainBuildReady() const {
  return terrain.pending.valid() && terrain.pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void App::updateTerrain() {
  if (!terrain.pending.valid()) return;
  // In play the frame draws the terrain it has until the new layout's is
  // built; a world's first frame (or one with no terrain yet) waits for it,
  // and its start line counts the wait.
  if (played->startReported && terrain.slot >= 0 && !terrainBuildReady()) return;
  const auto asked = Clock::now();
  const render::SnowTerrainBuild built = terrain.pending.get();
  const auto taken = Clock::now();
  terrain.layoutKey = built.layoutKey;
  renderer.setGroundMap(game::kSurfaceSide, game::kGroundMapHalfExtent, built.groundMap);
  if (terrain.slot < 0)
    terrain.slot = renderer.addPreparedMesh(built.mesh);
  else
    renderer.updatePreparedMesh(terrain.slot, built.mesh);
  renderer.setSnowCover(terrain.slot, built.cover);
  ++terrain.builds;
  // What the frame waited for it: nothing when it was built in time.
  played->terrainMs = std::chrono::duration<double, std::milli>(taken - asked).count();
  played->terrainUploadMs = msSince(taken);
  char line[128];
  std::snprintf(line, sizeof line, "terrain: built %zu snow vertices in %.1f ms (snow share %.2f)\n", built.mesh.corners,
                built.buildMs, static_cast<double>(built.snowShare));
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

// Everything of the game that moves or is placed, rebuilt every frame into
// the given lists (render::FrameGatherer::buildDynamic holds the order); the
// App hands it the local player's view and the drawings it still makes.
void App::buildDynamicScene(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                            std::vector<render::StaticVertex>& guardian, std::vector<render::Light>& lights) {
  const render::DynamicInputs in{*game,
                                 *tuning,
                                 time,
                                 played->view.position(),
                                 played->view.yaw(),
                                 played->view.pitch(),
                                 played->view.crouching(),
                                 played->view.thirdPerson(),
                                 eyePosition(),
                                 lookDirection(),
                                 played->aim,
                                 played->shows};
  AppSources sources(*this);
  played->frame.buildDynamic(in, sources, lit, glow, guardian, lights);
}

void App::drawCreatures(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                        std::vector<render::Light>& lights) {
  render::CreatureView view;
  view.eye = eyePosition();
  view.localPosition = played->view.position();
  view.localYaw = played->view.yaw();
  view.time = time;
  render::drawCreatures(*game, view, lit, glow, lights);
}

void App::syncMeshes() {
  if (!game) return;
  double meshingMs = 0.0;
  // The terrain of a new layout is built on the pool beside the meshing;
  // this is the frame's one start of it, and renderFrame takes it when done.
  startTerrain();
  if (played->meshes.sync(game->world.grid, game->world.seed, renderer, meshingMs, eyePosition())) {
    perf.timing.remeshMs += meshingMs;
    perf.timing.remeshed = played->meshes.chunkMeshes().meshedChunks;
  }
}
