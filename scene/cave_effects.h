#pragma once
// The cave's answer to tremors and collapses: shaking, sounds, grit and dust
// falling from the roof, rocks that bounce and roll, and the slabs of a
// cave-in that hang, shiver and drop. Cosmetic and local: every peer makes
// its own from the effect records its game collects; nothing is saved or
// sent. Headless, so the rules of the effects are tested without a window;
// the App owns the lists, plays the sounds and hands the vertices on.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <vector>

#include "game/game_records.h"
#include "render/scene.h"
#include "render/static_vertex.h"
#include "scene/dig_feedback.h"
#include "world/cell_grid.h"

namespace render {

// A pebble or rock that falls, bounces and comes to rest.
struct FallingRock {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 axis{0.0f, 1.0f, 0.0f};  // unit spin axis
  glm::vec3 color{1.0f};
  float angle = 0.0f;
  float spin = 0.0f;  // radians a second
  float size = 0.0f;  // radius, metres
  float life = 0.0f;
  int variant = 0;  // lump shape 0..3
  std::uint8_t resting = 0;
};

// One source of camera shake.
struct ShakeImpulse {
  glm::vec3 position{0.0f};
  float amplitude = 0.0f;
  float start = 0.0f;  // App time it began
  float duration = 0.0f;
  float rise = 0.0f;  // seconds of a ramp's smooth rise
  float radius = 0.0f;  // metres at which it has faded out
  std::uint8_t impact = 0;  // 1 a sharp hit, 0 a ramp
};

inline constexpr std::size_t kMaxEffectDustPuffs = 260;
inline constexpr std::size_t kMaxEffectRocks = 220;
inline constexpr std::size_t kMaxEffectParticles = 500;

// The colour of rock of a material; air counts as rock, unknown codes are
// magenta.
glm::vec3 rockColor(std::uint8_t material);

// The effects' own random stream: splitmix64 draws.
struct EffectStream {
  std::uint64_t s = 0;
  std::uint64_t draw();
  float u();  // top 24 bits, [0, 1)
  float range(float a, float b) { return a + u() * (b - a); }
  std::uint32_t integer() { return static_cast<std::uint32_t>(draw() >> 32); }
  // A point spread evenly over a disc of radius r round (0, 0): x and z.
  glm::vec3 disc(float r);
};

enum class EffectSound { Creak, Grit, Crack, Boom, Crash };

// What the effects read of the frame, and where their sounds go.
struct EffectFrame {
  const game::CellGrid* grid = nullptr;
  float time = 0.0f;  // the App's time
  int frame = 0;      // the App's frame counter
  glm::vec3 eye{0.0f};
  glm::vec3 feet{0.0f};  // the local player
  std::function<void(EffectSound, const glm::vec3&, float volume, float pitch)> play;
};

// The App's effect lists. The debris particles and dust puffs are the dig
// feedback's lists, shared: they move and are drawn with them.
struct CaveEffects {
  std::vector<Particle>* particles = nullptr;
  std::vector<DustPuff>* dustPuffs = nullptr;
  std::vector<FallingRock> fallingRocks;
  std::vector<ShakeImpulse> shakeImpulses;
  float currentShake = 0.0f;
  float rumbleAccumulator = 0.0f;
  float rumbleTimer = 0.0f;
};

// One effect record of the game: its impulse, sounds and debris.
void eventEffects(CaveEffects& fx, const game::Impact& event, const EffectFrame& at);
// Chips, dust and pebbles that scatter from the roof over a disc.
void scatterDebris(CaveEffects& fx, EffectStream& stream, const EffectFrame& at, const glm::vec3& centre, float radius,
                   int chips, int puffs, int pebbles);
// Once a frame: impulses age, the shake at the eye, hanging slabs crumble,
// the rumble round a player below, falling rocks bounce and settle.
void updateEffects(CaveEffects& fx, const std::vector<game::FallingRock>& slabs, double gameClock, float dt,
                   const EffectFrame& at);
// The shake at a point, 0..3.
float shakeLevel(const std::vector<ShakeImpulse>& impulses, float time, const glm::vec3& point);
// The view's shake from the current level (angles in radians, offset in
// metres); zero at or below 0.002.
void cameraShake(float currentShake, float feelQuake, float time, glm::vec3& angles, glm::vec3& offset);
// The view's kick of a blow started at kickStart: up to 0.6 s after it.
void cameraKick(float time, float kickStart, float kickAngle, float kickPush, float feelKick, glm::vec3& angles,
                float& push);
// Applies the shake and the kick to a view matrix.
glm::mat4 shakenView(const glm::mat4& view, const glm::vec3& shakeAngles, const glm::vec3& shakeOffset,
                     const glm::vec3& kickAngles, float kickPush);
// The dust puffs as lit billboards for the haze pass.
void drawDust(const std::vector<DustPuff>& puffs, const glm::mat4& view, const std::vector<Light>& lights,
              const std::vector<SpotLight>& spots, std::vector<StaticVertex>& haze);
// The slabs of cave-ins (hanging, then falling) and the falling rocks.
void drawCaveInRocks(const std::vector<game::FallingRock>& slabs, double gameClock, float time, float windup,
                     const std::vector<FallingRock>& rocks, std::vector<StaticVertex>& lit);

}  // namespace render

namespace game {

// Just under the rock above a point (3 m up when there is none within 6 m):
// where cave-in sounds and falling dust start.
glm::vec3 ceilingPoint(const CellGrid& grid, const glm::vec3& p);

}  // namespace game
