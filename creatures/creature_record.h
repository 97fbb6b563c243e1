#pragma once
// One guanaco or alpaca. The saved fields (id .. yaw) are one byte record
// that saves, the world message and the animal events share; the host's
// steering fields and every peer's display fields follow them.
#include <glm/vec3.hpp>
#include <cstdint>
#include <vector>

#include "world/item_counts.h"

namespace net {
class Writer;
class Reader;
}  // namespace net

namespace game {

struct SpeciesParams;

enum class Species : std::uint8_t { Alpaca = 0, Guanaco = 1 };

enum class CreatureState : std::uint8_t {
  Wild = 0,
  Roaming = 1,
  Led = 2,
  Penned = 3,
  ForSale = 4,
  Hitched = 5,
};

struct Creature {
  // Saved fields.
  std::int32_t id = 0;
  std::uint8_t species = 0;  // a Species
  std::uint8_t state = static_cast<std::uint8_t>(CreatureState::Roaming);  // a CreatureState
  bool male = false;
  std::uint8_t coat = 0;
  std::int32_t birthExpedition = 0;
  std::int8_t leader = -1;  // the leading player slot; stored as 255 when none
  std::int32_t traderId = 0;
  glm::vec3 home{0.0f};
  std::uint8_t trust = 0;
  float lastFeedHour = -1e9f;
  bool fedToday = false;
  std::uint8_t hungryDays = 0;
  std::uint8_t fleece = 0;
  std::int32_t birthDue = -1;
  ItemCounts pack;
  bool lantern = false;
  std::uint8_t tiredness = 0;
  bool spent = false;
  std::uint8_t injury = 0;
  glm::vec3 position{0.0f};
  float yaw = 0.0f;

  // Kept by the host.
  float gait = 0.0f;
  glm::vec3 goal{0.0f};
  float timer = 0.0f;
  bool fleeing = false;
  float tirednessExact = 0.0f;
  float panicSeconds = 0.0f;
  std::uint8_t attacker = 255;
  bool fightsBack = false;
  float strikeCooldown = 0.0f;

  // Kept by every peer for display.
  glm::vec3 shownPosition{0.0f};
  float shownYaw = 0.0f;
  float walkPhase = 0.0f;

  // The record as written now, with every optional field.
  static constexpr std::size_t kBytes = 89;
  // The record of the oldest save read (version 11).
  static constexpr std::size_t kMinBytes = 86;

  // The three flags switch on the fields later save versions added: the
  // lantern (versions above 9), tiredness and spent (above 11), injury
  // (above 12). Absent fields read as 0. Out-of-range species and states
  // are clamped so they can never index past a table.
  static Creature read(net::Reader& r, bool above9, bool above11, bool above12);
  void write(net::Writer& w) const;

  // The saved fields (id .. yaw) of `record`; the host's and the display
  // fields stay as they are.
  void takeSavedFields(const Creature& record);

  bool isForSale() const { return state == static_cast<std::uint8_t>(CreatureState::ForSale); }
  bool is(CreatureState s) const { return state == static_cast<std::uint8_t>(s); }
  // Roaming, led, penned and hitched: the animals of the town, whose days
  // and fleece the rules keep.
  bool isTownAnimal() const;

  // What feeding one hay did (see feed).
  enum FeedResult : int { HasEaten = 0, Fed = 1, TrustGrew = 2, TooSoon = 3, Tamed = 4, Refused = 5 };
  // Feeds one hay at the absolute game hour `hourNow` (day * 24 + hour):
  // a tame animal eats once a day; a wild one of a tameable species trusts
  // the feeder a little more each feed at least feed_gap_hours apart and
  // follows them (led by `slot`) at the last of trust_feeds.
  int feed(const SpeciesParams& params, float hourNow, int slot);
  // The fleece a shearing gives (its count starts over), 0 when none.
  int shear(const SpeciesParams& params);
  // Moves storable pieces from `from` into the pack while it has room;
  // the pieces moved.
  int loadPack(const SpeciesParams& params, ItemCounts& from);
  // Some other animal of the list stands nearer than `radius` on the ground.
  bool hasCompany(const std::vector<Creature>& list, float radius) const;
  // The animal faces the point (within 0.7 rad) or stands on it.
  bool sees(const glm::vec3& point) const;

  // The motion record of the periodic state: id, position, yaw, gait.
  static constexpr std::size_t kMotionBytes = 24;
  void writeMotion(net::Writer& w) const;
};

// One motion record as read; applied only when the whole record was there.
struct CreatureMotion {
  std::int32_t id = 0;
  glm::vec3 position{0.0f};
  float yaw = 0.0f;
  float gait = 0.0f;
};
// False (nothing to apply) when the record was cut short.
bool readCreatureMotion(net::Reader& r, CreatureMotion& out);
// Sets each known animal's position, yaw and gait from its record; unknown
// ids are dropped (the next animal event brings them). Matches by a table of
// ids built once, not a search per record.
void applyCreatureMotions(std::vector<Creature>& list, const std::vector<CreatureMotion>& motions);

// The animal with that id, null when none.
Creature* findCreature(std::vector<Creature>& list, std::int32_t id);
const Creature* findCreature(const std::vector<Creature>& list, std::int32_t id);
int countPenned(const std::vector<Creature>& list);
// A shearable species whose fleece has grown full.
bool fleeceReady(const Creature& c, const SpeciesParams& params);

}  // namespace game
