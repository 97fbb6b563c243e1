// The guardian's fight: its own step on a fixed clock, and the host's run of
// it with players walking into its hall, its blows, the weak points and the
// end of it.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/random.h"
#include "creatures/guardian.h"
#include "game/game_fixture.h"

namespace {

using game::Guardian;
using game::GuardianAttack;
using game::GuardianHit;
using game::GuardianState;
using game::GuardianTarget;

// A fixed clock that divides every default time without remainder.
constexpr float kStep = 1.0f / 16.0f;

const tuning::Table& defaults() {
  static const tuning::Table table;
  return table;
}

Guardian awake() {
  Guardian g;
  Guardian::reset(g, false);
  return g;
}

// A point at `distance` straight in front of the guardian at its start
// (angle 0 faces +z), on the hall's floor.
glm::vec3 ahead(float distance, float height = -66.0f) {
  return {game::kGuardianHome.x, height, game::kGuardianHome.z + distance};
}

GuardianState stateOf(const Guardian& g) { return static_cast<GuardianState>(g.state); }

// Steps until the guardian is in `state`, at most `limit` seconds; the hits
// of every step on the way.
std::vector<GuardianHit> runUntil(Guardian& g, GuardianState state, const std::vector<GuardianTarget>& targets,
                                  float limit = 30.0f) {
  std::vector<GuardianHit> hits;
  for (float t = 0.0f; t < limit && stateOf(g) != state; t += kStep) {
    for (GuardianHit& h : g.tick(kStep, targets, defaults())) hits.push_back(std::move(h));
  }
  EXPECT_EQ(stateOf(g), state);
  return hits;
}

TEST(Guardian, ItSleepsUntilSomeoneWalksIntoTheArena) {
  Guardian g = awake();
  g.weakPoints = {0.5f, 0.0f, 0.75f};
  // Outside the arena: too far out, or too high above the floor.
  const std::vector<GuardianTarget> outside = {{0, ahead(14.5f)}, {1, ahead(3.0f, -57.9f)}};
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(g.tick(kStep, outside, defaults()).empty());
  EXPECT_EQ(stateOf(g), GuardianState::Asleep);
  EXPECT_EQ(g.position, game::kGuardianHome);
  EXPECT_EQ(g.angle, 0.0f) << "asleep it does not turn";
  EXPECT_EQ(g.weakPoints, (std::array<float, 3>{0.5f, 0.0f, 0.75f})) << "asleep it does not heal";
  EXPECT_FALSE(g.woke);

  g.tick(kStep, {{2, ahead(13.9f, -58.1f)}}, defaults());
  EXPECT_EQ(stateOf(g), GuardianState::Chasing);
  EXPECT_TRUE(g.takeWoke());
  EXPECT_FALSE(g.takeWoke()) << "the flag is taken once";
}

TEST(Guardian, ItAttacksInItsFixedOrder) {
  Guardian g = awake();
  const std::vector<GuardianTarget> one = {{0, ahead(3.0f)}};
  std::vector<int> order;
  for (int n = 0; n < 7; ++n) {
    runUntil(g, GuardianState::WindingUp, one);
    order.push_back(g.attack);
    runUntil(g, GuardianState::Chasing, one);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 1, 0, 2, 0})) << "a sixth attack is a rockfall, a seventh a slam again";
  EXPECT_EQ(g.attackCounter, 7);
}

TEST(Guardian, EachAttackKeepsItsTimes) {
  // Wind-ups of the slam, sweep and rockfall, half a second of strike, the
  // pause after it, with the chase before each attack.
  Guardian g = awake();
  const std::vector<GuardianTarget> one = {{0, ahead(3.0f)}};
  auto secondsIn = [&](GuardianState state) {
    int steps = 0;
    while (stateOf(g) == state && steps < 1000) {
      g.tick(kStep, one, defaults());
      ++steps;
    }
    return static_cast<float>(steps) * kStep;
  };
  g.tick(kStep, one, defaults());  // wakes; this step already counts to the chase
  EXPECT_FLOAT_EQ(secondsIn(GuardianState::Chasing) + kStep, 1.625f) << "boss.idle 1.6 on the 1/16 s clock";
  for (float windup : {1.5f, 1.2f, 1.9f}) {
    EXPECT_NEAR(secondsIn(GuardianState::WindingUp), windup, kStep);
    EXPECT_NEAR(secondsIn(GuardianState::Striking), 0.5f, kStep);
    EXPECT_NEAR(secondsIn(GuardianState::Recovering), 2.6f, kStep);
    EXPECT_NEAR(secondsIn(GuardianState::Chasing), 1.6f, kStep);
  }
}

TEST(Guardian, TheSlamAndTheSweepMissWhatIsOutOfTheirReach) {
  struct Case {
    const char* what;
    GuardianAttack attack;
    glm::vec3 at;
    bool hit;
  };
  const Case cases[] = {
      {"slam on the floor", GuardianAttack::Slam, ahead(-6.0f), true},
      {"slam, a ledge above -65.5", GuardianAttack::Slam, ahead(2.0f, -65.4f), false},
      {"slam past its radius", GuardianAttack::Slam, ahead(7.1f), false},
      {"sweep in front", GuardianAttack::Sweep, ahead(6.0f), true},
      {"sweep on a ledge in front", GuardianAttack::Sweep, ahead(3.0f, -64.0f), true},
      {"sweep behind", GuardianAttack::Sweep, ahead(-3.0f), false},
      {"sweep beside it", GuardianAttack::Sweep, game::kGuardianHome + glm::vec3(3.0f, 0.0f, 0.0f), false},
      {"sweep past its radius", GuardianAttack::Sweep, ahead(6.6f), false},
  };
  for (const Case& c : cases) {
    Guardian g = awake();
    g.state = static_cast<std::uint8_t>(GuardianState::WindingUp);
    g.attack = static_cast<std::uint8_t>(c.attack);
    // The target stands still; the guardian turns only 0.25 rad/s while it
    // winds up, so one wind-up step leaves the facing almost where it was.
    g.timer = 10.0f;
    const std::vector<GuardianHit> hits = g.tick(kStep, {{3, c.at}}, defaults());
    ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.what;
    if (!c.hit) continue;
    EXPECT_EQ(hits[0].slot, 3) << c.what;
    EXPECT_EQ(hits[0].damage, c.attack == GuardianAttack::Slam ? 30.0f : 25.0f) << c.what;
    EXPECT_EQ(hits[0].cause, c.attack == GuardianAttack::Slam ? "the slam" : "the sweep") << c.what;
  }
}

TEST(Guardian, RocksFallWhereThePlayersStoodWhenTheyWereChosen) {
  Guardian g = awake();
  g.attackCounter = 2;  // the next attack is a rockfall
  std::vector<GuardianTarget> crew;
  for (int slot = 0; slot < 6; ++slot) crew.push_back({slot, ahead(-6.0f + 2.5f * slot)});
  runUntil(g, GuardianState::WindingUp, crew);
  ASSERT_EQ(g.attack, static_cast<std::uint8_t>(GuardianAttack::Rockfall));
  ASSERT_EQ(g.rockTargets.size(), 4u) << "at most four rocks, for the first four in slot order";
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(g.rockTargets[i].x, crew[i].position.x, 1e-5f);
    EXPECT_NEAR(g.rockTargets[i].z, crew[i].position.z, 1e-5f);
    EXPECT_EQ(g.rockTargets[i].y, -66.0f);
  }
  // By the time they fall: slot 0 stepped 1.9 m away (still hit), slot 1 2.1 m
  // (missed), slot 4, who had no rock, walked onto slot 3's spot.
  crew[0].position.x += 1.9f;
  crew[1].position.x += 2.1f;
  crew[4].position = crew[3].position + glm::vec3(0.0f, 0.0f, 0.5f);
  std::vector<GuardianHit> hits = runUntil(g, GuardianState::Striking, crew);
  std::vector<int> slots;
  for (const GuardianHit& h : hits) {
    slots.push_back(h.slot);
    EXPECT_EQ(h.damage, 35.0f);
    EXPECT_EQ(h.cause, "falling rock");
  }
  EXPECT_EQ(slots, (std::vector<int>{0, 2, 3, 4})) << "one rock at most for each player, in slot order";
  runUntil(g, GuardianState::Recovering, crew);
  EXPECT_TRUE(g.rockTargets.empty()) << "the rocks are gone after the strike";
}

TEST(Guardian, ItFollowsAFarPlayerButNeverLeavesItsHall) {
  Guardian g = awake();
  g.state = static_cast<std::uint8_t>(GuardianState::Chasing);
  const glm::vec3 start = g.position;
  g.tick(kStep, {{0, ahead(4.5f)}}, defaults());
  EXPECT_EQ(g.position, start) << "4.5 m away is near enough";
  g.tick(kStep, {{0, ahead(4.6f)}}, defaults());
  EXPECT_NEAR(g.position.z - start.z, 1.4f * kStep, 1e-5f) << "boss.speed 1.4 m/s";
  // A player at the arena's edge: it walks until its next step would leave
  // the 9 m circle, and its height never changes.
  const std::vector<GuardianTarget> far = {{0, ahead(13.5f, -60.0f)}};
  for (int i = 0; i < 200; ++i) {
    g.tick(kStep, far, defaults());
    g.state = static_cast<std::uint8_t>(GuardianState::Chasing);
    g.timer = 0.0f;
  }
  const float reached = game::distanceXZ(g.position, game::kGuardianHome);
  EXPECT_LT(reached, 9.0f);
  EXPECT_GT(reached, 9.0f - 1.4f * kStep);
  EXPECT_EQ(g.position.y, -66.0f);
}

TEST(Guardian, ItTurnsSlowlyWhileItWindsUp) {
  Guardian g = awake();
  g.state = static_cast<std::uint8_t>(GuardianState::Chasing);
  const glm::vec3 side = game::kGuardianHome + glm::vec3(3.0f, 0.0f, 0.0f);  // a quarter turn away
  g.tick(kStep, {{0, side}}, defaults());
  EXPECT_NEAR(g.angle, 1.1f * kStep, 1e-6f) << "boss.turn_speed while chasing";
  g.state = static_cast<std::uint8_t>(GuardianState::WindingUp);
  g.tick(kStep, {{0, side}}, defaults());
  EXPECT_NEAR(g.angle, 1.35f * kStep, 1e-6f) << "0.25 rad/s while it winds up";
  // The shorter way round: a player just left of straight behind.
  Guardian h = awake();
  h.state = static_cast<std::uint8_t>(GuardianState::Chasing);
  h.angle = 3.0f;
  h.tick(kStep, {{0, game::kGuardianHome + glm::vec3(-0.5f, 0.0f, -3.0f)}}, defaults());
  EXPECT_GT(h.angle, 3.0f);
}

TEST(Guardian, WhenTheArenaEmptiesItSleepsAndHealsOnce) {
  Guardian g = awake();
  const std::vector<GuardianTarget> one = {{0, ahead(3.0f)}};
  g.tick(kStep, one, defaults());
  g.weakPoints = {0.66f, 0.0f, 1.0f};
  runUntil(g, GuardianState::WindingUp, one);
  g.tick(kStep, {}, defaults());
  EXPECT_EQ(stateOf(g), GuardianState::Asleep);
  EXPECT_EQ(g.timer, 0.0f);
  EXPECT_NEAR(g.weakPoints[0], 0.91f, 1e-6f);
  EXPECT_EQ(g.weakPoints[1], 0.0f) << "a broken point stays broken";
  EXPECT_EQ(g.weakPoints[2], 1.0f);
  for (int i = 0; i < 50; ++i) g.tick(kStep, {}, defaults());
  EXPECT_NEAR(g.weakPoints[0], 0.91f, 1e-6f) << "asleep, the points no longer change";
}

TEST(Guardian, WeakPointsNeedALampWithinEightMetres) {
  Guardian g = awake();
  const glm::vec3 point = g.weakPointPosition(0);
  EXPECT_FALSE(g.hit(0, 0.34f, {point + glm::vec3(8.01f, 0.0f, 0.0f)}));
  EXPECT_EQ(g.weakPoints[0], 1.0f);
  EXPECT_EQ(stateOf(g), GuardianState::Asleep) << "a blow that does nothing wakes nothing";
  EXPECT_TRUE(g.hit(0, 0.34f, {point + glm::vec3(7.9f, 0.0f, 0.0f)}));
  EXPECT_NEAR(g.weakPoints[0], 0.66f, 1e-6f);
  EXPECT_TRUE(g.woke) << "a hit on a sleeping guardian wakes it";
  EXPECT_EQ(stateOf(g), GuardianState::Chasing);
}

TEST(Guardian, TheRecordReadsAtMostFourRockTargets) {
  Guardian g = awake();
  g.state = static_cast<std::uint8_t>(GuardianState::WindingUp);
  g.attack = 2;
  g.timer = 0.75f;
  g.weakPoints = {0.25f, 0.5f, 0.0f};
  g.rockTargets = {{1.0f, -66.0f, 2.0f}};
  net::Writer w;
  g.write(w);
  // Pinned: three f32 of position, angle, state, attack, timer, three weak
  // points, the rock count and its points.
  ASSERT_EQ(w.bytes.size(), 12u + 4u + 1u + 1u + 4u + 12u + 1u + 12u);
  EXPECT_EQ(w.bytes[16], 2);
  EXPECT_EQ(w.bytes[17], 2);
  EXPECT_EQ(w.bytes[34], 1);

  // A record that claims six rock targets and carries them: four are kept and
  // the reader ends after all six.
  net::Writer six;
  Guardian copy = g;
  copy.rockTargets.clear();
  copy.write(six);
  six.bytes.back() = 6;
  for (int i = 0; i < 6; ++i) six.putVec3({float(i), -66.0f, 0.0f});
  net::Reader r(six.bytes.data(), six.bytes.size());
  Guardian read;
  ASSERT_TRUE(read.read(r));
  EXPECT_EQ(read.rockTargets.size(), 4u);
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(read.weakPoints, g.weakPoints);
}

// --- The host's fight --------------------------------------------------------

struct HallHost : game_test::HostGame {
  HallHost() : HostGame({1}) {
    for (int slot : {0, 1}) {
      player(slot).position = glm::vec3(0.0f, 5.0f, 0.0f);  // in town, far from the hall
      player(slot).health = 100.0f;
    }
  }
  game::Guardian& guardian() { return *game.guardian; }
  void run(float seconds) {
    for (float t = 0.0f; t < seconds; t += kStep) {
      game.clock += kStep;
      game.tickPlayers(kStep);
    }
  }
  int told(const std::string& text) const {
    int n = 0;
    for (const game::Message& m : game.messages) n += m.text == text ? 1 : 0;
    return n;
  }
  // A weak-point blow of slot 1 from where it stands, aimed at the point.
  void strike(int index) {
    net::Writer w = game::actionMessage(game::ActionCode::GuardianBlow);
    w.putU8(static_cast<std::uint8_t>(index));
    w.putVec3(guardian().weakPointPosition(index));
    fromSlot(1, w);
    game.clock += 1.0;
  }
};

TEST(GuardianHost, AScriptedFightFromWakingToTheSecondLayer) {
  HallHost host;
  host.run(1.0f);
  EXPECT_EQ(host.told("The guardian stirs"), 0);

  // MINER 1 walks in 3 m in front of it; HOST stands below far out of the
  // hall, so the expedition goes on when MINER 1 is struck down.
  host.player(1).position = ahead(3.0f);
  host.player(0).position = ahead(40.0f);
  host.guardian().weakPoints = {0.66f, 0.0f, 0.32f};
  host.run(kStep);
  EXPECT_EQ(host.told("The guardian stirs"), 1);
  // The blows as they land, and when: the slam after the chase and its
  // wind-up, then the sweep, the rockfall on where it stood, the sweep again.
  std::vector<float> damage, at;
  float elapsed = 0.0f, health = host.player(1).health;
  while (!host.player(1).down && elapsed < 60.0f) {
    host.run(kStep);
    elapsed += kStep;
    if (host.player(1).health != health) {
      damage.push_back(health - host.player(1).health);
      at.push_back(elapsed);
      health = host.player(1).health;
    }
  }
  EXPECT_EQ(damage, (std::vector<float>{30.0f, 25.0f, 35.0f, 10.0f}));
  ASSERT_EQ(at.size(), 4u);
  // The cycle between two strikes: half a second of strike, the pause, the
  // chase (each a step past its time on this clock) and the next wind-up.
  const float cycle = 0.5f + 2.625f + 1.625f;
  EXPECT_NEAR(at[0], 1.625f + 1.5f - kStep, 1e-4f);
  EXPECT_NEAR(at[1] - at[0], cycle + 1.25f, 1e-4f) << "the sweep winds up 1.2 s";
  EXPECT_NEAR(at[2] - at[1], cycle + 1.9375f, 1e-4f) << "the rockfall 1.9 s";
  EXPECT_EQ(host.told("MINER 1 was struck down by the sweep"), 1);
  EXPECT_EQ(host.player(0).health, 100.0f) << "out of the arena nothing reaches";

  // Nobody up in the arena: it sleeps and heals once.
  host.run(1.0f);
  EXPECT_EQ(host.guardian().state, 0);
  EXPECT_NEAR(host.guardian().weakPoints[0], 0.91f, 1e-5f);
  EXPECT_EQ(host.guardian().weakPoints[1], 0.0f);
  EXPECT_NEAR(host.guardian().weakPoints[2], 0.57f, 1e-5f);
  host.run(2.0f);
  EXPECT_NEAR(host.guardian().weakPoints[0], 0.91f, 1e-5f);
  EXPECT_EQ(host.told("The guardian stirs"), 1);
}

TEST(GuardianHost, OnlyALitLampNearAWeakPointHurtsItAndTheEndOpensTheSecondLayerOnce) {
  HallHost host;
  const std::string path = ::testing::TempDir() + "guardian_beaten.sav";
  std::remove(path.c_str());
  host.game.savePath = path;
  game::Guardian& g = host.guardian();
  game::Player& miner = host.player(1);
  // Behind it, out of the sweep, within 4 m of its back's points.
  miner.position = g.position + glm::vec3(0.0f, 0.0f, -2.5f);
  miner.lampFuel = 1000.0f;
  g.weakPoints = {0.34f, 0.0f, 0.0f};
  host.game.world.town.liftLevel = 1;
  EXPECT_FALSE(host.game.world.town.checkProject(town::kLiftProject, host.game.world.guardianDead, nullptr))
      << "while it lives the lift goes no deeper";

  host.strike(0);
  EXPECT_EQ(g.weakPoints[0], 0.34f) << "no lamp lit: the action is taken but nothing is hurt";
  miner.lampOn = 1;
  host.strike(0);
  EXPECT_EQ(g.weakPoints[0], 0.34f) << "a lamp that is on, but the crew has no lamps yet";
  host.game.world.town.lampTier = 1;
  // HOST's lamp, 9 m off, lights nothing; MINER 1's lamp is out of fuel.
  host.player(0).position = g.weakPointPosition(0) + glm::vec3(9.0f, -1.1f, 0.0f);
  host.player(0).lampOn = 1;
  host.player(0).lampFuel = 1000.0f;
  miner.lampFuel = 0.0f;
  host.strike(0);
  EXPECT_EQ(g.weakPoints[0], 0.34f);
  miner.lampFuel = 1000.0f;
  host.strike(0);
  EXPECT_EQ(g.weakPoints[0], 0.0f);
  EXPECT_EQ(host.told("MINER 1 broke a weak point"), 1);
  EXPECT_EQ(host.told("Guardian beaten: the lift can reach layer 2"), 1);
  EXPECT_TRUE(host.game.world.guardianDead);
  EXPECT_TRUE(host.game.world.town.heartInTown);
  // The pool may have written it already: then the file is there (a write
  // is no longer busy only once its file is written).
  EXPECT_TRUE(host.game.saves.busy() || std::filesystem::exists(path)) << "the world's save is under way at once";
  host.game.finishSaves();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(game::Game::loadOrCreateWorld(path, 1, "x").world.guardianDead) << "and the save knows it fell";
  EXPECT_TRUE(host.game.world.town.checkProject(town::kLiftProject, host.game.world.guardianDead, nullptr))
      << "the lift project to the second layer can be chosen";

  // Once only: a second call neither tells nor saves.
  std::remove(path.c_str());
  host.game.onGuardianBeaten();
  EXPECT_EQ(host.told("Guardian beaten: the lift can reach layer 2"), 1);
  host.game.finishSaves();
  EXPECT_FALSE(std::filesystem::exists(path));
  // A beaten guardian lands no blows, whoever walks in.
  miner.position = ahead(3.0f);
  host.run(8.0f);
  EXPECT_EQ(miner.health, 100.0f);
  std::remove(path.c_str());
}

}  // namespace
