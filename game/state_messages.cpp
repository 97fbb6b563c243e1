// The state messages: hello (1), player state (2), world (10), periodic
// state (12) and lobby list (13), their bytes and how they are applied.
//
// A message from the other side is read whole into a scratch record and
// applied only when every read succeeded, so a short or damaged message is
// dropped whole and never half applied. Every count is checked against the
// bytes left before it sizes anything.
//
// [SECTION] Hello and player state
// [SECTION] Periodic state
// [SECTION] World
// [SECTION] Lobby list and the lobby step
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/display_name.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "game/game.h"
#include "world/world_hash.h"

namespace game {
namespace {

// One player in the tick message: slot 1, position 12, yaw and pitch 8, flags 1, carriedBy and
// carrying 2, health and fuel 8, liftTarget and progress 2, target fields 4, together 38. It must
// change along with buildTickState and readTickState.
constexpr std::size_t kTickPlayerBytes = 38;
// id, position and the pebble count of one pile entry in the world message.
constexpr std::size_t kPileEntryBytes = 18;
// Three 16-bit offsets, a kind byte and an asleep byte.
constexpr std::size_t kPebbleBytes = 8;
// The smallest player entry of the world message: an empty name.
constexpr std::size_t kWorldPlayerMinBytes = 1 + 2 + 12 + 4 + 1 + 4 + 28 + 1;

// The mode takes the top two bits of the flags byte, so 2 becomes 0x80 and applyTickState gets it
// back with a shift by 6. A mode above 3 would not fit and is sent as 0.
std::uint8_t windBits(std::uint8_t mode) {
  if (mode > 3) return 0;
  return static_cast<std::uint8_t>(mode * 64);
}

// Slots and targets travel as one byte: -1 goes out as 0xFF and the reader's cast makes it -1
// again. Values outside -128 to 127 do not come back the same; 200 would arrive as -56.
std::int8_t lowByte(std::int32_t v) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF)); }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Hello and player state
// ---------------------------------------------------------------------------

void Game::sendHello() {
  if (!session) return;
  net::Writer w;
  w.putU8(static_cast<std::uint8_t>(net::MsgType::Hello));
  w.writeString(playerName);
  w.putU8(playerColour);
  session->sendToHost(w.bytes, true);
  addMessage("connected, receiving the world...");
}

// The lamp and crouch bits have the same values as in buildTickState. The lamp bit needs a lamp
// tier above 0 as well as the switch.
net::Writer Game::buildPlayerState() const {
  const Player& p = localPlayer();
  net::Writer w;
  w.putU8(static_cast<std::uint8_t>(net::MsgType::PlayerState));
  w.putVec3(p.position);
  w.putF32(p.yaw);
  w.putF32(p.pitch);
  std::uint8_t flags = 0;
  if (p.lampOn && lampTier(localSlot) > 0) flags |= 0x02;
  if (p.crouched) flags |= 0x10;
  w.putU8(flags);
  w.putI32(p.ropeId);
  w.putU8(p.targetKind);
  w.putU8(static_cast<std::uint8_t>(lowByte(p.targetA)));
  w.putU8(static_cast<std::uint8_t>(lowByte(p.targetB)));
  w.putU8(p.targetMode);
  return w;
}

void Game::sendPlayerState() {
  // The host's own player needs no message, since buildTickState reads that record directly, and a
  // negative localSlot has no player to speak for.
  if (!session || isHost || localSlot < 0) return;
  session->sendToHost(buildPlayerState().bytes, false);
}

// ---------------------------------------------------------------------------
// [SECTION] Periodic state
// ---------------------------------------------------------------------------

net::Writer Game::buildTickState() const {
  // The message has no field tags: readTickState takes the values in exactly this order, so a
  // field added here needs the same place there.
  net::Writer w;
  w.putU8(static_cast<std::uint8_t>(net::MsgType::TickState));
  w.putF32(lift.cageY);
  w.putF32(lift.targetY);
  w.putF32(lift.driveSpeed);
  w.putF32(lift.speed);
  w.putF32(hour);
  w.putF32(dayMinutes);
  if (guardian) {
    guardian->write(w);
  } else {
    // The guardian record is not optional in the message, so a default one fills its place and the
    // reader stays in step.
    Guardian{}.write(w);
  }
  int inUse = 0;
  // The count uses the same inUse test as the loop below; if the two differed, the reader would
  // take the wrong number of entries.
  for (const Player& p : players) inUse += p.inUse ? 1 : 0;
  w.putU8(static_cast<std::uint8_t>(inUse));
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    const Player& p = players[slot];
    if (!p.inUse) continue;
    std::uint8_t flags = 0x08;
    if (p.down) flags |= 0x01;
    // A lamp shows when it is switched on and the town has a lamp tier; lightCheat counts as tier
    // 1.
    if (p.lampOn && std::max(world.town.lampTier, p.lightCheat ? 1 : 0) > 0) flags |= 0x02;
    if (p.lightCheat) flags |= 0x20;
    if (p.ropeId != 0) flags |= 0x04;
    if (p.crouched) flags |= 0x10;
    flags |= windBits(p.windMode);
    w.putU8(static_cast<std::uint8_t>(slot));
    w.putVec3(p.position);
    w.putF32(p.yaw);
    w.putF32(p.pitch);
    w.putU8(flags);
    w.putU8(static_cast<std::uint8_t>(lowByte(p.carriedBy)));
    w.putU8(static_cast<std::uint8_t>(lowByte(p.carrying)));
    w.putF32(p.health);
    w.putF32(p.lampFuel);
    w.putU8(static_cast<std::uint8_t>(lowByte(p.liftTarget)));
    // Progress is squeezed into a byte: 0.5 is sent as 128 and read back as about 0.502.
    w.putU8(static_cast<std::uint8_t>(std::lround(carryProgress(slot) * 255.0f)));
    w.putU8(p.targetKind);
    w.putU8(static_cast<std::uint8_t>(lowByte(p.targetA)));
    w.putU8(static_cast<std::uint8_t>(lowByte(p.targetB)));
    w.putU8(p.targetMode);
  }
  // Every animal's motion in every state: clients ease toward the newest,
  // and a lost datagram is mended by the next one.
  const std::size_t creatures = std::min<std::size_t>(world.creatures.size(), 65535);
  w.putU16(static_cast<std::uint16_t>(creatures));
  for (std::size_t i = 0; i < creatures; ++i) world.creatures[i].writeMotion(w);
  // The count is one byte, so traders past the 255th are left out.
  const std::size_t traderCount = std::min<std::size_t>(traders.size(), 255);
  w.putU8(static_cast<std::uint8_t>(traderCount));
  for (std::size_t i = 0; i < traderCount; ++i) traders[i].writeMotion(w);
  return w;
}

void Game::sendTickState() {
  if (!isHost || !session || session->state() != net::SessionState::Hosting || session->peerCount() <= 0) return;
  session->broadcast(buildTickState().bytes, false, -1);
}

namespace {

// One player entry as read, with -1 for nobody in carriedBy, carrying and liftTarget. It stays
// apart from players until the whole message has read well.
struct TickPlayer {
  int slot = 0;
  glm::vec3 position{0.0f};
  float yaw = 0, pitch = 0;
  std::uint8_t flags = 0;
  int carriedBy = -1, carrying = -1;
  float health = 0, lampFuel = 0;
  int liftTarget = -1;
  float progress = 0;
  std::uint8_t targetKind = 255;
  int targetA = 0, targetB = 0;
  std::uint8_t targetMode = 0;
};

struct TickState {
  float cageY = 0, targetY = 0, driveSpeed = 0, speed = 0, hour = 0, dayMinutes = 0;
  Guardian guardian;
  std::vector<TickPlayer> players;
  std::vector<CreatureMotion> creatures;
  std::vector<TraderMotion> traders;
};

// Fills s in the order buildTickState wrote it. The player count is tested against the bytes left
// before an entry is read: 200 players need 7600 bytes still to come, or the message is dropped.
bool readTickState(net::Reader& r, TickState& s) {
  s.cageY = r.readFiniteF32();
  s.targetY = r.readFiniteF32();
  s.driveSpeed = r.readFiniteF32();
  s.speed = r.readFiniteF32();
  s.hour = r.readFiniteF32();
  s.dayMinutes = r.readFiniteF32();
  if (!readGuardianRecord(r, s.guardian)) return false;
  const std::size_t playerCount = r.readU8();
  if (!r.ok || playerCount * kTickPlayerBytes > r.remaining()) return false;
  for (std::size_t i = 0; i < playerCount; ++i) {
    TickPlayer p;
    p.slot = r.readU8();
    p.position = r.readFiniteVec3();
    p.yaw = r.readFiniteF32();
    p.pitch = r.readFiniteF32();
    p.flags = r.readU8();
    p.carriedBy = static_cast<std::int8_t>(r.readU8());
    p.carrying = static_cast<std::int8_t>(r.readU8());
    p.health = r.readFiniteF32();
    p.lampFuel = r.readFiniteF32();
    p.liftTarget = static_cast<std::int8_t>(r.readU8());
    p.progress = static_cast<float>(r.readU8()) / 255.0f;
    p.targetKind = r.readU8();
    p.targetA = static_cast<std::int8_t>(r.readU8());
    p.targetB = static_cast<std::int8_t>(r.readU8());
    p.targetMode = r.readU8();
    if (!r.ok) return false;
    s.players.push_back(p);
  }
  const std::size_t creatureCount = r.readU16();
  if (!r.ok || creatureCount * Creature::kMotionBytes > r.remaining()) return false;
  s.creatures.reserve(creatureCount);
  for (std::size_t i = 0; i < creatureCount && r.ok; ++i) {
    CreatureMotion m;
    if (readCreatureMotion(r, m)) s.creatures.push_back(m);
  }
  const std::size_t traderCount = r.readU8();
  if (!r.ok || traderCount * kTraderMotionBytes > r.remaining()) return false;
  for (std::size_t i = 0; i < traderCount && r.ok; ++i) s.traders.push_back(readTraderMotion(r));
  return r.ok;
}

}  // namespace

bool Game::applyTickState(net::Reader& reader) {
  TickState s;
  if (!readTickState(reader, s)) return false;
  dayMinutes = s.dayMinutes;
  // The difference is taken round the 24-hour clock, so 23.98 against 0.01 is 0.03 and not almost
  // a day. Within 0.05 the client keeps its own hour, so small differences do not make the time
  // jump.
  if (std::fabs(std::remainder(s.hour - hour, 24.0f)) > 0.05f) hour = s.hour;
  // More than 0.6 off, the cage jumps to the host's height and takes its speed. Nearer than that
  // it closes a fifth of the gap per message, so 0.5 off becomes 0.4, and the local speed is kept.
  if (std::fabs(s.cageY - lift.cageY) > 0.6f) {
    lift.cageY = s.cageY;
    lift.speed = s.speed;
  } else {
    lift.cageY += (s.cageY - lift.cageY) * 0.2f;
  }
  lift.targetY = s.targetY;
  lift.driveSpeed = s.driveSpeed;
  if (!guardian) guardian = std::make_unique<Guardian>();
  *guardian = s.guardian;
  // This has to follow the copy above, which would overwrite it: once the world records the
  // guardian as dead, a tick message cannot bring it back.
  if (world.guardianDead) guardian->state = kGuardianBeatenState;
  for (const TickPlayer& e : s.players) {
    // The tick carries no name, colour or pack to make a player from, so an entry for a slot not
    // in use here is skipped.
    if (!validSlot(e.slot) || !players[e.slot].inUse) continue;
    Player& p = players[e.slot];
    p.health = e.health;
    p.lampFuel = e.lampFuel;
    p.down = e.flags & 0x01;
    p.carriedBy = e.carriedBy;
    p.carrying = e.carrying;
    p.windMode = static_cast<std::uint8_t>(e.flags >> 6);
    p.liftTarget = e.liftTarget;
    // On a client liftHold is a fraction from 0 to 1, whereas on the host stepLifting counts
    // seconds in it.
    p.liftHold = e.progress;
    if (e.slot == localSlot) {
      // The local player moves on this machine, so the host's position is taken just while
      // somebody carries them. Look, lamp and target stay the client's own; health, fuel and
      // carrying above are the host's.
      if (e.carriedBy >= 0) p.position = e.position;
      continue;
    }
    p.position = e.position;
    p.yaw = e.yaw;
    p.pitch = e.pitch;
    p.lampOn = (e.flags & 0x02) ? 1 : 0;
    p.lightCheat = (e.flags & 0x20) ? 1 : 0;
    p.crouched = (e.flags & 0x10) ? 1 : 0;
    // The message says whether the player is on a rope but not which, so here ropeId is 1 or 0 and
    // cannot be used to look up a rope.
    p.ropeId = (e.flags & 0x04) ? 1 : 0;
    // Kinds 0 to 6 are accepted; a higher one becomes 255, the value TickPlayer starts with.
    p.targetKind = e.targetKind < 7 ? e.targetKind : 255;
    p.targetA = e.targetA;
    p.targetB = e.targetB;
    p.targetMode = e.targetMode & 3;
    // Stamped with the local clock on arrival, since the message carries no send time. The local
    // player has left the loop before this and gets no snapshot here.
    p.addSnapshot({clock, p.position, p.yaw, p.pitch});
  }
  applyCreatureMotions(world.creatures, s.creatures);
  for (const TraderMotion& m : s.traders) {
    for (Trader& t : traders) {
      if (t.id != m.id) continue;
      t.position = m.position;
      t.yaw = m.yaw;
      t.gait = m.gait;
      t.state = m.state;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] World
// ---------------------------------------------------------------------------

net::Writer Game::buildWorldMessage(int slot) const {
  net::Writer w;
  w.putU8(static_cast<std::uint8_t>(net::MsgType::World));
  // The receiver takes this slot as its localSlot, so the message is made for one player and
  // cannot be shared between joiners.
  w.putU8(static_cast<std::uint8_t>(slot));
  // The save image comes first because parseSave reads it; readWorldTail then takes what follows,
  // in this order.
  serializeWorld(w, world);
  int inUse = 0;
  for (const Player& p : players) inUse += p.inUse ? 1 : 0;
  w.putU8(static_cast<std::uint8_t>(inUse));
  for (int s = 0; s < kMaxPlayers; ++s) {
    const Player& p = players[s];
    if (!p.inUse) continue;
    w.putU8(static_cast<std::uint8_t>(s));
    w.writeString(p.name);
    w.putVec3(p.position);
    w.putF32(p.health);
    w.putU8(p.down ? 1 : 0);
    w.putF32(p.lampFuel);
    w.writeItemCounts(p.pack);
    w.putU8(p.colour);
  }
  w.putF32(lift.cageY);
  w.putF32(lift.targetY);
  w.putF32(lift.driveSpeed);
  w.putF32(lift.speed);
  w.putU8(expeditionRunning ? 1 : 0);
  w.putF32(hour);
  w.putF32(dayMinutes);
  const std::size_t doorCount = std::min<std::size_t>(doors.size(), 255);
  w.putU8(static_cast<std::uint8_t>(doorCount));
  for (std::size_t i = 0; i < doorCount; ++i) w.putU8(doors[i]);
  const std::size_t traderCount = std::min<std::size_t>(traders.size(), 255);
  w.putU8(static_cast<std::uint8_t>(traderCount));
  for (std::size_t i = 0; i < traderCount; ++i) traders[i].write(w);
  // Creatures in state 4 travel in a list of their own, which enterReceivedWorld appends to the
  // creatures the save brought.
  std::vector<const Creature*> forSale;
  for (const Creature& c : world.creatures) {
    if (c.state == 4 && forSale.size() < 65535) forSale.push_back(&c);
  }
  w.putU16(static_cast<std::uint16_t>(forSale.size()));
  for (const Creature* c : forSale) c->write(w);
  // The count and the loop below both go through this test, so the number written matches the
  // entries that follow it.
  auto pebblesOf = [](const Pile& pile) -> const std::vector<Pebble>* {
    return pile.pebbles.empty() ? nullptr : &pile.pebbles;
  };
  std::uint32_t withPebbles = 0;
  for (const Pile& pile : world.piles) withPebbles += pebblesOf(pile) ? 1 : 0;
  w.putU32(withPebbles);
  for (const Pile& pile : world.piles) {
    const std::vector<Pebble>* pebbles = pebblesOf(pile);
    if (!pebbles) continue;
    w.putU32(pile.id);
    w.putVec3(pile.position);
    const std::size_t count = std::min(pebbles->size(), kMaxPebblesPerPile);
    w.putU16(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const Pebble& pebble = (*pebbles)[i];
      // Offsets are sent in thousandths, so 0.25 goes as 250. The clamp keeps them within 16 bits,
      // which holds a pebble to 32 units from its pile on each axis.
      const glm::vec3 offset = (pebble.position - pile.position) * 1000.0f;
      for (int axis = 0; axis < 3; ++axis) {
        w.putI16(static_cast<std::int16_t>(std::lround(std::clamp(offset[axis], -32000.0f, 32000.0f))));
      }
      w.putU8(pebble.kind);
      // A pebble still being corrected is sent as asleep, so it does not keep the pile unsettled
      // on the receiving side.
      w.putU8(pebble.asleep || pebble.correcting ? 1 : 0);
    }
  }
  return w;
}

void Game::sendWorld(int slot) {
  // The local slot is skipped because that player already plays in this very world.
  if (!session || session->state() != net::SessionState::Hosting || !validSlot(slot) || slot == localSlot) return;
  session->sendTo(static_cast<std::uint8_t>(slot), buildWorldMessage(slot).bytes, true);
}

namespace {

// The slot is kept as it was read; enterReceivedWorld checks it before seating the player.
struct WorldPlayer {
  int slot = 0;
  Player player;
};

struct ReceivedPile {
  std::uint32_t id = 0;
  glm::vec3 position{0.0f};
  std::vector<Pebble> pebbles;
};

struct WorldMessage {
  // The world is built round a grid the caller hands over, so the cave already in it can be
  // reused.
  explicit WorldMessage(CellGrid&& grid) : world(std::move(grid)) {}
  int slot = 0;
  WorldState world;
  std::vector<WorldPlayer> players;
  float cageY = 0, targetY = 0, driveSpeed = 0, speed = 0;
  bool expedition = false;
  float hour = 0, dayMinutes = 0;
  std::vector<std::uint8_t> doors;
  std::vector<Trader> traders;
  std::vector<Creature> forSale;
  std::vector<ReceivedPile> piles;
};

// Everything after the save image; false on the first failed read.
bool readWorldTail(net::Reader& r, WorldMessage& m) {
  const std::size_t playerCount = r.readU8();
  if (!r.ok || playerCount * kWorldPlayerMinBytes > r.remaining()) return false;
  for (std::size_t i = 0; i < playerCount; ++i) {
    WorldPlayer e;
    e.slot = r.readU8();
    Player& p = e.player;
    p.inUse = 1;
    p.name = app::cleanReceivedName(r.readString());  // names from the host are cleaned too
    p.position = r.readFiniteVec3();
    p.health = r.readFiniteF32();
    p.down = r.readU8() ? 1 : 0;
    p.lampFuel = r.readFiniteF32();
    p.pack = r.readItemCounts();
    p.colour = r.readU8();
    p.shownPosition = p.position;
    if (!r.ok) return false;
    m.players.push_back(std::move(e));
  }
  m.cageY = r.readFiniteF32();
  m.targetY = r.readFiniteF32();
  m.driveSpeed = r.readFiniteF32();
  m.speed = r.readFiniteF32();
  m.expedition = r.readU8() != 0;
  m.hour = r.readFiniteF32();
  m.dayMinutes = r.readFiniteF32();
  const std::size_t doorCount = r.readU8();
  // A door is one byte, so the count is also the number of bytes needed.
  if (!r.ok || doorCount > r.remaining()) return false;
  for (std::size_t i = 0; i < doorCount; ++i) m.doors.push_back(r.readU8());
  const std::size_t traderCount = r.readU8();
  // A failed trader or creature read ends its loop through r.ok, and the check after pileCount
  // then drops the message.
  for (std::size_t i = 0; i < traderCount && r.ok; ++i) m.traders.push_back(Trader::read(r));
  const std::size_t saleCount = r.readU16();
  m.forSale.reserve(r.reserveBound(saleCount, Creature::kBytes));
  for (std::size_t i = 0; i < saleCount && r.ok; ++i) m.forSale.push_back(Creature::read(r, true, true, true));
  // Held in 64 bits so that the largest 32-bit count times the entry size cannot wrap and slip
  // past the check below.
  const std::uint64_t pileCount = r.readU32();
  if (!r.ok || pileCount * kPileEntryBytes > r.remaining()) return false;
  for (std::uint64_t i = 0; i < pileCount; ++i) {
    ReceivedPile pile;
    pile.id = r.readU32();
    pile.position = r.readFiniteVec3();
    const std::size_t pebbleCount = r.readU16();
    if (!r.ok || pebbleCount * kPebbleBytes > r.remaining()) return false;
    // A pile is never shown with more than 160 pebbles, whatever was sent.
    pile.pebbles.reserve(std::min(pebbleCount, kMaxPebblesPerPile));
    // Pebbles past the limit or of a kind left out are still read, because the next pile starts
    // after the last one sent.
    for (std::size_t k = 0; k < pebbleCount; ++k) {
      Pebble pebble;
      const float dx = r.readI16(), dy = r.readI16(), dz = r.readI16();
      pebble.position = pile.position + glm::vec3(dx, dy, dz) * 0.001f;
      pebble.kind = r.readU8();
      pebble.asleep = r.readU8() != 0 ? 1 : 0;
      // Only ore kinds lie as pebbles; anything else is damage and left out.
      if (pebble.kind >= 1 && pebble.kind <= 3 && pile.pebbles.size() < kMaxPebblesPerPile) {
        pile.pebbles.push_back(pebble);
      }
    }
    if (!r.ok) return false;
    m.piles.push_back(std::move(pile));
  }
  return r.ok;
}

}  // namespace

// A world message read through, with the cave it names built: the part of
// taking the host's world that may run away from the main thread.
struct ReceivedWorld {
  explicit ReceivedWorld(CellGrid&& grid) : m(std::move(grid)) {}
  WorldMessage m;
  bool ok = true;
  std::string error;
  // Names the cave the grid holds after the reading, whether or not the reading succeeded, so it
  // has to go into cachedCaveKey together with the grid.
  std::uint64_t caveKeySeen = 0;
  std::uint64_t hash = 0;  // of the cells, for the log
  double readMs = 0.0;     // the reading, its cave included
  std::chrono::steady_clock::time_point finished{};
};

// Runs on the calling thread for applyWorldMessage and on the pool for beginReceivedWorld, so it
// works on what it is handed and uses no Game object. A bad message comes back as ok = false with
// an error text, not as a null pointer.
std::shared_ptr<ReceivedWorld> Game::readWorldMessage(net::Reader& reader, CellGrid&& grid, std::uint64_t cachedKey) {
  // The grid goes along so that a cave already generated for the same key
  // is reused rather than generated again; the reader changes its cells only
  // once the whole save has read well.
  const auto reading = std::chrono::steady_clock::now();
  auto received = std::make_shared<ReceivedWorld>(std::move(grid));
  WorldMessage& m = received->m;
  std::string& error = received->error;
  m.slot = reader.readU8();
  bool ok = reader.ok;
  if (!ok) error = "damaged world message (truncated)";
  // Starts as the key of the grid handed in, so a message that fails before parseSave still names
  // the right cave.
  received->caveKeySeen = cachedKey;
  if (ok && !parseSave(reader, m.world, &error, &received->caveKeySeen)) ok = false;
  // enterReceivedWorld indexes players with this slot without testing it again, so a bad one is
  // refused here.
  if (ok && !validSlot(m.slot)) {
    ok = false;
    error = "bad player slot " + std::to_string(m.slot);
  }
  if (ok && !readWorldTail(reader, m)) {
    ok = false;
    error = "damaged world message (truncated)";
  }
  received->ok = ok;
  received->readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - reading).count();
  // Hashed after readMs is taken, so the reading time does not include it; finished, set next,
  // does.
  if (ok) received->hash = cellsHash(m.world.grid);
  received->finished = std::chrono::steady_clock::now();
  return received;
}

// The job owns the message, the grid and a copy of the key and captures no this, so later changes
// to the game cannot reach it. world.grid is moved away here and its cells must not be relied on
// until the result has been entered.
void Game::beginReceivedWorld(std::vector<std::uint8_t> message) {
  startTimes = {};
  startTimes.requested = std::chrono::steady_clock::now();
  pendingReceivedWorld =
      gamePool().submit([bytes = std::move(message), grid = std::move(world.grid), key = cachedCaveKey]() mutable {
        // The first byte is the message type, which readWorldMessage does not expect, so the
        // message must not be empty.
        net::Reader reader(bytes.data() + 1, bytes.size() - 1);
        return readWorldMessage(reader, std::move(grid), key);
      });
}

// Does the same reading in one go on the calling thread. The reader must already stand past the
// type byte.
bool Game::applyWorldMessage(net::Reader& reader) {
  startTimes = {};
  startTimes.requested = std::chrono::steady_clock::now();
  std::shared_ptr<ReceivedWorld> received = readWorldMessage(reader, std::move(world.grid), cachedCaveKey);
  return enterReceivedWorld(*received);
}

// All reading is over by now: either the failure branch gives the grid back and resets, or the
// received world replaces the current one. The contents are moved out of received, so it can be
// entered once.
bool Game::enterReceivedWorld(ReceivedWorld& received) {
  WorldMessage& m = received.m;
  const std::uint64_t caveKeySeen = received.caveKeySeen;
  if (!received.ok) {
    // A world we cannot trust is not half played: leave the game cleanly.
    // The grid comes back holding whatever cave the reader built, and the
    // key must say which, or the next world of the old key would reuse it.
    world.grid = std::move(m.world.grid);
    cachedCaveKey = caveKeySeen;
    reset();
    addMessage("bad world from host: " + received.error);
    return false;
  }

  lobby.clear();
  lobbyStarting = false;
  startTimes.caveMs = received.readMs;
  startTimes.built = received.finished;
  world = std::move(m.world);
  cachedCaveKey = caveKeySeen;
  // Every slot is emptied first, so a player the message does not name is not left over from the
  // game before.
  for (Player& p : players) p = Player{};
  for (WorldPlayer& e : m.players) {
    if (validSlot(e.slot)) players[e.slot] = std::move(e.player);
  }
  lift.cageY = m.cageY;
  lift.targetY = m.targetY;
  lift.driveSpeed = m.driveSpeed;
  lift.speed = m.speed;
  expeditionRunning = m.expedition;
  hour = m.hour;
  dayMinutes = m.dayMinutes;
  doors = std::move(m.doors);
  traders = std::move(m.traders);
  for (Creature& c : m.forSale) world.creatures.push_back(std::move(c));
  for (ReceivedPile& received : m.piles) {
    for (Pile& pile : world.piles) {
      // Pebbles find their pile by id. A left pack takes none, and pebbles whose id matches no
      // pile are dropped.
      if (pile.id != received.id || pile.leftPack) continue;
      pile.pebbles = received.pebbles;
      pile.stepTime = -1.0f;
      // The message holds no turn or look: each pebble gets one from the
      // pile's id, lying flat, the same on every joining peer.
      PileDraws draws{mix64(static_cast<std::uint64_t>(pile.id) * kGolden)};
      for (Pebble& pebble : pile.pebbles) {
        const Pebble look = makePebble(pebble.kind, draws);
        pebble.variant = look.variant;
        pebble.seed = look.seed;
        pebble.orientation = alignToNormal(look.orientation, glm::vec3(0.0f, 1.0f, 0.0f));
      }
      // One pebble still awake is enough to leave the whole pile unsettled.
      pile.settled = std::all_of(pile.pebbles.begin(), pile.pebbles.end(), [](const Pebble& q) { return q.asleep != 0; });
    }
  }
  if (world.guardianDead) world.town.heartInTown = true;
  if (!guardian) guardian = std::make_unique<Guardian>();
  // This is a starting state; the next tick message that reads well overwrites it with the host's
  // guardian.
  Guardian::reset(*guardian, world.guardianDead);
  localSlot = m.slot;
  // Must come after the players are seated and localSlot is set, or it would read another player's
  // position.
  pendingTeleport = players[localSlot].position;
  // The stored number is one below the one shown: a stored 0 reads as expedition 1.
  addMessage("joined the world (expedition " + std::to_string(world.expedition + 1) + ")");
  // The client's log says where its world came from, as the host's says who joined.
  const std::string from = players[0].inUse ? players[0].name : std::string("the host");
  const std::string where = session ? session->targetText() : std::string();
  log("world arrived from " + from + (where.empty() ? "" : " at " + where) + " as player " +
      std::to_string(localSlot) + ", world hash " + hashText(received.hash));
  startTimes.entered = std::chrono::steady_clock::now();
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Lobby list and the lobby step
// ---------------------------------------------------------------------------

void Game::broadcastLobby(bool starting) {
  // The list is sent whole after a change and not as differences, so a client can simply replace
  // its own.
  if (!session || session->state() != net::SessionState::Hosting) return;
  net::Writer w;
  w.putU8(static_cast<std::uint8_t>(net::MsgType::LobbyList));
  w.putU8(starting ? 1 : 0);
  const std::size_t count = std::min<std::size_t>(lobby.size(), 255);
  w.putU8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    w.putU8(static_cast<std::uint8_t>(lobby[i].slot));
    w.writeString(lobby[i].name);
    w.putU8(lobby[i].colour);
  }
  session->broadcast(w.bytes, true, -1);
}

// Entries gather in a list of their own that replaces lobby once everything has read, so a message
// cut short leaves the old list and the starting flag as they were.
bool Game::applyLobbyList(net::Reader& r) {
  const bool starting = r.readU8() != 0;
  const std::size_t count = r.readU8();
  std::vector<LobbyEntry> entries;
  for (std::size_t i = 0; i < count && r.ok; ++i) {
    LobbyEntry e;
    e.slot = r.readU8();
    e.name = app::cleanReceivedName(r.readString());
    e.colour = r.readU8();
    if (r.ok) entries.push_back(std::move(e));
  }
  if (!r.ok) return false;
  lobby = std::move(entries);
  lobbyStarting = starting;
  return true;
}

// One step of the lobby: waiting events become changes to the list, the list goes out once however
// many events changed it, and a finished world is then picked up.
void Game::lobbyUpdate() {
  if (session) {
    currentEvents.clear();
    // After the clear, this swap leaves queuedEvents empty, so an event is not handled twice. The
    // session is polled here just when the app does not pump it itself.
    std::swap(currentEvents, queuedEvents);
    if (!appPumpsSession) session->poll(currentEvents);
    bool changed = false;
    for (const net::SessionEvent& event : currentEvents) {
      const int slot = event.slot;
      // Slots from 1 up are peers; the bounds also keep helloTaken[slot] inside its array.
      if (event.kind == net::SessionEventKind::Message && !event.data.empty() && slot >= 1 && slot < kMaxPlayers &&
          event.data[0] == static_cast<std::uint8_t>(net::MsgType::Hello)) {
        net::Reader reader(event.data.data() + 1, event.data.size() - 1);
        std::string name;
        std::uint8_t colour = 255;
        if (!readHello(reader, slot, name, colour)) continue;
        // Before the world exists a hello sends nothing back: a second one
        // from the same peer only replaces its entry in the list. The same
        // hello again changes nothing; a changed one is logged as any line a
        // peer can cause is, a few a second at most.
        const auto held = std::find_if(lobby.begin(), lobby.end(), [&](const LobbyEntry& e) { return e.slot == slot; });
        if (helloTaken[slot] && held != lobby.end() && held->name == name && held->colour == colour) continue;
        // Read before the flag is set: a repeated hello goes through the limited log, a first one
        // straight to the log.
        const bool again = helloTaken[slot];
        helloTaken[slot] = true;
        lobby.erase(std::remove_if(lobby.begin(), lobby.end(), [&](const LobbyEntry& e) { return e.slot == slot; }),
                    lobby.end());
        lobby.push_back({slot, name, colour});
        // Players are seated, listed and later joined in slot order.
        std::stable_sort(lobby.begin(), lobby.end(),
                         [](const LobbyEntry& a, const LobbyEntry& b) { return a.slot < b.slot; });
        const std::string line = name + " joined the lobby as player " + std::to_string(slot);
        if (again) {
          logRemote(slot, line);
        } else if (log) {
          log(line);
        }
        changed = true;
      } else if (event.kind == net::SessionEventKind::PeerLeft && slot >= 1 && slot < kMaxPlayers) {
        // With the flag cleared, the next peer to take this slot counts as a first arrival again.
        helloTaken[slot] = false;
        const std::size_t before = lobby.size();
        lobby.erase(std::remove_if(lobby.begin(), lobby.end(), [&](const LobbyEntry& e) { return e.slot == slot; }),
                    lobby.end());
        // A peer that left before its hello was not in the list, so its leaving sends nothing.
        changed = changed || lobby.size() != before;
      } else if (event.kind == net::SessionEventKind::PeerRefused) {
        logRefusal(event);
      }
    }
    // The flag is true while a world is pending, and clients keep it as lobbyStarting.
    if (changed) broadcastLobby(pendingWorld.valid());
  }
  // A zero wait asks without holding up the frame. valid() has to come first, since waiting on a
  // future without a state is undefined. Standing outside the session block, this also picks up a
  // world when there is no session.
  if (pendingWorld.valid() && pendingWorld.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    takeLobbyWorld();
  }
}

}  // namespace game
