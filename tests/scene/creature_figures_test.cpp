// The animals' and the trader's figures: sizes by species, fleece and age,
// the halter of tame animals, and which animals a trader leads on a rope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "scene/creature_figures.h"

namespace {

using game::Creature;
using game::CreatureState;

// The extent of the first box (36 vertices) of a figure: its body.
glm::vec3 bodySize(const render::VertexList& list) {
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (std::size_t i = 0; i < 36 && i < list.size(); ++i) {
    lo = glm::min(lo, list[i].position);
    hi = glm::max(hi, list[i].position);
  }
  return hi - lo;
}

Creature animal(std::uint8_t species, CreatureState state) {
  Creature c;
  c.id = 5;
  c.species = species;
  c.state = static_cast<std::uint8_t>(state);
  return c;
}

void expectNear(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(CreatureFigure, BodiesBySpeciesFleeceAndAge) {
  render::CreaturePose pose;
  render::VertexList guanaco, alpaca, newborn;
  render::drawCreature(guanaco, animal(1, CreatureState::Roaming), pose);
  expectNear(bodySize(guanaco), {0.4f, 0.45f, 1.35f});
  render::drawCreature(alpaca, animal(0, CreatureState::Roaming), pose);
  expectNear(bodySize(alpaca), {0.42f + 0.1f, 0.42f + 0.1f, 1.1f + 0.1f});
  pose.growth = 0.0f;
  pose.fleece = 0.0f;
  render::drawCreature(newborn, animal(1, CreatureState::Roaming), pose);
  expectNear(bodySize(newborn), 0.55f * glm::vec3(0.4f, 0.45f, 1.35f));
  // A guanaco's head and muzzle are in its face colour; a fleecy alpaca's
  // head is in its coat.
  auto faceBoxes = [](const render::VertexList& list) {
    return std::count_if(list.begin(), list.end(), [](const auto& v) { return v.color == glm::vec3(0.42f); }) / 36;
  };
  EXPECT_EQ(faceBoxes(guanaco), 2);
  const Creature grown = animal(0, CreatureState::Roaming);
  const glm::vec3 coat = render::coatColor(grown);
  const glm::vec3 head = alpaca[15 * 36].color;  // body, tail, 4 x 3 leg parts, neck, then the head
  EXPECT_EQ(head, coat);

  // With adult_expeditions of 1 a newborn is adult at once.
  tuning::Table table;
  ASSERT_TRUE(table.parse("guanaco.adult_expeditions = 1\n", nullptr));
  game::Game g(table);
  g.world.creatures.push_back(animal(1, CreatureState::Roaming));
  g.world.creatures[0].birthExpedition = g.world.expedition;
  render::VertexList lit, glow;
  std::vector<render::Light> lights;
  render::drawCreatures(g, {}, lit, glow, lights);
  expectNear(bodySize(lit), {0.4f, 0.45f, 1.35f});
  // With the default four expeditions it starts small.
  const tuning::Table defaults;
  game::Game h(defaults);
  h.world.creatures = g.world.creatures;
  lit.clear();
  render::drawCreatures(h, {}, lit, glow, lights);
  expectNear(bodySize(lit), 0.55f * glm::vec3(0.4f, 0.45f, 1.35f));
}

TEST(CreatureFigure, TheHeadFollowsTheNeckAndTheLegsSwingInPairs) {
  // A guanaco at the origin facing +z: body, belly, tail, then per leg an
  // upper beam, a lower beam and a hoof, then the neck and the head.
  const game::SpeciesInfo& info = game::speciesInfo(1);
  auto boxCentre = [](const render::VertexList& list, std::size_t n) {
    glm::vec3 sum(0.0f);
    for (std::size_t i = 0; i < 36; ++i) sum += list[n * 36 + i].position;
    return sum / 36.0f;
  };
  for (const bool grazing : {false, true}) {
    render::CreaturePose pose;
    pose.grazing = grazing;
    render::VertexList lit;
    render::drawCreature(lit, animal(1, CreatureState::Roaming), pose);
    const render::CreatureSkeleton sk = render::creatureSkeleton(info, grazing);
    const glm::vec3 d = glm::normalize(sk.headCentre - sk.neckTop + glm::vec3(0.0f, 0.0f, 0.001f));
    const float neckLine = std::atan2(-d.y, std::hypot(d.x, d.z));
    const glm::vec3 nose = lit[16 * 36].normal;  // the head's forward face
    EXPECT_NEAR(std::atan2(-nose.y, nose.z), (grazing ? 1.0f : 0.3f) * neckLine, 1e-4f) << grazing;
  }
  // Standing still the hooves sit under the hips; at 1.5 m/s a quarter way
  // through the step the left pair swings 0.5 rad forward, the right back.
  const float hy = (1.1f - 0.5f * 0.45f) - 0.3f * 0.45f;
  const struct {
    float speed, phase, swing;
  } gaits[] = {{0.0f, 1.5707964f, 0.0f}, {1.5f, 1.5707964f, 0.5f}, {3.0f, 1.5707964f, 0.5f}, {0.75f, 1.5707964f, 0.25f}};
  for (const auto& gait : gaits) {
    Creature c = animal(1, CreatureState::Roaming);
    c.gait = gait.speed;
    c.walkPhase = gait.phase;
    render::VertexList lit;
    render::drawCreature(lit, c, {});
    for (int leg = 0; leg < 4; ++leg) {
      const float side = leg % 2 == 0 ? -1.0f : 1.0f, end = leg < 2 ? -1.0f : 1.0f;
      const float phi = side * gait.swing;
      const float z = end * 0.36f * 1.35f + 0.025f + 0.5f * hy * (std::sin(phi) + std::sin(0.6f * phi));
      EXPECT_NEAR(boxCentre(lit, 5 + 3 * static_cast<std::size_t>(leg)).z, z, 1e-4f) << gait.speed << " leg " << leg;
    }
  }
}

TEST(CreatureFigure, TameAnimalsWearAHalterAndPackAnimalsBags) {
  render::CreaturePose pose;
  render::VertexList wild, tame, packed;
  render::drawCreature(wild, animal(1, CreatureState::Wild), pose);
  render::drawCreature(tame, animal(1, CreatureState::Roaming), pose);
  EXPECT_EQ(tame.size(), wild.size() + 36);
  pose.packShown = true;
  render::drawCreature(packed, animal(1, CreatureState::Roaming), pose);
  EXPECT_EQ(packed.size(), tame.size() + 3 * 36);
}

TEST(CreatureFigure, ATraderLeadsOnlyHisFirstAlpaca) {
  tuning::Table table;
  game::Game g(table);
  game::Trader t;
  t.id = 40;
  t.shownPosition = {5.0f, 0.0f, 5.0f};
  g.traders.push_back(t);
  for (int i = 0; i < 3; ++i) {
    Creature c = animal(0, CreatureState::ForSale);
    c.id = 50 + i;
    c.traderId = 40;
    c.shownPosition = {6.0f + static_cast<float>(i), 0.0f, 5.0f};
    g.world.creatures.push_back(c);
  }
  render::VertexList lit, glow;
  std::vector<render::Light> lights;
  render::drawCreatures(g, {}, lit, glow, lights);
  int rope = 0;
  for (const render::StaticVertex& v : lit) rope += glm::length(v.color - glm::vec3(0.55f, 0.45f, 0.3f)) < 1e-5f ? 1 : 0;
  EXPECT_EQ(rope, 2 * 36) << "one lead of two beams";
  EXPECT_TRUE(lights.empty());
  // A fitted lantern lights the animal's side.
  g.world.creatures[0].lantern = true;
  lit.clear();
  render::drawCreatures(g, {}, lit, glow, lights);
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(lights[0].intensity, 3.0f);
  EXPECT_EQ(glow.size(), 36u);
}

TEST(CreatureFigure, LeadPointsOfTheTradersHandAndAnAnimalsHalter) {
  game::Trader t;
  t.shownPosition = {1.0f, 0.0f, 2.0f};
  t.shownYaw = 1.5707964f;
  expectNear(render::traderHandPoint(t), {1.05f, 0.95f, 1.7f});
  // A guanaco's halter: its standing head centre (0, 1.83, 0.8665), 5 cm
  // down and 0.2 of its head length ahead, at its size.
  const struct {
    float growth, heading;
    glm::vec3 at;
  } cases[] = {
      {1.0f, 0.0f, {1.0f, 1.78f, 2.0f + 0.9305f}},
      {0.0f, 0.0f, {1.0f, 0.55f * 1.78f, 2.0f + 0.55f * 0.9305f}},
      {-3.0f, 0.0f, {1.0f, 0.55f * 1.78f, 2.0f + 0.55f * 0.9305f}},  // growth clamped
      {1.0f, 1.5707964f, {1.0f + 0.9305f, 1.78f, 2.0f}},
  };
  for (const auto& c : cases) {
    Creature a = animal(1, CreatureState::Roaming);
    a.shownPosition = {1.0f, 0.0f, 2.0f};
    a.shownYaw = c.heading;
    expectNear(render::creatureLeadPoint(a, c.growth), c.at);
  }
}

TEST(CreatureFigure, ALedAnimalsRopeRunsToItsLeadersHand) {
  struct Case {
    const char* what;
    int leader;
    glm::vec3 hand;  // 0.27 m ahead of the leader's right, 1 m up
  };
  const Case cases[] = {
      {"the local player, by the App's own view", 0, {2.27f, 1.0f, 3.0f}},
      {"a teammate, where shown", 1, {-4.0f, 1.0f, 0.73f}},
      {"a slot beyond the last, as the last", 7, {9.73f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    tuning::Table table;
    game::Game g(table);
    g.localSlot = 0;
    g.players[1].shownPosition = {-4.0f, 0.0f, 1.0f};
    g.players[1].shownYaw = 1.5707964f;
    g.players[5].shownPosition = {10.0f, 0.0f, 0.0f};
    g.players[5].shownYaw = 3.1415927f;
    Creature led = animal(1, CreatureState::Led);
    led.leader = static_cast<std::int8_t>(c.leader);
    led.shownPosition = {3.0f, 0.0f, 6.0f};
    g.world.creatures.push_back(led);
    render::CreatureView view;
    view.localPosition = {2.0f, 0.0f, 3.0f};
    view.localYaw = 0.0f;
    render::VertexList lit, glow;
    std::vector<render::Light> lights;
    render::drawCreatures(g, view, lit, glow, lights);
    float nearest = 1e9f;
    for (const render::StaticVertex& v : lit) {
      if (glm::length(v.color - glm::vec3(0.55f, 0.45f, 0.3f)) < 1e-5f) nearest = std::min(nearest, glm::length(v.position - c.hand));
    }
    EXPECT_LT(nearest, 0.02f) << c.what;
  }
}

}  // namespace
