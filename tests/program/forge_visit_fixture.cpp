// The world the town program test plays its Forge in: a save the game wrote
// for a new world, given what one crew would have gathered before its first
// building. Its Storehouse stands finished (the stock is kept only by one),
// and the stock holds what the Forge costs besides coal, which the player
// brings in a pack and gives at the site, and the first pickaxes' price.
// The prices are the shipped tuning's, read where the game reads them, so
// the story still adds up when they change. No Forge may stand in the world
// yet. The save goes back through the game's own writer.
//
// Use: forge_visit_fixture SAVE (rewritten in place)
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "asset_formats/asset_path.h"
#include "core/tuning.h"
#include "player/items.h"
#include "town/costs.h"
#include "world/world_save.h"

namespace {

int fail(const std::string& why) {
  std::cerr << "forge_visit_fixture: " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("wants the path of a save");
  const std::string path = argv[1];

  tuning::Table prices;
  std::vector<std::string> problems;
  const std::string tuningPath = assets::assetPath("tuning.txt");
  if (!prices.load(tuningPath, &problems)) {
    for (const std::string& p : problems) std::cerr << tuningPath << ": " << p << "\n";
    return fail("could not read " + tuningPath);
  }

  game::WorldState world;
  std::string error;
  if (!game::loadSave(path, world, &error)) return fail("could not load " + path + ": " + error);
  town::Town& town = world.town;

  const auto forge = static_cast<std::uint8_t>(town::Building::Forge);
  const auto storehouse = static_cast<std::uint8_t>(town::Building::Storehouse);
  if (town.hasSite(forge)) return fail("the world already has a Forge site");
  bool stored = false;
  for (town::Site& site : town.sites) {
    if (site.building != storehouse) continue;
    site.delivered = town::buildingCost(prices, storehouse);
    site.finished = true;
    stored = true;
  }
  // As when the last gift finishes a project, the next unfinished site takes
  // over from a finished Storehouse.
  if (town.validSite(town.currentProject) &&
      town.sites[static_cast<std::size_t>(town.currentProject)].building == storehouse) {
    town.currentProject = town.firstUnfinishedSite();
  }
  if (!stored) return fail("the world has no Storehouse site (the game places one in every world)");

  game::ItemCounts wanted = town::buildingCost(prices, forge);
  wanted[game::ItemKind::Coal] = 0;
  wanted.add(town::pickaxeCost(prices, 1));
  for (int k = 0; k < game::kItemKindCount; ++k) town.stock[k] = std::max(town.stock[k], wanted[k]);

  if (!game::writeSave(path, world, &error)) return fail("could not write " + path + ": " + error);
  std::cout << "the Storehouse built, the stock " << game::countsText(town.stock) << "\n";
  return 0;
}
