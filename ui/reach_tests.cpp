#include "ui/reach_tests.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "town/town.h"

namespace ui {
namespace {

float horizontal(const glm::vec3& a, const glm::vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The first finished site of a kind, or null.
const town::Site* firstBuilt(const town::Town& town, int building) {
  for (const town::Site& s : town.sites) {
    if (s.finished && s.building == building) return &s;
  }
  return nullptr;
}

// Every building's bench (the anvil, the cot) is at the same spot of its plot.
constexpr float kBenchX = 0.0f, kBenchZ = -1.3f;
constexpr float kShelfX = -1.6f, kShelfZ = 0.6f;
constexpr float kDoorX = 0.0f, kDoorZ = 2.2f;
constexpr game::Plot kStorehousePlot{-2, -1};

}  // namespace

glm::vec3 sitePoint(const town::Site& site, float lx, float lz) {
  float x = lx, z = lz;
  switch (site.turns & 3) {
    case 1: x = -lz, z = lx; break;
    case 2: x = -lx, z = -lz; break;
    case 3: x = lz, z = -lx; break;
    default: break;
  }
  return game::plotCenter(site.plotX, site.plotZ) + glm::vec3(x, 0.0f, z);
}

bool nearProjectBoard(const glm::vec3& p) { return std::fabs(p.y) < 3.0f && horizontal(p, kProjectBoardPoint) < 3.0f; }

bool nearBenchOf(const town::Town& town, const glm::vec3& p, int building) {
  const town::Site* s = firstBuilt(town, building);
  return s != nullptr && std::fabs(p.y) <= 3.0f && horizontal(p, sitePoint(*s, kBenchX, kBenchZ)) < 1.7f;
}

bool nearInfirmaryShelf(const town::Town& town, const glm::vec3& p) {
  const town::Site* s = firstBuilt(town, static_cast<int>(town::Building::Infirmary));
  return s != nullptr && std::fabs(p.y) <= 3.0f && horizontal(p, sitePoint(*s, kShelfX, kShelfZ)) < 1.2f;
}

int doorInReach(const town::Town& town, const glm::vec3& p) {
  if (!(std::fabs(p.y) < 1.5f)) return -1;
  for (std::size_t i = 0; i < town.sites.size(); ++i) {
    const town::Site& s = town.sites[i];
    const auto kind = static_cast<town::Building>(s.building);
    const bool door = kind == town::Building::Forge || kind == town::Building::LampMaker ||
                      kind == town::Building::Infirmary;
    if (s.finished && door && horizontal(p, sitePoint(s, kDoorX, kDoorZ)) < 2.0f) return static_cast<int>(i);
  }
  return -1;
}

std::optional<game::Plot> plotUnderCrosshair(const ReachView& v, int markKind) {
  if (markKind == static_cast<int>(town::Building::Storehouse)) return kStorehousePlot;
  if (!(v.look.y < -0.05f)) return std::nullopt;
  const float t = -v.eye.y / v.look.y;
  const float x = v.eye.x + t * v.look.x, z = v.eye.z + t * v.look.z;
  return game::plotOfPosition({x, 0.0f, z});
}

int siteUnderCrosshair(const town::Town& town, const ReachView& v) {
  if (v.position.y < -2.0f || v.look.y >= -0.05f) return -1;
  const float t = -v.eye.y / v.look.y;
  const float x = v.eye.x + t * v.look.x, z = v.eye.z + t * v.look.z;
  const game::Plot plot = game::plotOfPosition({x, 0.0f, z});
  if (horizontal(v.position, game::plotCenter(plot.x, plot.z)) > 14.0f) return -1;
  for (std::size_t i = 0; i < town.sites.size(); ++i) {
    const town::Site& s = town.sites[i];
    if (s.plotX == plot.x && s.plotZ == plot.z && !s.finished) return static_cast<int>(i);
  }
  return -1;
}

bool lookingAtWinch(const ReachView& v) {
  if (!(std::fabs(v.position.y) <= 3.0f)) return false;
  const glm::vec3 to = kWinchPoint - v.eye;
  const float length = glm::length(to);
  if (!(length < 3.2f) || length <= 0.0f) return false;
  return glm::dot(to / length, v.look) > 0.75f;
}

}  // namespace ui
