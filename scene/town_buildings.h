#pragma once
// What stands on a building site: while it is built, its corner stakes, a
// block that rises with the delivered goods and the tools lying about; once
// finished, the building of its kind (the walled Forge, Lamp-maker and
// Infirmary with their interiors, the Corral, the Whim House, the
// Carpenter's shed). Every building is drawn facing +z round its plot
// centre; the town scenery turns what was added by the site's quarter turns
// afterwards. The finished Storehouse is drawn with the lift, its heaps fed
// by the crate. Headless: it only appends vertices.
#include <glm/vec3.hpp>

#include "render/scene.h"
#include "scene/mesh_primitives.h"
#include "scene/props.h"

namespace town {
struct Site;
}

namespace render {

// What a site's drawing reads besides the site.
struct BuildingDrawInput {
  const PropSet* props = nullptr;  // none: every prop falls back
  float time = 0.0f;               // seconds, for the forge fire and the spinning wheel
  float cageY = 0.0f;              // the whim turns with the cage
  int stockHay = 0;                // fills the Corral's trough
  int costTotal = 0;               // the sum of the site's building cost
  float doorAngle = 0.0f;          // 0 closed, up to 1.75 open
};

// The building colour of a kind (grey for an unknown kind).
glm::vec3 buildingColour(int kind);
// The site's plot centre at ground level.
glm::vec3 plotCentre(const town::Site& site);

// The site as it stands, with its quarter turns ignored.
void drawBuilding(const town::Site& site, const BuildingDrawInput& in, VertexList& lit, VertexList& glow);

// The pieces, for the tests and the dispatch.
void drawConstruction(const town::Site& site, const BuildingDrawInput& in, VertexList& lit);
void drawWalledHouse(const town::Site& site, const BuildingDrawInput& in, VertexList& lit, VertexList& glow);
void drawCarpentersShed(const town::Site& site, const BuildingDrawInput& in, VertexList& lit);
void drawCorral(const town::Site& site, const BuildingDrawInput& in, VertexList& lit);
// The Whim House on its fixed plot, centred on (9, 3).
void drawWhimHouse(const BuildingDrawInput& in, VertexList& lit);

}  // namespace render
