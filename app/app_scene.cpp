// App: scene building. Until chunk meshing and the frame scene are built the
// frame hands the renderer the camera, a minimal HUD (the crosshair in a
// world) and the menus over it.
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "app/app.h"

void App::renderFrame() {
  render::Scene scene;
  int w = 0, h = 0;
  window.framebufferSize(w, h);
  const float width = static_cast<float>(w > 0 ? w : 1), height = static_cast<float>(h > 0 ? h : 1);

  const glm::vec3 forward(std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw));
  scene.eye = position;
  scene.view = glm::lookAt(position, position + forward, glm::vec3(0.0f, 1.0f, 0.0f));
  scene.proj = glm::perspective(glm::radians(fieldOfView), width / height, 0.05f, 2000.0f);
  scene.proj[1][1] *= -1.0f;  // Vulkan's y points down
  scene.time = time;
  scene.shaderTime = time;
  scene.aboveGround = position.y >= 0.0f ? 1.0f : 0.0f;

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

void App::syncMeshes() {}

void App::loadToolModels() {}
