// The effects of tremors and collapses, the camera's shake and kick, the
// dust billboards and the rocks of cave-ins.
//
// [SECTION] Colours, the stream and the roof above a point
// [SECTION] Effect records
// [SECTION] The frame's update
// [SECTION] Shake and kick
// [SECTION] Drawing
#include "scene/cave_effects.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "core/random.h"
#include "scene/ore_lumps.h"
#include "world/noise.h"

namespace render {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kDegrees = 0.01745329f;
const glm::vec3 kDust(0.46f, 0.43f, 0.39f);

// New entries are appended at the back, so the oldest go first: 263 entries with a limit of 260
// lose the first three.
template <class T>
void keepNewest(std::vector<T>& list, std::size_t limit) {
  if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
}

// x, y and z are named so that their draws happen in that order; the order in which a
// constructor's arguments are evaluated is unspecified, and the axis could then differ between
// builds.
glm::vec3 randomAxis(EffectStream& s) {
  const float x = s.range(-0.99f, 1.01f), y = s.range(-0.99f, 1.01f), z = s.range(-0.99f, 1.01f);
  return glm::normalize(glm::vec3(x, y, z));
}

// Stamps the impulse with the frame's time, from which shakeLevel works out its age. `impact`
// picks the envelope there, and a sharp hit ignores `rise`.
void addShake(CaveEffects& fx, const glm::vec3& at, float amplitude, float duration, float rise, float radius,
              bool impact, float time) {
  fx.shakeImpulses.push_back({at, amplitude, time, duration, rise, radius, static_cast<std::uint8_t>(impact ? 1 : 0)});
}

void play(const EffectFrame& at, EffectSound sound, const glm::vec3& where, float volume, float pitch) {
  // Calling an empty std::function throws, so a frame without a player of sounds runs the effects
  // silently.
  if (at.play) at.play(sound, where, volume, pitch);
}

// Rotation by `angle` about a unit axis.
glm::mat4 turned(const glm::vec3& position, float angle, const glm::vec3& axis) {
  // The rotation is applied first, about the object's own origin, and the translation second, so a
  // turning rock stays where it is.
  return glm::rotate(glm::translate(glm::mat4(1.0f), position), angle, axis);
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Colours, the stream and the roof above a point
// ---------------------------------------------------------------------------

glm::vec3 rockColor(std::uint8_t material) {
  static const glm::vec3 kColours[] = {
      {0.36f, 0.33f, 0.30f},   {0.30f, 0.25f, 0.19f},  {0.36f, 0.33f, 0.30f}, {0.22f, 0.21f, 0.23f},
      {0.035f, 0.035f, 0.042f}, {0.85f, 0.38f, 0.12f}, {0.26f, 0.30f, 0.27f}, {0.30f, 0.62f, 0.66f},
      {0.12f, 0.11f, 0.12f},   {0.20f, 0.26f, 0.24f},  {0.44f, 0.30f, 0.22f}};
  // The table holds codes 0 to 10. A new material needs its row at the index of its code, or it is
  // drawn in the colour returned here.
  if (material >= std::size(kColours)) return {1.0f, 0.0f, 1.0f};
  return glm::min(kColours[material], glm::vec3(1.0f));
}

// The state advances by a fixed step and the mix only shapes the output, so a draw depends on the
// seed and its place in the sequence. Adding or removing a draw changes what later effects of the
// same stream look like.
std::uint64_t EffectStream::draw() {
  s += game::kGolden;
  return game::mix64(s);
}

// A float holds 24 bits exactly, so nothing rounds up to 1: the largest result is
// 16777215/16777216.
float EffectStream::u() { return static_cast<float>(draw() >> 40) * (1.0f / 16777216.0f); }

glm::vec3 EffectStream::disc(float r) {
  const float a = range(0.0f, kTwoPi);
  // Area grows with the square of the radius, hence the root: a draw of 0.25 gives half the
  // radius, and the inner half of the radius holds a quarter of the area. Without it the points
  // would crowd the centre.
  const float d = std::sqrt(u()) * r;
  return {d * std::cos(a), 0.0f, d * std::sin(a)};
}

}  // namespace render

namespace game {

// Samples the column above p every 0.25 m, from 0.25 to 5.75 m, and stops at the first solid cell.
// A first hit 2 m up gives p.y + 1.7. A hit on the first sample gives p.y - 0.05, so the result
// can lie slightly below p.
glm::vec3 ceilingPoint(const CellGrid& grid, const glm::vec3& p) {
  for (int i = 1; i <= 23; ++i) {
    const float e = 0.25f * static_cast<float>(i);
    if (grid.isSolid(cellOfPosition(glm::vec3(p.x, p.y + e, p.z)))) return {p.x, p.y + e - 0.3f, p.z};
  }
  return {p.x, p.y + 3.0f, p.z};
}

}  // namespace game

namespace render {

// ---------------------------------------------------------------------------
// [SECTION] Effect records
// ---------------------------------------------------------------------------

void scatterDebris(CaveEffects& fx, EffectStream& s, const EffectFrame& at, const glm::vec3& centre, float radius,
                   int chips, int puffs, int pebbles) {
  // The grid and the shared particle and puff lists must be set, as they are used unchecked. The
  // counts are upper limits, since chips and pebbles that would start close to the eye are dropped
  // and not replaced. No list is trimmed here; the callers do that.
  const game::CellGrid& grid = *at.grid;
  // Each call takes two draws and searches upward from 0.2 m above the centre's height, so
  // neighbouring points follow the roof's own relief.
  auto roofOver = [&] {
    const glm::vec3 d = s.disc(radius);
    return game::ceilingPoint(grid, glm::vec3(centre.x + d.x, centre.y + 0.2f, centre.z + d.z));
  };
  // Keeps solid bits from starting right in front of the camera. Height plays no part in the test,
  // and dust puffs are not put through it.
  auto nearEye = [&](const glm::vec3& c) { return game::distanceXZ(c, at.eye) < 0.8f; };
  for (int i = 0; i < chips; ++i) {
    const glm::vec3 c = roofOver();
    if (nearEye(c)) continue;
    Particle p;
    p.position = c;
    p.velocity.x = s.range(-0.1f, 0.1f);
    p.velocity.y = s.range(-0.6f, 0.0f);
    p.velocity.z = s.range(-0.1f, 0.1f);
    p.color = s.range(0.7f, 1.1f) * kDust;
    p.life = s.range(1.5f, 2.8f);
    fx.particles->push_back(p);
  }
  for (int i = 0; i < puffs; ++i) {
    const glm::vec3 c = roofOver();
    DustPuff d;
    d.position = c - glm::vec3(0.0f, 0.1f, 0.0f);
    d.velocity.x = s.range(-0.08f, 0.08f);
    d.velocity.y = s.range(-0.35f, -0.12f);
    d.velocity.z = s.range(-0.08f, 0.08f);
    d.color = s.range(0.85f, 1.1f) * kDust;
    d.lifetime = s.range(2.5f, 4.5f);
    d.startSize = s.range(0.06f, 0.12f);
    d.endSize = s.range(0.5f, 1.0f);
    d.opacity = s.range(0.12f, 0.22f);
    fx.dustPuffs->push_back(d);
  }
  for (int i = 0; i < pebbles; ++i) {
    const glm::vec3 c = roofOver();
    if (nearEye(c)) continue;
    FallingRock r;
    r.position = c;
    // The vertical speed stays 0 here; gravity in updateEffects starts the fall.
    r.velocity.x = s.range(-0.3f, 0.3f);
    r.velocity.z = s.range(-0.3f, 0.3f);
    r.axis = randomAxis(s);
    r.color = rockColor(2) * s.range(0.8f, 1.05f);
    r.angle = s.range(0.0f, 6.28f);
    r.spin = s.range(2.0f, 8.0f);
    r.size = s.range(0.025f, 0.06f);
    r.life = s.range(5.0f, 9.0f);
    // Picks one of the four lump shapes evenly, as 2^32 divides by 4.
    r.variant = static_cast<int>(s.integer() % 4u);
    fx.fallingRocks.push_back(r);
  }
}

// Turns one record into a shake impulse, sounds and debris, by its type. The random stream is
// seeded from the place and the frame, so the same record handled in the same frame gives the same
// debris.
void eventEffects(CaveEffects& fx, const game::Impact& event, const EffectFrame& at) {
  const glm::vec3 G = event.position;
  const glm::vec3 c = game::ceilingPoint(*at.grid, G);
  // The whole part of a mix of x and z: x = 2 and z = -1 give 262 - 71 = 191. It sets apart
  // records at different places within one frame, which the frame number alone would not.
  const auto A = static_cast<std::uint64_t>(std::fabs(131.0f * G.x + 71.0f * G.z));
  EffectStream s{game::mix64(A ^ (static_cast<std::uint64_t>(static_cast<std::int64_t>(at.frame)) * game::kGolden))};

  if (event.type == 0) {
    // The clamp bounds the amplitude and the debris counts below, whatever level the record
    // carries.
    const float d = std::clamp(event.level, 0.0f, 1.0f);
    addShake(fx, G, 0.9f * d + 0.3f, std::max(event.seconds, 0.5f), 0.35f, 14.0f, false, at.time);
    play(at, EffectSound::Creak, c, 0.5f * d + 0.45f, s.range(0.85f, 1.1f));
    play(at, EffectSound::Grit, c, 0.45f * d + 0.3f, s.range(0.9f, 1.1f));
    // At d = 0.5 this asks for 21 chips, 5 puffs and 3 pebbles; at d = 1 for 34, 8 and 6.
    scatterDebris(fx, s, at, G, 3.5f, 8 + static_cast<int>(26.0f * d), 2 + static_cast<int>(6.0f * d),
                  1 + static_cast<int>(5.0f * d));
  } else if (event.type == 1) {
    // The ramp outlasts the record's own seconds by 0.8, so the shake is still fading when they
    // have run out.
    addShake(fx, G, 1.5f, event.seconds + 0.8f, 0.25f, 22.0f, false, at.time);
    play(at, EffectSound::Crack, c, 1.0f, 1.0f);
    play(at, EffectSound::Boom, c, 0.8f, 0.8f);
    play(at, EffectSound::Creak, c, 0.9f, 0.8f);
    play(at, EffectSound::Grit, c, 0.9f, 0.95f);
    scatterDebris(fx, s, at, G, 4.0f, 50, 10, 8);
  } else {
    const glm::vec3 size = event.extent;
    // The product of the extents, held within 0.3 to 1.5, scales the hit: the amplitude runs from
    // 2.18 to 2.95, just under shakeLevel's cap of 3.
    const float k = std::clamp(size.x * size.y * size.z, 0.3f, 1.5f);
    addShake(fx, G, 0.6f * k + 2.0f, 1.4f, 0.0f, 22.0f, true, at.time);
    play(at, EffectSound::Crash, G, 1.0f, s.range(0.92f, 1.06f));
    play(at, EffectSound::Boom, G, 1.0f, s.range(0.9f, 1.1f));
    play(at, EffectSound::Grit, G, 0.7f, 0.85f);
    const glm::vec3 C = rockColor(event.material);
    // Between 9 and 13 rocks.
    const int rocks = 9 + static_cast<int>(s.integer() % 5u);
    for (int i = 0; i < rocks; ++i) {
      const float a = s.range(0.0f, kTwoPi);
      FallingRock r;
      // The same angle sets the place on the ring and the direction of flight below, so the rocks
      // burst outward instead of crossing the middle.
      r.position = G + glm::vec3(0.5f * std::cos(a), s.range(1.1f, 1.4f), 0.5f * std::sin(a));
      const float sp = s.range(1.2f, 3.6f);
      r.velocity = glm::vec3(sp * std::cos(a), s.range(1.0f, 3.4f), sp * std::sin(a));
      r.axis = randomAxis(s);
      r.color = C * s.range(0.8f, 1.1f);
      r.angle = s.range(0.0f, 6.28f);
      r.spin = s.range(4.0f, 12.0f);
      // The factor runs from 0.89 for the smallest k to 1.25 for the largest, so rocks reach at
      // most 0.25 m.
      r.size = s.range(0.06f, 0.2f) * (0.3f * k + 0.8f);
      r.life = s.range(7.0f, 12.0f);
      r.variant = static_cast<int>(s.integer() % 4u);
      fx.fallingRocks.push_back(r);
    }
    for (int i = 0; i < 36; ++i) {
      const float a = s.range(0.0f, kTwoPi);
      Particle p;
      p.position = G + glm::vec3(0.0f, 1.1f, 0.0f);
      const float sp = s.range(1.0f, 4.0f);
      p.velocity = glm::vec3(sp * std::cos(a), s.range(0.8f, 3.0f), sp * std::sin(a));
      p.color = C * s.range(0.7f, 1.1f);
      p.life = s.range(1.0f, 2.0f);
      fx.particles->push_back(p);
    }
    for (int i = 0; i < 16; ++i) {
      const float a = s.range(0.0f, kTwoPi);
      DustPuff d;
      d.position = G + glm::vec3(0.4f * std::cos(a), s.range(0.2f, 1.0f), 0.4f * std::sin(a));
      const float sp = s.range(0.4f, 1.6f);
      d.velocity = glm::vec3(sp * std::cos(a), s.range(0.05f, 0.5f), sp * std::sin(a));
      d.color = s.range(0.85f, 1.1f) * kDust;
      d.lifetime = s.range(4.0f, 7.0f);
      d.startSize = s.range(0.25f, 0.4f);
      d.endSize = s.range(1.4f, 2.6f);
      d.opacity = s.range(0.3f, 0.45f);
      fx.dustPuffs->push_back(d);
    }
    scatterDebris(fx, s, at, G, 2.5f, 20, 4, 3);
  }
  // Trimmed once the whole record is done, so its own newest puffs outlive older ones. The list is
  // shared, so puffs from digging can be pushed out as well. Particles wait for the trim in
  // updateEffects.
  keepNewest(*fx.dustPuffs, kMaxEffectDustPuffs);
  keepNewest(fx.fallingRocks, kMaxEffectRocks);
}

// ---------------------------------------------------------------------------
// [SECTION] The frame's update
// ---------------------------------------------------------------------------

void updateEffects(CaveEffects& fx, const std::vector<game::FallingRock>& slabs, double gameClock, float dt,
                   const EffectFrame& at) {
  // Spent impulses go before the level is taken. The test uses the same clock that stamped them in
  // eventEffects, so both must be given the App's time.
  std::erase_if(fx.shakeImpulses, [&](const ShakeImpulse& i) { return at.time - i.start > i.duration; });
  // Stored because the rumble below reads it in this same frame.
  fx.currentShake = shakeLevel(fx.shakeImpulses, at.time, at.eye);
  // Seeded by the frame alone, so two calls with one frame number repeat their draws. The added 17
  // keeps frame 0 from giving a seed of 0 to the mix.
  EffectStream s{game::mix64(static_cast<std::uint64_t>(static_cast<std::int64_t>(at.frame)) * 0xd1b54a32d192ed03ull + 17)};
  const game::CellGrid& grid = *at.grid;

  // Slabs that still hang crumble from their undersides.
  for (const game::FallingRock& slab : slabs) {
    // A slab whose start time has come is falling and sheds nothing more.
    if (slab.startTime <= gameClock) continue;
    const glm::vec3 C = slab.centre, h = slab.halfExtent;
    auto under = [&] { return glm::vec3(C.x + s.range(-1.0f, 1.0f) * h.x, C.y - h.y, C.z + s.range(-1.0f, 1.0f) * h.z); };
    const float many = 40.0f * dt;
    int n = static_cast<int>(std::floor(many));
    // The fraction left over becomes a chance of one more, which holds the mean at 40 a second at
    // any frame rate: a dt of 0.06 s gives 2.4, so two particles and a third in 40% of frames.
    if (many - static_cast<float>(n) > s.u()) ++n;
    for (int i = 0; i < n; ++i) {
      Particle p;
      p.position = under();
      p.velocity.x = s.range(-0.05f, 0.05f);
      p.velocity.y = s.range(-0.8f, -0.1f);
      p.velocity.z = s.range(-0.05f, 0.05f);
      p.color = s.range(0.7f, 1.1f) * kDust;
      p.life = s.range(1.2f, 2.2f);
      fx.particles->push_back(p);
    }
    // A chance for this frame, 0.1 at 60 frames a second, and at most one puff. Frames longer than
    // a sixth of a second therefore make fewer than six a second.
    if (6.0f * dt > s.u()) {
      DustPuff d;
      d.position = under() - glm::vec3(0.0f, 0.1f, 0.0f);
      d.velocity.y = s.range(-0.5f, -0.2f);
      d.color = kDust;
      d.lifetime = s.range(2.0f, 3.5f);
      d.startSize = 0.08f;
      d.endSize = s.range(0.5f, 0.9f);
      d.opacity = 0.2f;
      fx.dustPuffs->push_back(d);
    }
    if (2.5f * dt > s.u()) {
      FallingRock r;
      r.position = under();
      const float ax = s.range(-1.0f, 1.0f), az = s.range(-1.0f, 1.0f);
      // The fixed 1 in y keeps the vector from having zero length, which could not be normalised.
      r.axis = glm::normalize(glm::vec3(ax, 1.0f, az));
      r.color = rockColor(slab.material) * s.range(0.8f, 1.05f);
      r.spin = s.range(3.0f, 9.0f);
      r.size = s.range(0.03f, 0.08f);
      r.life = s.range(5.0f, 9.0f);
      r.variant = static_cast<int>(s.integer() % 4u);
      fx.fallingRocks.push_back(r);
    }
  }

  // The rumble round a player below: grit from the roof and creaks.
  if (fx.currentShake > 0.2f && at.feet.y < -2.0f) {
    // Carries the fraction of a grain from frame to frame: a shake of 1 at 60 frames a second adds
    // about 0.37, so a grain falls roughly every third frame.
    fx.rumbleAccumulator += fx.currentShake * dt * 22.0f;
    while (fx.rumbleAccumulator >= 1.0f) {
      // Paid before the distance test below, so a grain skipped for being too near the player
      // still counts toward the rate.
      fx.rumbleAccumulator -= 1.0f;
      const glm::vec3 d = s.disc(3.5f);
      const glm::vec3 c = game::ceilingPoint(grid, glm::vec3(at.feet.x + d.x, at.feet.y + 1.0f, at.feet.z + d.z));
      if (std::sqrt(d.x * d.x + d.z * d.z) < 0.8f) continue;
      Particle p;
      p.position = c;
      p.velocity.y = s.range(-0.5f, 0.0f);
      p.color = s.range(0.7f, 1.1f) * kDust;
      p.life = s.range(1.5f, 2.5f);
      fx.particles->push_back(p);
    }
    fx.rumbleTimer -= dt;
    // The timer runs down in weaker rumbling too, but the creak waits for a shake above 0.5. It
    // can then come at once, as the timer may already be below 0.
    if (fx.rumbleTimer <= 0.0f && fx.currentShake > 0.5f) {
      fx.rumbleTimer = s.range(1.8f, 4.0f);
      const float ox = s.range(-3.0f, 3.0f), oz = s.range(-3.0f, 3.0f);
      const glm::vec3 c = game::ceilingPoint(grid, glm::vec3(at.feet.x + ox, at.feet.y + 1.0f, at.feet.z + oz));
      play(at, EffectSound::Creak, c, 0.2f * fx.currentShake + 0.3f, s.range(0.7f, 1.2f));
    }
  }
  // Covers the particles made above and those that eventEffects added since the last update.
  keepNewest(*fx.particles, kMaxEffectParticles);

  // Falling rocks bounce off floors and walls and come to rest.
  for (FallingRock& r : fx.fallingRocks) {
    // Counted before the test for rest, or settled rocks would never disappear.
    r.life -= dt;
    if (r.resting) continue;
    r.velocity.y -= 9.81f * dt;
    r.angle += r.spin * dt;
    // The speed is updated before the position, so this step already includes this frame's
    // gravity.
    glm::vec3 n = r.position + r.velocity * dt;
    // The rock touches down at 0.7 of its radius below its centre, so it sinks slightly into the
    // floor. The test on the speed leaves a rock that is already rising alone; otherwise its
    // bounce would be reversed again.
    if (grid.isSolid(game::cellOfPosition(glm::vec3(n.x, n.y - 0.7f * r.size, n.z))) && r.velocity.y < 0.0f) {
      r.velocity.y = -0.28f * r.velocity.y;
      r.velocity.x *= 0.55f;
      r.velocity.z *= 0.55f;
      r.spin *= 0.6f;
      // Keeps the height from before the step, so the rock does not enter the floor.
      n.y = r.position.y;
      // Tested after the damping: a rock dropping straight down at 1 m/s rebounds at 0.28 and
      // stops, while one at 2 m/s rebounds at 0.56 and hops again.
      if (glm::length(r.velocity) < 0.35f) {
        r.resting = 1;
        r.velocity = glm::vec3(0.0f);
      }
    }
    // Looks 0.02 s further along the path and a little above the centre, so that the floor under a
    // rolling rock is not taken for a wall.
    const glm::vec3 ahead(n.x + 0.02f * r.velocity.x, n.y + 0.2f * r.size, n.z + 0.02f * r.velocity.z);
    // A rock whose centre is already in solid rock is not held back, so it can still move out.
    if (grid.isSolid(game::cellOfPosition(ahead)) && !grid.isSolid(game::cellOfPosition(r.position))) {
      n.x = r.position.x;
      n.z = r.position.z;
      // Which face was hit is not known, so both horizontal speeds turn round: 2 m/s becomes -0.7.
      r.velocity.x *= -0.35f;
      r.velocity.z *= -0.35f;
    }
    r.position = n;
    // A rock that has fallen this far is removed by the erase below in the same frame.
    if (r.position.y < -400.0f) r.life = 0.0f;
  }
  std::erase_if(fx.fallingRocks, [](const FallingRock& r) { return r.life <= 0.0f; });
}

// ---------------------------------------------------------------------------
// [SECTION] Shake and kick
// ---------------------------------------------------------------------------

float shakeLevel(const std::vector<ShakeImpulse>& impulses, float time, const glm::vec3& point) {
  // Each impulse adds its amplitude times an envelope over its age and a fade over distance.
  // Durations and radii must be above 0, as both are divided by.
  float sum = 0.0f;
  for (const ShakeImpulse& i : impulses) {
    const float a = time - i.start;
    if (a < 0.0f || a > i.duration) continue;
    float e;
    if (i.impact) {
      // Starts at 0.3, reaches its full attack after 0.021 s, and decays to under 1% by the end of
      // the duration.
      e = std::exp(-5.0f * a / i.duration) * std::min(a / 0.03f + 0.3f, 1.0f);
    } else {
      // The floor of 0.01 s avoids dividing by a rise of 0.
      const float r = std::clamp(a / std::max(i.rise, 0.01f), 0.0f, 1.0f);
      // A smooth rise, then a straight fall over the last 45% of the duration: with 2 s the fall
      // starts at 1.1 s and is half done at 1.55 s.
      e = (3.0f - 2.0f * r) * r * r * std::min((i.duration - a) / (0.45f * i.duration), 1.0f);
    }
    // Half the radius away leaves 0.5^1.5, about 0.35 of the strength.
    const float f = std::pow(std::clamp(1.0f - glm::length(point - i.position) / i.radius, 0.0f, 1.0f), 1.5f);
    sum += f * e * i.amplitude;
  }
  return std::min(sum, 3.0f);
}

void cameraShake(float currentShake, float feelQuake, float time, glm::vec3& angles, glm::vec3& offset) {
  // Cleared before the early return, so callers get zeros and not leftovers.
  angles = glm::vec3(0.0f);
  offset = glm::vec3(0.0f);
  const float A = currentShake * feelQuake;
  // Written as a negation so that a NaN also leaves the view still.
  if (!(A > 0.002f)) return;
  static constexpr float kRates[10] = {13.0f, 2.6f, 12.0f, 2.2f, 11.0f, 10.5f, 2.4f, 9.5f, 2.0f, 8.0f};
  float N[10];
  for (int k = 1; k <= 10; ++k) {
    // Each channel walks through its own line of smooth noise at its own rate, so the camera moves
    // without jumps and the axes do not sway together.
    N[k - 1] = game::valueNoise(kRates[k - 1] * time, 7.3f * static_cast<float>(k), 0.5f, 20910u + static_cast<unsigned>(k));
  }
  offset.x = (0.008f * N[0] + 0.005f * N[1]) * A;
  offset.y = (0.011f * N[2] + 0.006f * N[3]) * A;
  offset.z = 0.004f * N[4] * A;
  angles.x = (0.3f * N[5] + 0.12f * N[6]) * A * kDegrees;
  angles.y = (0.26f * N[7] + 0.1f * N[8]) * A * kDegrees;
  angles.z = 0.14f * N[9] * A * kDegrees;
}

void cameraKick(float time, float kickStart, float kickAngle, float kickPush, float feelKick, glm::vec3& angles,
                float& push) {
  angles = glm::vec3(0.0f);
  push = 0.0f;
  if (!(feelKick > 0.0f)) return;
  const float a = time - kickStart;
  if (a >= 0.0f && a < 0.6f) {
    // Rises from 0 to exactly 1 at 0.04 s, then dies away: about 0.74 at 0.08 s and near 0.00001
    // at 0.6 s, so the cut-off there cannot be seen.
    const float e = (a / 0.04f) * std::exp(1.0f - a / 0.04f);
    angles.x += kickAngle * kDegrees * e;
    push += kickPush * e;
  }
  angles *= feelKick;
  push *= feelKick;
}

glm::mat4 shakenView(const glm::mat4& view, const glm::vec3& shakeAngles, const glm::vec3& shakeOffset,
                     const glm::vec3& kickAngles, float kickPush) {
  const glm::mat4 I(1.0f);
  // A view matrix is the inverse of the camera's placement, so the angles are negated and the
  // order is that of the inverse of a turn about y, then x, then z.
  auto turn = [&](const glm::vec3& a) {
    return glm::rotate(I, -a.z, glm::vec3(0, 0, 1)) * glm::rotate(I, -a.x, glm::vec3(1, 0, 0)) *
           glm::rotate(I, -a.y, glm::vec3(0, 1, 0));
  };
  glm::mat4 v = view;
  // Multiplying from the left works in the camera's own axes. With no kick the view passes through
  // unchanged, without even rounding. The shake is applied after it, in the axes of the kicked
  // camera.
  if (kickAngles != glm::vec3(0.0f) || kickPush != 0.0f) v = turn(kickAngles) * glm::translate(I, glm::vec3(0, 0, -kickPush)) * v;
  if (shakeAngles != glm::vec3(0.0f) || shakeOffset != glm::vec3(0.0f)) v = turn(shakeAngles) * glm::translate(I, -shakeOffset) * v;
  return v;
}

// ---------------------------------------------------------------------------
// [SECTION] Drawing
// ---------------------------------------------------------------------------

void drawDust(const std::vector<DustPuff>& puffs, const glm::mat4& view, const std::vector<Light>& lights,
              const std::vector<SpotLight>& spots, std::vector<StaticVertex>& haze) {
  if (puffs.empty()) return;
  const glm::mat4 camera = glm::inverse(view);
  // The first two columns of the inverse view are the camera's right and up in the world, so quads
  // spanned by them face the camera.
  const glm::vec3 R(camera[0]), V(camera[1]);
  for (const DustPuff& p : puffs) {
    const float t = p.age / p.lifetime, b = 1.0f - t;
    // Fades in over the first eighth of a second and out over the lifetime: halfway through, an
    // opacity of 0.2 has become about 0.07. Raising a negative b to 1.5 would give NaN, hence the
    // max.
    const float alpha = std::pow(std::max(b, 0.0f), 1.5f) * p.opacity * std::min(8.0f * p.age, 1.0f);
    if (!(alpha >= 0.003f)) continue;
    // Grows quickly, then slowly: seven eighths of the growth is done at half the lifetime.
    const float s = p.startSize + (p.endSize - p.startSize) * (1.0f - b * b * b);
    float h = 0.04f;
    for (const Light& l : lights) {
      const float d = glm::length(p.position - l.position);
      // Being inside the reach also means the reach is above 0, so the division holds. At half the
      // reach a quarter of the light is left.
      if (d < l.reach) h += 0.05f * l.intensity * (1.0f - d / l.reach) * (1.0f - d / l.reach);
    }
    for (const SpotLight& l : spots) {
      const glm::vec3 to = p.position - l.position;
      const float d = glm::length(to);
      // The distance test must come first, as the next one divides by d. The cone has a hard edge,
      // and the spotlight's direction must be a unit vector for the comparison of cosines.
      if (d < 0.001f || glm::dot(to / d, l.direction) < l.coneCos) continue;
      h += 0.02f * l.intensity / (0.3f * d * d + 1.0f);
    }
    const glm::vec3 colour = glm::min(glm::vec3(1.0f), std::min(h, 1.6f) * p.color);
    const glm::vec3 P = p.position;
    // s is half the side of the quad. The corners run in the order of kU and kV below, which must
    // stay in step.
    const glm::vec3 k[4] = {P - (R + V) * s, P + (R - V) * s, P + (R + V) * s, P + (V - R) * s};
    static constexpr float kU[4] = {-1, 1, 1, -1}, kV[4] = {-1, -1, 1, 1};
    // Two triangles a puff. The vertex's normal slot carries the corner's coordinates and the
    // alpha instead of a normal.
    for (const int i : {0, 1, 2, 0, 2, 3}) haze.push_back({k[i], glm::vec3(kU[i], kV[i], alpha), colour});
  }
}

void drawCaveInRocks(const std::vector<game::FallingRock>& slabs, double gameClock, float time, float windup,
                     const std::vector<FallingRock>& rocks, std::vector<StaticVertex>& lit) {
  // Keeps the division by the wind-up from blowing up when it is 0.
  const float W = std::max(windup, 0.1f);
  for (const game::FallingRock& slab : slabs) {
    const std::uint32_t q = slab.effectSeed;
    // Restarted from the slab's seed on each call, so its axis and tumble stay the same from frame
    // to frame with nothing stored. The draws below must keep their order for that.
    EffectStream s{game::mix64(q)};
    const float az = s.range(-0.99f, 1.01f), ay = s.range(-0.29f, 0.31f), ax = s.range(-0.99f, 1.01f);
    const glm::vec3 A = glm::normalize(glm::vec3(ax, ay, az));
    const glm::vec3 C = slab.centre, h = slab.halfExtent;
    glm::vec3 position;
    float angle = 0.0f, drift = 0.0f;
    if (gameClock < slab.startTime) {
      // Hanging: it trembles harder and sags as the wind-up runs out.
      const float p = std::clamp(1.0f - static_cast<float>(slab.startTime - gameClock) / W, 0.0f, 1.0f);
      float N[4];
      for (int k = 1; k <= 4; ++k) {
        N[k - 1] = game::valueNoise(17.0f * time, static_cast<float>(k), static_cast<float>(q % 97u), 45232u + static_cast<unsigned>(k));
      }
      // The tremble grows from 0.004 to 0.032 m as p goes from 0 to 1, while the sag reaches 0.09
      // m.
      const float J = 0.028f * p * p + 0.004f;
      position = glm::vec3(C.x + N[0] * J, C.y + N[1] * J - 0.09f * p * p, C.z + N[2] * J);
      angle = N[3] * 0.03f * p;
    } else {
      const float d = static_cast<float>(gameClock - slab.startTime);
      // Half of 9.81 times the time squared, starting from the 0.09 m sag so that the slab does
      // not jump up on release. The max stops its centre at 0.6 of its half height above the
      // ground.
      position = glm::vec3(C.x, std::max(slab.groundHeight + 0.6f * h.y, C.y - (4.905f * d * d + 0.09f)), C.z);
      const float sign = s.u() < 0.5f ? 1.0f : -1.0f;
      angle = s.range(0.9f, 2.2f) * sign * d;
      drift = 0.35f * d;
    }
    const glm::vec3 c = rockColor(slab.material);
    // Half extents of 0.15, 0.108 and 0.15 give a scale of 1.
    const glm::vec3 scale(h.x / 0.15f, h.y / 0.108f, h.z / 0.15f);
    const glm::mat4 frame = turned(position, angle, A);
    addLump(lit, kLumpNugget, static_cast<int>(q % 4u), glm::scale(frame, 0.95f * scale), 0.92f * c);
    const glm::vec3 offsets[2] = {{0.62f * h.x, -0.35f * h.y, -0.45f * h.z}, {-0.55f * h.x, -0.35f * h.y, 0.5f * h.z}};
    for (int i = 0; i < 2; ++i) {
      const glm::vec3 o = offsets[i];
      const float length = glm::length(o);
      // A slab with no extent has zero offsets, which cannot be normalised.
      const glm::vec3 away = length > 0.0f ? o / length : glm::vec3(0.0f);
      // The fourth component of 0 makes the frame turn the offset without moving it, as the
      // position is added separately. The drift pushes the two bits apart as the slab falls.
      const glm::vec3 centre = position + glm::vec3(frame * glm::vec4(o, 0.0f)) + drift * away;
      const glm::vec3 axis = glm::normalize(glm::vec3(A.x + 0.3f, A.y + static_cast<float>(i), A.z - 0.2f));
      const float bitAngle = (1.3f + 0.4f * static_cast<float>(i)) * angle + 1.7f * static_cast<float>(i + 1);
      // Uses q / 4, as the main lump has taken q % 4: a seed of 6 gives shape 2 to the slab and
      // shapes 1 and 2 to its bits.
      addLump(lit, kLumpNugget, static_cast<int>((static_cast<std::uint32_t>(i) + q / 4u) % 4u),
              glm::scale(turned(centre, bitAngle, axis), 0.5f * scale), (0.85f + 0.1f * static_cast<float>(i)) * c);
    }
  }
  for (const FallingRock& r : rocks) {
    // Rocks shrink away over their last second: a radius of 0.06 m with 0.5 s left gives a scale
    // of 0.2.
    const float s = std::clamp(r.life, 0.0f, 1.0f) * r.size / 0.15f;
    if (s <= 0.01f) continue;
    addLump(lit, kLumpNugget, r.variant, glm::scale(turned(r.position, r.angle, r.axis), glm::vec3(s)), r.color);
  }
}

}  // namespace render
