#pragma once
// The town part of the world state: the stock, the building sites, the
// lift's level and the chosen project, the workshops' tiers, the news lines
// and the lift crate. This is the record as saves, the world message and the
// town event carry it; the town's rules build on it.
#include <glm/vec3.hpp>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "world/cell_grid.h"
#include "world/item_counts.h"

namespace tuning {
class Table;
}

namespace net {
class Writer;
class Reader;
}  // namespace net

namespace town {

enum class Building : std::uint8_t {
  Forge = 0,
  LampMaker = 1,
  Storehouse = 2,
  Infirmary = 3,
  Corral = 4,
  CarpentersShed = 5,
  WhimHouse = 6,
};
inline constexpr int kBuildingCount = 7;
// What a recipe made by hand names as its workshop.
inline constexpr std::uint8_t kNoBuilding = 7;

// "Forge", "Lamp-maker", ...; "?" for a value outside the table.
const char* buildingName(std::uint8_t building);
// The word of a building's cost keys ("forge" for "cost.forge.coal"); "?"
// outside the table.
const char* buildingKey(std::uint8_t building);
// The Forge, the Lamp-maker and the Infirmary have a door; the others an
// open front.
bool hasDoor(std::uint8_t building);

// [SECTION] Plots
// The town's ground is a 16 x 16 grid of 6 m plots, x and z in -8..7.
inline constexpr int kPlotMin = -8;
inline constexpr int kPlotMax = 7;
// Off the grid, the lift's square and the two plots beside it that its
// gear needs are never built on.
bool plotBuildable(std::int32_t x, std::int32_t z);
// The Whim House stands on (1, 0); the Storehouse, and anything else asked
// for, on (-2, -1).
game::Plot fixedPlot(std::uint8_t building);

// The current project's two values that are not a site index.
inline constexpr int kLiftProject = -2;
inline constexpr int kNoProject = -1;
inline constexpr int kMaxLiftLevel = 2;
inline constexpr int kMaxPickaxeTier = 3;
inline constexpr int kMaxLampTier = 2;

// One building on one 6 m plot.
// A wall as a rectangle on the ground, in world x and z.
struct WallRect {
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  bool operator==(const WallRect&) const = default;
};

// Points in a site's own frame: +z out of the front (the door side), +x to
// the right facing the front, y the height above ground.
inline constexpr glm::vec3 kDoorPoint{0.0f, 0.0f, 2.2f};
inline constexpr glm::vec3 kBenchPoint{0.0f, 0.0f, -1.3f};
inline constexpr glm::vec3 kRevivePackSpot{-1.6f, 0.0f, 0.6f};

struct Site {
  std::uint8_t building = 0;  // a Building
  std::int32_t plotX = 0;
  std::int32_t plotZ = 0;
  std::uint8_t turns = 0;  // quarter turns, 0..3
  bool finished = false;
  game::ItemCounts delivered;

  void write(net::Writer& w) const;
  // Reads the stored form; false (and the reader failed) on a short record
  // or a building kind outside the table.
  bool read(net::Reader& r);
  bool operator==(const Site&) const = default;

  // A point of the site's frame in the world: turned by its quarter turns
  // about the plot's centre and moved there; heights stay.
  static glm::vec3 toWorld(const Site& site, const glm::vec3& local);
  // A box of the site's frame in the world, again axis-aligned.
  static void boxToWorld(const Site& site, const glm::vec3& localMin, const glm::vec3& localMax, glm::vec3& worldMin,
                         glm::vec3& worldMax);
  // The five walls (back, left, right, front left, front right) in the world.
  static std::array<WallRect, 5> wallRects(const Site& site);
  static glm::vec3 doorPoint(const Site& site) { return toWorld(site, kDoorPoint); }
};

struct Town {
  game::ItemCounts stock;
  std::vector<Site> sites;
  std::int32_t liftLevel = 0;  // 0 winch broken, 1 first layer, 2 second layer
  std::int32_t currentProject = kNoProject;  // -2 the lift, -1 none, else a site index
  game::ItemCounts liftDelivered;
  bool heartInTown = false;
  std::int32_t pickaxeTier = 0;
  bool lenses = false;
  std::int32_t lampTier = 0;
  game::ItemCounts crate;
  std::vector<std::string> notes;  // the news lines

  void write(net::Writer& w) const;
  // Resets the record, then reads the stored form. False when the reader ran
  // short or a value would index past a table later: a building kind outside
  // the table, a current project that names no site, a lift level above 2.
  // On false the reader is failed too.
  bool read(net::Reader& r);
  // Whether some site of that building is finished.
  bool hasFinished(Building building) const { return hasBuilt(static_cast<std::uint8_t>(building)); }
  bool operator==(const Town&) const = default;

  // --- Sites (town/sites.cpp) ----------------------------------------------
  // The first finished site of that building, -1 none.
  int indexOfBuilt(std::uint8_t building) const;
  bool hasBuilt(std::uint8_t building) const { return indexOfBuilt(building) >= 0; }
  // Whether any site, finished or not, is of that building.
  bool hasSite(std::uint8_t building) const {
    for (const Site& site : sites) {
      if (site.building == building) return true;
    }
    return false;
  }
  // The first unfinished site in list order, -1 none.
  int firstUnfinishedSite() const;
  bool validSite(int index) const { return index >= 0 && static_cast<std::size_t>(index) < sites.size(); }
  // Appends an unfinished site (the Storehouse and the Whim House are never
  // turned); with no current project it becomes the current one.
  void addSite(std::uint8_t building, std::int32_t plotX, std::int32_t plotZ, int turns);
  // Makes sure the Storehouse and the Whim House have their sites on their
  // fixed plots, clearing whatever stands there when one is missing. The
  // current project is kept when it still names a site.
  void placeFixedSites();
  // Whether that building may be marked out on that plot; on false the
  // reason (when asked for) holds the rule's text.
  bool checkMarkOut(std::uint8_t building, std::int32_t plotX, std::int32_t plotZ, std::string* reason) const;
  // Takes an unfinished site out of the town, handing back what it had
  // been given; the current project follows. False with the reason for no
  // such site, a finished one, and the Storehouse's and Whim House's.
  bool removeSite(int index, game::ItemCounts* delivered, std::string* reason);

  // --- Projects (town/projects.cpp) ----------------------------------------
  // Whether a project (-2 the lift, else a site) may be chosen and take
  // deliveries; on false the reason holds the rule's text.
  bool checkProject(int index, bool guardianDead, std::string* reason) const;
  // What a project still needs, each kind at least 0; nothing for an index
  // that names no project.
  game::ItemCounts remainingCost(const tuning::Table& tuning, int index) const;
  // "Repair the winch", "Lift to the second layer", a building's name, or
  // "(none)".
  std::string projectName(int index) const;
  // Gives what a project (-1 the current one, -2 the lift) still needs, the
  // stock first when fromStock, then the bulk kinds of the giver's pack;
  // finishes it when nothing is left to give. The text is the news line, or
  // on false the reason (empty when there was nothing to say).
  bool giveToProject(const tuning::Table& tuning, bool guardianDead, const std::string& giver, std::string* text,
                     game::ItemCounts* pack, int index, bool fromStock);

  // --- Workshops (town/workshops.cpp) --------------------------------------
  // The Forge: the crew's pickaxes one tier better, paid from the stock
  // first, then the smith's pack.
  bool forgePickaxes(const tuning::Table& tuning, const std::string& smith, std::string* text,
                     game::ItemCounts* pack);
  // The Lamp-maker: lenses for the crew's lamps, paid from the maker's pack
  // first, then the stock.
  bool makeLenses(const tuning::Table& tuning, const std::string& maker, game::ItemCounts* pack, std::string* text);
};

}  // namespace town
