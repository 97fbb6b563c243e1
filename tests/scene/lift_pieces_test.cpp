// The crate's and the Storehouse's pieces on a fixed clock: what flies, when,
// from where to where, what sounds, and what simply appears.
#include "scene/lift_pieces.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <map>
#include <utility>

#include "game/game_fixture.h"
#include "scene/lift_drawing.h"

namespace {

using render::FlyingPiece;
using render::PieceSound;

// One call of the sound callback, kept in the order of that callback's arguments so the test can
// check what was played, where and how.
struct Heard {
  PieceSound sound;
  glm::vec3 at;
  float volume, pitch;
};

// Stands in for the running game: the players' places, the list that flying pieces go into and a
// record of the sounds. The callbacks below capture this, so a Scene must stay alive and in place
// while they are in use.
struct Scene {
  std::map<int, glm::vec3> players{{0, {0.0f, 1.0f, 3.0f}}, {1, {-4.0f, 1.0f, 3.0f}}};
  std::vector<FlyingPiece> flying;
  std::vector<Heard> heard;
  render::AnchorFn anchor() {
    // The animal is looked up before the slot, so a piece carried by animal 77 starts at the
    // animal even when the notice names a player too. A negative or unknown slot gives no anchor.
    // The map is read at each call, so erasing a player takes effect at once.
    return [this](int slot, std::int32_t animal) -> std::optional<glm::vec3> {
      if (animal == 77) return glm::vec3(2.0f, 1.0f, 2.0f);
      const auto it = players.find(slot);
      if (slot < 0 || it == players.end()) return std::nullopt;
      return it->second;
    };
  }
  render::PieceSoundFn sound() {
    return [this](PieceSound s, const glm::vec3& at, float v, float p) { heard.push_back({s, at, v, p}); };
  }
};

// A positive count puts pieces into the crate and a negative one takes them out.
game::CrateNotice load(int slot, int kind, int count, std::uint32_t animal = 0) { return {slot, animal, static_cast<std::uint8_t>(kind), count}; }

void expectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// --- The crate ---------------------------------------------------------------

TEST(CratePieces, SixtyCoalAtOnceFlyFortyAndShowAllSixty) {
  Scene s;
  render::CrateShow show;
  game::ItemCounts crate;
  crate[1] = 60;
  // The cage hangs at y -13.68, the tip progress of -1 leaves the crate standing on it, and the
  // clock reads 10 s.
  render::cratePiecesTick(show, {load(0, 1, 60)}, crate, -13.68f, -1.0f, 10.0, s.anchor(), s.flying, s.sound());
  EXPECT_EQ(show.shown.size(), 60u);
  ASSERT_EQ(s.flying.size(), 40u);
  // Only the first 40 of the 60 pieces fly, into slots 0..39; the other 20 are just counted as
  // shown.
  for (int i = 0; i < 40; ++i) {
    const FlyingPiece& f = s.flying[static_cast<std::size_t>(i)];
    // The starts are spread over 0.7 s: 0.7 / 40 = 0.0175 s apart, the last piece leaving at
    // 0.6825 s.
    EXPECT_NEAR(f.delay, i * 0.0175f, 1e-6f);
    EXPECT_TRUE(f.lands);
    EXPECT_EQ(f.targetCrateSlot, i);
    EXPECT_EQ(f.sourceSlot, 0);
    EXPECT_EQ(f.startScale, 0.3f);
    EXPECT_EQ(f.endScale, 1.0f);
    EXPECT_EQ(f.arcHeight, 0.45f);
    // From the player's anchor to the piece's slot on the cage.
    const glm::vec3 slot = glm::vec3(render::crateTransform(-13.68f, -1.0f) * glm::vec4(render::cratePiecePosition(i, 60), 1.0f));
    expectNear(f.endPoint, slot);
    // The flight takes 0.3 s plus 0.07 s a metre, with the distance capped at 6 m. The player is
    // more than 14 m above the cage here, so the cap holds and each piece flies 0.72 s.
    EXPECT_NEAR(f.flightTime, std::min(glm::distance(s.players[0], slot), 6.0f) * 0.07f + 0.3f, 1e-5f);
  }
  ASSERT_EQ(s.heard.size(), 1u);
  EXPECT_EQ(s.heard[0].sound, PieceSound::Clatter);
  // The clatter comes from half a metre above the crate's floor: -13.68 + 0.5 = -13.18.
  expectNear(s.heard[0].at, {-1.3f, -13.18f, -1.3f});
  EXPECT_EQ(s.heard[0].volume, 0.6f);
  EXPECT_EQ(s.heard[0].pitch, 0.9f);
}

TEST(CratePieces, TakingOutFliesTheLastPiecesOfTheKindToThePlayer) {
  Scene s;
  render::CrateShow show;
  game::ItemCounts crate;
  crate[1] = 5;
  crate[2] = 5;
  // Coal is named first, so it fills places 0..4 and iron 5..9; the order of the notices decides
  // which pieces leave later.
  render::cratePiecesTick(show, {load(1, 1, 5), load(1, 2, 5)}, crate, 0.0f, -1.0f, 0.0, s.anchor(), s.flying, s.sound());
  // Loading has filled both lists; without clearing them the counts below would include its pieces
  // and sounds.
  s.flying.clear();
  s.heard.clear();
  crate[2] = 0;
  crate[1] = 3;
  // The iron notice runs first and removes places 9 down to 5. The coal notice then finds its last
  // pieces at 4 and 3, which leaves three coal shown.
  render::cratePiecesTick(show, {load(1, 2, -5), load(1, 1, -2)}, crate, 0.0f, -1.0f, 0.5, s.anchor(), s.flying, s.sound());
  ASSERT_EQ(s.flying.size(), 7u);
  // Iron came in last (shown 5..9); its pieces leave from the end.
  EXPECT_EQ(s.flying[0].sourceCrateSlot, 9);
  EXPECT_EQ(s.flying[4].sourceCrateSlot, 5);
  EXPECT_EQ(s.flying[5].sourceCrateSlot, 4);
  for (const FlyingPiece& f : s.flying) {
    EXPECT_FALSE(f.lands);
    EXPECT_EQ(f.targetSlot, 1);
    EXPECT_EQ(f.startScale, 1.0f);
    EXPECT_EQ(f.endScale, 0.25f);
  }
  EXPECT_EQ(show.shown, (std::vector<std::uint8_t>{1, 1, 1}));
  // One sound for each notice, however many pieces it moves; taking out sounds higher than
  // loading, 1.1 against 0.9.
  ASSERT_EQ(s.heard.size(), 2u);
  EXPECT_EQ(s.heard[0].pitch, 1.1f);
}

TEST(CratePieces, WoodHayAndFleeceFlyToTheFillSurfaceAndAreNotShownAsPieces) {
  Scene s;
  render::CrateShow show;
  game::ItemCounts crate;
  crate[6] = 3;
  crate[9] = 2;
  render::cratePiecesTick(show, {load(0, 6, 3, 77), load(0, 9, 2)}, crate, 0.0f, -1.0f, 0.0, s.anchor(), s.flying, s.sound());
  EXPECT_TRUE(show.shown.empty());
  ASSERT_EQ(s.flying.size(), 5u);
  // Slot -2 is no place of its own but the middle of the surface of the pieces lying in the crate,
  // so the endpoint rises with the fill.
  EXPECT_EQ(s.flying[0].targetCrateSlot, -2);
  EXPECT_EQ(s.flying[0].sourceAnimal, 77) << "from the animal that carried it";
  EXPECT_EQ(s.flying[3].sourceSlot, 0);
  expectNear(render::cratePiecePosition(-2, 0), {0.0f, 0.19f, 0.0f});
  // A layer holds 25 pieces, so 26 reach into a second one: 2 x 0.085 + 0.19 = 0.36 m. The 500
  // below would need 20 layers, but the height stops at seven.
  expectNear(render::cratePiecePosition(-2, 26), {0.0f, 2 * 0.085f + 0.19f, 0.0f});
  expectNear(render::cratePiecePosition(-1, 500), {0.0f, 7 * 0.085f + 0.19f, 0.0f});
}

TEST(CratePieces, AJoiningClientSeesTheCratesPiecesAtOnce) {
  // Nothing flew: the pieces come with the town record alone.
  Scene s;
  render::CrateShow show;
  game::ItemCounts crate;
  crate[1] = 120;
  crate[3] = 80;
  // With no notice there is nothing to fly or to wait for, so the very first call takes the counts
  // over whole.
  render::cratePiecesTick(show, {}, crate, 0.0f, -1.0f, 0.0, s.anchor(), s.flying, s.sound());
  EXPECT_EQ(show.shown.size(), 200u);
  EXPECT_TRUE(s.flying.empty());
  EXPECT_TRUE(s.heard.empty());
  // Placed pieces stop at 175 (7 layers); a joined crate emptied by a tip
  // loses its pieces at once too.
  expectNear(render::cratePiecePosition(300, 200), render::cratePiecePosition(174, 200));
  crate = {};
  // Only 0.1 s has passed, far less than the quiet time the next test waits for; that wait matters
  // only after a notice.
  render::cratePiecesTick(show, {}, crate, 0.0f, -1.0f, 0.1, s.anchor(), s.flying, s.sound());
  EXPECT_TRUE(show.shown.empty());
}

TEST(CratePieces, CountsCatchUpOnlyAfterTheCrateIsQuiet) {
  Scene s;
  render::CrateShow show;
  game::ItemCounts crate;
  crate[1] = 4;
  // The crate holds four pieces but the notice explains only two, so the shown count lags behind
  // until the crate has been quiet.
  render::cratePiecesTick(show, {load(0, 1, 2)}, crate, 0.0f, -1.0f, 5.0, s.anchor(), s.flying, s.sound());
  EXPECT_EQ(show.shown.size(), 2u) << "busy: the two that flew";
  // The notice came at 5.0 s, so the quiet time of 1.5 s ends at 6.5 s; the calls at 6.4 and 6.6
  // lie on either side of it.
  render::cratePiecesTick(show, {}, crate, 0.0f, -1.0f, 6.4, s.anchor(), s.flying, s.sound());
  EXPECT_EQ(show.shown.size(), 2u);
  render::cratePiecesTick(show, {}, crate, 0.0f, -1.0f, 6.6, s.anchor(), s.flying, s.sound());
  EXPECT_EQ(show.shown.size(), 4u) << "quiet for 1.5 s";
}

// Below 0 the crate is not tipping and stands as at 0 and 1. In between it rises to y 4.55, moves
// out to x -4.2, turns over there, and comes back the same way.
TEST(CratePieces, TheCratesPathWhileItTips) {
  struct Case {
    float p;
    glm::vec3 origin;
  };
  // The crate's floor point (0, 0, 0) in the world along the tip.
  const Case cases[] = {
      {-1.0f, {-1.3f, -5.0f, -1.3f}},
      {0.0f, {-1.3f, -5.0f, -1.3f}},
      {0.25f, {-1.3f, 4.55f, -1.3f}},
      {0.42f, {-4.2f, 4.55f, -1.3f}},
      {0.72f, {-4.2f, 4.55f, -1.3f}},
      {0.85f, {-1.3f, 4.55f, -1.3f}},
      {1.0f, {-1.3f, -5.0f, -1.3f}},
  };
  for (const Case& c : cases) {
    // These moments are ones at which the crate is upright, so the floor point shows the travel
    // alone, without the turn about the pivot.
    const glm::vec3 at(render::crateTransform(-5.0f, c.p) * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    expectNear(at, c.origin, 1e-4f);
  }
  // Turned over by 2 rad at 0.55 .. 0.62, about the pivot 0.3 m up.
  const glm::mat4 over = render::crateTransform(0.0f, 0.58f);
  // With w = 0 this is a direction, so the crate's travel drops out and only its turn is left.
  const glm::vec3 up(over * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
  // A turn by a about z takes (0, 1, 0) to (-sin a, cos a, 0), so this gives back a. At 2 rad, cos
  // a is about -0.42: the open top points downwards and towards -x.
  EXPECT_NEAR(std::atan2(-up.x, up.y), 2.0f, 1e-4f);
}

// --- The Storehouse -------------------------------------------------------------

struct Yard {
  Scene s;
  render::StorehouseShow show;
  game::ItemCounts stock;
  render::StorehouseInput in;
  // The input keeps a pointer to this object's own stock, so a Yard must not be copied or moved:
  // the copy would go on reading the old one's stock. The crate is fixed at 0.55 of its tip,
  // turned over and pouring.
  Yard() {
    in.stock = &stock;
    in.finished = true;
    in.eyeY = 1.5f;
    in.crate = render::crateTransform(0.0f, 0.55f);
    tick({});  // the first frame shows what is there
  }
  // Runs one frame. Tests change the stock first and then pass the notices that explain the
  // change; a change without a notice is handled in another way.
  void tick(std::vector<game::ItemNotice> notices, float dt = 0.016f) {
    render::storehouseTick(show, notices, in, dt, s.anchor(), s.flying, s.sound());
  }
};

TEST(StorehousePieces, ThirtyCoalFromTheCrateComeDownTheCoalBinsChute) {
  Yard y;
  y.stock[1] = 30;
  // Slot -1 names no player: the goods come out of the tipped crate and so take the chute.
  y.tick({{-1, 1, 30}});
  ASSERT_EQ(y.s.flying.size(), 30u);
  // The pouring point is given in the crate's own space and carried along by its tipped transform;
  // the pieces start scattered within 0.4 m of it.
  const glm::vec3 pour(y.in.crate * glm::vec4(-0.3f, 0.5f, 0.0f, 1.0f));
  for (int j = 0; j < 30; ++j) {
    const FlyingPiece& f = y.s.flying[static_cast<std::size_t>(j)];
    EXPECT_EQ(f.viaCount, 3);
    EXPECT_EQ(f.targetBin, 0);
    // Pouring keeps a fixed gap of 0.06 s instead of squeezing all starts into 0.7 s, so the 30th
    // piece starts after 1.74 s.
    EXPECT_NEAR(f.delay, j * 0.06f, 1e-6f);
    EXPECT_GE(f.flightTime, 1.3f);
    EXPECT_LE(f.flightTime, 1.6f);
    EXPECT_NEAR(f.via[2].y, 1.13f, 1e-6f);
    EXPECT_NEAR(f.via[2].z, 0.85f, 1e-6f);
    EXPECT_LE(glm::distance(f.position, pour), 0.4f);
    expectNear(f.endPoint, y.show.heaps[0].pebblePosition(j));
  }
  ASSERT_EQ(y.s.heard.size(), 1u);
  EXPECT_EQ(y.s.heard[0].sound, PieceSound::Grit);
  expectNear(y.s.heard[0].at, {-4.2f, 4.2f, -1.2f});
  EXPECT_EQ(y.s.heard[0].volume, 0.8f);
  EXPECT_EQ(y.s.heard[0].pitch, 1.1f);
  EXPECT_EQ(y.show.heaps[0].count(), 0) << "the heap itself grows as they are drawn";

  // While they come down the chute the bin shakes.
  render::ageFlyingPieces(y.s.flying, 0.6f, y.s.anchor());
  y.tick({});
  EXPECT_EQ(y.show.shake[0], 0.5f - 0.016f + 0.016f);
  // What the heap shows: the stock less what still flies.
  render::StorehouseDrawInput d;
  d.stock = &y.stock;
  d.flying = &y.s.flying;
  EXPECT_EQ(render::shownAtSpot(0, d), 30 - static_cast<int>(y.s.flying.size()));
}

TEST(StorehousePieces, StoringTakingAndUnexplainedChanges) {
  Yard y;
  // A player stores 12 iron: they fly from the player into the iron bin.
  y.stock[2] = 12;
  y.tick({{1, 2, 12}});
  ASSERT_EQ(y.s.flying.size(), 12u);
  EXPECT_EQ(y.s.flying[0].sourceSlot, 1);
  EXPECT_EQ(y.s.flying[0].startScale, 0.3f);
  EXPECT_EQ(y.s.flying[0].viaCount, 0);
  // Sharing 0.7 s among 12 pieces would give 0.058 s, so the upper limit of 0.05 s applies; the
  // shared time only takes over from 15 pieces on.
  EXPECT_NEAR(y.s.flying[1].delay, std::min(0.7f / 12.0f, 0.05f), 1e-6f);
  ASSERT_EQ(y.s.heard.size(), 1u);
  EXPECT_EQ(y.s.heard[0].sound, PieceSound::Clatter);
  expectNear(y.s.heard[0].at, render::storehouseSpotPosition(1));
  y.s.flying.clear();
  y.s.heard.clear();

  // Player 0 takes 5: the newest five leave the heap for the player and
  // the bin shakes.
  y.stock[2] = 7;
  y.tick({{0, 2, -5}});
  ASSERT_EQ(y.s.flying.size(), 5u);
  EXPECT_EQ(y.s.flying[0].targetSlot, 0);
  EXPECT_FALSE(y.s.flying[0].lands);
  // The heap held twelve pieces, numbered 0..11, so the newest and first to leave is number 11.
  expectNear(y.s.flying[0].position, y.show.heaps[1].pebblePosition(11));
  EXPECT_EQ(y.show.shake[1], 0.9f);
  y.s.flying.clear();

  // Changes nobody explained: a gain simply appears, a loss sinks away.
  y.stock[6] = 10;
  // No notice comes with this gain, so the ten pieces are there without a flight.
  y.tick({});
  EXPECT_TRUE(y.s.flying.empty());
  y.stock[6] = 8;
  y.tick({});
  ASSERT_EQ(y.s.flying.size(), 2u);
  // A lost piece shrinks to nothing while it sinks 5 cm, and it flies to nobody.
  EXPECT_EQ(y.s.flying[0].endScale, 0.0f);
  EXPECT_EQ(y.s.flying[0].flightTime, 0.5f);
  expectNear(y.s.flying[0].endPoint, y.s.flying[0].position - glm::vec3(0.0f, 0.05f, 0.0f));
}

TEST(StorehousePieces, ABigRecordFliesFortyAndNothingFliesFromDeepBelow) {
  Yard y;
  y.stock[1] = 300;
  y.tick({{-1, 1, 300}});
  EXPECT_EQ(y.s.flying.size(), 40u);
  // The limit of 40 is on flights alone; the shown count takes in the whole record at once.
  EXPECT_EQ(y.show.shownCounts[0], 300);
  y.s.flying.clear();
  y.in.eyeY = -25.0f;
  y.stock[1] = 340;
  // With the eye at y -25 the flights are skipped, but the count must still follow the stock, or
  // the 40 pieces would look like an unexplained gain later.
  y.tick({{0, 1, 40}});
  EXPECT_TRUE(y.s.flying.empty());
  EXPECT_EQ(y.show.shownCounts[0], 340);
  // Unused stock moves are forgotten after 2 s.
  y.in.eyeY = 1.5f;
  // The stock does not change, so this notice matches nothing and stays pending; the two frames
  // add up to 2.5 s, past the 2 s limit.
  y.tick({{0, 2, 3}}, 1.0f);
  y.tick({}, 1.5f);
  EXPECT_TRUE(y.show.pending.empty());
}

// --- Flight ------------------------------------------------------------------

TEST(FlyingPieces, PosesAlongTheFlight) {
  Scene s;
  FlyingPiece f;
  f.kind = 1;
  f.sourceSlot = 0;
  f.lands = true;
  f.endPoint = {0.0f, 0.0f, 0.0f};
  f.delay = 0.2f;
  f.flightTime = 1.0f;
  f.startScale = 0.3f;
  f.endScale = 1.0f;
  f.arcHeight = 0.45f;
  const glm::mat4 crate(1.0f);
  // The age is still 0, below the delay of 0.2 s, so there is no pose to draw.
  EXPECT_FALSE(render::flyingPiecePose(f, s.anchor(), crate, 0)) << "waiting in the player's hands";
  f.age = 0.2f;
  auto pose = render::flyingPiecePose(f, s.anchor(), crate, 0);
  ASSERT_TRUE(pose);
  expectNear(pose->position, s.players[0]);
  EXPECT_NEAR(pose->scale, 0.3f, 1e-6f);
  // Half of the flight is over: (0.7 - 0.2) / 1.0 = 0.5. The easing gives 1 - 0.5 x 0.5 = 0.75 of
  // the way, the arc is at its top of 0.45 m, and the piece has already grown to full size.
  f.age = 0.7f;
  pose = render::flyingPiecePose(f, s.anchor(), crate, 0);
  const float e = 1.0f - 0.25f;  // eased into the crate
  expectNear(pose->position, s.players[0] * (1.0f - e) + glm::vec3(0.0f, 0.45f, 0.0f));
  EXPECT_NEAR(pose->scale, 1.0f, 1e-6f);
  f.age = 1.2f;
  expectNear(render::flyingPiecePose(f, s.anchor(), crate, 0)->position, f.endPoint);

  // With via points it runs the path; at the start it waits at its start.
  FlyingPiece chute;
  chute.position = {0.0f, 4.0f, 0.0f};
  // The legs from start to end measure 2, 1, 1 and 1 m, 5 m in all; progress runs over that whole
  // length, not leg by leg.
  chute.via = {glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, 2.0f, 1.0f), glm::vec3(0.0f, 1.0f, 1.0f)};
  chute.viaCount = 3;
  chute.endPoint = {0.0f, 0.0f, 1.0f};
  chute.lands = true;
  chute.flightTime = 1.0f;
  chute.delay = 0.5f;
  // Unlike a piece in a player's hands, one with via points has a pose before its delay is over:
  // it lies at its start.
  expectNear(render::flyingPiecePose(chute, s.anchor(), crate, 0)->position, chute.position);
  chute.age = 1.5f;
  expectNear(render::flyingPiecePose(chute, s.anchor(), crate, 0)->position, chute.endPoint);
  chute.age = 0.5f + 0.5f;  // 0.65/4 + 0.35/2 = 0.3375 of 5 m: 1.6875 m down the first leg
  expectNear(render::flyingPiecePose(chute, s.anchor(), crate, 0)->position, {0.0f, 4.0f - 1.6875f, 0.0f});
}

TEST(FlyingPieces, ArrivedOrOrphanedPiecesAreDropped) {
  Scene s;
  std::vector<FlyingPiece> list(3);
  list[0].lands = true;
  list[0].flightTime = 0.5f;
  list[1].targetSlot = 1;
  list[1].flightTime = 5.0f;
  list[2].targetSlot = 4;  // nobody there
  list[2].flightTime = 5.0f;
  render::ageFlyingPieces(list, 0.1f, s.anchor());
  ASSERT_EQ(list.size(), 2u);
  // The ages add up to 0.5 s, just the flight time of the landing piece: it goes on reaching that
  // time, not only after passing it.
  render::ageFlyingPieces(list, 0.4f, s.anchor());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].targetSlot, 1);
  s.players.erase(1);
  render::ageFlyingPieces(list, 0.1f, s.anchor());
  EXPECT_TRUE(list.empty()) << "its taker left";
}

}  // namespace

// --- Through the host's rules -------------------------------------------------

namespace {

TEST(CratePieces, ALoadThroughTheHostsRulesFliesIntoTheCrateAndTipsIntoTheBin) {
  game_test::HostGame host({1});
  game::Game& g = host.game;
  g.world.town.liftLevel = 1;
  // Cage and target are both at the top, so the lift stands still and the crate can be loaded and
  // tipped there.
  g.lift.cageY = g.lift.targetY = 0.0f;
  town::Site store;
  store.building = static_cast<std::uint8_t>(town::Building::Storehouse);
  store.finished = true;
  g.world.town.sites.push_back(store);
  host.player(1).position = {-1.3f, 0.0f, -0.5f};
  host.player(1).pack[1] = 12;
  host.fromSlot(1, game::actionMessage(game::ActionCode::LoadCrate));
  ASSERT_EQ(g.world.town.crate[1], 12);

  Scene s;
  s.players[1] = host.player(1).position + glm::vec3(0.0f, 1.0f, 0.0f);
  render::CrateShow show;
  // Taking the notices out with exchange leaves the list empty, so no notice is seen twice; the
  // loop below does the same with the item notices.
  render::cratePiecesTick(show, std::exchange(g.crateNotices, {}), g.world.town.crate, g.lift.cageY, g.tipProgress(), 0.0,
                          s.anchor(), s.flying, s.sound());
  EXPECT_EQ(show.shown.size(), 12u);
  ASSERT_EQ(s.flying.size(), 12u);
  EXPECT_EQ(s.flying[0].sourceSlot, 1);
  EXPECT_EQ(s.heard.size(), 1u);

  // The loaded crate waits 1.5 s at the top, tips, and at 55 % of 4 s its
  // coal goes down the coal bin's chute.
  render::StorehouseShow yard;
  render::StorehouseInput in;
  in.stock = &g.world.town.stock;
  in.finished = true;
  in.eyeY = 1.5f;
  // The pieces that flew into the crate are dropped, so that only those from the tip are counted.
  s.flying.clear();
  int chute = 0;
  float when = -1.0f;
  // The loop ends at the first step with pieces in the chute, so they are counted once. The 400
  // steps, 8 s, only bound the run if none ever come.
  for (int step = 0; step < 400 && when < 0.0f; ++step) {
    g.update(0.02f);
    // Set after the update, so the pieces start from the crate as it stands in this same step.
    in.crate = render::crateTransform(g.lift.cageY, g.tipProgress());
    render::storehouseTick(yard, std::exchange(g.itemNotices, {}), in, 0.02f, s.anchor(), s.flying, s.sound());
    for (const FlyingPiece& f : s.flying) chute += f.viaCount == 3 && f.targetBin == 0;
    if (chute > 0) when = 0.02f * static_cast<float>(step + 1);
  }
  EXPECT_EQ(chute, 12);
  // 1.5 + 2.2 = 3.7 s, within two and a half steps of 0.02 s.
  EXPECT_NEAR(when, 1.5f + 0.55f * 4.0f, 0.05f);
  // The loop stopped as the pieces set off, so the goods change from crate to stock when the
  // pouring starts, not when the pieces land.
  EXPECT_EQ(g.world.town.stock[1], 12);
  EXPECT_EQ(g.world.town.crate.total(), 0u);
}

}  // namespace
