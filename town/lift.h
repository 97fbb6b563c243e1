#pragma once
// The lift: where its stations, posts, crank, bells and whim stand, and the
// state every peer keeps of the cage. The rules that move it are the game's
// (game/lift.cpp); the drawing and the sounds read the same places from here.
#include <glm/vec3.hpp>
#include <cmath>
#include <cstdint>
#include <vector>

namespace town {

// A player's lift job.
enum class WindMode : std::uint8_t {
  None = 0,
  Crank = 1,     // at the crank behind the shaft
  HandLine = 2,  // pulling the hand line on the cage
  BrakeCord = 3, // letting the cage down from a station's post
};

// Bell strokes every peer is to show and sound: 1 stop, 2 up, 3 down.
struct BellRing {
  glm::vec3 position{0.0f};
  int rings = 0;
};

// The cage as every peer keeps it; the host decides the target and the drive
// speed, every peer moves the cage by the same rule.
struct Lift {
  float cageY = 0.0f;      // height of the cage floor, 0 at the top
  float targetY = 0.0f;    // where the cage is heading
  int localDirection = 0;  // the direction this peer last asked for
  float speed = 0.0f;      // signed, upward positive, m/s
  float driveSpeed = 0.0f; // the top speed the winding allows, never negative
  float tipTimer = -1.0f;  // seconds into the crate's tip, -1 when not tipping
  float tipWait = 0.0f;    // host: how long the loaded crate has stood at the top
  std::vector<BellRing> bellRings;

  bool tipping() const { return tipTimer >= 0.0f; }
  // The cage has somewhere to go / is in motion.
  bool moving() const { return std::fabs(targetY - cageY) > 0.02f; }
  bool inMotion() const { return std::fabs(speed) > 0.02f; }
};

// --- Stations ---------------------------------------------------------------
inline constexpr int kStationCount = 3;  // the top and the two layers' stations
inline constexpr float kFirstLayerFloorY = -14.0f;
inline constexpr float kSecondLayerFloorY = -88.0f;
// The cage stands this far above a station's floor when level with it.
inline constexpr float kStopAboveFloor = 0.32f;

// The floor of a layer's station: layers 0 and 1 share the first floor.
inline float layerFloorY(int layer) { return layer <= 1 ? kFirstLayerFloorY : kSecondLayerFloorY; }
inline float stationFloorY(int station) { return station <= 0 ? 0.0f : layerFloorY(station); }
// The cage height at which it stands level with a station's floor.
inline float stationStopY(int station) { return station <= 0 ? 0.0f : layerFloorY(station) + kStopAboveFloor; }

// --- Fixed places (x, z in metres round the shaft's axis at 0, 0) -----------
// The shaft column the cage fills, and the cage's reach in height.
inline constexpr float kShaftHalfWidth = 1.95f;
inline constexpr float kCageHeightReach = 1.5f;
// Animals count as on the cage within this square and height.
inline constexpr float kCageLoadHalfWidth = 2.0f;
inline constexpr float kCageLoadHeight = 1.0f;
// Every station's bell post; the posts differ only in height.
inline constexpr float kPostX = 3.2f, kPostZ = -3.2f;
inline constexpr float kPostReach = 1.6f, kPostHeightReach = 2.0f;
inline constexpr float kStationBellAbove = 2.3f;  // above the station's stop
// The crank of the winch behind the shaft.
inline constexpr float kCrankX = 1.25f, kCrankZ = -3.5f;
inline constexpr float kCrankReach = 1.4f, kCrankHeightReach = 2.0f;
// The bell on the cage, its cord's pull, and the signal bell at the winch head.
inline constexpr float kCageBellAbove = 2.0f, kCageBellZ = -1.7f;
inline const glm::vec3 kTopSignalBell{1.6f, 6.6f, -2.4f};
// The crate's place on the cage floor.
inline constexpr float kCrateX = -1.3f, kCrateZ = -1.3f;
// The whim in the Whim House: centre, arm radius, four arms, and how far it
// turns for each metre the cage moves.
inline constexpr float kWhimX = 9.0f, kWhimZ = 3.0f, kWhimRadius = 2.55f;
inline constexpr int kWhimArms = 4;
inline constexpr float kWhimTurnPerMetre = 0.32f;
// Heights that count as "at the top" for the cord and the crate.
inline constexpr float kAtTopAbove = -0.5f;

inline glm::vec3 stationBellPosition(int station) {
  return {kPostX, stationStopY(station) + kStationBellAbove, kPostZ};
}
inline glm::vec3 cageBellPosition(float cageY) { return {0.0f, cageY + kCageBellAbove, kCageBellZ}; }

// Where an animal on a whim arm stands for a turn of the whim (radians).
glm::vec3 whimArmPosition(int arm, float turn);

}  // namespace town
