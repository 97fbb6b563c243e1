#pragma once
// The host's working state of the animals' tick, owned by the game: the
// animals' random stream, how each player slot was last seen moving, the
// obstacle lists, the cage floor seen last and the herds' drift clock.
#include <array>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include <glm/vec3.hpp>

#include "creatures/obstacles.h"
#include "creatures/steering.h"

namespace game {

struct AnimalsState {
  std::uint64_t random = 0;
  std::array<glm::vec3, 6> lastPlayerPosition{};
  std::array<float, 6> playerSpeed{};
  // The town list is rebuilt at most twice a second; world start sets its
  // age high so the first tick builds it.
  float townObstacleAge = 1e9f;
  ObstacleList townObstacles;
  ObstacleList animalObstacles;
  ObstacleList empty;
  float lastCageFloor = std::numeric_limits<float>::quiet_NaN();
  float herdDriftSeconds = 0.0f;
  // The cave's surface round each animal in it, by id; the stamp grows
  // whenever the cave's cells change, which empties every cache.
  std::unordered_map<std::int32_t, FloorCache> floorCaches;
  FloorCache* stepping = nullptr;
  std::uint32_t caveStamp = 0;
};

}  // namespace game
