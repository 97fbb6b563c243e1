// The local view's own rules: the mouse look, the held keys' timers (down
// and getting up, back to town, the stock take) and the click latch.
#include "player/local_view.h"

#include <gtest/gtest.h>

namespace {

// Feeds LocalView mouse positions, held keys and time steps by hand, with no window, and reads
// back its angles, timers and answers. The view keeps state between calls, so the order within
// each test matters: a countdown or stock take has to be started before its step function can
// progress, and a timer grows only by the seconds passed in.
TEST(LocalView, TheMouseTurnsTheViewOnlyFromAPositionOfThisCapture) {
  game::LocalView v;
  v.mouseLook(true, 500.0, 300.0, 1.0);  // the first position of a capture
  EXPECT_EQ(v.yaw(), 0.0f);
  v.mouseLook(true, 600.0, 300.0, 1.0);
  EXPECT_FLOAT_EQ(v.yaw(), -100.0f * 0.0022f);
  // Unclamped, 100300 units of travel at 0.0022 would turn the view by about 220 radians.
  v.mouseLook(true, 600.0, -100000.0, 1.0);
  EXPECT_EQ(v.pitch(), 1.5f) << "the pitch is held within -1.5..1.5";
  v.mouseLook(false, 0.0, 0.0, 1.0);  // not captured: remembered, not turned
  EXPECT_EQ(v.pitch(), 1.5f);
  v.forgetCursor();
  v.mouseLook(true, 900.0, 900.0, 1.0);
  EXPECT_EQ(v.pitch(), 1.5f) << "a new capture does not jump the view";
}

TEST(LocalView, SpaceHeldWhileDownAsksToGetUpOnceUntilLetGo) {
  game::LocalView v;
  v.placeAt({0.0f, -10.0f, 0.0f});
  EXPECT_FALSE(v.downStep(true, false, true, 2.0f));
  EXPECT_TRUE(v.downStep(true, false, true, 0.5f)) << "2.5 s held";
  EXPECT_FALSE(v.downStep(true, false, true, 5.0f)) << "held on: not again";
  EXPECT_FALSE(v.downStep(true, false, false, 0.1f));
  EXPECT_EQ(v.getUpHold(), 0.0f);
  // The time down adds up over all four calls, 2 + 0.5 + 5 + 0.1, whereas the hold went back to 0
  // when Space was let go.
  EXPECT_FLOAT_EQ(v.downTime(), 7.6f);
  v.downStep(true, true, false, 1.0f);
  EXPECT_FLOAT_EQ(v.downTime(), 7.6f) << "carried: the rescue clock stops";
  v.downStep(false, false, false, 1.0f);
  EXPECT_EQ(v.downTime(), 0.0f);
}

TEST(LocalView, TheBackToTownCountdownIsCalledOffByAMoveLostHealthOrBeingBlocked) {
  using C = game::LocalView::Countdown;
  struct Case {
    const char* name;
    glm::vec3 moveTo;
    float health;
    bool blocked;
    C result;
  };
  const Case cases[] = {
      {"standing", {0.3f, 5.0f, 0.0f}, 0.995f, false, C::Counting},  // height and a hair of health do not count
      {"walked off", {0.3f, 0.0f, 0.3f}, 1.0f, false, C::CalledOff},
      {"exactly 0.4 m off, exactly 0.01 lost", {0.4f, 0.0f, 0.0f}, 0.99f, false, C::Counting},
      {"hurt", {0.0f, 0.0f, 0.0f}, 0.98f, false, C::CalledOff},
      {"down or carrying", {0.0f, 0.0f, 0.0f}, 1.0f, true, C::CalledOff},
  };
  for (const Case& c : cases) {
    game::LocalView v;
    EXPECT_EQ(v.backToTownStep(false, 1.0f, 1.0f, 10.0f), C::Idle);
    v.startBackToTown(1.0f);
    // Placed after the start, so the view counts this as movement from where the countdown began.
    // Moving 0.3 m on both x and z is 0.42 m in all, over the 0.4 m limit.
    v.placeAt(c.moveTo);
    EXPECT_EQ(v.backToTownStep(c.blocked, c.health, 1.0f, 10.0f), c.result) << c.name;
    if (c.result == C::CalledOff) {
      EXPECT_EQ(v.backToTownTimer(), -1.0f) << c.name;
    }
  }
  game::LocalView v;
  v.startBackToTown(1.0f);
  EXPECT_EQ(v.backToTownStep(false, 1.0f, 9.5f, 10.0f), C::Counting);
  // 9.5 s and 0.5 s reach the 10 s asked for, and the timer returns to -1, its idle value.
  EXPECT_EQ(v.backToTownStep(false, 1.0f, 0.5f, 10.0f), C::Done);
  EXPECT_EQ(v.backToTownTimer(), -1.0f);
}

TEST(LocalView, TheStockTakeFillsAfterXIsHeldAndTheClickLatchWaitsForTheButton) {
  game::LocalView v;
  EXPECT_FALSE(v.stockTakeStep(true, 1.0f)) << "no take started";
  v.startStockTake();
  EXPECT_FALSE(v.stockTakeStep(true, 0.4f));
  // 0.4 s was not enough; 0.45 s in total completes the take and ends it.
  EXPECT_TRUE(v.stockTakeStep(true, 0.05f));
  EXPECT_FALSE(v.stockTaking());
  v.startStockTake();
  EXPECT_FALSE(v.stockTakeStep(false, 1.0f)) << "let go: the hold ends";
  EXPECT_FALSE(v.stockTaking());

  v.consumeClick();
  // The button is still down here, so the latch holds; only a call with it up clears the latch.
  v.releaseClick(true);
  EXPECT_TRUE(v.clickConsumed());
  v.releaseClick(false);
  EXPECT_FALSE(v.clickConsumed());
  EXPECT_TRUE(v.freshLeft(true));
  // Records left as held and right as up, so left no longer counts as a new press while right
  // still does.
  v.buttonsSeen(true, false);
  EXPECT_FALSE(v.freshLeft(true));
  EXPECT_TRUE(v.freshRight(true));
}

}  // namespace
