#pragma once
// What a blow against the cave leaves for the eye: the flash at the point of
// impact, sparks off stone, dust, chips and debris, the struck ore blocks
// with their cracks and the pieces that broke off them, and the lumps the
// blows take off the blocks. Headless: the App owns a DigEffects, hands it
// the blows (its own at once, everyone's as the host confirms them), steps it
// each frame and draws it into the frame's lists.
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

#include "game/game_records.h"
#include "render/scene.h"
#include "render/static_vertex.h"
#include "scene/cave_mesher.h"
#include "world/cell_grid.h"

namespace render {

// A debris chip or grain (the effects share the list).
struct Particle {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 color{1.0f};
  float life = 0.0f;
  std::uint8_t glow = 0;  // 1: drawn unshaded and brighter
};

// A soft, growing cloud of dust.
struct DustPuff {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 color{1.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float startSize = 0.0f;
  float endSize = 0.0f;
  float opacity = 0.0f;
};

// A light that flares where a blow landed.
struct HitFlash {
  glm::vec3 position{0.0f};
  glm::vec3 color{1.0f};
  float start = 0.0f;     // App time of the blow
  float strength = 3.0f;  // 4.5 when something broke
};

// A bright streak thrown off stone, or a glowing coal ember.
struct Spark {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 color{1.0f};
  float life = 0.0f;
  float maxLife = 1.0f;
  float size = 0.0f;
  std::uint8_t ember = 0;
};

// Points fitted to the cave surface round a blow: the crack state of a
// struck block and the scar of a broken piece.
struct StrikeRing {
  std::uint8_t valid = 0;
  std::uint8_t cellState = 0;  // the cell's high byte when fitted
  glm::vec3 center{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  std::vector<glm::vec3> points;  // nine round the centre
};

struct BlockPiece {
  glm::vec3 origin{0.0f};
  glm::vec3 hitPoint{0.0f};
  std::uint32_t seed = 0;
  float time = 0.0f;  // App time of the break
  StrikeRing ring;
};

// An ore block that has been struck and may lose chunks.
struct StruckBlock {
  glm::ivec3 cell{0};
  std::uint8_t material = 0;
  glm::vec3 origin{0.0f};    // the first blow's hitter's eye
  glm::vec3 hitPoint{0.0f};  // the first blow's point of impact
  int hits = 0;              // blows since the last chunk broke off
  float hitTimes[2] = {0.0f, 0.0f};
  std::uint32_t seed = 0;
  StrikeRing crack;
  std::vector<BlockPiece> pieces;  // at most 8, the oldest dropped
};

inline constexpr std::size_t kMaxHitFlashes = 12;
inline constexpr std::size_t kMaxSparks = 600;
inline constexpr std::size_t kMaxDigParticles = 400;
inline constexpr std::size_t kMaxDigDustPuffs = 160;
inline constexpr std::size_t kMaxBlockPieces = 8;

// The glow colour and the size factor of the marks on a struck block.
glm::vec3 strikeMarkColor(std::uint8_t material);
float strikeMarkScale(std::uint8_t material);
// The base colour of a scar by material.
glm::vec3 scarBaseColor(std::uint8_t material);

// Everything of the dig feedback the App keeps between frames.
struct DigEffects {
  std::vector<Particle> particles;
  std::vector<DustPuff> dustPuffs;
  std::vector<HitFlash> hitFlashes;
  std::vector<Spark> sparks;
  std::vector<StruckBlock> struckBlocks;
  // The developer page's switches.
  bool flashOn = true, sparksOn = true, dustOn = true, chipsOn = true;
  // The camera kick of the local player's blows.
  float kickStart = -100.0f, kickAngle = 0.0f, kickPush = 0.0f;
};

// The camera's kick of the local player's blow at a being (no dig target).
void blowKick(DigEffects& fx, float time);

// What a blow's feedback needs to know of the moment.
struct BlowMoment {
  float time = 0.0f;      // the App's time
  int frame = 0;          // the App's frame counter
  bool local = false;     // the record is the local player's
  glm::vec3 eye{0.0f};    // the hitter's eye
};

// The chips of every blow without a hay target (particles by what was struck).
void addHitChips(DigEffects& fx, const game::HitMark& hit, const BlowMoment& at);
// Flash, sparks, dust, chips on a break, and for the local player the kick
// and a longer pause of the swing (hitStop, seconds, raised by
// feel.hitstop_break less the time the confirmation took).
void digHitFeedback(DigEffects& fx, const game::HitMark& hit, const BlowMoment& at, bool broke, float& hitStop,
                    float hitstopBreak);
// Eight fragments from P toward the eye.
void debrisBurst(DigEffects& fx, const game::HitMark& hit, const glm::vec3& eye, const glm::vec3& p, int frame);
// Breaks away the not yet taken lump of `cell` nearest the line of the blow;
// its chunk joins `pendingChunks` (once). False when none was left.
bool takeNearestLump(const game::CellGrid& grid, std::uint64_t seed, const glm::ivec3& cell, const glm::vec3& eye,
                     const glm::vec3& hit, TakenLumps& taken, std::vector<glm::ivec3>& pendingChunks);
// The struck-block bookkeeping of one record on coal, iron or glass.
void digEventVisuals(DigEffects& fx, const game::CellGrid& grid, std::uint64_t seed, const game::HitMark& hit,
                     const BlowMoment& at, TakenLumps& taken, std::vector<glm::ivec3>& pendingChunks);

// Fits a ring of nine points to the surface round a blow.
void buildStrikeRing(const game::CellGrid& grid, const glm::ivec3& cell, const glm::vec3& origin,
                     const glm::vec3& hit, std::uint32_t seed, float radius, StrikeRing& ring);

// One frame of motion: debris particles fall and bounce off the cave and the
// ground, dust drifts and slows, sparks (the chips of a blow) stick where they
// meet rock; spent records go, and flashes older than 0.25 s.
void stepParticles(std::vector<Particle>& particles, const game::CellGrid& grid, float dt);
void stepDustPuffs(std::vector<DustPuff>& puffs, float dt);
void stepSparks(std::vector<Spark>& sparks, const game::CellGrid& grid, float dt);
void pruneHitFlashes(std::vector<HitFlash>& flashes, float now);

// Drawing: struck blocks within 30 m of the camera (scars, cracks, glints and
// their lights), sparks and flash lights, and the debris particles.
void drawStruckBlocks(DigEffects& fx, const game::CellGrid& grid, const glm::vec3& camera, float now,
                      std::vector<StaticVertex>& lit, std::vector<StaticVertex>& glow, std::vector<Light>& lights);
void drawSparksAndFlashes(const DigEffects& fx, float now, std::vector<StaticVertex>& glow,
                          std::vector<StaticVertex>& lit, std::vector<Light>& lights);
void drawDebrisParticles(const std::vector<Particle>& particles, std::vector<StaticVertex>& lit,
                         std::vector<StaticVertex>& glow);

}  // namespace render
