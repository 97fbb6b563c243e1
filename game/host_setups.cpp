// The host's developer set-ups at world entry.
#include "game/host_setups.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "player/items.h"

namespace game {

void applyHostSetUps(Game& game, const HostSetUps& setUps) {
  if (!game.isHost) return;
  // NaN fails the first test and infinity the second; fmod of infinity would give NaN. An hour of
  // 25.5 becomes 1.5.
  if (setUps.hour >= 0.0f && std::isfinite(setUps.hour)) {
    game.hour = std::fmod(setUps.hour, 24.0f);
    game.creaturesHour = game.hour;  // no day change follows from the jump
  }
  if (setUps.pickaxeTier >= 0) game.world.town.pickaxeTier = std::min(setUps.pickaxeTier, 3);
  if (setUps.lampTier >= 0) {
    game.world.town.lampTier = std::min(setUps.lampTier, 2);
    for (Player& p : game.players) {
      p.lampOn = 1;
      p.lampFuel = game.lampFuelSeconds();
    }
  }
}

void fillPackWithCoal(Game& game) {
  // The slot is checked before localPlayer() is asked for, since a negative slot names no player.
  if (!game.isHost || game.localSlot < 0) return;
  ItemCounts& pack = game.localPlayer().pack;
  // The floor of 0 leaves a pack already over its capacity as it is, instead of taking coal away.
  // With a capacity of 40 and a load of 25, 15 coal are added.
  pack[static_cast<int>(ItemKind::Coal)] += std::max(0, game.packCapacity() - storableLoad(pack));
  game.sendPlayerPack(game.localSlot);
}

void Game::debugSetUpTown() {
  if (!isHost) return;
  struct Planned {
    town::Building building;
    int plotX, plotZ, turns;
    bool finished;
  };
  constexpr Planned kSites[] = {
      {town::Building::Forge, -3, -1, 3, true},        {town::Building::LampMaker, -2, -2, 3, true},
      {town::Building::CarpentersShed, 1, -1, 1, true}, {town::Building::Infirmary, -2, 1, 3, false},
      {town::Building::Corral, 1, 1, 1, false},         {town::Building::Storehouse, -2, -1, 0, true},
      {town::Building::WhimHouse, 1, 0, 0, true},
  };
  town::Town& t = world.town;
  for (const Planned& p : kSites) {
    const auto kind = static_cast<std::uint8_t>(p.building);
    // Clears the plot and any other site of the same building first, so a town that already has
    // some of these ends with one of each, and no two share a plot.
    std::erase_if(t.sites, [&](const town::Site& s) {
      return s.building == kind || (s.plotX == p.plotX && s.plotZ == p.plotZ);
    });
    town::Site site;
    site.building = kind;
    site.plotX = p.plotX;
    site.plotZ = p.plotZ;
    site.turns = static_cast<std::uint8_t>(p.turns);
    site.finished = p.finished;
    t.sites.push_back(site);
  }
  t.currentProject = town::kNoProject;
  constexpr std::pair<ItemKind, std::uint16_t> kStock[] = {
      {ItemKind::Coal, 300}, {ItemKind::Iron, 120}, {ItemKind::AncientGlass, 25},
      {ItemKind::Wood, 50},  {ItemKind::Hay, 32},   {ItemKind::Fleece, 14},
  };
  // Raises without lowering: a stock of 500 coal stays at 500, one of 10 becomes 300.
  for (const auto& [kind, least] : kStock) t.stock[kind] = std::max(t.stock[kind], least);
  t.liftLevel = std::max(t.liftLevel, 2);
  const float y = town::layerFloorY(1);
  Torch burning;
  burning.id = world.takeId();
  burning.point = {4.6f, y + 1.6f, -1.6f};
  burning.normal = {-1.0f, 0.0f, 0.0f};
  burning.burnLeft = 1200.0f;
  world.torches.push_back(burning);
  // The copy keeps the wall normal but needs an id of its own, and it joins burntTorches instead
  // of the world's burning ones.
  Torch burnt = burning;
  burnt.id = world.takeId();
  burnt.point = {4.6f, y + 1.6f, -0.6f};
  burnt.burnLeft = Torch::kBurntOut;
  burntTorches.push_back(burnt);
  // Two ropes lie at station 1 for whoever goes down first.
  Pile ropes;
  ropes.id = world.takeId();
  ropes.position = {2.0f, y + 0.3f, -1.2f};
  ropes.contents[ItemKind::Rope] = 2;
  sendPileAdded(ropes);
  std::cout << "--town: station 1's floor at y " << y << "\n";
  // Called once, after the sites, the stock and the lift level have all been set.
  publishTown();
  // The animals' next tick walks round the buildings just put up.
  animals.townObstacleAge = 1e9f;
}

}  // namespace game
