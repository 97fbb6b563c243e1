/*
 * Carries a travelling trader from the roll of its visit to its departure. makeTraderVisit builds
 * the trader and the alpacas it sells, linked both ways by ids, and followRoute then walks it in
 * along the route, lets it wait at the last point and takes it back to the first, where it is
 * gone. The full record and a shorter motion message have their own writers and readers, whose
 * field orders must match. takeRecord merges a received record without disturbing the live
 * movement.
 */
#include "creatures/trader.h"
//
// [SECTION] The record's bytes
// [SECTION] Lookups and the record's live fields
// [SECTION] The walk
// [SECTION] Visits: the roll, the trader and its alpacas, the news

#include <algorithm>

#include "core/random.h"
#include "player/items.h"

namespace game {
namespace {

// The trader keeps this far clear of what it walks round.
constexpr float kTraderClearance = 0.35f;
// A route point counts as reached this near (ground plane).
constexpr float kPointReached = 0.4f;

// These sizes follow the layout that write produces, three floats for a point and an id with two
// bytes per item kind for an offer. They must change along with it.
constexpr std::size_t kRoutePointBytes = 12;
constexpr std::size_t kOfferBytes = 4 + 2 * kItemKindCount;

// States above kTraderGone become kTraderGone, so a byte read from a message cannot yield a state
// beyond the last one handled.
std::uint8_t clampState(std::uint8_t state) { return std::min(state, kTraderGone); }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] The record's bytes
// ---------------------------------------------------------------------------

void Trader::write(net::Writer& writer) const {
  // The order of these calls is the format, and read must mirror it. The gait, the panic and fight
  // fields and the shown pose are not part of it.
  writer.putI32(id);
  writer.putU8(static_cast<std::uint8_t>(reserved));
  writer.putU8(state);
  writer.putI16(static_cast<std::int16_t>(routeIndex));
  writer.writeString(name);
  writer.putF32(leaveHour);
  writer.putF32(walkSpeed);
  // The count travels in one byte, so it is capped before the loop uses it: of 300 points the
  // first 255 are written, and the count still agrees with what follows.
  const std::size_t points = std::min<std::size_t>(route.size(), 255);
  writer.putU8(static_cast<std::uint8_t>(points));
  for (std::size_t i = 0; i < points; ++i) writer.putVec3(route[i]);
  const std::size_t offerCount = std::min<std::size_t>(offers.size(), 255);
  writer.putU8(static_cast<std::uint8_t>(offerCount));
  for (std::size_t i = 0; i < offerCount; ++i) {
    writer.putI32(offers[i].creatureId);
    writer.writeItemCounts(offers[i].price);
  }
  writer.putVec3(position);
  writer.putF32(yaw);
  writer.putU8(injury);
}

Trader Trader::read(net::Reader& reader) {
  Trader t;
  t.id = reader.readI32();
  reader.readU8();  // reserved, always 0
  t.state = clampState(reader.readU8());
  t.routeIndex = reader.readI16();
  t.name = reader.readString();
  t.leaveHour = reader.readFiniteF32();
  t.walkSpeed = reader.readFiniteF32();
  const int points = reader.readU8();
  t.route.reserve(reader.reserveBound(points, kRoutePointBytes));
  // The count alone does not decide the length: the loop ends as soon as the reader fails, so a
  // message cut short does not fill the route with leftovers.
  for (int i = 0; i < points && reader.ok; ++i) t.route.push_back(reader.readFiniteVec3());
  const int offerCount = reader.readU8();
  t.offers.reserve(reader.reserveBound(offerCount, kOfferBytes));
  for (int i = 0; i < offerCount && reader.ok; ++i) {
    TraderOffer offer;
    offer.creatureId = reader.readI32();
    offer.price = reader.readItemCounts();
    t.offers.push_back(offer);
  }
  t.position = reader.readFiniteVec3();
  t.yaw = reader.readFiniteF32();
  t.injury = reader.readU8();
  // The shown pose starts at the real one, so a newly read trader does not appear to slide in from
  // the origin.
  t.shownPosition = t.position;
  t.shownYaw = t.yaw;
  return t;
}

// Carries the gait, which the full record lacks, and the id by which the receiver can find the
// trader.
void Trader::writeMotion(net::Writer& writer) const {
  writer.putI32(id);
  writer.putVec3(position);
  writer.putF32(yaw);
  writer.putF32(gait);
  writer.putU8(state);
}

TraderMotion readTraderMotion(net::Reader& reader) {
  TraderMotion m;
  m.id = reader.readI32();
  m.position = reader.readFiniteVec3();
  m.yaw = reader.readFiniteF32();
  m.gait = reader.readFiniteF32();
  m.state = clampState(reader.readU8());
  return m;
}

// ---------------------------------------------------------------------------
// [SECTION] Lookups and the record's live fields
// ---------------------------------------------------------------------------

const TraderOffer* Trader::findOffer(std::int32_t creatureId) const {
  for (const TraderOffer& o : offers) {
    if (o.creatureId == creatureId) return &o;
  }
  return nullptr;
}

// The pointer leads into the list itself, so it must not be kept across a change to the list. An
// unknown id gives null.
Trader* findTrader(std::vector<Trader>& list, std::int32_t id) {
  for (Trader& t : list) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

const Trader* findTrader(const std::vector<Trader>& list, std::int32_t id) {
  return findTrader(const_cast<std::vector<Trader>&>(list), id);
}

// Works on its own copy: the live fields are written into the incoming record, which then replaces
// the whole object. A new live field must be added here, or each record will overwrite it. The
// injury, offers, route and leaving hour do come from the record.
void Trader::takeRecord(Trader record) {
  // Where it is and walks, its panic and its display are this peer's (the
  // host's are the live ones); only the rest comes from the record.
  record.position = position;
  record.yaw = yaw;
  record.gait = gait;
  record.state = state;
  record.routeIndex = routeIndex;
  record.panicSeconds = panicSeconds;
  record.strikeCooldown = strikeCooldown;
  record.attacker = attacker;
  record.fightsBack = fightsBack;
  record.shownPosition = shownPosition;
  record.shownYaw = shownYaw;
  record.walkPhase = walkPhase;
  *this = std::move(record);
}

// ---------------------------------------------------------------------------
// [SECTION] The walk
// ---------------------------------------------------------------------------

void Trader::followRoute(float hourOfDay, float dt, const ObstacleList& obstacles) {
  if (route.empty() || is(TraderState::Gone)) {
    gait = 0.0f;
    return;
  }
  const int last = static_cast<int>(route.size()) - 1;
  // The state test makes this happen once; otherwise the index would jump back to the last point
  // on every tick after the leaving hour. A trader still walking in is also sent to the last point
  // first.
  if (!is(TraderState::WalkingBack) && hourOfDay >= leaveHour) {
    state = static_cast<std::uint8_t>(TraderState::WalkingBack);
    routeIndex = last;
  }
  // The index may come from a message and the route may be shorter than it expects, so it is
  // brought into range before it is used: -1 becomes 0.
  routeIndex = std::clamp(routeIndex, 0, last);
  // At most one point is passed per call. On a route of four, a trader coming in moves its index
  // from 1 to 3 and waits on reaching 3; going back it counts down and is gone on reaching 0.
  if (distanceXZ(position, route[static_cast<std::size_t>(routeIndex)]) < kPointReached) {
    if (is(TraderState::WalkingIn)) {
      if (routeIndex < last) {
        ++routeIndex;
      } else {
        state = static_cast<std::uint8_t>(TraderState::Waiting);
      }
    } else if (is(TraderState::WalkingBack)) {
      if (routeIndex == 0) {
        state = static_cast<std::uint8_t>(TraderState::Gone);
      } else {
        --routeIndex;
      }
    }
  }
  if (is(TraderState::Waiting)) {
    gait = 0.0f;
    return;
  }
  const glm::vec3 target = route[static_cast<std::size_t>(routeIndex)];
  // Without a floor probe steerToward sets the height to 0, so the trader walks on the surface
  // plane.
  gait = steerToward(position, yaw, target, walkSpeed, dt, kTraderClearance, obstacles, nullptr);
  // Hemmed in by the town: it walks through rather than stand for good.
  if (gait <= 0.0f) gait = steerToward(position, yaw, target, walkSpeed, dt, kTraderClearance, {}, nullptr);
}

// ---------------------------------------------------------------------------
// [SECTION] Visits: the roll, the trader and its alpacas, the news
// ---------------------------------------------------------------------------

ItemCounts traderPrice(const tuning::Table& tuning) {
  // Prices are stored in 16 bits, so they are clamped before the cast: -3 becomes 0 and 70000
  // becomes 60000 instead of wrapping. Kinds not named here stay at 0.
  ItemCounts price{};
  price[ItemKind::Coal] = static_cast<std::uint16_t>(std::clamp(tuning::roundTuning(tuning.get("trader.price.coal", 4.0f)), 0, 60000));
  price[ItemKind::Iron] = static_cast<std::uint16_t>(std::clamp(tuning::roundTuning(tuning.get("trader.price.iron", 6.0f)), 0, 60000));
  return price;
}

float traderArriveHour(const tuning::Table& tuning) { return tuning.get("trader.arrive_hour", 10.0f); }
float traderLeaveHour(const tuning::Table& tuning) { return tuning.get("trader.leave_hour", 16.5f); }

// Draws come in a fixed order: name, number of alpacas, first sex, then one coat per animal.
// Reordering them gives a different visit from the same random state. The trader takes its id
// before the animals, which need it as their traderId.
TraderVisit makeTraderVisit(const tuning::Table& tuning, std::uint64_t& random, std::int32_t expedition,
                            const std::function<std::int32_t()>& nextId) {
  TraderVisit visit;
  Trader& t = visit.trader;
  t.id = nextId();
  t.name = kTraderNames[nextU32(random) % kTraderNames.size()];
  t.state = static_cast<std::uint8_t>(TraderState::WalkingIn);
  // It already stands on point 0, so it heads for point 1; followRoute clamps this if the route
  // has a single point.
  t.routeIndex = 1;
  t.route.assign(kTraderRoute.begin(), kTraderRoute.end());
  t.leaveHour = traderLeaveHour(tuning);
  t.walkSpeed = tuning.get("trader.walk_speed", 1.4f);
  t.position = t.shownPosition = t.route.front();
  t.yaw = t.shownYaw = 0.0f;

  // A maximum below the minimum is taken as the minimum: the count never
  // divides by zero or wraps.
  const int lo = std::max(1, tuning::roundTuning(tuning.get("trader.alpacas_min", 1.0f)));
  const int hi = std::max(tuning::roundTuning(tuning.get("trader.alpacas_max", 3.0f)), lo);
  const std::uint32_t span = static_cast<std::uint32_t>(hi - lo) + 1u;
  // With limits 1 and 3 the span is 3, so the remainder 0 to 2 gives 1 to 3 alpacas.
  const int count = lo + static_cast<int>(nextU32(random) % span);
  // Only the first sex is drawn and the rest alternate, so a visit of two or more has both.
  bool male = randomRange(random, 0.0f, 1.0f) < 0.5f;
  const ItemCounts price = traderPrice(tuning);
  for (int i = 0; i < count; ++i) {
    Creature c;
    c.id = nextId();
    c.species = static_cast<std::uint8_t>(Species::Alpaca);
    c.state = static_cast<std::uint8_t>(CreatureState::ForSale);
    c.male = male;
    c.coat = static_cast<std::uint8_t>(nextU32(random) & 0xFFu);
    c.birthExpedition = expedition - 6;  // grown
    c.leader = -1;
    c.traderId = t.id;
    c.fedToday = true;
    // The animals line up behind the trader on the -z side at 2.0, 3.3 and 4.6 m, and so on.
    c.position = t.position + glm::vec3(0.0f, 0.0f, -2.0f - 1.3f * static_cast<float>(i));
    c.goal = c.shownPosition = c.position;
    c.attacker = 255;
    visit.alpacas.push_back(c);
    // The offer names its animal by id, which is how findOffer matches the two. Every animal of a
    // visit has the same price.
    t.offers.push_back({c.id, price});
    male = !male;
  }
  return visit;
}

std::string traderArrivalText(const TraderVisit& visit, bool atLift) {
  const std::size_t n = visit.alpacas.size();
  return visit.trader.name + ", a trader from the north, " + (atLift ? "waits by the lift" : "is coming down the road") +
         " with " + std::to_string(n) + (n == 1 ? " alpaca" : " alpacas") + " to sell";
}

std::string traderWaitingText(const Trader& trader, const tuning::Table& tuning) {
  return trader.name + " the trader waits by the lift: {E} on an alpaca to buy it (" + countsText(traderPrice(tuning)) +
         ")";
}

std::string traderLeavingText(const Trader& trader) { return trader.name + " heads back north"; }

}  // namespace game
