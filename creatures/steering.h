#pragma once
// How animals (and the trader) move on the ground: the rectangles they walk
// round, one steering step toward a goal onto a floor a probe finds, and the
// goals they choose: a spot to roam to, a spot away from danger, a place in
// the line behind a leader. Everything works in the ground plane (x, z);
// heights come only from the floor probe.
#include <glm/vec3.hpp>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "creatures/creature_record.h"
#include "creatures/species.h"

namespace game {

struct ObstacleRect {
  float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;
};
using ObstacleList = std::vector<ObstacleRect>;

// Answers the floor height an animal standing at `from` can step onto at
// ground point (x, z), NaN where it cannot stand.
using FloorProbe = std::function<float(const glm::vec3& from, float x, float z)>;

// The animals' random stream: one splitmix64 draw a fraction in [0, 1), and
// a random byte (bits 32..39 of the same draw).
float animalDraw(std::uint64_t& state);
std::uint8_t animalByte(std::uint64_t& state);

// How a player looks to the animals this tick.
struct PlayerSighting {
  bool active = false;  // in use, up, not carried, on the surface
  glm::vec3 position{0.0f};
  bool running = false;
  bool carriesHay = false;
  bool sneaking = false;
};

struct CreatureContext {
  std::array<PlayerSighting, 6> sightings{};
  const ObstacleList* obstacles = nullptr;  // the animals' list (town and rails)
  const ObstacleList* empty = nullptr;      // for anything deeper than 3 m
  FloorProbe floor;
  bool hasCorral = false;
  ObstacleRect corral;  // the finished Corral's square, centre +- 2.45 m
  std::uint64_t* random = nullptr;
  float dt = 0.0f;

  const ObstacleList& obstaclesAt(const glm::vec3& position) const;
};

struct FollowTarget {
  glm::vec3 position{0.0f};
  bool inCage = false;
  ObstacleRect cage{-1.35f, -1.35f, 1.35f, 1.35f};
};

bool nearObstacle(float x, float z, float radius, const ObstacleList& list);
// One step toward the goal; moves the position, turns the heading and
// answers the speed moved (0 when it stands).
float steerToward(glm::vec3& position, float& heading, const glm::vec3& goal, float speed, float dt,
                  float clearance, const ObstacleList& list, const FloorProbe* floor);
glm::vec3 randomClearPoint(const glm::vec3& centre, float radius, float clearance, const ObstacleList& list,
                           std::uint64_t& random);
glm::vec3 fleePoint(const glm::vec3& position, const std::vector<glm::vec3>& threats, float distance);
glm::vec3 clampToRect(const glm::vec3& point, const ObstacleRect& rect, float margin);
glm::vec3 formationSlot(const glm::vec3& centre, float heading, int index, float base);

// The players a wild animal flees from.
std::vector<glm::vec3> threatsTo(const Creature& c, const SpeciesParams& params,
                                 const std::array<PlayerSighting, 6>& sightings);

// The goals and steps of one animal (they change its host fields).
void follow(Creature& c, const SpeciesParams& params, const CreatureContext& ctx, const FollowTarget& target,
            int index);
void roam(Creature& c, const CreatureContext& ctx, const glm::vec3& centre, float radius, float speed);
// One animal's step by its state; `target` is its leader or trader, or null.
void stepCreature(Creature& c, const SpeciesParams& params, const CreatureContext& ctx, const FollowTarget* target,
                  int index);

}  // namespace game
