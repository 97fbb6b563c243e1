#include "game/guardian.h"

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
