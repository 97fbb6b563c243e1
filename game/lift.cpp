// The lift's rules: its stations, the host's drive speed from the players at
// work and the whim, the cage's motion on every peer, the host's answers to
// the bell and lift-job requests, and the crate's wait before a tip.
//
// [SECTION] Stations and places
// [SECTION] The drive speed (host)
// [SECTION] The motion (every peer)
// [SECTION] Bells and lift jobs (host)
// [SECTION] The crate's wait at the top (host)
#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "player/items.h"

namespace game {
namespace {

// The floor of 0.1 keeps the divisor in the cord's braking distance above zero and lets the cage
// change speed whatever the table says.
float liftAccel(const tuning::Table& tuning) { return std::max(tuning.get("lift.accel", 1.5f), 0.1f); }

float horizontalDistance(const glm::vec3& p, float x, float z) {
  const float dx = p.x - x, dz = p.z - z;
  return std::sqrt(dx * dx + dz * dz);
}

// The cage's axis is x = 0, z = 0, so the plain coordinates serve as distances from its middle.
bool onCageFloor(const glm::vec3& p, float cageY) {
  return std::fabs(p.x) < town::kCageLoadHalfWidth && std::fabs(p.z) < town::kCageLoadHalfWidth &&
         std::fabs(p.y - cageY) < town::kCageLoadHeight;
}

// Such a player can't hold a lift job: liftDriveSpeed() ends one that is running and
// handleLiftControl() refuses a new one.
bool busyOrDown(const Player& p) { return p.down != 0 || p.carrying >= 0 || p.carriedBy >= 0; }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Stations and places
// ---------------------------------------------------------------------------

std::string Game::stationName(float height) const {
  if (std::fabs(height) < 0.5f) return "the top";
  for (int s = 1; s < town::kStationCount; ++s) {
    if (std::fabs(height - town::stationStopY(s)) < 0.5f) return "station " + std::to_string(s);
  }
  // Reached when the cord stopped the cage between stations, or for a height that belongs to no
  // stop.
  return "there";
}

// Searches from the top down to the deepest station the lift level has opened and returns the
// first whose post is in reach, or -1. The tolerance widens both the height and the sideways
// reach; the host passes a player's slack here, the local controls pass 0.
int Game::liftStationAt(const glm::vec3& p, float tolerance) const {
  const int last = std::min(world.town.liftLevel, town::kStationCount - 1);
  for (int s = 0; s <= last; ++s) {
    if (std::fabs(p.y - town::stationFloorY(s)) < tolerance + town::kPostHeightReach &&
        horizontalDistance(p, town::kPostX, town::kPostZ) < tolerance + town::kPostReach) {
      return s;
    }
  }
  return -1;
}

int Game::crateCapacity() const {
  // Adding 0.5 before the cast rounds to the nearest whole item. The least value of 1 matters
  // because liftDriveSpeed() divides by it.
  return std::max(static_cast<int>(tuning->get("lift.crate_capacity", 150.0f) + 0.5f), 1);
}

// ---------------------------------------------------------------------------
// [SECTION] The drive speed (host)
// ---------------------------------------------------------------------------

float Game::liftDriveSpeed(float dt) {
  // Who is at work, and still where the job is done.
  int cranks = 0, pullers = 0;
  bool lettingDown = false;
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    Player& p = players[slot];
    if (!p.inUse || p.windMode == 0) continue;
    // The host checks places with some slack for the slot, so a position that differs a little
    // does not cost the player the job.
    const float slack = remoteSlack(slot);
    bool inPlace = false;
    switch (static_cast<town::WindMode>(p.windMode)) {
      case town::WindMode::Crank: inPlace = nearWinch(p.position, slack); break;
      case town::WindMode::HandLine: inPlace = inShaftColumn(p.position, slack); break;
      // The brake cord works from station 1 down; the top (0) and no station (-1) both fail.
      default: inPlace = liftStationAt(p.position, slack) >= 1; break;
    }
    // Losing the place or the free hands ends the job for good: the player has to ask again after
    // coming back.
    if (busyOrDown(p) || !inPlace) {
      p.windMode = 0;
      continue;
    }
    if (p.windMode == 1) {
      ++cranks;
    } else if (p.windMode == 2) {
      ++pullers;
    } else {
      lettingDown = true;
    }
  }
  // At most two cranks count, while each puller on the hand line does. With the default speeds,
  // two at the crank and one pulling give 0.9 * 2 + 0.5 = 2.3.
  float drive = tuning->get("lift.crank_speed", 0.9f) * static_cast<float>(std::min(cranks, 2)) +
                tuning->get("lift.handline_speed", 0.5f) * static_cast<float>(pullers);

  // The whim: hitched animals walk round while the cage moves and tire.
  const bool whim = world.town.hasFinished(town::Building::WhimHouse);
  const float work = std::max(tuning->get("lift.whim_work_seconds", 900.0f), 1.0f);
  const float rest = std::max(tuning->get("lift.whim_rest_seconds", 420.0f), 1.0f);
  // The arm's angle follows from the cage's height alone, so the animals walk as the cage moves
  // and stand when it stands.
  const float turn = -town::kWhimTurnPerMetre * lift.cageY;
  const bool inMotion = lift.inMotion();
  for (Creature& c : world.creatures) {
    if (c.state != static_cast<std::uint8_t>(CreatureState::Hitched)) continue;
    // With no finished whim house its animals go back to roaming, with their home where they now
    // stand.
    if (!whim) {
      c.state = static_cast<std::uint8_t>(CreatureState::Roaming);
      c.home = c.position;
      sendAnimal(c, false);
      continue;
    }
    float t = c.tirednessExact;
    // A step of 0.05 s adds about 0.014 of one byte step at the default 900 s, which rounding
    // would lose, so the exact value is kept beside the byte. If the two differ by more than 1.5
    // steps, the byte was set elsewhere and wins.
    if (std::fabs(t * 255.0f - static_cast<float>(c.tiredness)) > 1.5f) t = static_cast<float>(c.tiredness) / 255.0f;
    // A spent animal recovers even while the cage moves. By default it tires fully in 900 s of
    // motion and recovers fully in 420 s.
    t += (inMotion && !c.spent) ? dt / work : -dt / rest;
    t = std::clamp(t, 0.0f, 1.0f);
    const std::uint8_t oldByte = c.tiredness;
    const bool oldSpent = c.spent;
    c.tirednessExact = t;
    c.tiredness = static_cast<std::uint8_t>(std::lround(255.0f * t));
    // Two thresholds keep the animal from flickering between work and rest: once spent at 1.0, it
    // pulls again below 0.4, which is 0.6 * 420 = 252 s of rest by default.
    if (t >= 1.0f) c.spent = true;
    if (t < 0.4f) c.spent = false;
    // Sends on a change of spent or when the byte crosses a multiple of 26, about every tenth of
    // the range: 25 to 26 is sent, 26 to 27 is not.
    if (oldByte / 26 != c.tiredness / 26 || oldSpent != c.spent) sendAnimal(c, false);
    // A fresh animal adds the full whim speed and a tired one down to nearly half: 1.2 at t = 0,
    // 0.9 at t = 0.5.
    if (!c.spent && lift.moving()) drive += tuning->get("lift.whim_speed", 1.2f) * (1.0f - 0.5f * t);
    // Each hitched animal keeps the arm it was given when it was hitched.
    const glm::vec3 at = town::whimArmPosition(std::clamp(c.traderId, 0, town::kWhimArms - 1), turn);
    const float dx = at.x - town::kWhimX, dz = at.z - town::kWhimZ;
    const float r = std::sqrt(dx * dx + dz * dz);
    // Flips the facing with the direction of travel, so the animals look the way they walk round.
    const float g = lift.speed > 0.0f ? -1.0f : 1.0f;
    c.position = at;
    if (r > 0.0f) c.yaw = std::atan2(-(dz / r) * g, (dx / r) * g);
    // The cage's speed turned into speed along the walking circle.
    c.gait = std::fabs(lift.speed) * town::kWhimTurnPerMetre * town::kWhimRadius;
    c.goal = at;
  }

  // This return has to come after the animal loop: hitched animals must go on resting while the
  // lift stands.
  if (!lift.moving() || world.town.liftLevel < 1 || lift.tipping()) return 0.0f;
  // The load is 1 for a full crate, plus a quarter for each unhitched animal on the cage floor. A
  // full crate and two animals make 1.5, so by default the drive is divided by 1.75 and 2.3 falls
  // to about 1.31.
  float load = static_cast<float>(world.town.crate.total()) / static_cast<float>(crateCapacity());
  for (const Creature& c : world.creatures) {
    if (c.state != static_cast<std::uint8_t>(CreatureState::Hitched) && onCageFloor(c.position, lift.cageY)) {
      load += 0.25f;
    }
  }
  drive /= tuning->get("lift.load_slows", 0.5f) * load + 1.0f;
  // Going down is faster, and the brake cord's speed is added after the load's division, so the
  // load does not slow it. With nobody winding, the cord alone still lets the cage down, at 0.6 by
  // default. It gives nothing on the way up.
  if (lift.cageY > lift.targetY) {
    drive *= tuning->get("lift.down_mul", 1.4f);
    if (lettingDown) drive += tuning->get("lift.brake_speed", 0.6f);
  }
  return std::min(tuning->get("lift.speed", 4.0f), drive);
}

// ---------------------------------------------------------------------------
// [SECTION] The motion (every peer)
// ---------------------------------------------------------------------------

void Game::liftStep(float dt) {
  const float a = liftAccel(*tuning);
  const float d = lift.targetY - lift.cageY;
  float wanted = 0.0f;
  if (std::fabs(d) > 0.001f && lift.driveSpeed > 0.0f) {
    // sqrt(2ad) is the highest speed from which braking at a still stops within d: with a = 1.5
    // and 3 m to go it is 3 m/s. Farther away the drive speed is the limit; near the stop this one
    // takes over and slows the cage.
    wanted = std::copysign(std::min(std::sqrt(2.0f * a * std::fabs(d)), lift.driveSpeed), d);
  }
  const float change = a * dt;
  // Limits both speeding up and braking to a * dt per step. With no drive, wanted is 0 and the
  // cage runs out gradually instead of halting at once.
  lift.speed += std::clamp(wanted - lift.speed, -change, change);
  if (std::fabs(lift.speed) < 0.0001f && wanted == 0.0f) lift.speed = 0.0f;
  const float step = lift.speed * dt;
  // A step that would reach or pass the target lands on it exactly, so the cage does not swing
  // about its stop.
  if (std::fabs(d) > 0.0001f && ((d > 0.0f && step >= d) || (d < 0.0f && step <= d))) {
    lift.cageY = lift.targetY;
    lift.speed = 0.0f;
  } else {
    lift.cageY += step;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Bells and lift jobs (host)
// ---------------------------------------------------------------------------

namespace {

// The handlers below don't write lift.targetY themselves; they announce each new target through
// this event.
void sendLiftTarget(Game& game, int bell, int rings, float target) {
  net::Writer w = eventMessage(EventCode::LiftTarget);
  w.putU8(static_cast<std::uint8_t>(bell));
  w.putU8(static_cast<std::uint8_t>(rings));
  w.putF32(target);
  game.broadcastEvent(w);
}

// Sent in the bell's place, with 0 rings, when a lift job and not a bell chose the target.
constexpr int kNoBell = 4;

}  // namespace

// Bell 3 is the cord in the cage, which stops a trip or sends the cage to the other end; lower
// numbers are the bells at the station posts, which call the cage to themselves. Rings tell the
// order: 1 stop, 2 up, 3 down.
void Game::handleRingBell(int slot, net::Reader& reader) {
  const int bell = reader.readU8();
  if (!reader.ok || world.town.liftLevel < 1) return;
  if (lift.tipping()) {
    logLiftRefusal(slot, "bell, the crate tipping");
    return;
  }
  const Player& p = players[slot];
  const float slack = remoteSlack(slot);
  const int level = std::min(world.town.liftLevel, town::kStationCount - 1);
  float target = 0.0f;
  int rings = 0;
  if (bell == 3) {
    if (!inShaftColumn(p.position, slack)) {
      logLiftRefusal(slot, "the cage's cord, not on the cage");
      return;
    }
    if (liftMoving() || liftIsMoving()) {
      // Stop where the cage can brake to.
      const float sign = lift.speed > 0.0f ? 1.0f : -1.0f;
      // Adds the braking distance v * v / 2a in the direction of travel: at 3 m/s and a = 1.5 the
      // cage stops 3 m on. A cage that was called but still stands gets its own height, which
      // cancels the call.
      target = lift.cageY + sign * lift.speed * lift.speed / (2.0f * liftAccel(*tuning));
      // Heights fall from 0 at the top, so the deepest open stop is the lower bound.
      target = std::clamp(target, town::stationStopY(level), 0.0f);
      rings = 1;
    } else if (lift.cageY > town::kAtTopAbove) {
      target = town::stationStopY(level);
      rings = 3;
    } else {
      target = 0.0f;
      rings = 2;
    }
  } else {
    // The player must stand at the very post whose bell is rung; a number past the deepest open
    // station is refused first.
    if (bell > level || liftStationAt(p.position, slack) != bell) {
      logLiftRefusal(slot, "a bell, not at its post");
      return;
    }
    target = town::stationStopY(bell);
    if (std::fabs(target - lift.cageY) < 0.3f && !liftMoving()) return;  // already there
    rings = target > lift.cageY ? 2 : 3;
  }
  sendLiftTarget(*this, bell, rings, target);
}

void Game::handleLiftControl(int slot, net::Reader& reader) {
  const int received = reader.readU8();
  // The direction travels as a signed byte: 255 reads as -1, which is down. Both bytes are read
  // before the check, so a short message changes nothing.
  const int direction = std::clamp(static_cast<int>(static_cast<std::int8_t>(reader.readU8())), -1, 1);
  if (!reader.ok) return;
  // Received values above 3 count as 3, the brake cord.
  const int mode = std::min(received, 3);
  Player& p = players[slot];
  if (mode == 0 || busyOrDown(p) || world.town.liftLevel < 1) {
    p.windMode = 0;
    return;
  }
  const float slack = remoteSlack(slot);
  const int level = std::min(world.town.liftLevel, town::kStationCount - 1);
  if (mode == 1) {
    if (!nearWinch(p.position, slack)) {
      logLiftRefusal(slot, "the crank, not at it");
      return;
    }
    // The asking player is left out of the count, so one already at the crank can ask again, for
    // example for the other direction.
    int others = 0;
    for (int i = 0; i < kMaxPlayers; ++i) {
      if (i != slot && players[i].inUse && players[i].windMode == 1) ++others;
    }
    if (others >= 2) return;  // two hands on the crank at most
  } else if (mode == 2) {
    if (!inShaftColumn(p.position, slack)) {
      logLiftRefusal(slot, "the hand line, not on the cage");
      return;
    }
  } else {
    const int s = liftStationAt(p.position, slack);
    if (s < 1) {
      logLiftRefusal(slot, "the brake cord, not at a station's post");
      return;
    }
    // The cord can only lower the cage, so it must hang at least 0.3 m above this stop.
    if (town::stationStopY(s) > lift.cageY - 0.3f) {
      logLiftRefusal(slot, "the brake cord, the cage not above");
      return;
    }
    // The job is taken even when no target follows: on a trip already going down, the brake just
    // adds its speed and the target stays.
    p.windMode = 3;
    if (lift.tipping() || (liftMoving() && lift.targetY <= lift.cageY)) return;
    sendLiftTarget(*this, kNoBell, 0, town::stationStopY(s));
    return;
  }
  p.windMode = static_cast<std::uint8_t>(mode);
  if (lift.tipping()) return;
  if (direction != 0) {
    // The nearest stop beyond 0.3 m in the asked direction.
    bool found = false;
    float pick = 0.0f;
    // With stops at 0, -20 and -40 and the cage at -19.9, down skips -20 as too near and picks
    // -40. Of several stops beyond, the highest wins going down and the lowest going up.
    for (int s = 0; s <= level; ++s) {
      const float stop = town::stationStopY(s);
      const bool beyond = direction > 0 ? stop > lift.cageY + 0.3f : stop < lift.cageY - 0.3f;
      if (!beyond) continue;
      if (!found || (direction > 0 ? stop < pick : stop > pick)) pick = stop;
      found = true;
    }
    if (!found || std::fabs(pick - lift.targetY) <= 0.02f) return;
    const bool sameSide = (lift.targetY > lift.cageY) == (pick > lift.cageY);
    const bool fartherAlready = direction > 0 ? lift.targetY > pick : lift.targetY < pick;
    // A trip under way to a farther stop on the same side is not cut short: from -5 bound for -40,
    // a request for down would pick -20 and is dropped.
    if (liftMoving() && sameSide && fartherAlready) return;
    sendLiftTarget(*this, kNoBell, 0, pick);
    return;
  }
  // Without a direction the player just helps a trip that is on. If there is none, the cage is
  // sent to the other end: down from the top, otherwise up.
  if (liftMoving()) return;
  sendLiftTarget(*this, kNoBell, 0, lift.cageY > town::kAtTopAbove ? town::stationStopY(level) : 0.0f);
}

// ---------------------------------------------------------------------------
// [SECTION] The crate's wait at the top and its tip
// ---------------------------------------------------------------------------

namespace {

// What of the crate fits into the stock: a kind already at the cap takes
// nothing, and the rest stays in the crate.
ItemCounts fitsInto(const ItemCounts& crate, const ItemCounts& stock) {
  ItemCounts moved;
  for (int k = 1; k < kItemKindCount; ++k) {
    // Moves no more than the room left under the cap: with room for 10 and 15 in the crate, 10
    // move and 5 stay. The inner min keeps the room from going below zero.
    moved[k] = std::min<std::uint16_t>(crate[k], static_cast<std::uint16_t>(kMaxItemCount - std::min(stock[k], kMaxItemCount)));
  }
  return moved;
}

}  // namespace

// The floor of 0.5 s keeps the division in tipProgress() away from zero.
float Game::storehouseTipSeconds() const { return std::max(tuning->get("storehouse.tip_seconds", 4.0f), 0.5f); }

float Game::tipProgress() const {
  return lift.tipping() ? std::min(lift.tipTimer / storehouseTipSeconds(), 1.0f) : -1.0f;
}

void Game::stepCrateTip(float dt) {
  if (!lift.tipping()) return;
  const float before = lift.tipTimer;
  lift.tipTimer += dt;
  const float seconds = storehouseTipSeconds();
  const float delivery = 0.55f * seconds;
  // Comparing the timer before and after the step makes the delivery happen in one step only, the
  // one that crosses 55% of the tip: 2.2 s by default. The timer runs on every caller, but the
  // goods move on the host.
  if (isHost && before < delivery && lift.tipTimer >= delivery && world.town.crate.total() > 0) {
    const ItemCounts moved = fitsInto(world.town.crate, world.town.stock);
    world.town.stock.add(moved);
    for (int kind = 0; kind < kItemKindCount; ++kind) {
      if (moved[kind] == 0) continue;
      world.town.crate[kind] = static_cast<std::uint16_t>(world.town.crate[kind] - moved[kind]);
      broadcastEvent37(-1, kind, moved[kind]);
    }
    if (!moved.empty()) {
      world.town.notes.push_back("The lift's crate came up: " + countsText(moved) + " into the stock");
      publishTown();
    }
  }
  // Tested after the delivery, so a long step that passes both marks still delivers before the tip
  // ends.
  if (lift.tipTimer >= seconds) lift.tipTimer = -1.0f;
}

void Game::stepCrateWait(float dt) {
  if (lift.tipping()) return;
  // Something must fit into the stock; otherwise a crate of goods already at their cap would tip
  // again and again.
  const bool waiting = std::fabs(lift.speed) <= 0.02f && lift.cageY > town::kAtTopAbove &&
                       !fitsInto(world.town.crate, world.town.stock).empty() && world.town.hasFinished(town::Building::Storehouse);
  // The wait must be unbroken: a moving cage or any other failed condition starts it from 0.
  lift.tipWait = waiting ? lift.tipWait + dt : 0.0f;
  if (lift.tipWait < tuning->get("storehouse.tip_wait", 1.5f)) return;
  // Starts the wait afresh, so the next step does not announce the same tip again.
  lift.tipWait = 0.0f;
  broadcastEvent(eventMessage(EventCode::CrateTipping));
}

}  // namespace game
