// The lift: stations and places, the host's drive speed, the cage's motion,
// the bells and lift jobs on the host, the sender's rule, the crate's wait
// and tip into the stock.
#include <gtest/gtest.h>

#include <cmath>

#include "game_fixture.h"

namespace {

using game_test::bytesOf;
using game_test::ClientGame;
using game_test::HostGame;

// Both stops lie 0.32 m above the floors of their stations, -14 and -88, which the tests use for
// players at a post.
constexpr float kStop1 = -13.68f;
constexpr float kStop2 = -87.68f;

const glm::vec3 kAtCrank{1.25f, 0.0f, -3.5f};
glm::vec3 atPost(float floorY) { return {3.2f, floorY, -3.2f}; }
glm::vec3 onCage(float cageY) { return {0.0f, cageY, 0.0f}; }

// Puts a finished site straight into the town, without its cost or building time, for the rules
// that ask whether such a building stands.
void finishBuilding(game::Game& g, town::Building building) {
  town::Site site;
  site.building = static_cast<std::uint8_t>(building);
  site.finished = true;
  g.world.town.sites.push_back(site);
}

// A host with its lift mended to `level` and remote players in slots 1..extra.
struct LiftHost : HostGame {
  explicit LiftHost(int level, std::vector<int> slots = {1, 2, 3}) : HostGame(std::move(slots)) {
    game.world.town.liftLevel = level;
    game.lift.cageY = game.lift.targetY = 0.0f;  // as a world with a mended winch starts
    // The cage at the top stands on the origin, so players left there could count as being on it.
    for (auto& p : game.players) p.position = {20.0f, 0.0f, 20.0f};  // away from every place
  }
  // Sends the request as a remote player's message, so that the host's checks run. A direction of
  // -1 travels as the byte 255.
  void job(int slot, int mode, int direction) { fromSlot(slot, bytesOf({3, 54, mode, direction & 0xff})); }
  void bell(int slot, int bell) { fromSlot(slot, bytesOf({3, 9, bell})); }
};

// --- Stations ---------------------------------------------------------------

TEST(LiftStations, StopsNamesAndPosts) {
  HostGame host;
  EXPECT_EQ(host.game.stationStopY(0), 0.0f);
  EXPECT_EQ(host.game.stationStopY(1), kStop1);
  // The stops are fixed heights and do not depend on the level: a new world has a broken lift and
  // still answers for station 2. It is liftStationAt below that asks for the level.
  EXPECT_EQ(host.game.stationStopY(2), kStop2);
  struct Name {
    float height;
    const char* name;
  };
  // A name holds for a short way around its stop: 0.4 m above the top and 0.38 m above station 1
  // still count, while 0.6 m below the top is already "there".
  for (const Name n : {Name{0.4f, "the top"}, Name{-13.3f, "station 1"}, Name{-87.5f, "station 2"},
                       Name{-50.0f, "there"}, Name{-0.6f, "there"}}) {
    EXPECT_EQ(host.game.stationName(n.height), n.name) << n.height;
  }
  host.game.world.town.liftLevel = 1;
  EXPECT_EQ(host.game.liftStationAt(atPost(0.0f), 0.0f), 0);
  EXPECT_EQ(host.game.liftStationAt(atPost(-14.0f), 0.0f), 1);
  EXPECT_EQ(host.game.liftStationAt(atPost(-88.0f), 0.0f), -1) << "station 2 needs lift level 2";
  EXPECT_EQ(host.game.liftStationAt({3.2f + 1.7f, -14.0f, -3.2f}, 0.0f), -1);
  // The same point 1.7 m beside the post fails without a margin and passes with the 0.6 m that a
  // remote player is allowed for a late position.
  EXPECT_EQ(host.game.liftStationAt({3.2f + 1.7f, -14.0f, -3.2f}, 0.6f), 1) << "a peer's slack";
  host.game.world.town.liftLevel = 2;
  EXPECT_EQ(host.game.liftStationAt(atPost(-88.0f), 0.0f), 2);
}

TEST(LiftStations, ABrokenWinchLeavesTheCageAtStationOne) {
  HostGame host;  // a new world: lift level 0
  EXPECT_EQ(host.game.lift.cageY, kStop1);
  EXPECT_EQ(host.game.lift.targetY, kStop1);
  game::Game::WorldLoad load;
  load.world.town.liftLevel = 1;
  // The load gives nothing but the lift level, so the cage's way from station 1 to the top comes
  // from the level alone.
  host.game.applyWorldLoad("HOST", std::move(load));
  EXPECT_EQ(host.game.lift.cageY, 0.0f);
  EXPECT_EQ(host.game.lift.targetY, 0.0f);
}

// --- Motion -----------------------------------------------------------------

TEST(LiftMotion, AFixedStepRunToStationOneStopsExactlyWithoutOvershoot) {
  LiftHost host(1);
  host.player(0).position = kAtCrank;
  host.player(0).windMode = 1;
  host.game.lift.targetY = kStop1;
  float peak = 0.0f;
  int steps = 0;
  // Comparing floats exactly works because the motion sets the cage onto its target at the end.
  // The step limit lets a cage that never arrives fail the test instead of hanging it.
  for (; steps < 100000 && host.game.lift.cageY != kStop1; ++steps) {
    host.game.update(1.0f / 60.0f);
    ASSERT_GE(host.game.lift.cageY, kStop1) << "never past the stop, step " << steps;
    peak = std::max(peak, std::fabs(host.game.lift.speed));
  }
  EXPECT_EQ(host.game.lift.cageY, kStop1);
  EXPECT_EQ(host.game.lift.speed, 0.0f);
  // One crank gives 0.9 m/s, and going down multiplies it by 1.4, which makes 1.26 m/s.
  EXPECT_NEAR(peak, 0.9f * 1.4f, 1e-4f) << "one crank going down";
  EXPECT_EQ(host.player(0).windMode, 1) << "the crank job stays while in place";
  // At the stop with the crank still turning nothing moves any more.
  host.game.update(1.0f / 60.0f);
  EXPECT_EQ(host.game.lift.cageY, kStop1);
  // With the cage on its target there is no direction to drive in, so the crank counts for nothing
  // although its job is still set.
  EXPECT_EQ(host.game.lift.driveSpeed, 0.0f);
}

TEST(LiftMotion, CoastsToAHaltWithoutDriveAndNeverMovesWithoutATarget) {
  LiftHost host(1);
  game::Game& g = host.game;
  // The motion step is called directly here and takes the drive speed as it is written, so no
  // player's job has a part in the result.
  g.lift.driveSpeed = 0.0f;
  g.liftStep(0.1f);
  EXPECT_EQ(g.lift.cageY, 0.0f);
  EXPECT_EQ(g.lift.speed, 0.0f);
  // Moving down at 1.5 m/s with nothing winding: it slows at 1.5 m/s² and stops.
  g.lift.targetY = kStop1;
  g.lift.speed = -1.5f;
  g.liftStep(0.5f);
  EXPECT_FLOAT_EQ(g.lift.speed, -0.75f);
  g.liftStep(0.5f);
  EXPECT_EQ(g.lift.speed, 0.0f);
  // The new speed is used for the way of the same step: 0.5 s at -0.75 gives -0.375, and the
  // second step ends at speed 0 and adds nothing. Using the old speed in the first step would give
  // -0.75.
  EXPECT_FLOAT_EQ(g.lift.cageY, -0.375f);
  // Near the target the wanted speed is the braking curve sqrt(2 a d).
  g.lift.cageY = kStop1 + 0.3f;
  g.lift.speed = 0.0f;
  // At 0.3 m from the stop the braking curve allows sqrt(2 * 1.5 * 0.3), about 0.95 m/s, so this
  // much larger drive speed must not decide the motion.
  g.lift.driveSpeed = 4.0f;
  // Even at that speed ten seconds would carry the cage some 9 m, far past the stop, so the step
  // has to end at the target itself.
  g.liftStep(10.0f);  // a long step reaches the target and stops there
  EXPECT_EQ(g.lift.cageY, kStop1);
  EXPECT_EQ(g.lift.speed, 0.0f);
}

// --- Drive speed --------------------------------------------------------------

TEST(LiftDrive, TheDriveTable) {
  struct Case {
    const char* what;
    int cranks, pullers;
    bool brake;
    int crate;
    float cageY, targetY;
    float expected;
  };
  const Case cases[] = {
      {"one crank up", 1, 0, false, 0, kStop1, 0.0f, 0.9f},
      {"one crank up, full crate", 1, 0, false, 150, kStop1, 0.0f, 0.6f},
      {"one crank down, full crate", 1, 0, false, 150, 0.0f, kStop1, 0.84f},
      {"three cranks: two count", 3, 0, false, 0, kStop1, 0.0f, 1.8f},
      {"two hand lines", 0, 2, false, 0, kStop1, 0.0f, 1.0f},
      {"crank and hand line", 1, 1, false, 0, kStop1, 0.0f, 1.4f},
      {"a brake cord alone", 0, 0, true, 0, -5.0f, kStop1, 0.6f},
      {"a brake cord going up adds nothing", 0, 0, true, 0, kStop1 - 0.0f, 0.0f, 0.0f},
      {"no target", 2, 0, false, 0, 0.0f, 0.0f, 0.0f},
      {"the cap", 2, 4, false, 0, 0.0f, kStop1, 4.0f},
  };
  for (const Case& c : cases) {
    LiftHost host(1, {1, 2, 3, 4, 5});
    game::Game& g = host.game;
    g.lift.cageY = c.cageY;
    g.lift.targetY = c.targetY;
    g.world.town.crate[game::ItemKind::Coal] = static_cast<std::uint16_t>(c.crate);
    // Counts on through all three kinds of job, so that no player is given two. Slot 0, the host's
    // own player, is the first to work.
    int slot = 0;
    for (int i = 0; i < c.cranks; ++i, ++slot) {
      host.player(slot).position = kAtCrank;
      host.player(slot).windMode = 1;
    }
    // There are six slots; the row for the cap fills them all with two cranks and four hand lines.
    for (int i = 0; i < c.pullers && slot < 6; ++i, ++slot) {
      host.player(slot).position = onCage(c.cageY);
      host.player(slot).windMode = 2;
    }
    if (c.brake) {
      host.player(slot).position = atPost(-14.0f);
      host.player(slot).windMode = 3;
    }
    EXPECT_NEAR(g.liftDriveSpeed(0.05f), c.expected, 1e-5f) << c.what;
  }
}

TEST(LiftDrive, JobsEndWhenThePlayerLeavesTheirPlaceOrGoesDown) {
  LiftHost host(1);
  game::Game& g = host.game;
  g.lift.cageY = kStop1;
  host.player(1).windMode = 1;  // not at the crank
  host.player(2).windMode = 1;
  // The player stands 1.9 m beside the crank and counts because this is a remote slot, whose reach
  // is widened.
  host.player(2).position = kAtCrank + glm::vec3(1.9f, 0.0f, 0.0f);  // within a peer's slack
  host.player(3).windMode = 2;
  host.player(3).position = onCage(kStop1);
  host.player(3).down = 1;
  // This call also ends the jobs that no longer hold while it adds up the speed, so it must come
  // before the checks of windMode. One crank going up is left, hence 0.9.
  EXPECT_NEAR(g.liftDriveSpeed(0.05f), 0.9f, 1e-5f);
  EXPECT_EQ(host.player(1).windMode, 0);
  EXPECT_EQ(host.player(2).windMode, 1);
  EXPECT_EQ(host.player(3).windMode, 0);
  // Tipping freezes the drive.
  g.lift.tipTimer = 0.0f;
  EXPECT_EQ(g.liftDriveSpeed(0.05f), 0.0f);
}

TEST(LiftDrive, TheWhimDrivesTiresAndRests) {
  LiftHost host(1);
  game::Game& g = host.game;
  finishBuilding(g, town::Building::WhimHouse);
  // Four animals, one to an arm; the arms are a quarter turn apart, which is the 1.5707963 in the
  // check of the second animal.
  for (int i = 0; i < 4; ++i) {
    game::Creature c;
    c.id = 100 + i;
    c.state = static_cast<std::uint8_t>(game::CreatureState::Hitched);
    c.traderId = i;  // its whim arm
    g.world.creatures.push_back(c);
  }
  g.lift.cageY = kStop1;
  g.lift.targetY = 0.0f;
  // With a step of 0 the speed is worked out and the animals are placed, but no time passes that
  // would tire them.
  EXPECT_NEAR(g.liftDriveSpeed(0.0f), 4.0f, 1e-6f) << "4 x 1.2 capped at 4";
  // A reference into the list, which stays valid because no creature is added or removed after
  // this.
  const game::Creature& first = g.world.creatures[0];
  // The animals' place comes from the height of the cage, not from time: 0.32 radians for each
  // metre, on a circle of 2.55 m around (9, 3). At station 1 that makes 0.32 * 13.68, about 4.38
  // radians.
  EXPECT_NEAR(first.position.x, 9.0f + 2.55f * std::cos(0.32f * 13.68f), 1e-4f);
  EXPECT_NEAR(g.world.creatures[1].position.z, 3.0f + 2.55f * std::sin(1.5707963f + 0.32f * 13.68f), 1e-4f);
  // 900 s of motion spends an animal; it works again below 0.4 after rest.
  g.lift.speed = 1.0f;
  for (int i = 0; i < 901; ++i) g.liftDriveSpeed(1.0f);
  EXPECT_TRUE(first.spent);
  EXPECT_EQ(first.tiredness, 255);
  EXPECT_EQ(g.liftDriveSpeed(0.0f), 0.0f) << "spent animals pull nothing";
  g.lift.speed = 0.0f;
  // A spent animal has to fall from full tiredness to below 0.4. That takes about 252 s, so 251
  // steps of a second are too few and 253 are enough. The gap keeps it from working a moment after
  // it gave up.
  for (int i = 0; i < 251; ++i) g.liftDriveSpeed(1.0f);
  EXPECT_TRUE(first.spent) << "251 s of rest is not enough";
  for (int i = 0; i < 2; ++i) g.liftDriveSpeed(1.0f);
  EXPECT_FALSE(first.spent);
  // A Whim House that is gone lets its animals roam where they stand.
  g.world.town.sites.clear();
  g.liftDriveSpeed(0.05f);
  EXPECT_EQ(first.state, static_cast<std::uint8_t>(game::CreatureState::Roaming));
  // Its home becomes the place where it was let go, so it roams around there and not around an
  // older home.
  EXPECT_EQ(first.home, first.position);
}

// --- Bells and jobs on the host ---------------------------------------------------

TEST(LiftBells, TargetsAndRings) {
  struct Case {
    const char* what;
    int level, bell;
    glm::vec3 at;
    float cageY, speed, targetY;
    float wantTarget;
    int wantRings;
  };
  // The rings tell what the cage will do: 3 for down, 2 for up, 1 for a stop. A stop while rising
  // is set at the end of the braking way, 2 * 2 / (2 * 1.5) = 4/3 m further up. From -0.5 that
  // would be 0.83 m above the top, so it is held at 0.
  const Case cases[] = {
      {"cord at the top: down to the deepest", 2, 3, onCage(0.0f), 0.0f, 0.0f, 0.0f, kStop2, 3},
      {"cord below: up", 1, 3, onCage(kStop1), kStop1, 0.0f, kStop1, 0.0f, 2},
      {"cord while rising at 2 m/s", 1, 3, onCage(-5.0f), -5.0f, 2.0f, 0.0f, -5.0f + 4.0f / 3.0f, 1},
      {"cord while rising near the top: clamped", 1, 3, onCage(-0.5f), -0.5f, 2.0f, 0.0f, 0.0f, 1},
      {"station 1's bell from the top", 1, 1, atPost(-14.0f), 0.0f, 0.0f, 0.0f, kStop1, 3},
      {"the top's bell from below", 1, 0, atPost(0.0f), kStop1, 0.0f, kStop1, 0.0f, 2},
  };
  for (const Case& c : cases) {
    LiftHost host(c.level);
    game::Game& g = host.game;
    g.lift.cageY = c.cageY;
    g.lift.speed = c.speed;
    g.lift.targetY = c.targetY;
    host.player(1).position = c.at;
    host.bell(1, c.bell);
    EXPECT_NEAR(g.lift.targetY, c.wantTarget, 1e-5f) << c.what;
    ASSERT_FALSE(g.lift.bellRings.empty()) << c.what;
    EXPECT_EQ(g.lift.bellRings[0].rings, c.wantRings) << c.what;
    // The bell that was rung comes first in the list and the top's signal bell repeats it. When
    // the top's own bell is rung, no repeat is added.
    EXPECT_EQ(g.lift.bellRings.size(), c.bell == 0 ? 1u : 2u) << c.what << ": the top's signal bell";
  }
}

TEST(LiftBells, RefusalsAndSilentDrops) {
  struct Case {
    int level, bell;
    glm::vec3 at;
    bool tipping;
    const char* line;  // nullptr: dropped without a word
  };
  // A request from the wrong place or during a tip is refused with a line in the log. With a
  // broken lift, or with a cage that already stands where it is called, the request is dropped
  // silently.
  const Case cases[] = {
      {0, 3, onCage(kStop1), false, nullptr},
      {1, 3, {5.0f, 0.0f, 5.0f}, false,
       "host: MINER 1's the cage's cord, not on the cage refused: at (5.00, 0.00, 5.00), the lift at 0.00"},
      {1, 1, atPost(0.0f), false, "host: MINER 1's a bell, not at its post refused: at (3.20, 0.00, -3.20), the lift at 0.00"},
      {1, 2, atPost(-88.0f), false, "host: MINER 1's a bell, not at its post refused: at (3.20, -88.00, -3.20), the lift at 0.00"},
      {1, 3, onCage(0.0f), true, "host: MINER 1's bell, the crate tipping refused: at (0.00, 0.00, 0.00), the lift at 0.00"},
      {1, 0, atPost(0.0f), false, nullptr},  // the cage already stands at the top
  };
  for (const Case& c : cases) {
    LiftHost host(c.level);
    game::Game& g = host.game;
    g.lift.cageY = g.lift.targetY = 0.0f;
    if (c.tipping) g.lift.tipTimer = 0.0f;
    host.player(1).position = c.at;
    // Counted just before the bell, so that what the host logged while the players joined does not
    // matter.
    const std::size_t lines = host.log.lines.size();
    host.bell(1, c.bell);
    EXPECT_EQ(g.lift.targetY, 0.0f) << c.bell;
    EXPECT_TRUE(g.lift.bellRings.empty()) << c.bell;
    if (c.line) {
      ASSERT_EQ(host.log.lines.size(), lines + 1) << c.line;
      EXPECT_EQ(host.log.lines.back(), c.line);
    } else {
      EXPECT_EQ(host.log.lines.size(), lines);
    }
  }
}

TEST(LiftJobs, AtMostTwoCranksAndALevelZeroClears) {
  LiftHost host(1);
  // The order decides: slots 1 and 2 take the two places at the crank, and slot 3 comes too late
  // although it stands there as well.
  for (int slot = 1; slot <= 3; ++slot) {
    host.player(slot).position = kAtCrank;
    host.job(slot, 1, 0);
  }
  EXPECT_EQ(host.player(1).windMode, 1);
  EXPECT_EQ(host.player(2).windMode, 1);
  EXPECT_EQ(host.player(3).windMode, 0) << "the third hand is dropped without a word";
  EXPECT_EQ(host.log.count("refused"), 0);
  host.game.world.town.liftLevel = 0;
  // Asking again with a broken lift does more than fail: it also takes away the job the player
  // still had.
  host.job(1, 1, 0);
  EXPECT_EQ(host.player(1).windMode, 0);
  EXPECT_EQ(host.log.count("refused"), 0);
}

TEST(LiftJobs, DirectionsPickTheNearestStop) {
  struct Case {
    const char* what;
    int mode, direction;
    float cageY, targetY;
    float wantTarget;
  };
  // A direction picks the next stop on that side, except that a cage already heading further that
  // way keeps its target: from -5 the next stop down would be station 1, but it stays on its way
  // to station 2. Without a direction, the cage goes from the top to the deepest stop and from
  // below to the top.
  const Case cases[] = {
      {"up from station 2", 1, 1, kStop2, kStop2, kStop1},
      {"down from the top", 1, -1, 0.0f, 0.0f, kStop1},
      {"up at the top: nothing above", 1, 1, 0.0f, 0.0f, 0.0f},
      {"down while already heading deeper", 2, -1, -5.0f, kStop2, kStop2},
      {"no direction at the top: the deepest", 1, 0, 0.0f, 0.0f, kStop2},
      {"no direction below: the top", 1, 0, kStop1, kStop1, 0.0f},
  };
  for (const Case& c : cases) {
    LiftHost host(2);
    game::Game& g = host.game;
    g.lift.cageY = c.cageY;
    g.lift.targetY = c.targetY;
    // Put in the place that the mode needs, since the host refuses a job from anywhere else and
    // would leave the target as it was.
    host.player(1).position = c.mode == 1 ? kAtCrank : onCage(c.cageY);
    host.job(1, c.mode, c.direction);
    EXPECT_EQ(host.player(1).windMode, c.mode) << c.what;
    EXPECT_NEAR(g.lift.targetY, c.wantTarget, 1e-5f) << c.what;
  }
}

TEST(LiftJobs, TheBrakeCord) {
  LiftHost host(2);
  game::Game& g = host.game;
  // Between the stations: above station 2, where the brake cord can let the cage down, and below
  // station 1, where it cannot.
  g.lift.cageY = g.lift.targetY = -30.0f;
  host.player(1).position = atPost(-88.0f);
  host.job(1, 3, 0);
  EXPECT_EQ(host.player(1).windMode, 3);
  EXPECT_EQ(g.lift.targetY, kStop2);
  EXPECT_TRUE(g.lift.bellRings.empty()) << "a lift job rings nothing";
  host.player(2).position = atPost(-14.0f);
  host.job(2, 7, 0);  // modes above 3 are the brake cord
  EXPECT_EQ(host.player(2).windMode, 0);
  EXPECT_EQ(host.log.lines.back(),
            "host: MINER 2's the brake cord, the cage not above refused: at (3.20, -14.00, -3.20), the lift at -30.00");
  // The post at the top belongs to a stop but has no brake cord, so it is refused as not being a
  // station's post.
  host.player(3).position = atPost(0.0f);
  host.job(3, 3, 0);
  EXPECT_EQ(host.log.lines.back(),
            "host: MINER 3's the brake cord, not at a station's post refused: at (3.20, 0.00, -3.20), the lift at -30.00");
  // Near neither the crank nor the cage, so the next two jobs fail for their place, each with its
  // own line.
  host.player(3).position = {9.0f, 0.0f, 9.0f};
  host.job(3, 1, 0);
  EXPECT_EQ(host.log.lines.back(), "host: MINER 3's the crank, not at it refused: at (9.00, 0.00, 9.00), the lift at -30.00");
  host.job(3, 2, 0);
  EXPECT_EQ(host.log.lines.back(),
            "host: MINER 3's the hand line, not on the cage refused: at (9.00, 0.00, 9.00), the lift at -30.00");
}

TEST(LiftJobs, TheSenderSkipsRepeatsAndAClientSetsItsOwnJob) {
  LiftHost host(1);
  host.player(0).position = kAtCrank;
  host.game.sendLiftControl(1, -1);
  EXPECT_EQ(host.player(0).windMode, 1);
  EXPECT_EQ(host.game.lift.localDirection, -1);
  EXPECT_EQ(host.game.lift.targetY, kStop1);
  host.game.lift.targetY = 0.0f;  // a repeat would set it again
  host.game.sendLiftControl(1, -1);
  // The target still being 0 is the proof: a second request with direction -1 would have set it to
  // station 1 again.
  EXPECT_EQ(host.game.lift.targetY, 0.0f) << "the same job and direction are not sent twice";

  ClientGame client;
  ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
  client.game.sendLiftControl(2, 1);
  // The client sets its own job at once and does not wait for the host's answer; a later state
  // from the host can take it back.
  EXPECT_EQ(client.game.localPlayer().windMode, 2);
  EXPECT_EQ(client.game.lift.localDirection, 1);
}

TEST(LiftJobs, APeriodicStateCarriesTheJobsAndCorrectsTheCage) {
  LiftHost host(1);
  host.player(2).position = kAtCrank;
  host.job(2, 1, 0);
  host.game.lift.cageY = -3.0f;
  ClientGame client;
  ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
  EXPECT_EQ(client.game.lift.cageY, -3.0f) << "a joining client sees the cage where it is";
  // The two sides now disagree about the job in both directions of trust, and the host's 0 has to
  // win over the client's 2.
  client.game.localPlayer().windMode = 2;  // what the client set for itself
  host.player(2).windMode = 0;             // and the host took back
  host.game.lift.cageY = -3.5f;
  ASSERT_TRUE(client.receive(host.game.buildTickState()));
  EXPECT_EQ(client.game.localPlayer().windMode, 0);
  // The cage is off by 0.5 m, below the limit for a jump, so it moves a fifth of that, 0.1 m, and
  // small errors fade without a visible jerk.
  EXPECT_NEAR(client.game.lift.cageY, -3.1f, 1e-5f) << "a fifth of a small drift";
  host.game.lift.cageY = -4.0f;
  ASSERT_TRUE(client.receive(host.game.buildTickState()));
  // From -3.1 to -4.0 the error is 0.9 m, so the client takes the host's height in one go.
  EXPECT_EQ(client.game.lift.cageY, -4.0f) << "beyond 0.6 m it snaps";
}

// --- The crate's wait and tip ------------------------------------------------------

TEST(LiftCrate, TheLoadedCrateTipsAfterItsWaitAndDeliversAt55Percent) {
  LiftHost host(1);
  game::Game& g = host.game;
  g.lift.cageY = g.lift.targetY = 0.0f;
  g.world.town.crate[game::ItemKind::Iron] = 7;
  // 2.5 s are longer than the wait of 1.5 s, so a tip would have begun if the crate alone were
  // enough.
  for (int i = 0; i < 10; ++i) g.update(0.25f);
  EXPECT_FALSE(g.lift.tipping()) << "no Storehouse, no tip";
  finishBuilding(g, town::Building::Storehouse);
  // The wait starts once the Storehouse stands. Had the 2.5 s before it counted, the crate would
  // tip in the first of these steps.
  for (int i = 0; i < 5; ++i) g.update(0.25f);
  EXPECT_FALSE(g.lift.tipping()) << "1.25 s of the 1.5 s wait";
  g.update(0.25f);
  ASSERT_TRUE(g.lift.tipping());
  // The step that ends the wait just starts the tip; its own time is not added to the progress.
  EXPECT_EQ(g.tipProgress(), 0.0f);
  EXPECT_EQ(g.liftDriveSpeed(0.25f), 0.0f) << "the lift is frozen while tipping";
  for (int i = 0; i < 8; ++i) g.update(0.25f);  // 2 s into the tip
  EXPECT_EQ(g.world.town.stock[game::ItemKind::Iron], 0);
  // Steps of a quarter second add up without rounding, so 2 s of 4 s is exactly 0.5 and can be
  // compared as such.
  EXPECT_EQ(g.tipProgress(), 0.5f);
  g.update(0.25f);  // past 55 % of 4 s
  EXPECT_EQ(g.world.town.stock[game::ItemKind::Iron], 7);
  EXPECT_EQ(g.world.town.crate.total(), 0u);
  for (int i = 0; i < 6; ++i) g.update(0.25f);
  EXPECT_TRUE(g.lift.tipping()) << "3.75 s";
  g.update(0.25f);
  // -1 stands for no tip at all, which keeps it apart from a tip at its very start with progress
  // 0.
  EXPECT_EQ(g.tipProgress(), -1.0f);
}

// A tip lasts "storehouse.tip_seconds", never under half a second, and the
// crate pours at 55 % of it.
TEST(LiftCrate, TheTipsLengthComesFromTheTuningAndHasAFloor) {
  struct Case {
    const char* seconds;
    float pours, ends;
  };
  // 0.2 and -3 are both raised to the floor of 0.5 s, so they pour at 0.55 * 0.5 = 0.275 s; a
  // length of 1 s is used as it is.
  for (const Case& c : {Case{"0.2", 0.275f, 0.5f}, Case{"1", 0.55f, 1.0f}, Case{"-3", 0.275f, 0.5f}}) {
    SCOPED_TRACE(c.seconds);
    tuning::Table tuning;
    ASSERT_TRUE(tuning.parse(std::string("storehouse.tip_seconds = ") + c.seconds + "\n", nullptr));
    LiftHost host(1);
    game::Game& g = host.game;
    // The game keeps a pointer to this table, which is declared before the host and so outlives
    // it.
    g.tuning = &tuning;
    finishBuilding(g, town::Building::Storehouse);
    g.world.town.crate[game::ItemKind::Coal] = 4;
    g.lift.tipTimer = 0.0f;
    // -1 means not seen yet. The loop writes each time once, at the first step that shows the
    // change, and gives up after 400 steps, or 2 s.
    float poured = -1.0f, ended = -1.0f;
    for (int i = 1; i <= 400 && ended < 0.0f; ++i) {
      g.update(0.005f);
      const float t = static_cast<float>(i) * 0.005f;
      if (poured < 0.0f && g.world.town.stock[game::ItemKind::Coal] == 4) poured = t;
      if (!g.lift.tipping()) ended = t;
    }
    // Changes can be seen only at the end of a 0.005 s step, so the tolerance is slightly more
    // than one step.
    EXPECT_NEAR(poured, c.pours, 0.006f);
    EXPECT_NEAR(ended, c.ends, 0.006f);
  }
}

TEST(LiftCrate, PiecesPastTheCapStayInTheCrate) {
  LiftHost host(1);
  game::Game& g = host.game;
  finishBuilding(g, town::Building::Storehouse);
  // Two pieces below the cap of 60000, so of the five coal two fit and three stay behind. The wood
  // has its own count and goes in whole.
  g.world.town.stock[game::ItemKind::Coal] = 59998;
  g.world.town.crate[game::ItemKind::Coal] = 5;
  g.world.town.crate[game::ItemKind::Wood] = 3;
  g.lift.tipTimer = 0.0f;
  for (int i = 0; i < 100 && g.lift.tipping(); ++i) g.update(0.05f);
  EXPECT_EQ(g.world.town.stock[game::ItemKind::Coal], 60000);
  EXPECT_EQ(g.world.town.stock[game::ItemKind::Wood], 3);
  EXPECT_EQ(g.world.town.crate[game::ItemKind::Coal], 3);
  EXPECT_EQ(g.world.town.notes.back(), "The lift's crate came up: 2 coal, 3 wood into the stock");
  // What stays cannot go anywhere: the crate does not tip again for it.
  for (int i = 0; i < 100; ++i) g.update(0.05f);
  EXPECT_FALSE(g.lift.tipping());
  EXPECT_EQ(g.world.town.crate[game::ItemKind::Coal], 3);
}

TEST(LiftCrate, NoticesFromTheNetworkKeepTheirSlotsInRange) {
  struct Case {
    int code, slot;
    bool kept;
  };
  // Code 37 may name no player, so -1 is kept as well as 0 to 5, while code 39 needs a real slot
  // from 0 to 5.
  for (const Case c : {Case{37, -1, true}, Case{37, 5, true}, Case{37, 6, false}, Case{37, -2, false},
                       Case{39, 0, true}, Case{39, -1, false}, Case{39, 6, false}, Case{39, 200, false}}) {
    // A new pair for each row, so that the lists start empty and the count at the end belongs to
    // this one message.
    HostGame host({2});
    ClientGame client;
    ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
    net::Writer w;
    w.putU8(11);
    w.putU8(static_cast<std::uint8_t>(c.code));
    // A negative slot is sent as a byte, -1 as 255 and -2 as 254. The reader has to turn 255 back
    // into -1 for code 37 and still drop 254.
    w.putU8(static_cast<std::uint8_t>(c.slot & 0xff));
    // Code 39 has four more bytes after the slot; without them the rest of the message would be
    // read from the wrong place.
    if (c.code == 39) w.putU32(0);
    w.putU8(1);
    w.putI16(3);
    // The result is left unchecked because the test is about what is stored: a notice out of range
    // must not get into its list.
    client.receive(w);
    const std::size_t kept = c.code == 37 ? client.game.itemNotices.size() : client.game.crateNotices.size();
    EXPECT_EQ(kept, c.kept ? 1u : 0u) << c.code << " slot " << c.slot;
  }
}

}  // namespace
