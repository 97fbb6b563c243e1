/*
 * Carries creature records to and from bytes and applies what players do to one animal: feeding,
 * shearing and loading its pack. Full records go through read and write, while the short motion
 * records go through writeMotion and readCreatureMotion and are then matched to the list by id.
 * Both pairs depend on the same field order on each side. The actions change the creature in place
 * and report the outcome in their return value, so a refusal leaves it unchanged.
 */
#include "creatures/creature_record.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "creatures/species.h"
#include "core/random.h"
#include "net/byte_io.h"

namespace game {

// The three flags say which later fields the bytes hold; a field that is absent keeps its default.
// Since write puts all of them, its output must be read with all three flags true.
Creature Creature::read(net::Reader& r, bool above9, bool above11, bool above12) {
  Creature c;
  c.id = r.readI32();
  const std::uint8_t species = r.readU8();
  // Out-of-range species and states are pulled to the last accepted value, so 7 reads as species 1
  // or state 5.
  c.species = species >= 2 ? 1 : species;
  const std::uint8_t state = r.readU8();
  c.state = state >= 6 ? 5 : state;
  c.male = r.readFlag();
  c.coat = r.readU8();
  c.birthExpedition = r.readI32();
  // A leader is a player slot; anything but 0..5 would index past the
  // player table, so it reads as no leader.
  const std::uint8_t leader = r.readU8();
  c.leader = leader <= 5 ? static_cast<std::int8_t>(leader) : std::int8_t{-1};
  c.traderId = r.readI32();
  c.home = r.readFiniteVec3();
  c.trust = r.readU8();
  c.lastFeedHour = r.readFiniteF32();
  c.fedToday = r.readFlag();
  c.hungryDays = r.readU8();
  c.fleece = r.readU8();
  c.birthDue = r.readI32();
  c.pack = r.readItemCounts();
  c.position = r.readFiniteVec3();
  c.yaw = r.readFiniteF32();
  if (above9) c.lantern = r.readFlag();
  if (above11) {
    c.tiredness = r.readU8();
    c.spent = r.readFlag();
  }
  if (above12) c.injury = r.readU8();
  // The goal and the shown pose are not in the record, so they start at the position and yaw just
  // read.
  c.goal = c.position;
  c.shownPosition = c.position;
  c.shownYaw = c.yaw;
  return c;
}

void Creature::write(net::Writer& w) const {
  w.putI32(id);
  w.putU8(species);
  w.putU8(state);
  w.putFlag(male);
  w.putU8(coat);
  w.putI32(birthExpedition);
  // No leader (-1) goes out as 255, which read turns back into -1.
  w.putU8(static_cast<std::uint8_t>(leader));
  w.putI32(traderId);
  w.putVec3(home);
  w.putU8(trust);
  w.putF32(lastFeedHour);
  w.putFlag(fedToday);
  w.putU8(hungryDays);
  w.putU8(fleece);
  w.putI32(birthDue);
  w.writeItemCounts(pack);
  w.putVec3(position);
  w.putF32(yaw);
  w.putFlag(lantern);
  w.putU8(tiredness);
  w.putFlag(spent);
  w.putU8(injury);
}

}  // namespace game

namespace game {

// Takes the whole record, then puts back the fields that live only in the running game. A new
// field of that sort must be added to this list, or each call overwrites it.
void Creature::takeSavedFields(const Creature& record) {
  Creature kept = *this;
  *this = record;
  gait = kept.gait;
  goal = kept.goal;
  timer = kept.timer;
  fleeing = kept.fleeing;
  tirednessExact = kept.tirednessExact;
  panicSeconds = kept.panicSeconds;
  attacker = kept.attacker;
  fightsBack = kept.fightsBack;
  strikeCooldown = kept.strikeCooldown;
  shownPosition = kept.shownPosition;
  shownYaw = kept.shownYaw;
  walkPhase = kept.walkPhase;
}

bool Creature::isTownAnimal() const {
  return is(CreatureState::Roaming) || is(CreatureState::Led) || is(CreatureState::Penned) ||
         is(CreatureState::Hitched);
}

int Creature::feed(const SpeciesParams& params, float hourNow, int slot) {
  if (!is(CreatureState::Wild)) {
    if (isForSale()) return Refused;
    if (fedToday) return HasEaten;
    fedToday = true;
    hungryDays = 0;
    return Fed;
  }
  if (!speciesInfo(species).wild) return Refused;
  // With trustFeeds at 3, two feeds spaced by the gap return TrustGrew and the third tames.
  if (params.feedGapHours > hourNow - lastFeedHour) return TooSoon;
  lastFeedHour = hourNow;
  trust = static_cast<std::uint8_t>(std::min(trust + 1, 255));
  if (trust < params.trustFeeds) return TrustGrew;
  state = static_cast<std::uint8_t>(CreatureState::Led);
  leader = static_cast<std::int8_t>(slot);
  traderId = 0;
  trust = 0;
  fedToday = true;
  fleece = 0;
  return Tamed;
}

int Creature::shear(const SpeciesParams& params) {
  if (is(CreatureState::Wild) || isForSale() || !speciesInfo(species).shearable) return 0;
  if (fleece < params.fleeceExpeditions) return 0;
  fleece = 0;
  // At least 1, so that 0 always means nothing was shorn.
  return std::max(1, params.fleecePerShear);
}

// Kinds are taken in list order until the room is gone. With capacity 20 and 15 held, a source of
// 3 and 4 of the first two kinds gives 3 and 2.
int Creature::loadPack(const SpeciesParams& params, ItemCounts& from) {
  if (!speciesInfo(species).hasPack || is(CreatureState::Wild) || isForSale()) return 0;
  static constexpr int kStorable[] = {1, 2, 3, 6, 9, 10};
  int room = params.packCapacity;
  for (int k : kStorable) room -= pack[k];
  int moved = 0;
  for (int k : kStorable) {
    if (room <= 0) break;
    const int take = std::min<int>(room, from[k]);
    if (take <= 0) continue;
    from[k] = static_cast<std::uint16_t>(from[k] - take);
    pack.add(k, static_cast<std::uint32_t>(take));
    room -= take;
    moved += take;
  }
  return moved;
}

bool Creature::hasCompany(const std::vector<Creature>& list, float radius) const {
  for (const Creature& other : list) {
    // The id check also skips a copy of this creature in the list.
    if (&other == this || other.id == id) continue;
    if (distanceXZ(position, other.position) < radius) return true;
  }
  return false;
}

// The dot product of the facing and the flat direction to the point must exceed cos 0.7, a cone of
// about 40 degrees to either side. Height plays no part, and the early return avoids dividing by
// zero.
bool Creature::sees(const glm::vec3& point) const {
  const float d = distanceXZ(position, point);
  if (d < 0.001f) return true;
  return std::cos(yaw) * (point.z - position.z) / d + std::sin(yaw) * (point.x - position.x) / d > std::cos(0.7f);
}

void Creature::writeMotion(net::Writer& w) const {
  w.putI32(id);
  w.putVec3(position);
  w.putF32(yaw);
  w.putF32(gait);
}

bool readCreatureMotion(net::Reader& r, CreatureMotion& out) {
  // Checked before any read, so a short record leaves out untouched.
  if (r.remaining() < Creature::kMotionBytes) {
    r.ok = false;
    return false;
  }
  out.id = r.readI32();
  out.position = r.readFiniteVec3();
  out.yaw = r.readFiniteF32();
  out.gait = r.readFiniteF32();
  return r.ok;
}

void applyCreatureMotions(std::vector<Creature>& list, const std::vector<CreatureMotion>& motions) {
  if (motions.empty() || list.empty()) return;
  std::unordered_map<std::int32_t, std::size_t> byId;
  byId.reserve(list.size());
  // With duplicate ids emplace keeps the first, the one findCreature would return.
  for (std::size_t i = 0; i < list.size(); ++i) byId.emplace(list[i].id, i);
  for (const CreatureMotion& m : motions) {
    const auto it = byId.find(m.id);
    if (it == byId.end()) continue;
    Creature& c = list[it->second];
    c.position = m.position;
    c.yaw = m.yaw;
    c.gait = m.gait;
  }
}

// The pointer goes into the vector, so adding or removing creatures can invalidate it.
Creature* findCreature(std::vector<Creature>& list, std::int32_t id) {
  for (Creature& c : list) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const Creature* findCreature(const std::vector<Creature>& list, std::int32_t id) {
  for (const Creature& c : list) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

int countPenned(const std::vector<Creature>& list) {
  return static_cast<int>(
      std::count_if(list.begin(), list.end(), [](const Creature& c) { return c.is(CreatureState::Penned); }));
}

// Looks at species and fleece alone; shear also turns away wild animals and those for sale.
bool fleeceReady(const Creature& c, const SpeciesParams& params) {
  return speciesInfo(c.species).shearable && c.fleece >= params.fleeceExpeditions;
}

}  // namespace game
