/*
 * Places the guardian's three weak points in the world, lets lamp-lit blows break them, and packs
 * the record for the network. hit() tests a point through weakPointLit() and weakPointPosition(),
 * then raises woke and beatenPending, two local flags that write() leaves out. takeBeaten() clears
 * the second as it reports it. write() and readGuardianRecord() must keep the same field order.
 */
#include "game/guardian.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace game {

void Guardian::reset(Guardian& guardian, bool beaten) {
  guardian = Guardian{};
  guardian.position = glm::vec3(30.0f, -66.0f, -28.0f);
  guardian.angle = 0.0f;
  guardian.state = beaten ? kGuardianBeatenState : 0;
  guardian.weakPoints.fill(beaten ? 0.0f : 1.0f);
}

bool Guardian::takeBeaten() {
  const bool was = beatenPending != 0;
  beatenPending = 0;
  return was;
}

glm::vec3 Guardian::weakPointPosition(int index) const {
  static const glm::vec3 kOffsets[3] = {{-0.9f, 2.3f, -1.15f}, {0.9f, 2.3f, -1.15f}, {0.0f, 3.9f, -0.9f}};
  const glm::vec3 o = kOffsets[std::clamp(index, 0, 2)];
  // Turns the offset about the y axis. At angle 0 it is unchanged; at a quarter turn the head's
  // (0, 3.9, -0.9) becomes (-0.9, 3.9, 0).
  const float c = std::cos(angle), s = std::sin(angle);
  return position + glm::vec3(c * o.x + s * o.z, o.y, -s * o.x + c * o.z);
}

bool Guardian::weakPointLit(int index, const std::vector<glm::vec3>& lights) const {
  const glm::vec3 point = weakPointPosition(index);
  return std::any_of(lights.begin(), lights.end(), [&](const glm::vec3& l) { return glm::length(l - point) < 8.0f; });
}

bool Guardian::hit(int index, float damage, const std::vector<glm::vec3>& lights) {
  if (state == kGuardianBeatenState || index < 0 || index > 2) return false;
  float& health = weakPoints[static_cast<std::size_t>(index)];
  if (health <= 0.0f || !weakPointLit(index, lights)) return false;
  if (state == 0) {
    state = 1;
    woke = true;
  }
  health = std::max(0.0f, health - damage);
  // Points already broken are refused above, so it takes the blow that breaks the last one to get
  // past this test.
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
  // The count sent must match the number of targets written, or the reader would lose its place in
  // the message.
  const std::size_t count = rockTargets.size() < kMaxRockTargets ? rockTargets.size() : kMaxRockTargets;
  writer.putU8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) writer.putVec3(rockTargets[i]);
}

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
  // Starting from the current record keeps woke and beatenPending, which the message does not
  // carry.
  Guardian copy = *this;
  if (!readGuardianRecord(reader, copy)) return false;
  *this = copy;
  return true;
}

}  // namespace game
