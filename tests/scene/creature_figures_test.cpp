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
