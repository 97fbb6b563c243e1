// App: what the players placed in the world, drawn from the game's lists
// each frame (the drawing is scene/placed_objects.*).
#include "app/app.h"
#include "scene/placed_objects.h"

void App::drawPlacedObjects(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                            std::vector<render::Light>& lights) {
  render::PlacedObjects in;
  in.ropes = &game->world.ropes;
  in.torches = &game->world.torches;
  in.burntTorches = &game->burntTorches;
  in.supports = &game->world.supports;
  in.planks = &game->world.planks;
  in.piles = &game->world.piles;
  in.grid = &game->world.grid;
  in.tuning = tuning;
  in.props = &models.props;
  in.player = played->view.position();
  in.time = static_cast<float>(time);
  in.pebbleSize = runState.pebbleSize;
  render::drawPlacedObjects(in, lit, glow, lights);
}
