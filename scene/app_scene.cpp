// App: scene building. Until chunk meshing and the frame scene are built the
// frame hands an empty scene to the renderer.
#include "app/app.h"

void App::renderFrame() {
  render::Scene scene;
  renderer.drawFrame(scene);
}

void App::syncMeshes() {}

void App::loadToolModels() {}
