// The host's player tick: lamps and the cold, visited blocks, falling out of
// the world, torches burning out, expeditions beginning and ending, and the
// lamp key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game_fixture.h"

namespace {

using game::ItemKind;
using game_test::HostGame;

// A host with one miner (slot 1), whose crew has lamps.
struct Upkeep : HostGame {
  // Without a lamp tier no fuel burns. At y -10 the miner is below the surface line but above the
  // deep cold, so a test starts from the plain burning rate.
  Upkeep() : HostGame({1}) {
    game.world.town.lampTier = 1;
    player(1).position = glm::vec3(5, -10, 5);
  }
  game::Player& miner() { return player(1); }
  void run(float seconds, float step = 0.1f) {
    // Rounds the number of ticks, because a float quotient such as 10 / 0.1 may land just under
    // the whole number and a plain cast would then drop a tick.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / step)); ++i) game.update(step);
  }
  // Counts messages whose whole text matches, so a test can tell a line said once from one
  // repeated every tick.
  int said(const std::string& text) const {
    int n = 0;
    for (const game::Message& m : game.messages) n += m.text == text ? 1 : 0;
    return n;
  }
  // Puts a finished building straight into the town, with no cost paid and no project chosen.
  void finish(town::Building building) {
    town::Site site;
    site.building = static_cast<std::uint8_t>(building);
    site.finished = true;
    game.world.town.sites.push_back(site);
  }
};

TEST(LampUpkeep, ALitLampBurnsBelowFasterInTheDeepColdAndIsRefilledInTown) {
  struct Case {
    const char* what;
    float y;
    bool lampOn;
    int lampTier;
    bool poncho;
    // A lit lamp burns one second of fuel a second, so 100 becomes 90. The deep cold makes that
    // 1.25, leaving 87.5, and a poncho brings it back to 1.
    float fuelAfter10s;  // from 100 s of fuel
  };
  const Case cases[] = {
      {"lit in the upper cave", -10.0f, true, 1, false, 90.0f},
      {"switched off", -10.0f, false, 1, false, 100.0f},
      {"the crew has no lamps", -10.0f, true, 0, false, 100.0f},
      {"lit in the deep cold", -80.0f, true, 2, false, 87.5f},
      {"lit in the deep with a poncho", -80.0f, true, 1, true, 90.0f},
      {"exactly at the surface line", -2.0f, true, 1, false, 420.0f},
      {"in town", 0.05f, false, 0, false, 420.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Upkeep host;
    host.game.world.town.lampTier = c.lampTier;
    host.miner().position.y = c.y;
    host.miner().lampOn = c.lampOn ? 1 : 0;
    host.miner().pack[ItemKind::Poncho] = c.poncho ? 1 : 0;
    host.miner().lampFuel = 100.0f;
    host.run(10.0f);
    // Standing at exactly -2.0 already counts as up and fills the lamp to 420. The town case shows
    // that filling needs neither a lit lamp nor a lamp tier.
    EXPECT_NEAR(host.miner().lampFuel, c.fuelAfter10s, 0.01f);
    EXPECT_EQ(host.miner().pack[ItemKind::Poncho], c.poncho ? 1 : 0) << "the poncho is not used up";
  }
}

TEST(LampUpkeep, AFullLampLasts420sOr336sInTheDeepAndALampMakerRaisesTheMaximum) {
  for (const float y : {-10.0f, -80.0f}) {
    SCOPED_TRACE(y);
    Upkeep host;
    host.miner().position.y = y;
    host.miner().lampFuel = host.game.lampFuelSeconds();
    // 420 s of fuel at 1.25 a second lasts 336 s. The deep cold begins below -72.
    const float lasts = y < -72.0f ? 336.0f : 420.0f;
    // Half-second steps and the fuel they burn, 0.5 or 0.625, are exact in binary, so hundreds of
    // ticks add no rounding drift near zero.
    host.run(lasts - 1.0f, 0.5f);
    EXPECT_GT(host.miner().lampFuel, 0.0f);
    host.run(1.0f, 0.5f);
    EXPECT_NEAR(host.miner().lampFuel, 0.0f, 1e-3f);
  }
  Upkeep host;
  host.miner().lampFuel = 400.0f;
  host.finish(town::Building::LampMaker);
  host.run(1.0f);
  EXPECT_NEAR(host.miner().lampFuel, 399.0f, 0.01f) << "below, the fuel only grows on the next visit up";
  host.miner().position.y = 0.05f;
  host.game.update(0.1f);
  // The lamp maker raises the maximum from 420 to 630, and one tick in town fills the lamp up to
  // it.
  EXPECT_FLOAT_EQ(host.miner().lampFuel, 630.0f);
  // A lamp that holds more than the maximum is cut down to it.
  host.game.world.town.sites.clear();
  host.miner().position.y = -10.0f;
  host.game.update(0.1f);
  // With the building gone the maximum is 420 again. The lamp is lowered to exactly that, not
  // 419.9, so the cut comes after the tick's burning.
  EXPECT_FLOAT_EQ(host.miner().lampFuel, 420.0f);
}

TEST(PlayerCold, APlayersColdFollowsTheirPlaceTheHourAndThePoncho) {
  Upkeep host;
  host.game.hour = 22.0f;
  host.miner().position = glm::vec3(5, 0.05f, 5);
  EXPECT_TRUE(host.game.playerInCold(1));
  host.miner().pack[ItemKind::Poncho] = 1;
  EXPECT_FALSE(host.game.playerInCold(1));
  // The poncho protects the player, not the place: the same spot is still cold by itself.
  EXPECT_TRUE(host.game.isColdAt(host.miner().position));
  host.game.hour = 12.0f;
  host.miner().pack[ItemKind::Poncho] = 0;
  EXPECT_FALSE(host.game.playerInCold(1));
  // In the deep it is cold at noon too, so the hour matters only higher up.
  host.miner().position.y = -100.0f;
  EXPECT_TRUE(host.game.playerInCold(1));
  // Slots without a player, the negative one included, answer false.
  for (int slot : {-1, 2, 6}) EXPECT_FALSE(host.game.playerInCold(slot)) << slot;
}

TEST(PlayerUpkeep, VisitedBlocksAreMarkedOnlyBelowTheSurfaceLine) {
  Upkeep host;
  // Exactly on the line does not count as below it, so nothing is marked.
  host.miner().position = glm::vec3(5, -2.0f, 5);
  host.game.update(0.1f);
  auto marked = [&] { return std::count(host.game.world.explored.begin(), host.game.world.explored.end(), 1); };
  EXPECT_EQ(marked(), 0);
  host.miner().position = glm::vec3(5, -10.0f, 5);
  host.game.update(0.1f);
  EXPECT_EQ(marked(), 1);
  // The position (5, -10, 5) lies in cell (10, -20, 10) at half a metre a cell, and the mark is
  // kept under the key of that cell's block.
  EXPECT_EQ(host.game.world.explored[static_cast<std::size_t>(game::CellGrid::blockKey({10, -20, 10}))], 1);
}

TEST(PlayerUpkeep, FallingOutOfTheWorldPutsAPlayerDownOnce) {
  Upkeep host;
  // Someone else stays up below, so the expedition goes on.
  host.player(0).position = glm::vec3(6, -10, 5);
  // Exactly -165 is still inside the world; only a player below it goes down.
  host.miner().position.y = -165.0f;
  host.game.update(0.1f);
  EXPECT_EQ(host.miner().down, 0);
  host.miner().position.y = -165.5f;
  // Ten ticks below the limit. A player who is already down must not be put down and announced
  // again in each of them.
  host.run(1.0f);
  EXPECT_EQ(host.miner().down, 1);
  EXPECT_EQ(host.said("MINER 1 is down!"), 1);
}

TEST(PlayerUpkeep, TwoTorchesRunningOutTogetherGoOutInConsecutiveTicks) {
  Upkeep host;
  for (std::uint32_t id : {5u, 6u, 7u}) {
    game::Torch torch;
    torch.id = id;
    // Torches 5 and 6 have less left than one tick of 0.1 s, so both run out in the first update.
    // Only one is removed in a tick, the earlier in the list, and 6 waits for the next.
    torch.burnLeft = id == 7 ? 100.0f : 0.05f;
    host.game.world.torches.push_back(torch);
  }
  host.game.update(0.1f);
  ASSERT_EQ(host.game.world.torches.size(), 2u);
  EXPECT_EQ(host.game.world.torches[0].id, 6u);
  ASSERT_EQ(host.game.burntTorches.size(), 1u);
  EXPECT_EQ(host.game.burntTorches[0].id, 5u);
  // The torches after the one that went out burnt for the whole tick too.
  EXPECT_FLOAT_EQ(host.game.world.torches[1].burnLeft, 99.9f);
  host.game.update(0.1f);
  ASSERT_EQ(host.game.world.torches.size(), 1u);
  EXPECT_EQ(host.game.world.torches[0].id, 7u);
  EXPECT_EQ(host.game.burntTorches.size(), 2u);
}

TEST(Expeditions, AnExpeditionLastsWhileSomeoneStandsUpBelow) {
  Upkeep host;
  host.miner().position = glm::vec3(5, 0.05f, 5);
  host.game.update(0.1f);
  EXPECT_FALSE(host.game.expeditionRunning);
  host.miner().position.y = -10.0f;
  host.player(0).position = glm::vec3(4, -10.0f, 4);
  host.game.update(0.1f);
  EXPECT_TRUE(host.game.expeditionRunning);
  EXPECT_EQ(host.said("Expedition 1 has begun"), 1);
  // One down and one up: it goes on; both down: it is over in that tick.
  host.game.setPlayerHealth(1, 0.0f);
  host.game.update(0.1f);
  EXPECT_TRUE(host.game.expeditionRunning);
  host.game.setPlayerHealth(0, 0.0f);
  host.game.update(0.1f);
  EXPECT_FALSE(host.game.expeditionRunning);
  // The number does not change when an expedition ends.
  EXPECT_EQ(host.game.world.expedition, 1u);
}

TEST(PlayerUpkeep, NothingHappensWithoutAWorld) {
  tuning::Table table;
  game::Game g(table);
  // The game is host and has a player in use below the surface, but no world was ever loaded. The
  // tick must stop on that account before it touches fuel or expeditions.
  g.isHost = true;
  g.players[0].inUse = 1;
  g.players[0].position = glm::vec3(0, -10, 0);
  g.players[0].lampFuel = 5.0f;
  g.update(1.0f);
  EXPECT_FLOAT_EQ(g.players[0].lampFuel, 5.0f);
  EXPECT_FALSE(g.expeditionRunning);
}

TEST(LampKey, TheLampSwitchesOnlyWhileThereIsLightToHave) {
  Upkeep host;
  host.game.world.town.lampTier = 0;
  host.player(0).lampOn = 1;
  host.game.toggleLocalLamp();
  EXPECT_EQ(host.player(0).lampOn, 1) << "no lamps in town";
  // The cheat gives light without a lamp tier, so the key works again and turns the lamp from 1 to
  // 0. Afterwards a tier of 1 without the cheat is enough to turn it back on.
  host.player(0).lightCheat = 1;
  host.game.toggleLocalLamp();
  EXPECT_EQ(host.player(0).lampOn, 0);
  host.player(0).lightCheat = 0;
  host.game.world.town.lampTier = 1;
  host.game.toggleLocalLamp();
  EXPECT_EQ(host.player(0).lampOn, 1);
}

}  // namespace
