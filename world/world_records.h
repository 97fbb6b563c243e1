#pragma once
// The placed-object records of the world state and their byte forms, shared
// by the save file, the world message and the events: ropes, supports,
// planks, torches, piles and the players the world remembers. Each record
// that lies in the world begins with an id from the world's id counter.
//
// Readers build a fresh record, read its fields in order and leave the
// reader failed on a short record or a non-finite number; callers test ok
// once after the record and drop it when false.
#include <glm/vec3.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "world/item_counts.h"
#include "world/pebble.h"

namespace net {
class Writer;
class Reader;
}  // namespace net

namespace game {

// A hung rope: from its top down length metres.
struct Rope {
  std::uint32_t id = 0;
  glm::vec3 top{0.0f};
  float length = 0.0f;

  static constexpr std::size_t kBytes = 20;
  void write(net::Writer& w) const;
  static Rope read(net::Reader& r);
  bool operator==(const Rope&) const = default;
};

// A support a player set up.
struct Support {
  std::uint32_t id = 0;
  glm::vec3 position{0.0f};

  static constexpr std::size_t kBytes = 16;
  void write(net::Writer& w) const;
  static Support read(net::Reader& r);
  bool operator==(const Support&) const = default;
};

// A laid plank.
struct Plank {
  std::uint32_t id = 0;
  glm::vec3 centre{0.0f};
  std::uint8_t alongZ = 0;  // 1: the long side runs along z, 0: along x

  static constexpr std::size_t kBytes = 17;
  void write(net::Writer& w) const;
  static Plank read(net::Reader& r);
  bool operator==(const Plank&) const = default;
};

// A torch fixed to a wall.
struct Torch {
  std::uint32_t id = 0;
  glm::vec3 point{0.0f};   // on the wall
  glm::vec3 normal{0.0f};  // of the wall
  float burnLeft = 0.0f;   // seconds; kBurntOut once burnt out
  bool hay = false;        // a hay torch rather than a pitch torch

  static constexpr float kBurntOut = -1e9f;
  static constexpr std::size_t kBytes = 33;
  void write(net::Writer& w) const;
  static Torch read(net::Reader& r);
  bool operator==(const Torch&) const = default;
};

// A player who left, kept by name for their return.
struct RememberedPlayer {
  std::string name;
  glm::vec3 position{0.0f};
  float yaw = 0.0f;
  float health = 0.0f;
  float lampFuel = 0.0f;  // seconds
  ItemCounts pack;

  // The smallest stored record (an empty name).
  static constexpr std::size_t kMinBytes = 2 + 12 + 4 + 4 + 4 + 28;
  void write(net::Writer& w) const;
  static RememberedPlayer read(net::Reader& r);
  bool operator==(const RememberedPlayer&) const = default;
};

// Items lying on the ground. The stored fields come first; the piles code
// keeps its pebble bodies and bookkeeping beside them, which a read pile
// starts without.
struct Pile {
  std::uint32_t id = 0;
  glm::vec3 position{0.0f};
  ItemCounts contents;
  std::uint8_t leftPack = 0;  // 1: the pack a rescued player left where they fell
  std::string label;          // the owner's name for a left pack

  // Not stored: the piles code's state, on every peer unless marked host.
  glm::vec3 throwVelocity{0.0f};  // new pebbles start from it
  std::uint8_t settled = 0;       // every pebble asleep, or the ball at rest
  double noVacuumUntil = 0.0;     // host: the vacuum leaves it alone until then
  std::uint8_t ownerSlot = 255;   // host: whose pack room it holds while unsettled
  std::uint8_t joinWhenSettled = 0;  // host: merge into a nearby ore pile once settled
  std::vector<Pebble> pebbles;    // at most kMaxPebblesPerPile
  float stepTime = -1.0f;         // seconds not yet stepped; -1 arrived this frame
  std::uint8_t settledSent = 0;   // host: its rest position has gone out
  glm::vec3 ballVelocity{0.0f};   // a ball pile's fall

  // The smallest stored record (an empty label).
  static constexpr std::size_t kMinBytes = 4 + 12 + 1 + 28 + 2;
};

void writePile(net::Writer& w, const Pile& pile);
Pile readPile(net::Reader& r);

}  // namespace game
