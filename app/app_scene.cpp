// App: scene building. Until chunk meshing and the frame scene are built the
// frame hands the renderer the camera and a minimal HUD: the crosshair in a
// world, the title mark in the menus.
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
  if (mode == 2) {
    const glm::vec4 white(1.0f, 1.0f, 1.0f, 0.85f);
    renderer.addRect(hud, width * 0.5f - 9.0f, height * 0.5f - 1.0f, 18.0f, 2.0f, white);
    renderer.addRect(hud, width * 0.5f - 1.0f, height * 0.5f - 9.0f, 2.0f, 18.0f, white);
  } else {
    // The title mark: a band of lamplight orange across the middle.
    renderer.addRect(hud, width * 0.3f, height * 0.5f - 6.0f, width * 0.4f, 12.0f, glm::vec4(0.85f, 0.42f, 0.12f, 1.0f));
  }
  scene.uiVertices = &hud;
  renderer.drawFrame(window, scene);
}

void App::syncMeshes() {}

void App::loadToolModels() {}
