#include "creatures/creature_record.h"

#include "net/byte_io.h"

namespace game {

Creature Creature::read(net::Reader& r, bool above9, bool above11, bool above12) {
  Creature c;
  c.id = r.readI32();
  const std::uint8_t species = r.readU8();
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
