#pragma once
// The guardian of the first layer: the record every peer keeps (the part of
// it the periodic state carries) and its fight, which only the host runs.
// It sleeps in its hall until someone walks into the arena, then turns to the
// nearest player, follows them without leaving the hall and attacks in a
// fixed cycle (slam, sweep, rockfall, sweep, slam, rockfall), each attack
// wound up, struck in half a second and followed by a pause. Only its three
// weak points can be hurt, and only while a lit lamp is near them; when the
// arena empties it falls asleep and the unbroken points heal a quarter.
#include <glm/vec3.hpp>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tuning.h"
#include "net/byte_io.h"

namespace game {

enum class GuardianState : std::uint8_t { Asleep = 0, Chasing = 1, WindingUp = 2, Striking = 3, Recovering = 4, Beaten = 5 };
enum class GuardianAttack : std::uint8_t { Slam = 0, Sweep = 1, Rockfall = 2 };

inline constexpr int kGuardianBeatenState = static_cast<int>(GuardianState::Beaten);
// A rockfall strikes at most this many places.
inline constexpr int kMaxRockTargets = 4;

// The hall: the guardian starts at its centre, walks no further than
// kGuardianLeash from it, and the arena is the space within kArenaRadius of
// it horizontally and kArenaHalfHeight of its floor.
inline constexpr glm::vec3 kGuardianHome{30.0f, -66.0f, -28.0f};
inline constexpr float kGuardianLeash = 9.0f;
inline constexpr float kArenaRadius = 14.0f;
inline constexpr float kArenaHalfHeight = 8.0f;
// A weak point can only be hurt this close to a lit lamp.
inline constexpr float kWeakPointLampReach = 8.0f;

// A player the guardian can see: in use and not down.
struct GuardianTarget {
  int slot = 0;
  glm::vec3 position{0.0f};
};

// One blow it landed, with the cause the host names when it strikes a
// player down: "the slam", "the sweep" or "falling rock".
struct GuardianHit {
  int slot = 0;
  float damage = 0.0f;
  std::string cause;
};

bool insideArena(const glm::vec3& point);

struct Guardian {
  glm::vec3 position{0.0f};
  float angle = 0.0f;  // it faces (sin angle, 0, cos angle)
  std::uint8_t state = 0;   // a GuardianState
  std::uint8_t attack = 0;  // a GuardianAttack: the one being wound up or struck
  float timer = 0.0f;       // seconds in the present state
  std::array<float, 3> weakPoints{1.0f, 1.0f, 1.0f};
  // Where the present rockfall strikes; never more than kMaxRockTargets.
  std::vector<glm::vec3> rockTargets;
  std::int32_t attackCounter = 0;
  // Set when the last weak point breaks; taken by the host's blow handler.
  std::uint8_t beatenPending = 0;
  // Set when it wakes; taken by the host tick, which announces it.
  bool woke = false;

  // Back at its start in the hall; beaten: state 5 and no weak point left.
  static void reset(Guardian& guardian, bool beaten);
  bool beaten() const { return state == kGuardianBeatenState; }
  // The one-shot flags.
  bool takeBeaten();
  bool takeWoke();
  // Weak point 0..2 (clamped) in the world: offsets on its back and head
  // turned by its angle.
  glm::vec3 weakPointPosition(int index) const;
  // Some lamp point lies within 8 m of the weak point.
  bool weakPointLit(int index, const std::vector<glm::vec3>& lights) const;
  // The wind-up of the present attack (boss.slam_windup, boss.sweep_windup,
  // boss.rockfall_windup for anything else).
  float windupSeconds(const tuning::Table& tuning) const;
  // A blow of `damage` on a weak point; false (nothing changes) when beaten,
  // the index is past 2, the point is broken or no lamp lights it. Wakes a
  // sleeping guardian; the last point broken beats it.
  bool hit(int index, float damage, const std::vector<glm::vec3>& lights);
  // One step of its fight with the players it can see (in slot order); the
  // blows it lands, in the order they were made.
  std::vector<GuardianHit> tick(float dt, const std::vector<GuardianTarget>& targets, const tuning::Table& tuning);

  void write(net::Writer& writer) const;
  // Reads into a copy so a short record changes nothing; false then.
  bool read(net::Reader& reader);
};

// The attack the counter picks: slam, sweep, rockfall, sweep, slam, rockfall.
GuardianAttack guardianAttackAt(std::int32_t counter);

// The record as read from bytes, checked but not yet applied.
bool readGuardianRecord(net::Reader& reader, Guardian& out);

}  // namespace game
