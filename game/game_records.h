#pragma once
// The small records the game keeps for the message log, chat, the lobby and
// the short-lived lists that effects, sounds and the HUD drain.
#include <glm/vec3.hpp>
#include <array>
#include <cstdint>
#include <string>

#include "town/lift.h"
#include "world/pebble.h"

namespace game {

struct Message {
  std::string text;
  double time = 0;  // game clock when added
};

struct ChatLine {
  int slot = -1;  // -1 for a system line
  std::string name;
  std::string text;
  double time = 0;
};

struct LobbyEntry {
  int slot = 0;
  std::string name;
  std::uint8_t colour = 255;
  bool operator==(const LobbyEntry&) const = default;
};

struct FallingRock {
  glm::vec3 centre{0.0f};
  glm::vec3 halfExtent{0.0f};
  float groundHeight = 0.0f;
  std::uint8_t material = 0;
  double startTime = 0;
  double landingTime = 0;
  std::uint32_t effectSeed = 0;
};

struct Impact {
  glm::vec3 position{0.0f};
  int type = 0;  // 0 tremor, 1 collapse, 2 landed rock
  float level = 0.0f;
  float seconds = 0.0f;
  glm::vec3 extent{0.0f};
  std::uint8_t material = 0;
};

struct HitMark {
  int slot = -1;
  int cellX = 0, cellY = 0, cellZ = 0;
  int tree = -1;
  int hayPatch = -1;
  glm::vec3 point{0.0f};
  std::uint8_t material = 0;
  bool finished = false;
  float progress = 0.0f;
  int pieces = 0;
};

using BellRing = town::BellRing;

struct ItemNotice {
  int slot = -1;  // -1 the lift's crate
  std::uint8_t kind = 0;
  int count = 0;
};

struct CrateNotice {
  int slot = -1;
  std::uint32_t animalId = 0;
  std::uint8_t kind = 0;
  int count = 0;
};

// What one led animal's pack gave (positive) or took (negative), kind by
// kind, in one call of Game::forLedAnimalPacks.
struct LedPackChange {
  std::int32_t animalId = 0;
  std::array<std::int16_t, 14> amounts{};
};

struct Blow {
  std::uint32_t targetType = 0;
  std::uint32_t targetId = 0;
  int value = 0;
  bool flag = false;
  glm::vec3 position{0.0f};
};

// A pebble on its way from a pile into a pack: a player's (slot 0..5) or a
// pack animal's (slot -1, animal its id). Newest last.
struct FlyingPebble {
  Pebble pebble;
  std::int32_t slot = -1;
  std::int32_t animal = 0;
};
inline constexpr std::size_t kMaxFlyingPebbles = 400;

}  // namespace game
