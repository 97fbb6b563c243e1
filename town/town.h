#pragma once
// The town part of the world state: the stock, the building sites, the
// lift's level and the chosen project, the workshops' tiers, the news lines
// and the lift crate. This is the record as saves, the world message and the
// town event carry it; the town's rules build on it.
#include <cstdint>
#include <string>
#include <vector>

#include "world/item_counts.h"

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

// The current project's two values that are not a site index.
inline constexpr int kLiftProject = -2;
inline constexpr int kNoProject = -1;
inline constexpr int kMaxLiftLevel = 2;
inline constexpr int kMaxPickaxeTier = 3;
inline constexpr int kMaxLampTier = 2;

// One building on one 6 m plot.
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
  bool hasFinished(Building building) const {
    for (const Site& site : sites) {
      if (site.finished && site.building == static_cast<std::uint8_t>(building)) return true;
    }
    return false;
  }
  bool operator==(const Town&) const = default;
};

}  // namespace town
