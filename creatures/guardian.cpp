/*
 * Runs the guardian's fight as a state machine that tick steps forward, with timer holding the
 * seconds in the present state. tick only reports blows; the caller applies them to the players.
 * Damage the other way comes through hit, which can wake the guardian and, with the last weak
 * point, beat it. woke and beatenPending are latches that stay up until takeWoke or takeBeaten
 * clears them. write and readGuardianRecord must agree field by field, and neither carries
 * attackCounter or the latches, so read leaves those as they were.
 */
#include "creatures/guardian.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/random.h"

namespace game {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// A player standing above this is on a ledge the slam does not reach.
constexpr float kLairFloorTop = -65.5f;
// Turning while an attack is wound up or struck.
constexpr float kAttackTurnRate = 0.25f;
constexpr float kStrikeSeconds = 0.5f;
// It follows only a player farther than this.
constexpr float kCloseEnough = 4.5f;

constexpr GuardianAttack kAttackOrder[6] = {GuardianAttack::Slam,  GuardianAttack::Sweep, GuardianAttack::Rockfall,
                                            GuardianAttack::Sweep, GuardianAttack::Slam,  GuardianAttack::Rockfall};

}  // namespace

bool insideArena(const glm::vec3& point) {
  return distanceXZ(point, kGuardianHome) < kArenaRadius && std::abs(point.y - kGuardianHome.y) < kArenaHalfHeight;
}

// The second modulo keeps the index in 0..5 for a negative counter too: -1 % 6 is -1 in C++, which
// becomes 5 and picks the last rockfall.
GuardianAttack guardianAttackAt(std::int32_t counter) { return kAttackOrder[((counter % 6) + 6) % 6]; }

// Starts from a fresh Guardian, so the attack cycle begins again at the slam and both latches
// drop; a guardian reset as beaten therefore does not report a new victory through takeBeaten.
void Guardian::reset(Guardian& guardian, bool beaten) {
  guardian = Guardian{};
  guardian.position = kGuardianHome;
  guardian.angle = 0.0f;
  guardian.state = beaten ? kGuardianBeatenState : 0;
  guardian.weakPoints.fill(beaten ? 0.0f : 1.0f);
}

bool Guardian::takeBeaten() {
  const bool was = beatenPending != 0;
  beatenPending = 0;
  return was;
}

bool Guardian::takeWoke() {
  const bool was = woke;
  woke = false;
  return was;
}

glm::vec3 Guardian::weakPointPosition(int index) const {
  static const glm::vec3 kOffsets[3] = {{-0.9f, 2.3f, -1.15f}, {0.9f, 2.3f, -1.15f}, {0.0f, 3.9f, -0.9f}};
  const glm::vec3 o = kOffsets[std::clamp(index, 0, 2)];
  const float c = std::cos(angle), s = std::sin(angle);
  // Turns the offset by the same angle that gives the facing. After a quarter turn it faces +x,
  // and the third offset's z of -0.9 has become x -0.9, still behind it.
  return position + glm::vec3(c * o.x + s * o.z, o.y, -s * o.x + c * o.z);
}

bool Guardian::weakPointLit(int index, const std::vector<glm::vec3>& lights) const {
  const glm::vec3 point = weakPointPosition(index);
  return std::any_of(lights.begin(), lights.end(), [&](const glm::vec3& l) { return glm::length(l - point) < kWeakPointLampReach; });
}

float Guardian::windupSeconds(const tuning::Table& tuning) const {
  switch (static_cast<GuardianAttack>(attack)) {
    case GuardianAttack::Slam: return tuning.get("boss.slam_windup", 1.5f);
    case GuardianAttack::Sweep: return tuning.get("boss.sweep_windup", 1.2f);
    default: return tuning.get("boss.rockfall_windup", 1.9f);
  }
}

std::vector<GuardianHit> Guardian::tick(float dt, const std::vector<GuardianTarget>& targets,
                                        const tuning::Table& tuning) {
  std::vector<GuardianHit> hits;
  if (state == kGuardianBeatenState) return hits;
  std::vector<GuardianTarget> inArena;
  for (const GuardianTarget& t : targets) {
    if (insideArena(t.position)) inArena.push_back(t);
  }
  if (state == static_cast<std::uint8_t>(GuardianState::Asleep)) {
    if (inArena.empty()) return hits;
    // No return here: the tick that wakes it also turns it, may move it and counts dt towards its
    // first attack.
    state = static_cast<std::uint8_t>(GuardianState::Chasing);
    timer = 0.0f;
    woke = true;
  }
  if (inArena.empty()) {
    // The last player left: it goes back to sleep, and what is not broken
    // heals a quarter, once.
    state = static_cast<std::uint8_t>(GuardianState::Asleep);
    // attackCounter is left alone, so the next fight takes up the cycle where this one stopped.
    // The healing is not repeated because later ticks return at the Asleep check above. A point at
    // 0 stays broken, and 0.9 heals to 1, not 1.15.
    timer = 0.0f;
    rockTargets.clear();
    for (float& health : weakPoints) {
      if (health > 0.0f) health = std::min(1.0f, health + 0.25f);
    }
    return hits;
  }

  // The nearest target, the first of equally near ones.
  const GuardianTarget* nearest = &inArena.front();
  float nearestDistance = glm::length(nearest->position - position);
  for (const GuardianTarget& t : inArena) {
    const float d = glm::length(t.position - position);
    if (d < nearestDistance) {
      nearest = &t;
      nearestDistance = d;
    }
  }
  const float dx = nearest->position.x - position.x, dz = nearest->position.z - position.z;

  const bool attacking = state == static_cast<std::uint8_t>(GuardianState::WindingUp) ||
                         state == static_cast<std::uint8_t>(GuardianState::Striking);
  const float rate = attacking ? kAttackTurnRate : tuning.get("boss.turn_speed", 1.1f);
  // The remainder folds the difference into half a turn either way, so it turns by the shorter
  // side: from angle -3 to a bearing of 3 the raw 6 becomes about -0.28.
  const float turn = std::remainder(std::atan2(dx, dz) - angle, kTwoPi);
  // std::clamp needs its lower bound no higher than its upper one, so a negative rate or dt counts
  // as no turning.
  const float most = std::max(rate * dt, 0.0f);
  angle += std::clamp(turn, -most, most);

  if (state == static_cast<std::uint8_t>(GuardianState::Chasing)) {
    const float d = std::hypot(dx, dz);
    if (d > kCloseEnough) {
      // Dividing by d makes (dx, dz) a unit direction, and the check above keeps d well away from
      // zero. At the default speed a tick of 0.05 s moves it 0.07 m.
      const float step = tuning.get("boss.speed", 1.4f) * dt / d;
      const glm::vec3 next = position + glm::vec3(dx * step, 0.0f, dz * step);
      // A step that would end on or past the leash is dropped whole, not shortened, so it stands
      // still until the way to its target stays inside.
      if (distanceXZ(next, kGuardianHome) < kGuardianLeash) position = next;
    }
  }
  timer += dt;

  switch (static_cast<GuardianState>(state)) {
    case GuardianState::Chasing:
      if (timer >= tuning.get("boss.idle", 1.6f)) {
        attack = static_cast<std::uint8_t>(guardianAttackAt(attackCounter));
        ++attackCounter;
        state = static_cast<std::uint8_t>(GuardianState::WindingUp);
        timer = 0.0f;
        rockTargets.clear();
        if (attack == static_cast<std::uint8_t>(GuardianAttack::Rockfall)) {
          // The rocks fall where the players stood when it chose them.
          for (const GuardianTarget& t : inArena) {
            if (static_cast<int>(rockTargets.size()) >= kMaxRockTargets) break;
            rockTargets.push_back({t.position.x, kGuardianHome.y, t.position.z});
          }
        }
      }
      break;
    case GuardianState::WindingUp: {
      // The tick that ends the wind-up deals the whole attack, judged by where the players stand
      // now, so whoever got clear in time is missed. The Striking state itself deals nothing more.
      if (timer < windupSeconds(tuning)) break;
      state = static_cast<std::uint8_t>(GuardianState::Striking);
      timer = 0.0f;
      const float mul = tuning.get("boss.damage_mul", 1.0f);
      for (const GuardianTarget& t : inArena) {
        const float tx = t.position.x - position.x, tz = t.position.z - position.z;
        const float d = std::hypot(tx, tz);
        switch (static_cast<GuardianAttack>(attack)) {
          case GuardianAttack::Slam:
            if (d < tuning.get("boss.slam_radius", 7.0f) && t.position.y < kLairFloorTop) {
              hits.push_back({t.slot, tuning.get("boss.slam_damage", 30.0f) * mul, "the slam"});
            }
            break;
          case GuardianAttack::Sweep: {
            // The cosine of the angle between its facing and the player: 1 straight ahead, 0 at
            // its side. Above 0.2 means within about 78 degrees either way. A player almost on top
            // of it counts as ahead, which also avoids dividing by zero.
            const float facing = d <= 0.01f ? 1.0f : std::cos(angle) * tz / d + std::sin(angle) * tx / d;
            if (d < tuning.get("boss.sweep_radius", 6.5f) && facing > 0.2f) {
              hits.push_back({t.slot, tuning.get("boss.sweep_damage", 25.0f) * mul, "the sweep"});
            }
            break;
          }
          default: {
            const float radius = tuning.get("boss.rock_radius", 2.0f);
            for (const glm::vec3& rock : rockTargets) {
              if (distanceXZ(rock, t.position) < radius) {
                hits.push_back({t.slot, tuning.get("boss.rock_damage", 35.0f) * mul, "falling rock"});
                // One rock is enough: a player inside two overlapping circles takes a single blow.
                break;
              }
            }
            break;
          }
        }
      }
      break;
    }
    case GuardianState::Striking:
      if (timer >= kStrikeSeconds) {
        state = static_cast<std::uint8_t>(GuardianState::Recovering);
        timer = 0.0f;
        rockTargets.clear();
      }
      break;
    case GuardianState::Recovering:
      if (timer >= tuning.get("boss.recover", 2.6f)) {
        state = static_cast<std::uint8_t>(GuardianState::Chasing);
        timer = 0.0f;
      }
      break;
    default: break;
  }
  return hits;
}

bool Guardian::hit(int index, float damage, const std::vector<glm::vec3>& lights) {
  if (state == kGuardianBeatenState || index < 0 || index > 2) return false;
  float& health = weakPoints[static_cast<std::size_t>(index)];
  if (health <= 0.0f || !weakPointLit(index, lights)) return false;
  if (state == static_cast<std::uint8_t>(GuardianState::Asleep)) {
    state = static_cast<std::uint8_t>(GuardianState::Chasing);
    woke = true;
  }
  // A broken point rests at exactly 0, which the beaten check below and the healing in tick both
  // test for.
  health = std::max(0.0f, health - damage);
  if (std::all_of(weakPoints.begin(), weakPoints.end(), [](float h) { return h <= 0.0f; })) {
    state = kGuardianBeatenState;
    beatenPending = 1;
  }
  return true;
}

void Guardian::write(net::Writer& writer) const {
  writer.putVec3(position);
  writer.putF32(angle);
  writer.putU8(state);
  writer.putU8(attack);
  writer.putF32(timer);
  for (float health : weakPoints) writer.putF32(health);
  const std::size_t count = rockTargets.size() < kMaxRockTargets ? rockTargets.size() : kMaxRockTargets;
  writer.putU8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) writer.putVec3(rockTargets[i]);
}

// Fills out field by field, so on false it may hold a half-read record that must be thrown away;
// Guardian::read passes a copy for that reason.
bool readGuardianRecord(net::Reader& reader, Guardian& out) {
  out.position = reader.readFiniteVec3();
  out.angle = reader.readFiniteF32();
  out.state = reader.readU8();
  out.attack = reader.readU8();
  out.timer = reader.readFiniteF32();
  for (float& health : out.weakPoints) health = reader.readFiniteF32();
  const int count = reader.readU8();
  out.rockTargets.clear();
  // Every target is read so the message stays in step; only four are kept.
  for (int i = 0; i < count && reader.ok; ++i) {
    const glm::vec3 target = reader.readFiniteVec3();
    if (reader.ok && static_cast<int>(out.rockTargets.size()) < kMaxRockTargets) out.rockTargets.push_back(target);
  }
  return reader.ok;
}

bool Guardian::read(net::Reader& reader) {
  Guardian copy = *this;
  if (!readGuardianRecord(reader, copy)) return false;
  *this = copy;
  return true;
}

}  // namespace game
