// The host's animal requests: leading and its limit, letting go and penning
// (the Corral's square, its capacity, the reach it needs), feeding and
// taming, shearing, loading from a pile, hitching to the whim, and the
// Corral's bench and trough.
#include <gtest/gtest.h>

#include <cmath>

#include "creatures/species.h"
#include "game/animal_rules.h"
#include "game/lift_controls.h"
#include "game_fixture.h"
#include "town/lift.h"
#include "town/site_geometry.h"

namespace {

using game::Creature;
using game::CreatureState;
using game::ItemKind;
using game::ActionCode;

// A host with its own tuning (the host's player in slot 0, MINER 1 in slot
// 1), a Corral on plot (2, 0) and a Whim House, and helpers to add animals.
struct Ranch {
  // Stands before game because members are built in the order they are declared, and game is
  // constructed from it.
  tuning::Table table;
  game::Game game{table};
  std::vector<std::string> log;
  // The order counts: tuning is read and isHost set before the world is loaded, the loaded sites
  // are cleared before the ranch adds its own, and MINER 1 joins once the host is running. Later
  // tuning lines come from the test, each ended by its own newline.
  explicit Ranch(const char* tuningText = "", bool corral = true, int corralTurns = 0) {
    // With no herd and no lone males the creature list starts empty, so animal(0) is the first
    // animal a test adds and the size checks hold.
    table.parse(std::string("guanaco.herd_size = 0\nguanaco.lone_males = 0\n") + tuningText, nullptr);
    // The callback keeps a pointer to this Ranch, so the object must stay where it was built: a
    // copy would still write its lines into the first one's log.
    game.log = [this](const std::string& line) { log.push_back(line); };
    game.isHost = true;
    game.applyWorldLoad("HOST", game::Game::WorldLoad{});
    // The ranch lays out its own sites in place of the world's fixed ones.
    game.world.town.sites.clear();
    // MINER 1 joins through handleMessage, the way a remote player does, so that slot 1 is in use
    // when a test sends from it.
    net::Writer hello;
    hello.putU8(1);
    hello.writeString("miner 1");
    hello.putU8(255);
    game.handleMessage(1, hello.bytes);
    // The Corral goes in ahead of the Whim House, which is why the bench and trough tests can take
    // it as sites[0]. Without a Corral, sites[0] is the Whim House.
    if (corral) addSite(town::Building::Corral, 2, 0, corralTurns);
    addSite(town::Building::WhimHouse, 1, 0, 0);
  }
  // Sites are added as finished, so their rules apply at once and no test has to build them first.
  void addSite(town::Building b, int x, int z, int turns) {
    town::Site s;
    s.building = static_cast<std::uint8_t>(b);
    s.plotX = x;
    s.plotZ = z;
    s.turns = static_cast<std::uint8_t>(turns);
    s.finished = true;
    game.world.town.sites.push_back(s);
  }
  game::Player& player(int slot) { return game.players[static_cast<std::size_t>(slot)]; }
  // Returns a reference into the creatures vector, which the next add can leave dangling when the
  // vector grows. Tests that add more animals afterwards keep the id, or go by index through
  // animal(). The goal is set to the starting place, so the animal has nowhere to walk to.
  Creature& add(std::uint8_t species, CreatureState state, glm::vec3 at, int leader = -1) {
    Creature c;
    c.id = game.nextId();
    c.species = species;
    c.state = static_cast<std::uint8_t>(state);
    c.leader = static_cast<std::int8_t>(leader);
    c.position = c.goal = at;
    game.world.creatures.push_back(c);
    return game.world.creatures.back();
  }
  // The index is the order of adding, and it stays right as long as no creature is removed before
  // it.
  Creature& animal(std::size_t i) { return game.world.creatures[i]; }
  // The host's own requests go straight to its rules, a remote one's as a message.
  void send(int slot, const net::Writer& w) {
    if (slot == 0) {
      game.submitAction(w);
    } else {
      game.handleMessage(slot, w.bytes);
    }
  }
  // For requests that name an animal or a pile: the id follows the code as a 32-bit number.
  void act(int slot, ActionCode code, std::int32_t id) {
    net::Writer w = game::actionMessage(code);
    w.putI32(id);
    send(slot, w);
  }
  void act(int slot, ActionCode code) { send(slot, game::actionMessage(code)); }
  std::string lastMessage() const { return game.messages.empty() ? "" : game.messages.back().text; }
};

// The centre of the Corral on plot (2, 0) at ground level. A penned animal gets this point as its
// home.
const glm::vec3 kCorral(15.0f, 0.0f, 3.0f);

TEST(AnimalLead, TheLimitIsAtLeastOneAndTheFullLeaderIsTold) {
  // A setting of 0 must behave like 1. The player already leads one animal in both runs, so the
  // second is refused and stays roaming, and the message goes by the player's name.
  for (const char* limit : {"animal.max_led = 0\n", "animal.max_led = 1\n"}) {
    Ranch r(limit);
    r.player(0).position = {0, 0, 0};
    r.add(1, CreatureState::Led, {1, 0, 0}, 0);
    const Creature& second = r.add(1, CreatureState::Roaming, {2, 0, 0});
    r.act(0, ActionCode::LeadAnimal, second.id);
    EXPECT_TRUE(r.animal(1).is(CreatureState::Roaming)) << limit;
    EXPECT_EQ(r.lastMessage(), "HOST can't lead more animals");
  }
  Ranch r;
  r.player(0).position = {0, 0, 0};
  // A hitched animal can be led straight from the whim, with no separate request to unhitch it.
  // Nothing is led yet, so the usual limit doesn't come into it.
  const Creature& a = r.add(1, CreatureState::Hitched, {1, 0, 0});
  r.act(0, ActionCode::LeadAnimal, a.id);
  EXPECT_TRUE(r.animal(0).is(CreatureState::Led));
  EXPECT_EQ(r.animal(0).leader, 0);
}

TEST(AnimalLead, OnlyAnimalsInReachInTheRightState) {
  struct Case {
    CreatureState state;
    glm::vec3 at;
    bool led;
  };
  // The pairs close in on the reach from both sides: 3.4 m along the ground is near enough and 3.6
  // m is not, and 2.4 m of height passes where 2.6 m fails. Wild animals and those for sale are
  // refused at 1 m, so it is their state that rules them out.
  for (const Case& k : {Case{CreatureState::Roaming, {3.4f, 0, 0}, true}, Case{CreatureState::Roaming, {3.6f, 0, 0}, false},
                        Case{CreatureState::Penned, {0, 2.4f, 1}, true}, Case{CreatureState::Roaming, {0, 2.6f, 1}, false},
                        Case{CreatureState::Wild, {1, 0, 0}, false}, Case{CreatureState::ForSale, {1, 0, 0}, false}}) {
    Ranch r;
    r.player(0).position = {0, 0, 0};
    const Creature& c = r.add(1, k.state, k.at);
    r.act(0, ActionCode::LeadAnimal, c.id);
    EXPECT_EQ(r.animal(0).is(CreatureState::Led), k.led) << k.at.x << " " << k.at.y;
  }
}

TEST(AnimalRelease, InsideTheCorralItIsPennedOnTheGround) {
  Ranch r;
  // The leader stands at x 17 and the animal at x 19, two metres further out. Penning pulls it
  // back to x 16.85, which is 1.85 m from the centre, and sets it down from 0.3 to the ground, so
  // that it doesn't end up in or beyond the fence.
  r.player(0).position = kCorral + glm::vec3(2.0f, 0.05f, 0.0f);
  r.add(0, CreatureState::Led, kCorral + glm::vec3(4.0f, 0.3f, 0.0f), 0);  // just outside the square
  r.act(0, ActionCode::ReleaseAnimal, r.animal(0).id);
  const Creature& c = r.animal(0);
  ASSERT_TRUE(c.is(CreatureState::Penned));
  EXPECT_NEAR(c.position.x, kCorral.x + 1.85f, 1e-5f);
  EXPECT_EQ(c.position.y, 0.0f) << "it stands on the town's ground";
  EXPECT_EQ(c.home, kCorral);
  EXPECT_EQ(c.leader, -1);
  EXPECT_EQ(c.timer, 2.0f);
}

TEST(AnimalRelease, AFullCorralLetsItRoamWhereItStands) {
  Ranch r;
  // Eight penned animals fill the Corral, so the ninth, at index 8, finds no room. It is still let
  // go, and its home becomes the place where it stands instead of the Corral's centre.
  for (int i = 0; i < 8; ++i) r.add(0, CreatureState::Penned, kCorral);
  r.player(0).position = kCorral;
  const Creature& c = r.add(0, CreatureState::Led, kCorral + glm::vec3(1, 0, 0), 0);
  r.act(0, ActionCode::ReleaseAnimal, c.id);
  EXPECT_TRUE(r.animal(8).is(CreatureState::Roaming));
  EXPECT_EQ(r.animal(8).home, kCorral + glm::vec3(1, 0, 0));
  EXPECT_EQ(r.lastMessage(), "The Corral is full (8 animals)");
}

TEST(AnimalRelease, PenningNeedsTheAnimalBesideItsLeaderInTown) {
  struct Case {
    const char* what;
    glm::vec3 player, animal;
  };
  // Each case breaks one condition. In the first the leader is some 35 m from the animal, in the
  // second both are within the square as seen from above but 20 m down, and in the third the
  // animal is too far from a leader who is in the right place.
  for (const Case& k : {Case{"the animal in the square, its leader far off", {-20, 0, 0}, kCorral},
                        Case{"both under the Corral in the cave", kCorral + glm::vec3(0, -20, 0),
                             kCorral + glm::vec3(1, -20, 0)},
                        Case{"the player in the square, the animal 12 m away", kCorral, kCorral + glm::vec3(12, 0, 0)}}) {
    Ranch r;
    r.player(0).position = k.player;
    const Creature& c = r.add(0, CreatureState::Led, k.animal, 0);
    r.act(0, ActionCode::ReleaseAnimal, c.id);
    // Letting go is not refused when penning is. The position must not be pulled into the square
    // either, or a leader could move an animal across the town, or up out of the cave, by
    // releasing it.
    EXPECT_TRUE(r.animal(0).is(CreatureState::Roaming)) << k.what;
    EXPECT_EQ(r.animal(0).position, k.animal) << k.what << ": it stays where it is";
  }
}

TEST(AnimalRelease, OnlyItsOwnLeaderLetsItGo) {
  Ranch r;
  // The animal follows slot 1 while the request comes from the host's player, who has no say over
  // it even at 1 m.
  const Creature& c = r.add(1, CreatureState::Led, {1, 0, 0}, 1);
  r.act(0, ActionCode::ReleaseAnimal, c.id);
  EXPECT_TRUE(r.animal(0).is(CreatureState::Led));
}

// The hay count tells the story: 10 falls to 9 for the tame guanaco, stays there for its second
// feed and for the wild alpaca, then drops to 8 with the wild guanaco's first feed and to 5 with
// its last three.
TEST(AnimalFeed, TheTableOfFeeding) {
  Ranch r;
  r.player(0).position = {0, 0, 0};
  r.player(0).pack[ItemKind::Hay] = 10;
  r.game.world.day = 2;
  r.game.hour = 10.0f;
  // A tame guanaco twice in one day.
  Creature& tame = r.add(1, CreatureState::Roaming, {1, 0, 0});
  tame.fedToday = false;
  // The id is copied because the animals added below may move the vector's contents, and the
  // reference tame would no longer hold.
  const std::int32_t tameId = tame.id;
  r.act(0, ActionCode::FeedAnimal, tameId);
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 9);
  r.act(0, ActionCode::FeedAnimal, tameId);
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 9);
  EXPECT_EQ(r.lastMessage(), "The guanaco has eaten today");
  // A wild alpaca: nothing at all.
  const std::int32_t alpaca = r.add(0, CreatureState::Wild, {1, 0, 1}).id;
  r.act(0, ActionCode::FeedAnimal, alpaca);
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 9);
  // A wild guanaco: too soon within the hour; the fourth feed tames it.
  const std::int32_t wild = r.add(1, CreatureState::Wild, {0, 0, 1}).id;
  r.act(0, ActionCode::FeedAnimal, wild);
  // The middle dot is the single Latin-1 byte B7, not the two bytes UTF-8 would use.
  EXPECT_EQ(r.lastMessage(), "Guanaco fed \xB7 trust 1/4");
  r.game.hour = 10.5f;
  r.act(0, ActionCode::FeedAnimal, wild);
  EXPECT_EQ(r.lastMessage(), "Guanaco: come back in a few moments");
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 8);
  // 11.0 is exactly one hour after the first feed and is accepted, so the refused try at 10.5 did
  // not start the wait again. Trust goes from 1 to 4 here, and the fourth feed turns the animal
  // into one led by the player.
  for (float h : {11.0f, 12.0f, 13.0f}) {
    r.game.hour = h;
    r.act(0, ActionCode::FeedAnimal, wild);
  }
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 5);
  EXPECT_TRUE(game::findCreature(r.game.world.creatures, wild)->is(CreatureState::Led));
  EXPECT_EQ(r.lastMessage(), "HOST tamed a guanaco: it follows them");
}

TEST(AnimalFeed, HayRestsATiredWhimGuanacoButNotAFreshFedOne) {
  Ranch r;
  r.player(0).position = {9, 0, 0.5f};
  r.player(0).pack[ItemKind::Hay] = 2;
  Creature& c = r.add(1, CreatureState::Hitched, {9, 0, 1});
  c.fedToday = true;
  const std::int32_t id = c.id;
  r.act(0, ActionCode::FeedAnimal, id);
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 2);
  EXPECT_EQ(r.lastMessage(), "The guanaco has eaten today");
  // Tiredness lifts the once-a-day rule for an animal at the whim: it has eaten today, yet it
  // takes the hay, and one portion clears both the tiredness and the spent flag.
  r.animal(0).tiredness = 100;
  r.animal(0).spent = true;
  r.act(0, ActionCode::FeedAnimal, id);
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 1);
  EXPECT_EQ(r.animal(0).tiredness, 0);
  EXPECT_FALSE(r.animal(0).spent);
}

TEST(AnimalShear, AFullFleeceIntoThePackAndTheRestAsAPile) {
  Ranch r;
  r.player(0).position = {0, 0, 0};
  Creature& c = r.add(0, CreatureState::Penned, {1, 0, 0});
  // A fleece of 2 is not full, and shearing it gives nothing. At 3 it is full and comes off whole.
  c.fleece = 2;
  const std::int32_t id = c.id;
  r.act(0, ActionCode::Shear, id);
  EXPECT_EQ(r.player(0).pack[ItemKind::Fleece], 0);
  r.animal(0).fleece = 3;
  // 29 coal leaves room for a single item. One fleece goes into the pack and the other two into a
  // new pile, so a full pack never costs the player any wool.
  r.player(0).pack[ItemKind::Coal] = 29;
  const std::size_t piles = r.game.world.piles.size();
  r.act(0, ActionCode::Shear, id);
  EXPECT_EQ(r.player(0).pack[ItemKind::Fleece], 1);
  EXPECT_EQ(r.animal(0).fleece, 0);
  ASSERT_EQ(r.game.world.piles.size(), piles + 1);
  EXPECT_EQ(r.game.world.piles.back().contents[ItemKind::Fleece], 2);
  EXPECT_NEAR(r.game.world.piles.back().position.y, 1.0f, 1e-5f);
}

TEST(AnimalShear, NeedsACorral) {
  // The same full fleece and distance as would do with a Corral. The animal keeps its fleece, so
  // the shear can be made later.
  Ranch r("", false);
  r.player(0).position = {0, 0, 0};
  Creature& c = r.add(0, CreatureState::Roaming, {1, 0, 0});
  c.fleece = 3;
  r.act(0, ActionCode::Shear, c.id);
  EXPECT_EQ(r.lastMessage(), "Shearing needs a Corral");
  EXPECT_EQ(r.animal(0).fleece, 3);
}

TEST(AnimalLoad, FromAnOrePileIntoTheLedAnimalsRoom) {
  Ranch r;
  r.player(0).position = {20, 0, 20};
  Creature& g = r.add(1, CreatureState::Led, {21, 0, 20}, 0);
  // 26 wood leaves the guanaco room for 4, which is why 10 coal in the last pile ends as 4 on its
  // back and 6 on the ground.
  g.pack[ItemKind::Wood] = 26;
  game::Pile pile;
  pile.id = 500;
  pile.position = {20, 0.5f, 21};
  pile.contents[ItemKind::Coal] = 10;
  r.game.world.piles.push_back(pile);
  game::Pile wood = pile;
  // Copied from the coal pile, so its contents have to be emptied before the wood goes in. The
  // roped pile below keeps the copied coal on purpose.
  wood.id = 501;
  wood.contents = {};
  wood.contents[ItemKind::Wood] = 5;
  r.game.world.piles.push_back(wood);
  game::Pile roped = pile;
  roped.id = 502;
  roped.contents[ItemKind::Rope] = 1;
  r.game.world.piles.push_back(roped);
  // The two piles that must be refused come first, while the animal still has room. After the coal
  // is loaded it would be full, and a refusal would prove nothing. The request names the pile
  // alone; the host finds the led animal itself.
  r.act(0, ActionCode::TakeFromPile, 501);
  EXPECT_EQ(r.animal(0).pack[ItemKind::Wood], 26) << "wood alone is no ore pile";
  r.act(0, ActionCode::TakeFromPile, 502);
  EXPECT_EQ(r.animal(0).pack[ItemKind::Coal], 0) << "a rope among the coal: not loaded";
  EXPECT_EQ(r.game.findPile(502)->contents[ItemKind::Coal], 10);
  r.act(0, ActionCode::TakeFromPile, 500);
  EXPECT_EQ(r.animal(0).pack[ItemKind::Coal], 4);
  EXPECT_EQ(r.game.findPile(500)->contents[ItemKind::Coal], 6) << "event 33 leaves six";
}

TEST(AnimalHitch, ArmsInOrderAndOnlyTheLedDraftAnimalsAtHand) {
  Ranch r;
  r.player(0).position = {8, 0, 0};
  // For a hitched animal traderId holds the number of its arm. These three take indexes 0 to 2 and
  // leave arm 2 as the one gap, so the led animals that follow are at indexes 3, 4 and 5.
  for (int arm : {0, 1, 3}) r.add(1, CreatureState::Hitched, {9, 0, 3}).traderId = arm;
  r.add(1, CreatureState::Led, {7, 0, 0}, 0);
  r.add(0, CreatureState::Led, {7, 0, 1}, 0);  // an alpaca does not work the whim
  r.add(1, CreatureState::Led, {8, 0, 1}, 0);
  r.act(0, ActionCode::HitchWhim);
  EXPECT_TRUE(r.animal(3).is(CreatureState::Hitched));
  EXPECT_EQ(r.animal(3).traderId, 2) << "the lowest free arm";
  // The arms turn with the cage, by 0.32 for each metre of its height and with the sign reversed:
  // a cage at -10 gives an angle of 3.2. The hitched animal must be put where its arm is now.
  const glm::vec3 arm = town::whimArmPosition(2, -0.32f * r.game.lift.cageY);
  EXPECT_NEAR(r.animal(3).position.x, arm.x, 1e-5f);
  EXPECT_EQ(r.animal(3).leader, -1);
  EXPECT_TRUE(r.animal(4).is(CreatureState::Led));
  EXPECT_TRUE(r.animal(5).is(CreatureState::Led)) << "no arm left";
}

TEST(AnimalHitch, AGuanacoLeftFarBehindIsNotHitched) {
  Ranch r;
  r.player(0).position = {8, 0, 0};
  // One is straight below the player and one 22 m to the side, so both the height and the distance
  // along the ground have to be checked. Leading an animal is not enough to hitch it from
  // anywhere.
  r.add(1, CreatureState::Led, {8, -20, 0}, 0);
  r.add(1, CreatureState::Led, {30, 0, 0}, 0);
  r.act(0, ActionCode::HitchWhim);
  EXPECT_TRUE(r.animal(0).is(CreatureState::Led));
  EXPECT_TRUE(r.animal(1).is(CreatureState::Led));
}

// The prompt and the request work out separately which animals are near enough and how many arms
// are free, and the table holds them to the same answer. The wording goes by how many would be
// hitched: two guanacos beside the player with three arms taken give the singular.
TEST(AnimalHitch, TheWhimsPromptOffersWhatTheHostHitches) {
  const glm::vec3 me{8, 0, 0};  // 3.2 m from the whim's centre
  struct Case {
    const char* what;
    std::vector<glm::vec3> guanacos;  // led by the player
    int armsTaken;
    std::uint8_t species;
    const char* prompt;
    int hitched;
  };
  const Case cases[] = {
      {"one at 7 m", {{1, 0, 0}}, 0, 1, "{E}: hitch your guanaco to the whim", 1},
      {"one left 8.5 m behind", {{-0.5f, 0, 0}}, 0, 1, "", 0},
      {"one beside, one far behind", {{7, 0, 0}, {30, 0, 0}}, 0, 1, "{E}: hitch your guanaco to the whim", 1},
      {"two beside", {{7, 0, 0}, {7, 0, 1}}, 0, 1, "{E}: hitch your guanacos to the whim", 2},
      {"two beside, one arm free", {{7, 0, 0}, {7, 0, 1}}, 3, 1, "{E}: hitch your guanaco to the whim", 1},
      {"one beside, no arm free", {{7, 0, 0}}, 4, 1, "", 0},
      {"one 4.5 m below", {{8, -4.5f, 0}}, 0, 1, "", 0},
      {"an alpaca", {{7, 0, 0}}, 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    Ranch r;
    r.player(0).position = me;
    // These sit at the whim's centre with arms numbered from 0, so armsTaken of 3 leaves arm 3
    // free and 4 leaves none.
    for (int arm = 0; arm < c.armsTaken; ++arm) r.add(1, CreatureState::Hitched, {9, 0, 3}).traderId = arm;
    for (const glm::vec3& at : c.guanacos) r.add(c.species, CreatureState::Led, at, 0);
    game::LiftHold hold;
    // The prompt has to be read before useLift, which hitches the animals and so changes what
    // there is to offer.
    EXPECT_EQ(game::liftPrompt(r.game, hold, me), c.prompt) << c.what;
    game::useLift(r.game, hold, me, 0.0, 69);
    int hitched = 0;
    // Counts the animals that were on the arms from the start as well, so armsTaken is subtracted
    // below.
    for (const Creature& a : r.game.world.creatures) hitched += a.is(CreatureState::Hitched) && a.leader == -1 ? 1 : 0;
    EXPECT_EQ(hitched - c.armsTaken, c.hitched) << c.what;
  }
}

TEST(CorralBench, RopesAndPonchosOfFleeceFromPackThenStock) {
  Ranch r("", true, 1);
  // On an unturned Corral the bench is 1.3 m from the centre towards -z. One turn brings it to +x,
  // and the rule for reach has to follow it there.
  const glm::vec3 bench = kCorral + glm::vec3(1.3f, 0, 0);
  EXPECT_NEAR(game::corralBenchPoint(r.game.world.town.sites[0]).x, bench.x, 1e-5f) << "turned once: 1.3 m in +x";
  r.player(0).pack[ItemKind::Fleece] = 9;
  r.player(0).position = bench + glm::vec3(3.1f, 0, 0);
  r.act(0, ActionCode::WeaveRope);
  EXPECT_EQ(r.player(0).pack[ItemKind::Rope], 0) << "3.1 m from the bench";
  r.player(0).position = bench;
  r.act(0, ActionCode::WeaveRope);
  EXPECT_EQ(r.player(0).pack[ItemKind::Rope], 1);
  EXPECT_EQ(r.player(0).pack[ItemKind::Fleece], 7);
  // 3 in the pack and 1 in the stock make 4, one short of a poncho, and neither may be touched.
  // With 2 in the stock the sum is exactly 5, and both end at 0.
  r.player(0).pack[ItemKind::Fleece] = 3;
  r.game.world.town.stock[ItemKind::Fleece] = 1;
  r.act(0, ActionCode::WeavePoncho);
  EXPECT_EQ(r.lastMessage(), "Poncho: needs 5 fleece");
  EXPECT_EQ(r.player(0).pack[ItemKind::Fleece], 3) << "nothing is taken";
  r.game.world.town.stock[ItemKind::Fleece] = 2;
  r.act(0, ActionCode::WeavePoncho);
  EXPECT_EQ(r.player(0).pack[ItemKind::Poncho], 1);
  EXPECT_EQ(r.player(0).pack[ItemKind::Fleece], 0);
  EXPECT_EQ(r.game.world.town.stock[ItemKind::Fleece], 0);
  EXPECT_EQ(r.lastMessage(), "HOST wove a poncho");
}

TEST(CorralTrough, AllThePacksHayIntoTheStockCapped) {
  Ranch r;
  const glm::vec3 trough = game::corralTroughPoint(r.game.world.town.sites[0]);
  EXPECT_NEAR(trough.x, kCorral.x - 1.9f, 1e-5f);
  EXPECT_NEAR(trough.z, kCorral.z + 0.9f, 1e-5f);
  r.player(0).position = trough;
  r.player(0).pack[ItemKind::Hay] = 20;
  // 59990 and 20 would make 60010, but the stock stops at 60000. The pack is emptied all the same
  // and the note names the full 20, so the ten over the cap are gone.
  r.game.world.town.stock[ItemKind::Hay] = 59990;
  r.act(0, ActionCode::FillTrough);
  EXPECT_EQ(r.game.world.town.stock[ItemKind::Hay], 60000);
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 0);
  EXPECT_EQ(r.game.world.town.notes.back(), "HOST filled the trough (20 hay)");
}

TEST(AnimalRequests, CutShortOrUnknownDoNothing) {
  Ranch r;
  r.player(0).position = {0, 0, 0};
  r.add(1, CreatureState::Roaming, {1, 0, 0});
  // After the code come two bytes where an animal's id takes four. The second request is whole but
  // names an id that no creature has. Neither may reach the roaming animal beside the player.
  r.send(0, game_test::bytesOf({3, 28, 1, 0}));
  r.act(0, ActionCode::LeadAnimal, 9999);
  EXPECT_TRUE(r.animal(0).is(CreatureState::Roaming));
}

TEST(AnimalScenes, TheWhimSceneWindsTheCageDownWithTwoGuanacos) {
  Ranch r("", false);
  // The constructor adds a Whim House even when it is told to leave out the Corral, so the sites
  // are cleared to let the scene start from an empty town.
  r.game.world.town.sites.clear();
  r.game.debugSetUpWhim();
  ASSERT_EQ(r.game.world.creatures.size(), 2u);
  EXPECT_EQ(r.animal(0).traderId, 0);
  EXPECT_EQ(r.animal(1).traderId, 2);
  EXPECT_NEAR(r.animal(1).position.x, 9.0f - 2.55f, 1e-5f);
  EXPECT_FLOAT_EQ(r.game.lift.targetY, -13.68f);
  // Copied now because the updates walk the pair round with the whim. The second run is compared
  // with these starting places.
  const glm::vec3 first[2] = {r.animal(0).position, r.animal(1).position};
  // Forty steps of 0.05 s make 2 s of play, long enough for the cage to sink more than half a
  // metre.
  for (int i = 0; i < 40; ++i) r.game.update(0.05f);
  EXPECT_LT(r.game.lift.cageY, -0.5f) << "the whim winds the cage down by itself";
  EXPECT_TRUE(r.animal(0).is(CreatureState::Hitched));
  EXPECT_GT(r.animal(0).gait, 0.0f);
  // Run again: two more at the same two places.
  r.game.debugSetUpWhim();
  ASSERT_EQ(r.game.world.creatures.size(), 4u);
  EXPECT_EQ(r.animal(2).position, first[0]);
  EXPECT_EQ(r.animal(3).position, first[1]);
}

TEST(AnimalScenes, NeitherSceneDoesAnythingOnAClient) {
  Ranch r("", false);
  // Switched off after the constructor, which needs a host to load the world and take in MINER 1.
  r.game.isHost = false;
  r.game.debugSetUpWhim();
  r.game.debugSetUpScene({0.0f, 0.05f, 5.0f});
  EXPECT_TRUE(r.game.world.creatures.empty());
  EXPECT_EQ(r.game.world.town.liftLevel, 0);
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 0);
}

TEST(AnimalScenes, TheAnimalsScenePensFiveAlpacasAndLeadsAPackGuanaco) {
  Ranch r("", false);
  // The scene brings its own Corral, on the same plot the ranch would use, as the penned animals'
  // home shows. The alpacas come first, so the pack guanaco is at index 5. It stands at the given
  // point but with y at 0, not 0.05.
  r.game.debugSetUpScene({0.0f, 0.05f, 5.0f});
  ASSERT_EQ(r.game.world.creatures.size(), 6u);
  EXPECT_EQ(game::countPenned(r.game.world.creatures), 5);
  EXPECT_EQ(r.game.countLed(0), 1);
  EXPECT_EQ(r.animal(5).pack[ItemKind::Iron], 5);
  EXPECT_EQ(r.animal(5).position, glm::vec3(0.0f, 0.0f, 5.0f));
  EXPECT_EQ(r.animal(0).home, kCorral);
  EXPECT_GE(r.game.world.town.stock[ItemKind::Hay], 14);
  EXPECT_EQ(r.player(0).pack[ItemKind::Hay], 6);
  EXPECT_EQ(r.player(0).pack[ItemKind::Poncho], 1);
  // Run again: a second set of six animals, no second Corral.
  const std::size_t sites = r.game.world.town.sites.size();
  r.game.debugSetUpScene({0.0f, 0.05f, 5.0f});
  EXPECT_EQ(r.game.world.creatures.size(), 12u);
  EXPECT_EQ(r.game.world.town.sites.size(), sites);
  EXPECT_EQ(r.game.countLed(0), 2);
}

}  // namespace
