// App: the local player's eye, look and camera, and the ropes within reach,
// as every other part of the shell reads them. The rules live in player/.
#include "app/app.h"

glm::vec3 App::eyePosition() const {
  const bool down = game && game->localSlot >= 0 && game->localPlayer().down;
  return game::eyeOf(played->view.position(), down, played->view.movement().crouchAmount);
}

glm::vec3 App::lookDirection() const { return game::lookOf(played->view.yaw(), played->view.pitch()); }

glm::vec3 App::cameraPosition() const {
  const glm::vec3 eye = eyePosition();
  if (!game) return eye;
  return game::cameraOf(eye, lookDirection(), played->view.thirdPerson(), [&](const glm::vec3& o, const glm::vec3& d, float most) {
    const game::RayHit hit = game->world.grid.raycast(o, d, most);
    return hit.hit ? hit.distance : -1.0f;
  });
}

std::vector<game::RopeEntry> App::ropeList() const {
  return game ? game::ropeEntries(game->world.ropes) : std::vector<game::RopeEntry>{};
}

int App::nearestRope(const glm::vec3& feet, const std::vector<game::RopeEntry>& ropes, float maxDistance) const {
  return game::nearestRope(feet, ropes, maxDistance);
}
