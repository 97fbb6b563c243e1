// The local player's animal lines: the animal in front, its status and
// offer by state, the Corral's bench and trough lines, and letting go of
// every led animal.
#include <gtest/gtest.h>

#include "game/animal_prompts.h"
#include "game_fixture.h"

namespace {

using game::Creature;
using game::CreatureState;
using game::ItemKind;
using game_test::HostGame;

// Sets shownPosition as well, since no update runs in these tests to bring it into line with
// position. The reference returned points into the vector and may not survive the next add, so an
// id is kept wherever the animal is needed later.
Creature& add(game::Game& g, std::uint8_t species, CreatureState state, glm::vec3 at) {
  Creature c;
  c.id = g.nextId();
  c.species = species;
  c.state = static_cast<std::uint8_t>(state);
  c.position = c.shownPosition = c.goal = at;
  g.world.creatures.push_back(c);
  return g.world.creatures.back();
}

// An unturned Corral on plot (2, 0), with its centre at (15, 0, 3). That puts the bench at (15, 0,
// 1.7) and the trough at (13.1, 0, 3.9), the points used further down.
void addCorral(game::Game& g) {
  town::Site s;
  s.building = static_cast<std::uint8_t>(town::Building::Corral);
  s.plotX = 2;
  s.finished = true;
  g.world.town.sites.push_back(s);
}

TEST(AnimalInFront, TheNearestInTheConeOrBesideThePlayer) {
  HostGame host;
  game::Game& g = host.game;
  const glm::vec3 me(0, 0, 0), look(0, 0, -1);
  // The farther animal is added first, so picking the first match in the list instead of the
  // nearest would fail.
  add(g, 0, CreatureState::Roaming, {0, 0, -3});
  const std::int32_t near = add(g, 0, CreatureState::Roaming, {0, 0, -2}).id;
  EXPECT_EQ(game::animalInFront(g, me, look), near);
  g.world.creatures.clear();
  const std::int32_t side = add(g, 0, CreatureState::Roaming, {0.5f, 0, 0}).id;
  EXPECT_EQ(game::animalInFront(g, me, look), side) << "0.5 m to the side is outside the cone but close";
  g.world.creatures.clear();
  add(g, 0, CreatureState::Roaming, {0, 0, -3.5f});
  // An id of 0 stands for no animal.
  EXPECT_EQ(game::animalInFront(g, me, look), 0) << "3.5 m is too far";
  EXPECT_EQ(game::animalInFront(g, me, {0, 1, 0}), 0) << "looking straight up";
}

TEST(AnimalStatus, TextsByStateAndCondition) {
  HostGame host;
  game::Game& g = host.game;
  g.world.expedition = 10;
  std::string out;
  // A young penned female, hungry two days, fleece 1 of 3, hay in the pack.
  Creature& a = add(g, 0, CreatureState::Penned, {15, 0, 3});
  // Born in expedition 8 with the world at 10, so it still counts as young. Its sex is left at the
  // default, which reads as female.
  a.birthExpedition = 8;
  a.hungryDays = 2;
  a.fleece = 1;
  g.localPlayer().pack[ItemKind::Hay] = 3;
  game::animalStatusText(g, out, a.id, false);
  EXPECT_EQ(out, "{E}: feed the young alpaca (1 hay)   (young female alpaca: hungry 2 days, fleece 1/3)");
  // A hitched guanaco at 63 of 255, fed: unhitch; at 64, rest it with hay.
  Creature& h = add(g, 1, CreatureState::Hitched, {9, 0, 0});
  h.male = true;
  h.birthExpedition = 0;
  h.fedToday = true;
  // 63 of 255 is 24.7 percent and is shown as 24, so the figure is cut and not rounded. One step
  // more, at 64, and the offer changes from unhitching to hay, even though the animal has been fed
  // today.
  h.tiredness = 63;
  game::animalStatusText(g, out, h.id, false);
  EXPECT_EQ(out, "{E}: unhitch the guanaco   (male guanaco: fleece 0/3, tired 24%)");
  g.world.creatures.back().tiredness = 64;
  game::animalStatusText(g, out, g.world.creatures.back().id, false);
  EXPECT_EQ(out.rfind("{E}: give the guanaco hay (rests it)", 0), 0u) << out;
  // A wild guanaco without hay: an information line; with hay: hold it out.
  g.localPlayer().pack[ItemKind::Hay] = 0;
  Creature& w = add(g, 1, CreatureState::Wild, {50, 0, 0});
  w.birthExpedition = 0;
  w.trust = 1;
  const std::int32_t wild = w.id;
  game::animalStatusText(g, out, wild, false);
  EXPECT_EQ(out, "A wild guanaco: walk up slowly with hay (cut the steppe's tussocks) to win it over");
  g.localPlayer().pack[ItemKind::Hay] = 1;
  game::animalStatusText(g, out, wild, false);
  EXPECT_EQ(out, "{E}: hold out hay (it trusts you 1/4)   (female guanaco)");
  // A wild alpaca says nothing.
  const std::int32_t wildAlpaca = add(g, 0, CreatureState::Wild, {60, 0, 0}).id;
  game::animalStatusText(g, out, wildAlpaca, false);
  // The string still held the guanaco's line, so this also shows that the call clears it when
  // there is nothing to say. An unknown id does the same.
  EXPECT_TRUE(out.empty());
  game::animalStatusText(g, out, 99999, false);
  EXPECT_TRUE(out.empty());
}

TEST(AnimalStatus, ShearingLeadingAndLettingGo) {
  HostGame host({1});
  game::Game& g = host.game;
  addCorral(g);
  std::string out;
  Creature& a = add(g, 0, CreatureState::Roaming, {15, 0, 3});
  a.fleece = 3;
  // Fed today, so that feeding doesn't come up as the offer ahead of shearing.
  a.fedToday = true;
  a.birthExpedition = -10;
  game::animalStatusText(g, out, a.id, false);
  // rfind with position 0 tests how the text starts, which leaves the rest of the line free to
  // change without breaking this test.
  EXPECT_EQ(out.rfind("{E}: shear the alpaca (3 fleece)   (female alpaca: fleece grown)", 0), 0u) << out;
  Creature& led = add(g, 1, CreatureState::Led, {20, 0, 3});
  led.leader = 0;
  led.fedToday = true;
  led.birthExpedition = -10;
  // The player is moved into the Corral while the animal stays 5 m away. The offer then names the
  // Corral, which tells him that letting go will pen the animal.
  g.localPlayer().position = {15, 0.05f, 3};
  game::animalStatusText(g, out, led.id, false);
  EXPECT_EQ(out.rfind("{E}: let it go in the Corral", 0), 0u) << out;
  // Once somebody else leads the animal the line gives that player's name and no longer offers a
  // key.
  g.world.creatures.back().leader = 1;
  game::animalStatusText(g, out, g.world.creatures.back().id, false);
  EXPECT_EQ(out.rfind("MINER 1 leads this guanaco", 0), 0u) << out;
}

TEST(AnimalStatus, ActingSendsTheOfferedRequest) {
  HostGame host;
  game::Game& g = host.game;
  g.localPlayer().position = {0, 0, 0};
  const std::int32_t id = add(g, 1, CreatureState::Roaming, {1, 0, 0}).id;
  // With feeding done for the day, leading is what is offered, and passing true carries it out.
  // The player here is the host, so the state has changed by the next line without a message going
  // round.
  g.world.creatures.back().fedToday = true;
  std::string out;
  game::animalStatusText(g, out, id, true);
  EXPECT_TRUE(game::findCreature(g.world.creatures, id)->is(CreatureState::Led)) << out;
  // There is no Corral in this game, so the animal goes back to roaming.
  game::releaseLedAnimals(g);
  EXPECT_TRUE(game::findCreature(g.world.creatures, id)->is(CreatureState::Roaming));
}

TEST(CorralLines, BenchAndTrough) {
  HostGame host;
  game::Game& g = host.game;
  std::string out;
  // The point is where the bench would be, so it is the missing Corral that keeps the text empty.
  game::corralPrompt(g, {15, 0, 1.7f}, out, false, false);
  EXPECT_TRUE(out.empty()) << "no Corral";
  addCorral(g);
  // A poncho takes 5 fleece, which the pack holds by itself. The line still gives pack and stock
  // apart, as the stock can fill a gap.
  g.localPlayer().pack[ItemKind::Fleece] = 5;
  g.world.town.stock[ItemKind::Fleece] = 2;
  game::corralPrompt(g, {15, 0, 1.7f}, out, false, false);
  EXPECT_EQ(out, "{E}: spin a rope (2 fleece)   {X}: weave a poncho (5 fleece)   (5 in your pack, 2 in the stock)");
  g.localPlayer().position = {15, 0.05f, 1.7f};  // where the host sees the weaver
  game::corralPrompt(g, {15, 0.05f, 1.7f}, out, true, true);
  EXPECT_EQ(g.localPlayer().pack[ItemKind::Poncho], 1) << "X at the bench weaves a poncho";
  const glm::vec3 trough(13.1f, 0.0f, 3.9f);
  EXPECT_TRUE(game::nearTrough(g, trough));
  game::corralPrompt(g, trough, out, false, false);
  EXPECT_EQ(out, "The trough holds 0 hay: each penned animal eats 1 a day (cut tussocks on the steppe)");
  game::corralPrompt(g, trough, out, false, true);
  EXPECT_TRUE(out.empty()) << "X does nothing at the trough";
  // With hay in the pack the same spot changes from an information line to an offer that gives the
  // amount carried, 4, and what the trough holds.
  g.localPlayer().pack[ItemKind::Hay] = 4;
  game::corralPrompt(g, trough, out, false, false);
  EXPECT_EQ(out, "{E}: fill the trough with your hay (4)   (it holds 0)");
}

}  // namespace
