// Worlds built away from the main thread: a starting lobby's load on the
// game's pool, abandoned cleanly by a reset; a client's world built on the
// pool with what came after it held back; the host's developer set-ups.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "core/worker_pool.h"
#include "game/host_setups.h"
#include "game_fixture.h"
#include "world/cave_generation.h"

namespace {

using game_test::ClientGame;
using game_test::HostGame;

TEST(WorldLoads, AResetAbandonsAStartingWorldWithoutWaitingOrALine) {
  game::Game g{game_test::testTuning()};
  game_test::LogLines log;
  g.log = [&](const std::string& line) { log.lines.push_back(line); };
  ASSERT_TRUE(g.openLobby(nullptr, "SOLO"));
  std::string error;
  ASSERT_TRUE(g.startWorld(0x5eed, "", &error)) << error;
  ASSERT_TRUE(g.pendingWorld.valid());
  g.reset();
  EXPECT_FALSE(g.pendingWorld.valid());
  EXPECT_FALSE(g.inLobby);
  g.update(0.01f);
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  EXPECT_EQ(g.localSlot, -1);
}

TEST(WorldLoads, ALobbyWithoutASessionEntersItsWorldWhenTheLoadIsReady) {
  // The solo path: a lobby of one on no session, its world loaded on the pool.
  const auto dir = std::filesystem::temp_directory_path() / ("orvane_loads_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "w.sav").string();
  {
    HostGame saved;
    saved.game.world.seed = 1;
    saved.game.world.expedition = 4;
    ASSERT_TRUE(game::writeSave(path, saved.game.world, nullptr));
  }
  game::Game g{game_test::testTuning()};
  game_test::LogLines log;
  g.log = [&](const std::string& line) { log.lines.push_back(line); };
  g.openLobby(nullptr, "SOLO");
  std::string error;
  ASSERT_TRUE(g.startWorld(1, path, &error)) << error;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (g.localSlot < 0 && std::chrono::steady_clock::now() < until) g.update(0.01f);
  ASSERT_EQ(g.localSlot, 0);
  EXPECT_FALSE(g.inLobby);
  EXPECT_TRUE(g.lobby.empty());
  EXPECT_EQ(g.world.expedition, 4);
  EXPECT_EQ(g.players[0].name, "SOLO");
  EXPECT_EQ(log.count("loaded " + path), 1);
  std::filesystem::remove_all(dir);
}

// A load that fails on the pool leaves its reason for the shell and the
// lobby open, so the player can be told and sent back to the menus.
TEST(WorldLoads, AFailedLoadLeavesItsReasonAndTheLobbyOpen) {
  game::setCaveBuilder([](game::CellGrid&, std::uint64_t) { throw std::runtime_error("out of cave"); });
  game::Game g{game_test::testTuning()};
  game_test::LogLines log;
  g.log = [&](const std::string& line) { log.lines.push_back(line); };
  g.openLobby(nullptr, "SOLO");
  std::string error;
  ASSERT_TRUE(g.startWorld(3, "", &error)) << error;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (g.pendingWorld.valid() && std::chrono::steady_clock::now() < until) g.update(0.01f);
  game::setCaveBuilder(nullptr);
  EXPECT_EQ(g.worldStartFailure, "could not start the world: out of cave");
  EXPECT_EQ(log.count("could not start the world: out of cave"), 1);
  EXPECT_EQ(g.localSlot, -1);
  EXPECT_TRUE(g.inLobby);
  // Starting again, or leaving, forgets it.
  ASSERT_TRUE(g.startWorld(3, "", &error)) << error;
  EXPECT_TRUE(g.worldStartFailure.empty());
  g.reset();
  EXPECT_TRUE(g.worldStartFailure.empty());
}

TEST(WorldLoads, AClientEntersTheHostsWorldOnlyAfterThePoolBuiltItAndThenWhatFollowed) {
  HostGame host({2});
  host.game.world.town.notes.clear();
  ClientGame client;
  game::Game& c = client.game;
  // A session that is never polled: the test hands the events in itself.
  net::Session idle{net::SessionConfig{}};
  c.joinSession(&idle, "MINER 2");
  c.world.grid.generated = c.world.grid.cells;
  c.cachedCaveKey = game::caveKey(1);
  auto message = [](const net::Writer& w) {
    net::SessionEvent e;
    e.kind = net::SessionEventKind::Message;
    e.slot = 0;
    e.data = w.bytes;
    return e;
  };
  net::Writer chat = game::eventMessage(game::EventCode::Chat);
  chat.putU8(0);
  chat.writeString("after the world");
  c.queueSessionEvent(message(host.game.buildWorldMessage(2)));
  c.queueSessionEvent(message(chat));
  c.update(0.01f);
  // The build runs on the pool; nothing of the world or the chat line is
  // taken before it is done, and both are, in order, once it is.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (c.localSlot < 0 && std::chrono::steady_clock::now() < until) {
    EXPECT_TRUE(c.chat.empty());
    c.update(0.01f);
  }
  ASSERT_EQ(c.localSlot, 2);
  EXPECT_EQ(client.log.count("world arrived from HOST as player 2"), 1);
  EXPECT_EQ(c.chat.size(), 1u) << "the event after the world is applied to it";
}

TEST(WorldLoads, AResetDuringAClientsBuildLeavesAUsableGrid) {
  HostGame host({2});
  ClientGame client;
  game::Game& c = client.game;
  net::Session idle{net::SessionConfig{}};
  c.joinSession(&idle, "MINER 2");
  c.beginReceivedWorld(host.game.buildWorldMessage(2).bytes);
  c.reset();
  EXPECT_FALSE(c.pendingReceivedWorld.valid());
  EXPECT_EQ(c.world.grid.cells.size(), game::kCellCount) << "the build took the grid; a fresh one stands in";
  EXPECT_TRUE(client.log.lines.empty());
}

TEST(HostSetUps, TheHourTiersAndAFullPackAsTheCommandLineGivesThem) {
  HostGame host({1});
  game::Game& g = host.game;
  g.players[0].lampOn = 0;
  g.players[0].lampFuel = 1.0f;
  game::applyHostSetUps(g, {44.0f, 7, 9});
  EXPECT_FLOAT_EQ(g.hour, 20.0f);
  EXPECT_EQ(g.world.town.pickaxeTier, 3);
  EXPECT_EQ(g.world.town.lampTier, 2);
  for (const game::Player& p : g.players) {
    EXPECT_EQ(p.lampOn, 1);
    EXPECT_EQ(p.lampFuel, g.lampFuelSeconds());
  }
  game::applyHostSetUps(g, {20.0f, 1, 2});
  EXPECT_FLOAT_EQ(g.hour, 20.0f);
  EXPECT_EQ(g.world.town.pickaxeTier, 1);
  // Options not given change nothing.
  g.hour = 7.5f;
  game::applyHostSetUps(g, {});
  EXPECT_FLOAT_EQ(g.hour, 7.5f);
  EXPECT_EQ(g.world.town.pickaxeTier, 1);
  EXPECT_EQ(g.world.town.lampTier, 2);

  g.players[0].pack[static_cast<int>(game::ItemKind::Iron)] = 3;
  g.players[0].pack[static_cast<int>(game::ItemKind::Rope)] = 2;  // not counted against the pack
  game::fillPackWithCoal(g);
  EXPECT_EQ(g.players[0].pack[static_cast<int>(game::ItemKind::Coal)], g.packCapacity() - 3);
  game::fillPackWithCoal(g);
  EXPECT_EQ(g.players[0].pack[static_cast<int>(game::ItemKind::Coal)], g.packCapacity() - 3) << "already full";

  ClientGame client;
  client.game.hour = 3.0f;
  game::applyHostSetUps(client.game, {20.0f, 1, 1});
  EXPECT_FLOAT_EQ(client.game.hour, 3.0f) << "a client changes nothing";
  const std::size_t sites = client.game.world.town.sites.size();
  client.game.debugSetUpTown();
  EXPECT_EQ(client.game.world.town.sites.size(), sites) << "nor lays out the town";
  EXPECT_TRUE(client.game.world.piles.empty());
}

}  // namespace

TEST(HostSetUps, TheTownLayoutTwiceKeepsSevenSitesAndLaysTwoRopesAtStationOne) {
  HostGame host;
  game::Game& g = host.game;
  g.world.town.stock[game::ItemKind::Coal] = 500;
  const std::size_t bareTown = g.townObstacles().size();  // just built: kept for half a second
  g.debugSetUpTown();
  EXPECT_GT(g.townObstacles().size(), bareTown) << "the animals walk round the new buildings at once";
  g.debugSetUpTown();
  ASSERT_EQ(g.world.town.sites.size(), 7u);
  EXPECT_EQ(g.world.town.sites[0].building, static_cast<std::uint8_t>(town::Building::Forge));
  EXPECT_EQ(g.world.town.sites[0].turns, 3);
  EXPECT_FALSE(g.world.town.sites[3].finished) << "the Infirmary stands as a site";
  EXPECT_EQ(g.world.town.stock[game::ItemKind::Coal], 500) << "a larger stock stays";
  EXPECT_EQ(g.world.town.stock[game::ItemKind::Iron], 120);
  EXPECT_GE(g.world.town.liftLevel, 2);
  int ropePiles = 0;
  for (const game::Pile& pile : g.world.piles) {
    if (pile.contents[game::ItemKind::Rope] != 2 || pile.contents.total() != 2) continue;
    ++ropePiles;
    EXPECT_NEAR(pile.position.x, 2.0f, 1e-4f);
    EXPECT_NEAR(pile.position.y, town::layerFloorY(1) + 0.3f, 1e-4f);
  }
  EXPECT_EQ(ropePiles, 2) << "one pile each time the layout is laid";
}
