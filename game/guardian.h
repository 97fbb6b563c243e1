#pragma once
// The guardian of the first layer: the record every peer keeps and the part
// of it the periodic state carries. Its fight runs on the host (creatures).
#include <glm/vec3.hpp>
#include <array>
#include <cstdint>
#include <vector>

#include "net/byte_io.h"

namespace game {

inline constexpr int kGuardianBeatenState = 5;
// A rockfall strikes at most this many places.
inline constexpr int kMaxRockTargets = 4;

struct Guardian {
  glm::vec3 position{0.0f};
  float angle = 0.0f;
  std::uint8_t state = 0;
  std::uint8_t attack = 0;
  float timer = 0.0f;
  std::array<float, 3> weakPoints{1.0f, 1.0f, 1.0f};
  std::vector<glm::vec3> rockTargets;
  std::uint8_t beatenPending = 0;
  bool woke = false;

  // Back at its start in the hall; beaten: state 5 and no weak point left.
  static void reset(Guardian& guardian, bool beaten);
  // The one-shot flag the last weak point's blow sets.
  bool takeBeaten();
  // Weak point 0..2 (clamped) in the world: offsets on its back and head
  // turned by its angle.
  glm::vec3 weakPointPosition(int index) const;
  // Some lamp point lies within 8 m of the weak point.
  bool weakPointLit(int index, const std::vector<glm::vec3>& lights) const;
  // A blow of `damage` on a weak point; false (nothing changes) when beaten,
  // the index is past 2, the point is broken or no lamp lights it. Wakes a
  // sleeping guardian; the last point broken beats it.
  bool hit(int index, float damage, const std::vector<glm::vec3>& lights);

  void write(net::Writer& writer) const;
  // Reads into a copy so a short record changes nothing; false then.
  bool read(net::Reader& reader);
};

// The record as read from bytes, checked but not yet applied.
bool readGuardianRecord(net::Reader& reader, Guardian& out);

}  // namespace game
