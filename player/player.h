#pragma once
// One of the six player slots a game keeps (slot 0 is the host's), with the
// defaults of a fresh slot, and the town start position of each slot.
#include <glm/vec3.hpp>
#include <cstdint>
#include <deque>
#include <string>

#include "world/item_counts.h"

namespace game {

inline constexpr int kMaxPlayers = 6;
// Poses kept of a remote player for smoothing; older ones are dropped.
inline constexpr std::size_t kMaxSnapshots = 20;

struct PlayerSnapshot {
  double time = 0;  // the receiver's clock when the pose arrived
  glm::vec3 position{0.0f};
  float yaw = 0.0f;
  float pitch = 0.0f;
};

struct Player {
  std::uint8_t inUse = 0;
  std::string name;
  std::uint8_t colour = 255;  // 0..9, 255 chosen automatically
  glm::vec3 position{0.0f};   // feet
  float yaw = 0.0f;
  float pitch = 0.0f;
  std::uint8_t lampOn = 1;
  std::uint8_t invincible = 0;  // developer flag: health cannot drop
  std::uint8_t lightCheat = 0;  // developer flag: a lamp without the crew's lamps
  std::uint8_t autoPickup = 1;
  std::uint8_t crouched = 0;
  std::int32_t ropeId = 0;     // a remote slot holds 1 while its player climbs
  std::uint8_t windMode = 0;   // town::WindMode
  std::uint8_t targetKind = 255;  // building being marked out, 255 none
  std::int32_t targetA = 0;
  std::int32_t targetB = 0;
  std::uint8_t targetMode = 0;  // quarter turns of the marked site
  float health = 100.0f;
  std::uint8_t down = 0;
  std::int32_t carriedBy = -1;
  std::int32_t carrying = -1;
  float lampFuel = 0.0f;
  ItemCounts pack{};
  float reviveTimer = 0.0f;
  float rescueTimer = 0.0f;
  std::uint8_t expeditionFlag = 0;
  double lastDig = -1e9;
  double lastSwing = -1e9;
  // Host: the last accepted blow on a being and on a guardian weak point.
  double lastBeingBlow = -1e9;
  double lastWeakPointBlow = -1e9;
  std::int32_t liftTarget = -1;
  float liftHold = 0.0f;  // host: seconds held; client: progress 0..1
  std::deque<PlayerSnapshot> snapshots;
  glm::vec3 shownPosition{0.0f};
  float shownYaw = 0.0f;
  float shownPitch = 0.0f;

  void addSnapshot(const PlayerSnapshot& snapshot) {
    snapshots.push_back(snapshot);
    while (snapshots.size() > kMaxSnapshots) snapshots.pop_front();
  }
};

inline bool validSlot(int slot) { return slot >= 0 && slot < kMaxPlayers; }

// How far apart two players may stand to carry, revive or lift one another.
inline constexpr float kCarryReach = 3.0f;

// Up, not carried and carrying nobody: free to lift a teammate or be lifted.
inline bool standingFree(const Player& p) { return p.inUse && !p.down && p.carriedBy < 0 && p.carrying < 0; }

// The town start position: the six slots stand 1.2 m apart at z = 7.5.
inline glm::vec3 spawnPoint(int slot) {
  return glm::vec3((static_cast<float>(slot) - 2.5f) * 1.2f, 0.05f, 7.5f);
}

}  // namespace game
