// Pebble physics on small caves: a flat-floored room carved in solid rock,
// and an empty grid whose only floor is the cave's bottom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/random.h"
#include "player/pebbles.h"

namespace {

using game::Pebble;
using game::Pile;

constexpr std::uint16_t kRock = game::makeCell(game::Material::Rock, 255);

// Solid rock with a room of air: cells x, z in [-8, 8), y in [-20, -10), so
// the floor lies at y = -10 m.
class PebbleRoom : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    grid_ = std::make_unique<game::CellGrid>();
    std::fill(grid_->cells.begin(), grid_->cells.end(), kRock);
    for (int y = -20; y < -10; ++y)
      for (int z = -8; z < 8; ++z)
        for (int x = -8; x < 8; ++x) grid_->cells[game::CellGrid::cellIndex({x, y, z})] = 0;
    grid_->generated = grid_->cells;
  }
  static void TearDownTestSuite() { grid_.reset(); }
  static Pile pile(std::uint32_t id, glm::vec3 at, int coal, int iron = 0) {
    Pile p;
    p.id = id;
    p.position = at;
    p.contents[1] = static_cast<std::uint16_t>(coal);
    p.contents[2] = static_cast<std::uint16_t>(iron);
    game::spawnPebbles(p);
    return p;
  }
  static void run(std::vector<Pile>& piles, int frames, game::PebbleWorld& w, float dt = 1.0f / 60.0f) {
    for (int f = 0; f < frames; ++f) game::stepPebblePiles(piles, *grid_, dt, w);
  }
  static std::unique_ptr<game::CellGrid> grid_;
};
std::unique_ptr<game::CellGrid> PebbleRoom::grid_;

int kindCount(const Pile& p, int kind) {
  return static_cast<int>(std::count_if(p.pebbles.begin(), p.pebbles.end(), [&](const Pebble& q) { return q.kind == kind; }));
}

TEST_F(PebbleRoom, TenCoalOnAFlatFloorSleepWithinFiveSecondsOutOfTheRock) {
  std::vector<Pile> piles = {pile(7, {0.3f, -9.2f, 0.4f}, 10)};
  game::PebbleWorld w;
  int frames = 0;
  while (!piles[0].settled && frames < 300) {
    run(piles, 1, w);
    ++frames;
  }
  EXPECT_TRUE(piles[0].settled) << "still awake after 5 s";
  ASSERT_EQ(piles[0].pebbles.size(), 10u);
  for (const Pebble& p : piles[0].pebbles) {
    EXPECT_TRUE(p.asleep);
    EXPECT_FALSE(grid_->insideRock(p.position));
    EXPECT_GT(p.position.y, -10.0f);
    EXPECT_LT(p.position.y, -9.5f);
  }
  EXPECT_NEAR(piles[0].position.y, -10.0f, 0.05f);
}

TEST_F(PebbleRoom, TwoPeersFromTheSameEventsHoldTheSamePebbles) {
  auto world = [&] {
    return std::vector<Pile>{pile(3, {0.0f, -9.0f, 0.0f}, 40, 30), pile(4, {0.25f, -8.5f, 0.1f}, 25, 5)};
  };
  std::vector<Pile> a = world(), b = world();
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].pebbles, b[i].pebbles);
  game::PebbleWorld wa, wb;
  for (int f = 0; f < 120; ++f) {
    // Frame lengths vary as on a real machine; both peers see the same.
    const float dt = (f % 3 == 0) ? 0.021f : 0.013f;
    game::stepPebblePiles(a, *grid_, dt, wa);
    game::stepPebblePiles(b, *grid_, dt, wb);
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].pebbles.size(), b[i].pebbles.size());
    EXPECT_EQ(0, std::memcmp(a[i].pebbles.data(), b[i].pebbles.data(), a[i].pebbles.size() * sizeof(Pebble)));
  }
}

TEST_F(PebbleRoom, TheContactGridGivesWhatTestingEveryPebbleGives) {
  auto world = [&] {
    return std::vector<Pile>{pile(11, {0.0f, -8.0f, 0.0f}, 120, 40), pile(12, {0.4f, -7.0f, 0.0f}, 60),
                             pile(13, {3.0f, -9.0f, 3.0f}, 30)};
  };
  std::vector<Pile> grid = world(), every = world();
  game::PebbleWorld wg, we;
  we.everyPebble = true;
  for (int f = 0; f < 90; ++f) {
    game::stepPebblePiles(grid, *grid_, 1.0f / 60.0f, wg);
    game::stepPebblePiles(every, *grid_, 1.0f / 60.0f, we);
  }
  for (std::size_t i = 0; i < grid.size(); ++i) EXPECT_EQ(grid[i].pebbles, every[i].pebbles) << "pile " << i;
}

TEST_F(PebbleRoom, SyncKeepsTheLimitAndRemovesTheLastOfAKindFirst) {
  Pile p = pile(9, {0.0f, -9.9f, 0.0f}, 200, 50);
  EXPECT_EQ(kindCount(p, 1), 160);
  EXPECT_EQ(kindCount(p, 2), 0);
  const std::vector<Pebble> before = p.pebbles;
  p.contents[1] = 100;
  game::syncPebbles(p, *grid_);
  ASSERT_EQ(p.pebbles.size(), 150u);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 100, p.pebbles.begin()));
  EXPECT_EQ(kindCount(p, 2), 50);
  for (std::size_t i = 100; i < 150; ++i) {
    // New ones lie on the floor, flat, at rest speed.
    EXPECT_GT(p.pebbles[i].position.y, -10.0f);
    EXPECT_EQ(p.pebbles[i].velocity, glm::vec3(0.0f));
  }
  EXPECT_FALSE(p.settled);
  // Whatever the counts, never above 160.
  p.contents[1] = 60000;
  p.contents[3] = 60000;
  game::syncPebbles(p, *grid_);
  EXPECT_EQ(p.pebbles.size(), game::kMaxPebblesPerPile);
  EXPECT_EQ(game::pebbleCount(p), 160);
}

TEST_F(PebbleRoom, ArrivalFrameIsNotSteppedAndASlowFrameStepsAtMostSix) {
  std::vector<Pile> piles = {pile(5, {0.0f, -8.0f, 0.0f}, 4)};
  const std::vector<Pebble> start = piles[0].pebbles;
  game::PebbleWorld w;
  game::PebbleStats s = game::stepPebblePiles(piles, *grid_, 0.2f, w);
  EXPECT_EQ(s.steps, 0);
  EXPECT_EQ(piles[0].pebbles, start);
  s = game::stepPebblePiles(piles, *grid_, 0.2f, w);
  EXPECT_EQ(s.steps, 6 * 4);
  EXPECT_FLOAT_EQ(piles[0].stepTime, 0.0f);
}

TEST_F(PebbleRoom, APebbleInsideRockIsWalkedOutAndCounted) {
  Pile p;
  p.id = 21;
  Pebble q;
  q.kind = 2;
  // 0.3 m inside the room's wall at x = 4 m, clear of any surface triangle.
  q.position = {4.3f, -8.0f, 0.0f};
  p.pebbles = {q};
  p.contents[2] = 1;
  p.stepTime = 0.0f;
  std::vector<Pile> piles = {p};
  game::PebbleWorld w;
  const game::PebbleStats s = game::stepPebblePiles(piles, *grid_, 1.0f / 60.0f, w);
  EXPECT_EQ(s.pulled, 1);
  EXPECT_EQ(s.lastPulledPile, 21u);
  EXPECT_LT(game::densityAt(*grid_, piles[0].pebbles[0].position), 0.35f);
  EXPECT_LT(piles[0].pebbles[0].position.x, 4.3f);
  // Deep in solid rock there is no way out within 2 m: left where it is.
  Pebble deep;
  deep.position = {30.0f, -40.0f, 30.0f};
  EXPECT_FALSE(game::pullPebbleOut(deep, *grid_));
  EXPECT_EQ(deep.position, glm::vec3(30.0f, -40.0f, 30.0f));
}

// Digging near a pebble still sliding to the host's rest place wakes it
// like any other: it stops sliding and falls from where it is.
TEST_F(PebbleRoom, DiggingWakesASlidingPebbleOutOfItsSlide) {
  Pile p;
  p.id = 31;
  p.contents[1] = 2;
  p.stepTime = 0.0f;
  Pebble sliding;
  sliding.kind = 1;
  sliding.position = {0.0f, -9.0f, 0.0f};
  sliding.asleep = 1;
  sliding.correcting = 1;
  sliding.target = {1.0f, -9.0f, 0.0f};
  Pebble far = sliding;
  far.position = {3.0f, -9.0f, 0.0f};
  far.target = {3.5f, -9.0f, 0.0f};
  p.pebbles = {sliding, far};
  EXPECT_EQ(game::wakePebbles(p, {0.0f, -9.2f, 0.0f}, 1.2f), 1);
  EXPECT_TRUE(p.pebbles[0].awake());
  EXPECT_FALSE(p.pebbles[0].correcting);
  EXPECT_TRUE(p.pebbles[1].correcting) << "beyond the radius";
  std::vector<Pile> piles = {p};
  game::PebbleWorld w;
  const game::PebbleStats s = game::stepPebblePiles(piles, *grid_, 1.0f / 60.0f, w);
  EXPECT_EQ(s.steps, 1);
  EXPECT_LT(piles[0].pebbles[0].velocity.y, 0.0f) << "falls";
  EXPECT_NEAR(piles[0].pebbles[0].position.x, 0.0f, 0.01f) << "no longer slides toward the old rest place";
}

TEST(PebbleBottom, APebbleBelowTheCavesBottomLiesThereAsleep) {
  auto empty = std::make_unique<game::CellGrid>();  // all air down to the bedrock at -160 m
  Pile p;
  p.id = 2;
  p.contents[1] = 2;
  Pebble landing, below;
  landing.kind = below.kind = 1;
  landing.position = {0.0f, -159.0f, 0.0f};
  below.position = {3.0f, -161.0f, 0.0f};
  p.pebbles = {landing, below};
  p.stepTime = 0.0f;
  std::vector<Pile> piles = {p};
  game::PebbleWorld w;
  for (int f = 0; f < 120; ++f) game::stepPebblePiles(piles, *empty, 1.0f / 60.0f, w);
  const float hh = game::pebbleParams(1).halfHeight;
  EXPECT_TRUE(piles[0].pebbles[1].asleep);
  EXPECT_FLOAT_EQ(piles[0].pebbles[1].position.y, -160.0f + hh);
  // The other lands on the bedrock's surface and sleeps there.
  EXPECT_TRUE(piles[0].pebbles[0].asleep);
  EXPECT_NEAR(piles[0].pebbles[0].position.y, -160.0f + hh, 0.01f);
}

TEST(PebbleShapes, DrawsAndOrientationsFollowTheirRules) {
  // The pile generator: S += G, then the finaliser of S + G.
  game::PileDraws d{0};
  EXPECT_EQ(d.next(), game::mix64(game::kGolden));
  // Lying on a normal turns the local up onto it.
  game::PileDraws r{12345};
  for (int i = 0; i < 20; ++i) {
    const game::Quat q = game::randomOrientation(r);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    const game::Quat flat = game::alignToNormal(q, {0.0f, 1.0f, 0.0f});
    // The local y axis after the turn is straight up or straight down.
    const float upY = 1.0f - 2.0f * (flat.x * flat.x + flat.z * flat.z);
    EXPECT_NEAR(std::fabs(upY), 1.0f, 1e-4f);
  }
  EXPECT_EQ(game::pebbleParams(1).halfWidth, 0.15f);
  EXPECT_EQ(game::pebbleParams(3).halfHeight, 0.05f);
  EXPECT_EQ(game::pebbleParams(7).friction, 0.3f);
}

}  // namespace
