// App: scene building. Until chunk meshing and the frame scene are built the
// frame hands the renderer the camera, a minimal HUD (the crosshair in a
// world) and the menus over it.
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "app/app.h"
#include "scene/scene_helpers.h"

void App::renderFrame() {
  render::Scene scene;
  int w = 0, h = 0;
  window.framebufferSize(w, h);
  const float width = static_cast<float>(w > 0 ? w : 1), height = static_cast<float>(h > 0 ? h : 1);

  // The camera: the eye, or behind and above it in the third-person view.
  const glm::vec3 camera = mode == 2 && game ? cameraPosition() : position;
  const glm::vec3 forward = lookDirection();
  scene.eye = camera;
  scene.view = glm::lookAt(camera, camera + forward, glm::vec3(0.0f, 1.0f, 0.0f));
  scene.proj = glm::perspective(glm::radians(fieldOfView), width / height, 0.05f, 2000.0f);
  scene.proj[1][1] *= -1.0f;  // Vulkan's y points down
  scene.time = time;
  scene.shaderTime = time;
  fillSkyParameters(scene);
  scene.aboveGround = camera.y >= 0.0f ? 1.0f : 0.0f;

  if (mode == 2 && game && game->localSlot >= 0) buildWorldLists(scene);

  std::vector<render::UiVertex> hud;
  drawHud(hud);
  drawMenus(hud);
  scene.uiVertices = &hud;
  renderer.drawFrame(window, scene);
}

void App::drawHud(std::vector<render::UiVertex>& list) {
  if (mode != 2) return;
  int w = 0, h = 0;
  window.framebufferSize(w, h);
  const float cx = static_cast<float>(w) * 0.5f, cy = static_cast<float>(h) * 0.5f;
  const glm::vec4 white(1.0f, 1.0f, 1.0f, 0.85f);
  renderer.addRect(list, cx - 9.0f, cy - 1.0f, 18.0f, 2.0f, white);
  renderer.addRect(list, cx - 1.0f, cy - 9.0f, 2.0f, 18.0f, white);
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
  if (!me.down && !options.thirdPerson) drawFirstPersonTool(scene.view, litVertices);
  drawOldWorkings(scene.eye, litVertices);
  if (options.showColliders) drawColliders(glowVertices);

  scene.litVertices = &litVertices;
  scene.glowVertices = &glowVertices;
  scene.propVertices = &propVertices;
  scene.propRanges = propRanges;
}

void App::syncMeshes() {}
