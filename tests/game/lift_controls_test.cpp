// The local player's lift keys, holds and prompt on a solo host, where every
// request goes straight to the host's rules.
#include <gtest/gtest.h>

#include "game/lift_controls.h"
#include "game_fixture.h"

namespace {

using game::LiftHeld;
using game_test::HostGame;

constexpr int kKeyE = 69, kKeyR = 82;
constexpr float kStop1 = -13.68f;
const glm::vec3 kAtCrank{1.25f, 0.0f, -3.5f};
// Takes the height of the station's floor, not of the cage's stop: station 1 has its floor at -14,
// while the cage halts at -13.68.
glm::vec3 atPost(float floorY) { return {3.2f, floorY, -3.2f}; }

// A host whose lift is mended to the given level, with the key state that the client side would
// keep between frames. Cage and target are equal at the start, which means that nothing has called
// the lift.
struct SoloLift : HostGame {
  game::LiftHold hold;
  explicit SoloLift(int level) {
    game.world.town.liftLevel = level;
    game.lift.cageY = game.lift.targetY = 0.0f;
  }
  game::Player& me() { return player(0); }
  // The host's rules read the local player where the game step put it.
  const glm::vec3& at(const glm::vec3& p) { return me().position = p; }
};

TEST(LiftKeys, ACordRingBecomesHaulingWhenHeldAndStaysARingWhenReleased) {
  // The two times lie on either side of the 0.35 s after which a press counts as a hold.
  for (const double heldFor : {0.2, 0.36}) {
    SoloLift s(1);
    s.game.lift.cageY = s.game.lift.targetY = kStop1;
    const glm::vec3 inCage{0.0f, kStop1, 0.0f};
    ASSERT_TRUE(game::useLift(s.game, s.hold, s.at(inCage), 10.0, kKeyE));
    EXPECT_EQ(s.game.lift.targetY, 0.0f) << "the cord sends the cage up at once";
    EXPECT_EQ(s.hold.action, LiftHeld::CordRung);
    // The two flags say whether the key is still down and whether the player may act; the last
    // value is the current time, compared with the time of the press.
    game::liftHoldStep(s.game, s.hold, inCage, true, true, 10.0 + heldFor);
    const bool hauls = heldFor > 0.35;
    EXPECT_EQ(s.hold.action, hauls ? LiftHeld::Hauling : LiftHeld::CordRung) << heldFor;
    EXPECT_EQ(s.me().windMode, hauls ? 2 : 0) << heldFor;
    EXPECT_EQ(s.game.lift.localDirection, hauls ? 1 : 0) << "a plain ring sends no job";
    // Letting go ends both cases alike: the action is cleared, and a hauling job, where there was
    // one, is taken back from the host.
    game::liftHoldStep(s.game, s.hold, inCage, false, true, 10.5 + heldFor);
    EXPECT_EQ(s.hold.action, LiftHeld::None);
    EXPECT_EQ(s.me().windMode, 0) << heldFor;
  }
}

TEST(LiftKeys, TheCordDoesWhatTheCagesPromptSays) {
  struct Case {
    const char* what;
    float cageY, targetY, speed;
    const char* ring;  // the prompt's first offer
    float low, high;   // where the host's answer sends the cage
  };
  // In the last row the cage rises at 1 m/s and cannot stop on the spot. The range from -5 to -0.5
  // leaves it room to brake but shuts out the old target 0, so a cord that did nothing would fail.
  const Case cases[] = {
      {"standing, not called", kStop1, kStop1, 0.0f, "{E}: ring   ", -0.01f, 0.01f},
      {"standing, called to the top", kStop1, 0.0f, 0.0f, "{E}: ring to keep the cage here   ", kStop1 - 0.01f, kStop1 + 0.01f},
      {"going up", -5.0f, 0.0f, 1.0f, "{E}: ring to stop   ", -5.0f, -0.5f},
  };
  for (const Case& c : cases) {
    SoloLift s(1);
    s.game.lift.cageY = c.cageY;
    s.game.lift.targetY = c.targetY;
    s.game.lift.speed = c.speed;
    const glm::vec3 inCage{0.0f, c.cageY, 0.0f};
    // A search that may match only at position 0 tests for a beginning. The blanks at the end of
    // each offer matter: without them "ring" would also match "ring to stop". The prompt is read
    // before the key is pressed because the ring changes the target it depends on.
    EXPECT_EQ(game::liftPrompt(s.game, s.hold, inCage).rfind(c.ring, 0), 0u) << c.what;
    ASSERT_TRUE(game::useLift(s.game, s.hold, s.at(inCage), 1.0, kKeyE));
    EXPECT_GE(s.game.lift.targetY, c.low) << c.what;
    EXPECT_LE(s.game.lift.targetY, c.high) << c.what;
  }
}

TEST(LiftKeys, HoldingEAtAStationLetsTheCageDown) {
  SoloLift s(1);
  const glm::vec3 post = atPost(-14.0f);
  EXPECT_EQ(game::liftPrompt(s.game, s.hold, post), "{E}: ring for the lift   hold {E}: let it down");
  ASSERT_TRUE(game::useLift(s.game, s.hold, s.at(post), 1.0, kKeyE));
  EXPECT_EQ(s.game.lift.targetY, kStop1);
  EXPECT_EQ(s.hold.action, LiftHeld::BellRung);
  // 0.4 s after the press at 1.0, so past the 0.35 s limit: the ring becomes a held job, and the
  // host gets mode 3.
  game::liftHoldStep(s.game, s.hold, post, true, true, 1.4);
  EXPECT_EQ(s.hold.action, LiftHeld::LettingDown);
  EXPECT_EQ(s.me().windMode, 3);
  EXPECT_EQ(game::liftPrompt(s.game, s.hold, post), "Letting the cage down");
  game::liftHoldStep(s.game, s.hold, post, false, true, 2.0);
  EXPECT_EQ(s.me().windMode, 0) << "releasing clears the job";
  // The top's post has no brake cord.
  SoloLift top(1);
  top.game.lift.cageY = top.game.lift.targetY = kStop1;
  // The bell is rung here too, but no action is remembered, so there is nothing that holding the
  // key could turn into letting down.
  ASSERT_TRUE(game::useLift(top.game, top.hold, top.at(atPost(0.0f)), 1.0, kKeyE));
  EXPECT_EQ(top.hold.action, LiftHeld::None);
}

TEST(LiftKeys, TheCrankWindsWhileHeldAndABrokenWinchDoesNothing) {
  SoloLift s(1);
  s.game.lift.cageY = s.game.lift.targetY = kStop1;
  EXPECT_EQ(game::liftPrompt(s.game, s.hold, kAtCrank), "Hold {E}: wind up   hold {R}: wind down");
  // The crank has no ring to wait for: the winding job is with the host as soon as the key goes
  // down.
  ASSERT_TRUE(game::useLift(s.game, s.hold, s.at(kAtCrank), 0.0, kKeyE));
  EXPECT_EQ(s.me().windMode, 1);
  EXPECT_EQ(s.game.lift.targetY, 0.0f);
  EXPECT_EQ(game::liftPrompt(s.game, s.hold, kAtCrank), "Winding the lift to the top");
  // The key is still down but the player may no longer act. That ends the job just like letting
  // go, or the crank would turn on behind the menu.
  game::liftHoldStep(s.game, s.hold, kAtCrank, true, false, 0.1);  // a menu opened
  EXPECT_EQ(s.me().windMode, 0);
  // R at the crank winds down; R elsewhere is left to the rope.
  ASSERT_TRUE(game::startLiftDown(s.game, s.hold, kAtCrank, kKeyR));
  EXPECT_EQ(s.hold.action, LiftHeld::Winding);
  // False tells the caller that the key was not used, so that it can go on to the rope.
  EXPECT_FALSE(game::startLiftDown(s.game, s.hold, {20.0f, 0.0f, 20.0f}, kKeyR));

  SoloLift broken(0);
  EXPECT_FALSE(game::useLift(broken.game, broken.hold, kAtCrank, 0.0, kKeyE));
  EXPECT_EQ(game::liftPrompt(broken.game, broken.hold, kAtCrank), "");
}

TEST(LiftKeys, RLeavesAHeldLiftActionAloneAndOtherwiseWindsDownOrHangsARope) {
  const glm::vec3 inCage{0.0f, 0.0f, 0.0f}, away{20.0f, 0.0f, 20.0f};
  // In the rows with a held action the job is 0, since the test sets that action on the player's
  // side alone and never sends it. A job other than 0 there would mean that R had sent something.
  struct Case {
    const char* what;
    LiftHeld held;
    glm::vec3 at;
    bool liftingTeammate;
    game::RPress press;
    int windMode;  // the job R leaves the host with
  };
  const Case cases[] = {
      {"at the crank", LiftHeld::None, kAtCrank, false, game::RPress::Lift, 1},
      {"in the cage", LiftHeld::None, inCage, false, game::RPress::Lift, 2},
      {"away from the lift", LiftHeld::None, away, false, game::RPress::Rope, 0},
      {"lifting a teammate at the crank", LiftHeld::None, kAtCrank, true, game::RPress::Lift, 1},
      {"lifting a teammate away from the lift", LiftHeld::None, away, true, game::RPress::Rope, 0},
      {"winding up", LiftHeld::Winding, kAtCrank, false, game::RPress::Nothing, 0},
      {"hauling up", LiftHeld::Hauling, inCage, false, game::RPress::Nothing, 0},
      {"the cord just rung", LiftHeld::CordRung, inCage, false, game::RPress::Nothing, 0},
      {"a bell just rung", LiftHeld::BellRung, atPost(-14.0f), false, game::RPress::Nothing, 0},
      {"letting the cage down", LiftHeld::LettingDown, atPost(-14.0f), false, game::RPress::Nothing, 0},
  };
  for (const Case& c : cases) {
    SoloLift s(1);
    // The teammate must be in the session, because the lifting rows point liftTarget at slot 1.
    s.hello(1, "MATE");
    s.me().liftTarget = c.liftingTeammate ? 1 : -1;
    s.hold.action = c.held;
    s.hold.key = kKeyE;
    EXPECT_EQ(game::pressR(s.game, s.hold, s.at(c.at), kKeyR), c.press) << c.what;
    EXPECT_EQ(s.me().windMode, c.windMode) << c.what;
    if (c.press == game::RPress::Lift) {
      // The hold must now follow R. If it still named E, the next step would look at the wrong key
      // and could not tell when R is let go.
      EXPECT_EQ(s.hold.key, kKeyR) << c.what << ": R holds the job";
    } else {
      EXPECT_EQ(s.hold.action, c.held) << c.what << ": the held action goes on";
    }
  }
}

TEST(LiftKeys, PromptsAtThePostAndInTheCage) {
  struct Case {
    const char* what;
    float cageY, targetY, speed;
    glm::vec3 at;
    const char* prompt;
  };
  // What the prompt says follows the speed as well as the target. A cage 1 cm from its stop and
  // still moving offers a stop, and a called cage with speed 0 says that someone has to wind or
  // let it down, not that it is coming.
  const Case cases[] = {
      {"cage standing here", kStop1, kStop1, 0.0f, atPost(-14.0f), ""},
      {"coming", 0.0f + -3.0f, kStop1, -1.0f, atPost(-14.0f), "The lift is coming"},
      {"rung, nobody winds", -3.0f, kStop1, 0.0f, atPost(-14.0f), "{E}: ring   hold {E}: let it down"},
      {"rung at the top, nobody winds", kStop1, 0.0f, 0.0f, atPost(0.0f), "Rung: waiting for someone to wind it"},
      {"in the standing cage", kStop1, kStop1, 0.0f, {0.0f, kStop1, 0.0f}, "{E}: ring   hold {E}: haul up   hold {R}: down"},
      {"in the moving cage", -5.0f, 0.0f, 1.0f, {0.0f, -5.0f, 0.0f},
       "{E}: ring to stop   hold {E}: haul up   hold {R}: down"},
      {"in the cage called up, nobody winds", kStop1, 0.0f, 0.0f, {0.0f, kStop1, 0.0f},
       "{E}: ring to keep the cage here   hold {E}: haul up   hold {R}: down"},
      {"in the cage coasting at its stop", -0.01f, 0.0f, 0.5f, {0.0f, 0.0f, 0.0f},
       "{E}: ring to stop   hold {E}: haul up   hold {R}: down"},
      {"elsewhere", 0.0f, 0.0f, 0.0f, {30.0f, 0.0f, 0.0f}, ""},
  };
  for (const Case& c : cases) {
    SoloLift s(1);
    s.game.lift.cageY = c.cageY;
    s.game.lift.targetY = c.targetY;
    s.game.lift.speed = c.speed;
    EXPECT_EQ(game::liftPrompt(s.game, s.hold, c.at), c.prompt) << c.what;
  }
  SoloLift tipping(1);
  // The tip is tested at the crank, a place with a prompt of its own, to show that the tipping
  // notice goes before it.
  tipping.game.lift.tipTimer = 0.5f;
  EXPECT_EQ(game::liftPrompt(tipping.game, tipping.hold, kAtCrank), "Tipping the crate");
}

TEST(LiftBellsShown, WhichBellSwingsAndHowFar) {
  EXPECT_EQ(game::swingingBell(town::kTopSignalBell), 4);
  EXPECT_EQ(game::swingingBell(town::stationBellPosition(0)), 0);
  EXPECT_EQ(game::swingingBell(town::stationBellPosition(1)), 1);
  EXPECT_EQ(game::swingingBell(town::stationBellPosition(2)), 2);
  // The cage's bell moves with the cage, so it has to be recognised at a height between the stops,
  // not just at a station.
  EXPECT_EQ(game::swingingBell(town::cageBellPosition(-40.0f)), 3);
  EXPECT_EQ(game::bellSwing(0.0f), 0.0f);
  EXPECT_NEAR(game::bellSwing(0.1f), 0.45f * std::exp(-0.16f) * std::sin(1.1f), 1e-6f);
  // The fading sine itself would still be slightly off zero here; the swing is cut off by then, so
  // a bell comes fully to rest.
  EXPECT_EQ(game::bellSwing(3.1f), 0.0f);
  SoloLift s(2);
  EXPECT_NEAR(game::liftGaugeHeight(s.game, 0.0f), 1.9f, 1e-6f);
  // The gauge gives each stretch between stops the same length. Station 1 lies at less than a
  // sixth of the depth, where an even scale would show about 1.76, but it is drawn halfway between
  // 1.9 and 1.0.
  EXPECT_NEAR(game::liftGaugeHeight(s.game, kStop1), 1.45f, 1e-6f);
  EXPECT_NEAR(game::liftGaugeHeight(s.game, -87.68f), 1.0f, 1e-6f);
  // Below the deepest stop the pointer stays at the lower end of the gauge.
  EXPECT_NEAR(game::liftGaugeHeight(s.game, -200.0f), 1.0f, 1e-6f);
}

}  // namespace
