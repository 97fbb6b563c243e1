#pragma once
// The trader from the north who comes now and then to sell alpacas: the
// record the world message and event 24 carry, the motion record of the
// periodic state, and the rules of a visit that need no game: the making
// of a trader with its alpacas, its prices and its walk down the road to
// the lift and back. The host's side (the day's roll, arrival, buying,
// departure) is in game/trader_visits.cpp.
#include <glm/vec3.hpp>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/tuning.h"
#include "creatures/creature_record.h"
#include "creatures/steering.h"
#include "net/byte_io.h"
#include "world/item_counts.h"

namespace game {

enum class TraderState : std::uint8_t { WalkingIn = 0, Waiting = 1, WalkingBack = 2, Gone = 3 };
inline constexpr std::uint8_t kTraderGone = static_cast<std::uint8_t>(TraderState::Gone);

// The road into town: from the north down to the lift, where it waits at
// the last point.
inline constexpr std::array<glm::vec3, 4> kTraderRoute{
    glm::vec3(8.0f, 0.0f, -210.0f), glm::vec3(8.0f, 0.0f, -60.0f), glm::vec3(8.0f, 0.0f, -12.0f),
    glm::vec3(4.6f, 0.0f, 3.8f)};
inline constexpr std::array<const char*, 6> kTraderNames{"Ceferino",   "Eulalia", "Anselmo",
                                                         "Rosa Quispe", "Florentino", "Amalia"};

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
  bool is(TraderState s) const { return state == static_cast<std::uint8_t>(s); }
  const TraderOffer* findOffer(std::int32_t creatureId) const;
  // One tick of the walk along the route: down to the lift, waiting there,
  // back up the road from the leave hour, gone at the first point.
  void followRoute(float hourOfDay, float dt, const ObstacleList& obstacles);
  // A known trader's record replaced by a newer one (event 24): the new
  // record, but the live fields of this copy (where it is and where it
  // walks, its panic, what it shows) are kept.
  void takeRecord(Trader record);
};

Trader* findTrader(std::vector<Trader>& list, std::int32_t id);
const Trader* findTrader(const std::vector<Trader>& list, std::int32_t id);

// A new trader and the alpacas it brings.
struct TraderVisit {
  Trader trader;
  std::vector<Creature> alpacas;
};

// An alpaca's price: trader.price.coal (4) coal and trader.price.iron (6) iron.
ItemCounts traderPrice(const tuning::Table& tuning);
float traderArriveHour(const tuning::Table& tuning);
float traderLeaveHour(const tuning::Table& tuning);
// A trader at the top of the road with one to three alpacas for sale in a
// line behind it; ids from `nextId`, which must not be empty.
TraderVisit makeTraderVisit(const tuning::Table& tuning, std::uint64_t& random, std::int32_t expedition,
                            const std::function<std::int32_t()>& nextId);
// The news of an arrival, of waiting by the lift and of heading back.
std::string traderArrivalText(const TraderVisit& visit, bool atLift);
std::string traderWaitingText(const Trader& trader, const tuning::Table& tuning);
std::string traderLeavingText(const Trader& trader);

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
