// What scene building draws of others: remote players replayed 0.1 s behind
// between their snapshots, turning the short way; a carried player on the
// carrier's shoulder; creatures and traders eased toward their latest pose.
#include <gtest/gtest.h>

#include <cmath>

#include "game_fixture.h"

namespace {

using game_test::HostGame;

void addSnapshots(game::Player& p, std::initializer_list<game::PlayerSnapshot> snapshots) {
  for (const game::PlayerSnapshot& s : snapshots) p.addSnapshot(s);
  p.position = p.snapshots.back().position;
  p.yaw = p.snapshots.back().yaw;
  p.pitch = p.snapshots.back().pitch;
}

// One update at the given game clock (dt 0: only the drawing steps move).
void drawAt(game::Game& g, double clock) {
  g.clock = clock;
  g.update(0.0f);
}

TEST(Smoothing, RemotePlayersAreReplayedBetweenTheirSnapshots) {
  struct Case {
    const char* what;
    double clock;
    float x;
  };
  const Case cases[] = {
      {"halfway between the second and the third", 1.175, 1.5f},
      {"exactly at the second", 1.15, 1.0f},
      {"held at the newest, never run ahead", 1.6, 2.0f},
      {"before the oldest: the oldest", 0.5, 0.0f},
  };
  for (const Case& c : cases) {
    HostGame host({1});
    game::Player& p = host.player(1);
    addSnapshots(p, {{1.00, {0, 0, 0}, 0.0f, 0.0f}, {1.05, {1, 0, 0}, 0.2f, 0.1f}, {1.10, {2, 0, 0}, 0.4f, 0.2f}});
    drawAt(host.game, c.clock);
    EXPECT_NEAR(p.shownPosition.x, c.x, 1e-4f) << c.what;
    EXPECT_NEAR(p.shownYaw, c.x * 0.2f, 1e-4f) << c.what;
    EXPECT_NEAR(p.shownPitch, c.x * 0.1f, 1e-4f) << c.what;
  }
}

TEST(Smoothing, AYawAcrossHalfATurnTakesTheShortWayRound) {
  for (const float sign : {1.0f, -1.0f}) {
    HostGame host({1});
    game::Player& p = host.player(1);
    addSnapshots(p, {{1.00, {0, 0, 0}, 3.1f * sign, 0.0f}, {1.10, {0, 0, 0}, -3.1f * sign, 0.0f}});
    // A quarter of the way: 0.02 rad on from 3.1 across pi, not 1.55 back.
    drawAt(host.game, 1.125);
    const float turned = std::remainder(p.shownYaw - 3.1f * sign, 6.28318530718f);
    EXPECT_NEAR(turned, 0.25f * (6.28318530718f - 6.2f) * sign, 1e-3f) << "sign " << sign;
    // The whole turn is about 0.08 radians.
    drawAt(host.game, 1.3);
    EXPECT_NEAR(std::fabs(std::remainder(p.shownYaw - 3.1f * sign, 6.28318530718f)), 0.0832f, 1e-3f);
  }
}

TEST(Smoothing, TheLocalPlayerAOneSnapshotPlayerAndACarriedOneShowTheirOwnPose) {
  HostGame host({1, 2, 3});
  game::Game& g = host.game;
  // The local slot's snapshots (none are made for it, but it must never use them).
  addSnapshots(host.player(0), {{1.00, {0, 0, 0}, 0, 0}, {1.10, {4, 0, 0}, 0, 0}});
  host.player(0).position = {9, 0, 9};
  addSnapshots(host.player(1), {{1.00, {5, 1, 5}, 0.7f, 0.1f}});
  addSnapshots(host.player(2), {{1.00, {0, 0, 0}, 0, 0}, {1.10, {4, 0, 0}, 0, 0}});
  host.player(2).carriedBy = 0;
  host.player(2).yaw = 1.25f;
  drawAt(g, 1.15);
  EXPECT_EQ(host.player(0).shownPosition, glm::vec3(9, 0, 9));
  EXPECT_EQ(host.player(1).shownPosition, glm::vec3(5, 1, 5));
  EXPECT_EQ(host.player(1).shownYaw, 0.7f);
  // Carried by slot 0 facing yaw 0: 0.3 m along +z and 0.25 m up, facing its own way.
  host.player(0).yaw = 0.0f;
  drawAt(g, 1.2);
  EXPECT_NEAR(host.player(2).shownPosition.x, 9.0f, 1e-5f);
  EXPECT_NEAR(host.player(2).shownPosition.y, 0.25f, 1e-5f);
  EXPECT_NEAR(host.player(2).shownPosition.z, 9.3f, 1e-5f);
  EXPECT_EQ(host.player(2).shownYaw, 1.25f);
  // Facing +x (yaw pi/2), the offset turns with the carrier.
  host.player(0).yaw = 1.5707964f;
  drawAt(g, 1.25);
  EXPECT_NEAR(host.player(2).shownPosition.x, 9.3f, 1e-5f);
  EXPECT_NEAR(host.player(2).shownPosition.z, 9.0f, 1e-5f);
}

TEST(Smoothing, CreaturesJumpFarGlideNearAndKeepTheirGait) {
  HostGame host;
  game::Game& g = host.game;
  game::Creature far, near;
  far.position = {7, 0, 0};
  far.yaw = 0.5f;
  near.position = {5, 0, 0};
  near.yaw = -3.1f;
  near.shownYaw = 3.1f;
  near.gait = 1.5f;
  near.walkPhase = 402.0f;
  // Animals for sale whose trader is gone stand still on the host, so only
  // the smoothing moves what is drawn.
  far.state = near.state = static_cast<std::uint8_t>(game::CreatureState::ForSale);
  g.world.creatures = {far, near};
  g.update(0.05f);
  const game::Creature& a = g.world.creatures[0];
  const game::Creature& b = g.world.creatures[1];
  EXPECT_EQ(a.shownPosition, glm::vec3(7, 0, 0)) << "more than 6 m away: drawn there at once";
  EXPECT_NEAR(a.shownYaw, 0.25f, 1e-5f) << "its yaw still eases";
  EXPECT_NEAR(b.shownPosition.x, 2.5f, 1e-5f) << "half the gap at min(10 dt, 1) = 0.5";
  EXPECT_NEAR(std::fabs(std::remainder(b.shownYaw - 3.1f, 6.28318530718f)), 0.0416f, 1e-3f) << "the short way";
  EXPECT_NEAR(b.walkPhase, std::fmod(402.0f + 0.05f * 1.5f * 2.2f, 402.12387f), 1e-4f) << "the phase wraps";
  g.update(0.05f);
  EXPECT_NEAR(g.world.creatures[1].shownPosition.x, 3.75f, 1e-5f);
}

TEST(Smoothing, HostileFarApartYawsNeverMakeTheDrawnPoseNaN) {
  HostGame host({1});
  game::Player& p = host.player(1);
  addSnapshots(p, {{1.00, {-3e38f, 0, 3e38f}, -3e38f, 0.0f}, {1.10, {3e38f, 0, -3e38f}, 3e38f, 0.0f}});
  drawAt(host.game, 1.15);
  EXPECT_TRUE(std::isfinite(p.shownYaw));
  EXPECT_TRUE(std::isfinite(p.shownPosition.x) && std::isfinite(p.shownPosition.z));
}

}  // namespace
