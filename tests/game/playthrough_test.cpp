// One play of the progression with the shipped tuning, on a new world,
// through requests only: wood and hay in town, the Storehouse, a climb down
// the shaft's rope for coal, the winch's repair, trips with the lift for
// coal and iron, the Forge and the first pickaxes. The player is put where
// the next request is made from, as walking would bring them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "game_fixture.h"
#include "player/digging.h"
#include "player/items.h"
#include "town/costs.h"
#include "town/trees.h"
#include "town/workshops.h"
#include "core/random.h"

namespace {

using game::ItemKind;
using town::Building;

class Playthrough : public ::testing::Test {
protected:
  tuning::Table shipped;
  std::unique_ptr<game::Game> game;
  game_test::LogLines log;
  int trips = 0;
  int digBlows = 0, chopBlows = 0;

  void SetUp() override {
    const auto file = std::filesystem::path(ORVANE_TEST_DIR).parent_path() / "assets" / "tuning.txt";
    ASSERT_TRUE(shipped.load(file.string(), nullptr));
    game = std::make_unique<game::Game>(shipped);
    game->log = [this](const std::string& line) { log.lines.push_back(line); };
    game->isHost = true;
    game->applyWorldLoad("ANA", game::Game::loadOrCreateWorld("", 20261219, "playthrough"));
  }

  game::Player& ana() { return game->players[0]; }
  town::Town& town() { return game->world.town; }
  game::ItemCounts& pack() { return ana().pack; }
  void goTo(const glm::vec3& at) { ana().position = at; }
  // Half a second of play between two requests: a swing's pace, piles settle.
  void pause(int frames = 10) {
    for (int i = 0; i < frames; ++i) game->update(0.05f);
  }
  void pickUpPilesNear() {
    pause(20);
    std::vector<std::uint32_t> ids;
    for (const game::Pile& p : game->world.piles) ids.push_back(p.id);
    for (std::uint32_t id : ids) game->sendRecoverPack(static_cast<std::int32_t>(id));
  }
  int room() const { return game->packRoom(0); }

  // Chops the standing trees nearest the town until the pack holds `wood`.
  void chopWood(int wood) {
    const auto& trees = town::trees();
    std::vector<int> order(trees.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return game::distanceXZ(trees[static_cast<std::size_t>(a)].position, glm::vec3(0.0f)) <
             game::distanceXZ(trees[static_cast<std::size_t>(b)].position, glm::vec3(0.0f));
    });
    for (int index : order) {
      if (pack()[ItemKind::Wood] >= wood || room() == 0) return;
      const auto& cut = game->world.treesCut;
      if (static_cast<std::size_t>(index) < cut.size() && cut[static_cast<std::size_t>(index)] >= 0) continue;
      const glm::vec3 at = trees[static_cast<std::size_t>(index)].position;
      goTo({at.x + 1.2f, 0.05f, at.z});
      for (int blow = 0; blow < 200; ++blow) {
        game->sendChopTree(index);
        ++chopBlows;
        pause(6);
        if (static_cast<std::size_t>(index) < game->world.treesCut.size() &&
            game->world.treesCut[static_cast<std::size_t>(index)] >= 0) {
          break;
        }
      }
      pickUpPilesNear();
    }
  }

  void cutHay(int hay) {
    const auto& patches = town::hayPatches();
    for (std::size_t index = 0; index < patches.size(); ++index) {
      if (pack()[ItemKind::Hay] >= hay || room() == 0) return;
      const glm::vec3 at = patches[index].position;
      goTo({at.x + 0.8f, 0.05f, at.z});
      for (int blow = 0; blow < 20; ++blow) {
        game->requestCutHay(static_cast<int>(index));
        pause(6);
        if (index < game->world.hayCut.size() && game->world.hayCut[index] >= 0) break;
      }
      pickUpPilesNear();
    }
  }

  // Ore cells with an open face, nearest the foot of the shaft first.
  std::vector<std::pair<glm::ivec3, glm::ivec3>> exposedOre() const {
    std::vector<std::pair<glm::ivec3, glm::ivec3>> found;
    const game::CellGrid& grid = game->world.grid;
    const glm::ivec3 faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int y = -40; y <= -20; ++y) {
      for (int z = -80; z <= 80; ++z) {
        for (int x = -80; x <= 80; ++x) {
          const glm::ivec3 c(x, y, z);
          const std::uint8_t m = game::cellMaterial(grid.cellAt(c));
          if (m != static_cast<std::uint8_t>(game::Material::Coal) &&
              m != static_cast<std::uint8_t>(game::Material::Iron)) {
            continue;
          }
          for (const glm::ivec3& f : faces) {
            if (game::cellMaterial(grid.cellAt(c + f)) == 0) {
              found.emplace_back(c, f);
              break;
            }
          }
        }
      }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      auto d = [](const glm::ivec3& c) { return c.x * c.x + c.z * c.z + 4 * (c.y + 28) * (c.y + 28); };
      return d(a.first) < d(b.first);
    });
    return found;
  }

  // Digs ore from the open faces until the pack is full or holds the wanted
  // coal and iron; each cell is struck from the open cell before its face.
  void digOre(int coal, int iron) {
    ++trips;
    for (const auto& [cell, face] : exposedOre()) {
      if (room() == 0 || (pack()[ItemKind::Coal] >= coal && pack()[ItemKind::Iron] >= iron)) break;
      const std::uint8_t m = game::cellMaterial(game->world.grid.cellAt(cell));
      const bool wanted = m == static_cast<std::uint8_t>(game::Material::Coal) ? pack()[ItemKind::Coal] < coal
                                                                               : pack()[ItemKind::Iron] < iron;
      if (!wanted || m == 0) continue;
      const glm::vec3 eye = (glm::vec3(cell + face) + 0.5f) * game::kCellSize;
      const glm::vec3 hit = (glm::vec3(cell) + 0.5f + 0.5f * glm::vec3(face)) * game::kCellSize;
      goTo(eye - glm::vec3(0.0f, 1.55f, 0.0f));
      for (int blow = 0; blow < 60 && game::cellMaterial(game->world.grid.cellAt(cell)) != 0; ++blow) {
        game->sendDigHit(cell, hit);
        ++digBlows;
        pause(6);  // one swing
      }
    }
  }

  void atBoard() { goTo({-3.0f, 0.05f, -7.5f}); }
  void atStorehouse() { goTo({-5.0f, 0.05f, 1.0f}); }
  void storePack() {
    atStorehouse();
    game->sendTipIntoStock();
  }
  void downTheShaft() { goTo({0.0f, town::layerFloorY(1) + 0.05f, 1.55f}); }
};

TEST_F(Playthrough, ANewCrewRepairsTheWinchBuildsTheForgeAndForgesPickaxes) {
  // A new world: its fixed sites, the winch broken, the rope down the shaft.
  ASSERT_EQ(town().sites.size(), 2u);
  ASSERT_EQ(town().liftLevel, 0);
  ASSERT_EQ(game->world.ropes.size(), 1u);
  const game::ItemCounts storehouse = town::buildingCost(shipped, static_cast<std::uint8_t>(Building::Storehouse));
  const game::ItemCounts winch = town::liftCost(shipped, 0);

  // Wood in town; the Storehouse from the pack at its site.
  chopWood(storehouse[ItemKind::Wood]);
  ASSERT_GE(pack()[ItemKind::Wood], storehouse[ItemKind::Wood]);
  atBoard();
  game->requestChooseProject(0);
  game->sendUse53(0);
  ASSERT_TRUE(town().hasBuilt(static_cast<std::uint8_t>(Building::Storehouse))) << log.lines.back();
  storePack();
  // Wood and hay for the winch into the stock, and hay torches by hand for
  // the dark below.
  for (int guard = 0; guard < 6 && town().stock[ItemKind::Wood] < winch[ItemKind::Wood]; ++guard) {
    chopWood(winch[ItemKind::Wood] - town().stock[ItemKind::Wood]);
    storePack();
  }
  cutHay(winch[ItemKind::Hay] + 1);
  game->requestLampProduct(static_cast<int>(town::Recipe::HayTorches));
  EXPECT_EQ(pack()[ItemKind::HayTorch], 2);
  storePack();
  ASSERT_GE(town().stock[ItemKind::Wood], winch[ItemKind::Wood]);
  ASSERT_GE(town().stock[ItemKind::Hay], winch[ItemKind::Hay]);

  // Down the rope for a little coal, with knives.
  ASSERT_EQ(town().pickaxeTier, 0);
  downTheShaft();
  digOre(winch[ItemKind::Coal], 0);
  ASSERT_GE(pack()[ItemKind::Coal], winch[ItemKind::Coal]);
  storePack();

  // The winch's repair from the stock, at the board.
  atBoard();
  game->requestChooseProject(town::kLiftProject);
  game->requestBuild();
  ASSERT_EQ(town().liftLevel, 1) << game->messages.back().text;
  EXPECT_TRUE(game->world.ropes.empty()) << "the rope down the shaft is taken away";
  const int tripsForTheWinch = trips;
  std::cout << "playthrough: winch repaired after " << digBlows << " dig blows, " << chopBlows << " chops, "
            << game->clock << " s\n";

  // Trips with the lift until the stock pays the Forge and its pickaxes.
  const game::ItemCounts forge = town::buildingCost(shipped, static_cast<std::uint8_t>(Building::Forge));
  game::ItemCounts wanted = forge;
  wanted.add(town::pickaxeCost(shipped, 1));
  for (int guard = 0; guard < 12 && !game::hasAll(town().stock, wanted); ++guard) {
    if (town().stock[ItemKind::Wood] < wanted[ItemKind::Wood]) {
      chopWood(wanted[ItemKind::Wood] - town().stock[ItemKind::Wood]);
    } else {
      downTheShaft();
      digOre(wanted[ItemKind::Coal] - std::min(town().stock[ItemKind::Coal], wanted[ItemKind::Coal]),
             wanted[ItemKind::Iron] - std::min(town().stock[ItemKind::Iron], wanted[ItemKind::Iron]));
    }
    storePack();
  }
  ASSERT_TRUE(game::hasAll(town().stock, wanted)) << game::countsText(town().stock);

  // The Forge: marked out, chosen, paid from the stock at the board.
  game->sendMarkOutSite(static_cast<int>(Building::Forge), -3, 1, 0);
  ASSERT_EQ(town().sites.size(), 3u) << game->messages.back().text;
  atBoard();
  game->requestChooseProject(2);
  game->requestBuild();
  ASSERT_TRUE(town().hasBuilt(static_cast<std::uint8_t>(Building::Forge))) << game->messages.back().text;

  // The first pickaxes at the Forge's bench.
  goTo(town::Site::toWorld(town().sites[2], town::kBenchPoint) + glm::vec3(0.0f, 0.05f, 0.0f));
  game->requestForgePickaxe();
  EXPECT_EQ(town().pickaxeTier, 1) << game->messages.back().text;
  EXPECT_EQ(game->messages.back().text, "ANA forged old iron pickaxes");
  std::cout << "playthrough: " << digBlows << " dig blows, " << chopBlows << " chops, " << game->clock
            << " s of play; the winch after " << tripsForTheWinch << " trip(s) down, the Forge and pickaxes after "
            << trips - tripsForTheWinch << " more; " << log.count("") << " log lines\n";
}

}  // namespace
