// The developer town the scenery benchmarks draw: the seven buildings (two
// still sites, one half given), hay in the stock and the heart at home.
#pragma once

#include <cstdint>

#include "town/town.h"

namespace bench {

inline town::Town developerTown() {
  town::Town t;
  struct Planned {
    town::Building building;
    int x, z, turns;
    bool finished;
  };
  constexpr Planned kSites[] = {
      {town::Building::Forge, -3, -1, 3, true},         {town::Building::LampMaker, -2, -2, 3, true},
      {town::Building::CarpentersShed, 1, -1, 1, true}, {town::Building::Infirmary, -2, 1, 3, false},
      {town::Building::Corral, 1, 1, 1, true},          {town::Building::Storehouse, -2, -1, 0, true},
      {town::Building::WhimHouse, 1, 0, 0, true},
  };
  for (const Planned& p : kSites) {
    town::Site s;
    s.building = static_cast<std::uint8_t>(p.building);
    s.plotX = p.x;
    s.plotZ = p.z;
    s.turns = static_cast<std::uint8_t>(p.turns);
    s.finished = p.finished;
    t.sites.push_back(s);
  }
  t.sites[3].delivered[game::ItemKind::Coal] = 10;
  t.stock[game::ItemKind::Hay] = 20;
  t.heartInTown = true;
  return t;
}

}  // namespace bench
