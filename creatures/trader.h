#pragma once
// The trader who comes to sell alpacas: the record the world message and
// event 24 carry and the motion record of the periodic state. The visits
// themselves are run by the creatures code on the host.
#include <glm/vec3.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "net/byte_io.h"
#include "world/item_counts.h"

namespace game {

// Walking in, waiting by the lift, walking back, gone.
inline constexpr std::uint8_t kTraderGone = 3;

struct TraderOffer {
  std::int32_t creatureId = 0;
  ItemCounts price{};
};

struct Trader {
  std::int32_t id = 0;
  std::int32_t reserved = 0;
  std::string name;
  std::uint8_t state = 0;
  std::int32_t routeIndex = 0;
  float leaveHour = 16.5f;
  std::vector<glm::vec3> route;
  float walkSpeed = 1.3f;
  std::vector<TraderOffer> offers;
  std::uint8_t injury = 0;
  float panicSeconds = 0.0f;
  float strikeCooldown = 0.0f;
  std::uint8_t attacker = 255;
  bool fightsBack = true;
  glm::vec3 position{0.0f};
  float yaw = 0.0f;
  float gait = 0.0f;
  glm::vec3 shownPosition{0.0f};
  float shownYaw = 0.0f;
  float walkPhase = 0.0f;

  void write(net::Writer& writer) const;
  // A fresh record read from bytes; check reader.ok before using it.
  static Trader read(net::Reader& reader);
  void writeMotion(net::Writer& writer) const;
};

// One motion record as read; applied only when the reader stayed ok.
struct TraderMotion {
  std::int32_t id = 0;
  glm::vec3 position{0.0f};
  float yaw = 0.0f;
  float gait = 0.0f;
  std::uint8_t state = 0;
};
TraderMotion readTraderMotion(net::Reader& reader);
inline constexpr std::size_t kTraderMotionBytes = 25;

}  // namespace game
