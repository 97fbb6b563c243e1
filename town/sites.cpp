// The town's buildings on their plots: names, doors, the plot grid and its
// forbidden plots, a site's frame in the world, and the rules that add,
// check and remove sites.
//
// [SECTION] Buildings
// [SECTION] Plots
// [SECTION] A site's frame
// [SECTION] Adding and removing sites
#include <algorithm>

#include <glm/common.hpp>

#include "town/town.h"

namespace town {

// ---------------------------------------------------------------------------
// [SECTION] Buildings
// ---------------------------------------------------------------------------

namespace {

// Indexed by the value of Building, so the order must match the enum; a list shorter than
// kBuildingCount would leave null pointers at the end.
constexpr const char* kBuildingNames[kBuildingCount] = {
    "Forge", "Lamp-maker", "Storehouse", "Infirmary", "Corral", "Carpenter's shed", "Whim House",
};
// buildingCost joins these to "cost." to find the tuning keys, so renaming one here alone leaves
// that building without its price.
constexpr const char* kBuildingKeys[kBuildingCount] = {
    "forge", "lampmaker", "storehouse", "infirmary", "corral", "carpenter", "whimhouse",
};

constexpr std::uint8_t kStorehouse = static_cast<std::uint8_t>(Building::Storehouse);
constexpr std::uint8_t kWhimHouse = static_cast<std::uint8_t>(Building::WhimHouse);

bool isLiftBuilding(std::uint8_t building) { return building == kStorehouse || building == kWhimHouse; }

}  // namespace

const char* buildingName(std::uint8_t building) {
  return building < kBuildingCount ? kBuildingNames[building] : "?";
}

const char* buildingKey(std::uint8_t building) { return building < kBuildingCount ? kBuildingKeys[building] : "?"; }

bool hasDoor(std::uint8_t building) {
  // A byte outside the enum is still a valid value of its fixed underlying type; it matches
  // nothing here and yields false.
  const auto b = static_cast<Building>(building);
  return b == Building::Forge || b == Building::LampMaker || b == Building::Infirmary;
}

// ---------------------------------------------------------------------------
// [SECTION] Plots
// ---------------------------------------------------------------------------

bool plotBuildable(std::int32_t x, std::int32_t z) {
  if (x < kPlotMin || x > kPlotMax || z < kPlotMin || z > kPlotMax) return false;
  if ((x == -1 || x == 0) && z >= -3 && z <= 0) return false;  // the lift's square
  // These two plots lie against the lift's square; the fixed plots (-2, -1) and (1, 0) on the same
  // sides stay buildable, which checkMarkOut relies on.
  if (x == -2 && z == 0) return false;
  if (x == 1 && z == -2) return false;
  return true;
}

game::Plot fixedPlot(std::uint8_t building) { return building == kWhimHouse ? game::Plot{1, 0} : game::Plot{-2, -1}; }

// ---------------------------------------------------------------------------
// [SECTION] A site's frame
// ---------------------------------------------------------------------------

namespace {

// Swaps and negates components instead of using sines, so turning is exact. One turn takes local
// +z to world -x, so the door then faces -x; four turns give back the same point.
glm::vec3 turned(const glm::vec3& v, int turns) {
  switch (turns & 3) {
    case 1: return {-v.z, v.y, v.x};
    case 2: return {-v.x, v.y, -v.z};
    case 3: return {v.z, v.y, -v.x};
    default: return v;
  }
}

}  // namespace

glm::vec3 Site::toWorld(const Site& site, const glm::vec3& local) {
  return game::plotCenter(site.plotX, site.plotZ) + turned(local, site.turns);
}

void Site::boxToWorld(const Site& site, const glm::vec3& localMin, const glm::vec3& localMax, glm::vec3& worldMin,
                      glm::vec3& worldMax) {
  // A quarter turn keeps a box axis-aligned, so two opposite corners are enough, but it can swap
  // which one is lower. One turn takes the front right wall's corners (0.9, 2.62) and (2.7, 2.7)
  // to (-2.62, 0.9) and (-2.7, 2.7); sorting then gives x from -2.7 to -2.62.
  const glm::vec3 a = toWorld(site, localMin), b = toWorld(site, localMax);
  worldMin = glm::min(a, b);
  worldMax = glm::max(a, b);
}

std::array<WallRect, 5> Site::wallRects(const Site& site) {
  // Walls 0.08 m thick, a doorway 1.8 m wide in the middle of the front.
  constexpr float kLocal[5][4] = {
      {-2.7f, -2.7f, 2.7f, -2.62f},  // back
      {-2.7f, -2.7f, -2.62f, 2.7f},  // left
      {2.62f, -2.7f, 2.7f, 2.7f},    // right
      {-2.7f, 2.62f, -0.9f, 2.7f},   // front left
      {0.9f, 2.62f, 2.7f, 2.7f},     // front right
  };
  std::array<WallRect, 5> walls{};
  for (int i = 0; i < 5; ++i) {
    glm::vec3 lo, hi;
    boxToWorld(site, {kLocal[i][0], 0.0f, kLocal[i][1]}, {kLocal[i][2], 0.0f, kLocal[i][3]}, lo, hi);
    walls[static_cast<std::size_t>(i)] = {lo.x, lo.z, hi.x, hi.z};
  }
  return walls;
}

// ---------------------------------------------------------------------------
// [SECTION] Adding and removing sites
// ---------------------------------------------------------------------------

int Town::indexOfBuilt(std::uint8_t building) const {
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (sites[i].finished && sites[i].building == building) return static_cast<int>(i);
  }
  return -1;
}

int Town::firstUnfinishedSite() const {
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (!sites[i].finished) return static_cast<int>(i);
  }
  return kNoProject;
}

// Checks neither the building nor the plot; checkMarkOut holds those rules, so a caller passing on
// a free choice has to ask it first.
void Town::addSite(std::uint8_t building, std::int32_t plotX, std::int32_t plotZ, int turns) {
  Site site;
  site.building = building;
  site.plotX = plotX;
  site.plotZ = plotZ;
  site.turns = isLiftBuilding(building) ? 0 : static_cast<std::uint8_t>(turns & 3);
  sites.push_back(site);
  if (currentProject == kNoProject) currentProject = static_cast<int>(sites.size()) - 1;
}

void Town::placeFixedSites() {
  // addSite may make a new site the current one, so the value on entry is kept and restored below.
  const int entry = currentProject;
  for (const std::uint8_t building : {kStorehouse, kWhimHouse}) {
    const bool present =
        std::any_of(sites.begin(), sites.end(), [&](const Site& s) { return s.building == building; });
    if (present) continue;
    const game::Plot plot = fixedPlot(building);
    // The plot is emptied before the site is added, so the two don't share it. What the removed
    // site had been given goes with it.
    std::erase_if(sites, [&](const Site& s) { return s.plotX == plot.x && s.plotZ == plot.z; });
    addSite(building, plot.x, plot.z, 0);
  }
  if (validSite(entry)) {
    currentProject = entry;
  } else {
    // The lift's -2 fails validSite though it is a real choice, so it is restored by name. If
    // nothing was chosen before, kNoProject undoes the choice addSite made.
    currentProject = entry == kLiftProject ? kLiftProject : kNoProject;
  }
}

bool Town::checkMarkOut(std::uint8_t building, std::int32_t plotX, std::int32_t plotZ, std::string* reason) const {
  auto refuse = [reason](const char* text) {
    if (reason) *reason = text;
    return false;
  };
  if (building >= kBuildingCount) return refuse("no such building");
  if (std::any_of(sites.begin(), sites.end(), [&](const Site& s) { return s.building == building; })) {
    return refuse("that building is already marked out");
  }
  if (!plotBuildable(plotX, plotZ)) return refuse("can't build there");
  const game::Plot here{plotX, plotZ};
  // The fixed plots are reserved both ways: these two buildings may be marked out nowhere else,
  // and no other building may take their plots, even while they are still empty.
  if (building == kStorehouse && here != fixedPlot(kStorehouse)) return refuse("the Storehouse goes by the lift");
  if (building == kWhimHouse && here != fixedPlot(kWhimHouse)) return refuse("the Whim House goes by the lift");
  if (building != kStorehouse && here == fixedPlot(kStorehouse)) return refuse("that plot is the Storehouse's");
  if (building != kWhimHouse && here == fixedPlot(kWhimHouse)) return refuse("that plot is the Whim House's");
  if (std::any_of(sites.begin(), sites.end(), [&](const Site& s) { return s.plotX == plotX && s.plotZ == plotZ; })) {
    return refuse("that plot is taken");
  }
  return true;
}

bool Town::removeSite(int index, game::ItemCounts* delivered, std::string* reason) {
  auto refuse = [reason](const char* text) {
    if (reason) *reason = text;
    return false;
  };
  if (!validSite(index)) return refuse("no such site");
  const Site& site = sites[static_cast<std::size_t>(index)];
  if (site.finished) return refuse("Already built");
  if (isLiftBuilding(site.building)) return refuse("Its place is by the lift");
  // Copied before the erase, after which site no longer refers to the removed entry.
  if (delivered) *delivered = site.delivered;
  sites.erase(sites.begin() + index);
  // Sites behind the removed one move down by one: with current 4 and index 2 removed, the same
  // project is now 3. The lift's -2 and none's -1 lie below any valid index and stay as they are.
  if (currentProject == index) {
    currentProject = firstUnfinishedSite();
  } else if (currentProject > index) {
    --currentProject;
  }
  return true;
}

}  // namespace town
