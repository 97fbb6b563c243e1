// Blows at beings on the host: the injury each takes by species and tools,
// who flees and who fights back, what a kill leaves, the one player who can
// be struck, and a struck animal's flight along a cave passage.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <limits>
#include <string>
#include <vector>

#include "core/random.h"
#include "creatures/combat.h"
#include "creatures/obstacles.h"
#include "creatures/trader.h"
#include "game/game_fixture.h"
#include "world/cell_grid.h"

namespace {

using game::Creature;
using game::CreatureState;

// Where MINER 1 stands on the steppe, clear of the shaft and the yard.
constexpr glm::vec3 kB{20.0f, 0.0f, 20.0f};

// A host with MINER 1 on the surface beside whatever it strikes.
struct CombatHost : game_test::HostGame {
  CombatHost() : HostGame({1}) {
    // Later blows move this clock on, so the swings of a test have distinct times.
    game.clock = 100.0;
    player(1).position = kB;
    player(1).health = 100.0f;
  }
  // The reference points into the creature vector and may dangle once another creature is added or
  // one is removed. The tests therefore copy the id and look the animal up again after a blow.
  Creature& addAnimal(std::uint8_t species, CreatureState state, glm::vec3 at = kB + glm::vec3(2.0f, 0.0f, 0.0f)) {
    Creature c;
    c.id = game.nextId();
    c.species = species;
    c.state = static_cast<std::uint8_t>(state);
    // Goal and shown position start at the same place, so the animal has no pending walk and its
    // drawn position nothing to catch up with.
    c.position = c.goal = c.shownPosition = at;
    game.world.creatures.push_back(c);
    return game.world.creatures.back();
  }
  // The default place is 2 m from MINER 1, within reach of a blow. The reference is as short-lived
  // as the one from addAnimal.
  game::Trader& addTrader(glm::vec3 at = kB + glm::vec3(2.0f, 0.0f, 0.0f)) {
    game::Trader t;
    t.id = game.nextId();
    t.name = "Anselmo";
    t.position = t.shownPosition = at;
    game.traders.push_back(t);
    return game.traders.back();
  }
  // MINER 1's blow through the request, a swing after the last one.
  void blow(std::uint8_t kind, std::int32_t id, int slot = 1) {
    // The request goes through the same message path as a player's, so slot is the sender. Kind 0
    // aims at an animal, 1 at a trader and 2 at a player.
    net::Writer w = game::actionMessage(game::ActionCode::CreatureBlow);
    w.putU8(kind);
    w.putI32(id);
    fromSlot(slot, w);
    // Moved on after the blow, not before, so the next swing comes a full second later and is not
    // taken for part of this one.
    game.clock += 1.0;
  }
  // Gives null once the animal has been killed and removed.
  const Creature* animal(std::int32_t id) { return game::findCreature(game.world.creatures, id); }
  // Counts exact matches, so a test can require that something was told once and not repeated.
  int told(const std::string& text) const {
    int n = 0;
    for (const game::Message& m : game.messages) n += m.text == text ? 1 : 0;
    return n;
  }
};

TEST(Combat, InjuryGrowsBySpeciesAndToolsUntilTheKill) {
  struct Case {
    const char* what;
    int kind;  // 0 alpaca, 1 guanaco, 2 the trader
    int tier;
    // 255 marks the kill and is never read back as an injury, since the target is gone by then.
    std::vector<int> injuries;  // after each blow; 255 the kill
  };
  // Each blow adds the same amount, and the target dies when the sum reaches 255. A trader hit
  // with knives takes 51 five times, exactly 255; a guanaco takes 73, so three blows leave it at
  // 219 and the fourth kills. Old iron does no more to a guanaco than knives.
  const Case cases[] = {
      {"alpaca, knives", 0, 0, {128, 255}},
      {"guanaco, knives", 1, 0, {73, 146, 219, 255}},
      {"trader, knives", 2, 0, {51, 102, 153, 204, 255}},
      {"guanaco, old iron", 1, 1, {73, 146, 219, 255}},
      {"trader, steel", 2, 2, {64, 128, 192, 255}},
      {"alpaca, tempered steel", 0, 3, {191, 255}},
      {"trader, tempered steel", 2, 3, {77, 154, 231, 255}},
  };
  for (const Case& c : cases) {
    CombatHost host;
    host.game.world.town.pickaxeTier = c.tier;
    std::int32_t id = 0;
    if (c.kind == 2) {
      id = host.addTrader().id;
    } else {
      id = host.addAnimal(static_cast<std::uint8_t>(c.kind), CreatureState::Roaming).id;
    }
    for (std::size_t i = 0; i < c.injuries.size(); ++i) {
      // The table's kind is not the message's kind: both species are sent as 0, and the trader, 2
      // in the table, as 1.
      host.blow(c.kind == 2 ? 1 : 0, id);
      ASSERT_FALSE(host.game.blows.empty()) << c.what;
      const game::Blow& b = host.game.blows.back();
      EXPECT_EQ(int(b.targetType), c.kind == 2 ? 1 : 0) << c.what;
      EXPECT_EQ(b.targetId, static_cast<std::uint32_t>(id)) << c.what;
      EXPECT_EQ(b.flag, c.injuries[i] == 255) << c.what << " blow " << i;
      EXPECT_EQ(host.game.blows.size(), i + 1) << c.what << ": one event a blow";
      // Leaves before the injury is read, because after a kill the animal lookup gives null and
      // the trader list is empty.
      if (c.injuries[i] == 255) break;
      const int injury = c.kind == 2 ? host.game.traders.front().injury : host.animal(id)->injury;
      EXPECT_EQ(injury, c.injuries[i]) << c.what << " blow " << i;
      if (c.kind == 2) {
        // The trader stands up to its attacker while its injury is below 170. With knives that
        // covers 51, 102 and 153, but not 204.
        EXPECT_EQ(host.game.traders.front().fightsBack, c.injuries[i] < 170) << c.what << " blow " << i;
      }
      // A tick of no length lets the panic code run without carrying the target out of reach of
      // the next blow.
      host.game.panicTick(0.0f);
    }
    EXPECT_EQ(c.kind == 2 ? static_cast<bool>(game::findTrader(host.game.traders, id)) : host.animal(id) != nullptr,
              false)
        << c.what << ": the kill removes it";
  }
}

TEST(Combat, TheEventOfABlowHasItsBytes) {
  // [11, 40, kind, i32 id, attacker, level, killed, three f32], little-endian.
  const std::vector<std::uint8_t> want = {11, 40, 0, 4, 3, 2, 1, 3, 200, 1, 0, 0, 0x80, 0x3f,
                                          0, 0, 0, 0xc0, 0, 0, 0, 0x3f};
  // The id 0x01020304 appears as 4, 3, 2, 1 because the lowest byte goes first. The floats follow
  // the same order: 1.0 is 0x3f800000 and ends in 0x80, 0x3f.
  EXPECT_EQ(game::blowEvent(0, 0x01020304, 3, 200, true, {1.0f, -2.0f, 0.5f}).bytes, want);
  // Applied on a peer: the target takes the level as its injury, and the
  // blow is kept for the effects.
  CombatHost host;
  const std::int32_t id = host.addAnimal(1, CreatureState::Wild).id;
  const std::vector<std::uint8_t> bytes = game::blowEvent(0, id, 3, 200, false, {}).bytes;
  // The first byte, 11, is skipped, so that applyEvent starts at the event code 40.
  net::Reader r(bytes.data() + 1, bytes.size() - 1);
  host.game.applyEvent(r);
  EXPECT_EQ(host.animal(id)->injury, 200);
  ASSERT_EQ(host.game.blows.size(), 1u);
  EXPECT_EQ(host.game.blows.back().value, 3) << "the attacker";
  // Cut short: nothing is applied.
  net::Reader cut(bytes.data() + 1, bytes.size() - 2);
  host.game.applyEvent(cut);
  EXPECT_EQ(host.game.blows.size(), 1u);
}

TEST(Combat, BlowsOutOfReachOrFromABusyPlayerDoNothing) {
  struct Case {
    const char* what;
    glm::vec3 at;
    // A plain function pointer is enough, since the lambdas capture nothing.
    void (*setUp)(CombatHost&);
    bool lands;
  };
  // The landing cases lie just inside the limits, at 4.49 m and 2.49 m, so float rounding at the
  // exact edge does not decide them. Height has its own, shorter limit: 2.6 m below fails although
  // the distance is under 4.5 m. In the last case carrying is 0, which is a real slot and must not
  // be taken for nobody.
  const Case cases[] = {
      {"4.5 m away", {4.49f, 0.0f, 0.0f}, [](CombatHost&) {}, true},
      {"4.6 m away", {4.6f, 0.0f, 0.0f}, [](CombatHost&) {}, false},
      {"2.5 m below", {1.0f, -2.49f, 0.0f}, [](CombatHost&) {}, true},
      {"2.6 m below", {1.0f, -2.6f, 0.0f}, [](CombatHost&) {}, false},
      {"a downed attacker", {2.0f, 0.0f, 0.0f}, [](CombatHost& h) { h.player(1).down = 1; }, false},
      {"an attacker carrying someone", {2.0f, 0.0f, 0.0f}, [](CombatHost& h) { h.player(1).carrying = 0; }, false},
  };
  for (const Case& c : cases) {
    CombatHost host;
    const std::int32_t id = host.addAnimal(1, CreatureState::Roaming, kB + c.at).id;
    c.setUp(host);
    // Called directly, without the message, so only the handler's own checks decide.
    host.game.handleBlow(1, 0, id);
    EXPECT_EQ(host.animal(id)->injury > 0, c.lands) << c.what;
    EXPECT_EQ(host.game.blows.empty(), !c.lands) << c.what;
  }
  CombatHost host;
  // An id that matches nothing is ignored for animals and traders alike.
  host.game.handleBlow(1, 0, 12345);
  host.game.handleBlow(1, 1, 12345);
  EXPECT_TRUE(host.game.blows.empty()) << "no such being";
}

TEST(Combat, OnlyAGrownMaleGuanacoFightsBackTheRestFlee) {
  struct Case {
    const char* what;
    std::uint8_t species;
    bool male;
    std::int32_t born;  // the world is at expedition 6
    bool fights;
  };
  // A guanaco is grown from an age of 4 expeditions: born in 2 it is 4 at expedition 6 and fights,
  // born in 3 it is 3 and flees.
  const Case cases[] = {
      {"grown male guanaco", 1, true, 2, true},
      {"young male guanaco", 1, true, 3, false},
      {"grown female guanaco", 1, false, 0, false},
      {"grown male alpaca", 0, true, 0, false},
      {"a birth expedition below 1 counts as 0", 1, true, -5, true},
  };
  for (const Case& c : cases) {
    CombatHost host;
    host.game.world.expedition = 6;
    // With the birth counted as 0, expedition 4 gives an age of 4, the lowest at which it fights.
    if (c.born < 0) host.game.world.expedition = 4;
    Creature& a = host.addAnimal(c.species, CreatureState::Roaming, kB + glm::vec3(3.0f, 0.0f, 0.0f));
    a.male = c.male;
    a.birthExpedition = c.born;
    // Copied before the blow, so that what follows does not depend on the reference.
    const std::int32_t id = a.id;
    host.blow(0, id);
    const Creature* struck = host.animal(id);
    ASSERT_TRUE(struck) << c.what;
    EXPECT_EQ(struck->fightsBack, c.fights) << c.what;
    EXPECT_EQ(struck->attacker, 1) << c.what;
    EXPECT_FLOAT_EQ(struck->panicSeconds, 10.0f) << c.what;
    // A second of panic: the one charges the attacker, the others run off at
    // their run speed, straight away from it.
    const float before = glm::length(struck->position - host.player(1).position);
    // Twenty steps of 0.05 s make the one second that the distances below are measured over.
    for (int i = 0; i < 20; ++i) host.game.panicTick(0.05f);
    const Creature* after = host.animal(id);
    const float now = glm::length(after->position - host.player(1).position);
    if (c.fights) {
      EXPECT_LT(now, before) << c.what;
    } else {
      // Guanacos run at 9 m/s and alpacas at 6 m/s. The animal starts 3 m along x from its
      // attacker with the same z, so a flight straight away leaves z unchanged. The tolerance
      // leaves room for the start of the run.
      const float run = c.species == 1 ? 9.0f : 6.0f;
      EXPECT_NEAR(now - before, run * 1.0f, 0.6f) << c.what;
      EXPECT_NEAR(after->position.z, kB.z, 0.05f) << c.what << ": straight away";
      EXPECT_TRUE(after->fleeing) << c.what;
    }
  }
}

TEST(Combat, AGrownMaleGuanacoStrikesEveryFewSecondsUntilItsAttackerIsDown) {
  CombatHost host;
  host.game.world.expedition = 9;
  Creature& g = host.addAnimal(1, CreatureState::Wild, kB + glm::vec3(1.0f, 0.0f, 0.0f));
  g.male = true;
  const std::int32_t id = g.id;
  host.blow(0, id);
  std::vector<float> hits;
  float health = host.player(1).health, t = 0.0f;
  // Up to 400 steps, or 20 s: twice the length of the panic, so the loop outlasts it and the check
  // that it ran out is meaningful.
  for (int i = 0; i < 400 && !host.player(1).down; ++i) {
    host.game.panicTick(0.05f);
    t += 0.05f;
    if (host.player(1).health != health) {
      // A strike takes 12 health, or whatever is left when that is less.
      EXPECT_FLOAT_EQ(health - host.player(1).health, std::min(12.0f, health));
      health = host.player(1).health;
      hits.push_back(t);
    }
  }
  // Ten seconds of panic are not enough to strike 100 health down at 12 a
  // blow; a blow every 1.4 s after the first at 0.6 s.
  ASSERT_GE(hits.size(), 6u);
  // The tolerance is one step of 0.05 s and a little for rounding, since a strike can only show at
  // the end of a step.
  EXPECT_NEAR(hits[0], 0.6f, 0.051f);
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_NEAR(hits[i] - hits[i - 1], 1.4f, 0.051f);
  EXPECT_EQ(host.animal(id)->panicSeconds, 0.0f) << "its panic ran out";

  // Struck down: the being calms down at once, and it is told.
  CombatHost second;
  second.game.world.expedition = 9;
  Creature& h = second.addAnimal(1, CreatureState::Wild, kB + glm::vec3(1.0f, 0.0f, 0.0f));
  h.male = true;
  second.blow(0, h.id);
  // Set after the blow and below the 12 of a strike, so the first one brings the player down. The
  // 2 s that follow easily cover the wait of 0.6 s.
  second.player(1).health = 10.0f;
  for (int i = 0; i < 40; ++i) second.game.panicTick(0.05f);
  EXPECT_TRUE(second.player(1).down);
  EXPECT_EQ(second.told("MINER 1 was struck down by a guanaco"), 1);
  EXPECT_EQ(second.animal(h.id)->panicSeconds, 0.0f);
  // 255 stands for no attacker; 0 could not, as it is a valid slot.
  EXPECT_EQ(second.animal(h.id)->attacker, 255);
}

TEST(Combat, AnAttackerWhoClimbsAwayEndsThePanic) {
  CombatHost host;
  host.game.world.expedition = 9;
  Creature& g = host.addAnimal(1, CreatureState::Wild, kB + glm::vec3(3.0f, 0.0f, 0.0f));
  g.male = true;
  const std::int32_t id = g.id;
  host.blow(0, id);
  // Only the height changes; the animal is still 3 m away on the ground. One tick is enough to end
  // the panic, well before its ten seconds are over.
  host.player(1).position.y = 3.0f;
  host.game.panicTick(0.05f);
  EXPECT_EQ(host.animal(id)->panicSeconds, 0.0f);
  EXPECT_EQ(host.animal(id)->attacker, 255);
}

TEST(Combat, AStruckLedOrForSaleAnimalIsFreedWhereItStands) {
  for (CreatureState state : {CreatureState::Led, CreatureState::Hitched, CreatureState::ForSale,
                              CreatureState::Penned, CreatureState::Wild}) {
    CombatHost host;
    Creature& a = host.addAnimal(1, state, kB + glm::vec3(2.0f, 0.0f, 1.0f));
    // Only a led animal has a leader; in the other states -1 has to stay as it was.
    if (state == CreatureState::Led) a.leader = 1;
    const std::int32_t id = a.id;
    host.blow(0, id);
    const Creature* c = host.animal(id);
    // Led, hitched and for-sale animals become roaming, because the tie to their holder ends with
    // the blow. Penned and wild ones keep their state.
    const bool freed = state == CreatureState::Led || state == CreatureState::Hitched || state == CreatureState::ForSale;
    EXPECT_EQ(c->state, static_cast<std::uint8_t>(freed ? CreatureState::Roaming : state)) << int(state);
    EXPECT_EQ(c->leader, -1) << int(state);
    // Home is set to the place of the blow in all five states. Exact comparison works because no
    // panic tick has moved the animal yet.
    EXPECT_EQ(c->home, kB + glm::vec3(2.0f, 0.0f, 1.0f)) << int(state);
  }
}

TEST(Combat, AKillLeavesItsLoadAsAPileAndIsToldToEveryone) {
  struct Case {
    const char* what;
    CreatureState state;
    game::ItemKind kind;
    const char* told;
    bool pile;
  };
  // The state before the blow shows in the message: only the wild animal is called wild. Rope
  // alone leaves no pile, while coal does.
  const Case cases[] = {
      {"a led alpaca with coal", CreatureState::Led, game::ItemKind::Coal, "MINER 1 killed a alpaca", true},
      {"a wild alpaca with only rope", CreatureState::Wild, game::ItemKind::Rope, "MINER 1 killed a wild alpaca", false},
  };
  for (const Case& c : cases) {
    CombatHost host;
    Creature& a = host.addAnimal(0, c.state);
    a.pack[c.kind] = 5;
    // A knife blow adds 128 to an alpaca, so 200 makes the first blow the last.
    a.injury = 200;
    const std::int32_t id = a.id;
    host.blow(0, id);
    EXPECT_EQ(host.animal(id), nullptr) << c.what;
    EXPECT_EQ(host.told(c.told), 1) << c.what;
    ASSERT_EQ(host.game.world.piles.size(), c.pile ? 1u : 0u) << c.what;
    // Without a pile there is no front element to read.
    if (!c.pile) continue;
    const game::Pile& pile = host.game.world.piles.front();
    EXPECT_EQ(pile.contents[game::ItemKind::Coal], 5);
    EXPECT_NEAR(pile.position.y, 0.8f, 1e-5f) << c.what << ": 0.8 m above where it fell";
  }
}

TEST(Combat, KillingTheTraderFreesItsAlpacas) {
  CombatHost host;
  game::Trader& t = host.addTrader();
  // At 250 even the weakest blow, 51 with knives, goes past 255 and kills.
  t.injury = 250;
  // Copied now, because the kill removes the trader and leaves t dangling.
  const std::int32_t trader = t.id;
  Creature& a = host.addAnimal(0, CreatureState::ForSale, kB + glm::vec3(5.0f, 0.0f, 7.0f));
  a.traderId = trader;
  // The sale is recorded on both sides, in the animal's traderId and in the trader's offers. After
  // the kill the alpaca must not stay for sale with nobody to sell it, so it roams, with its home
  // where it stood.
  t.offers.push_back({a.id, {}});
  const std::int32_t alpaca = a.id;
  host.blow(1, trader);
  EXPECT_TRUE(host.game.traders.empty());
  EXPECT_EQ(host.animal(alpaca)->state, static_cast<std::uint8_t>(CreatureState::Roaming));
  EXPECT_EQ(host.animal(alpaca)->home, kB + glm::vec3(5.0f, 0.0f, 7.0f));
  EXPECT_EQ(host.told("MINER 1 killed Anselmo"), 1);
}

TEST(Combat, OnlyThePlayerOfOneNameCanBeStruck) {
  for (const char* name : {"PemBlor", "pemblor", "pemblorr", "Miner 2", "pemblo"}) {
    CombatHost host;
    host.hello(2, name);
    host.player(2).position = kB + glm::vec3(1.0f, 0.0f, 0.0f);
    host.player(2).health = 100.0f;
    // A player is named by slot plus one, so 3 means slot 2.
    host.blow(2, 3);
    // The expected result comes from the game's own name rule, so this loop checks that blows obey
    // the rule, not which names it accepts.
    const bool struck = game::strikablePlayerName(name);
    // One blow costs a player 20 health.
    EXPECT_EQ(host.player(2).health, struck ? 80.0f : 100.0f) << name;
    if (!struck) continue;
    ASSERT_EQ(host.game.blows.size(), 1u);
    EXPECT_EQ(int(host.game.blows.back().targetType), 2);
    EXPECT_EQ(host.game.blows.back().targetId, 3u);
  }
  CombatHost host;
  host.game.world.town.pickaxeTier = 0;
  host.hello(2, "Pemblor");
  host.player(2).position = kB + glm::vec3(1.0f, 0.0f, 0.0f);
  // 30 health is gone after two blows of 20: the first leaves 10, and the second brings the player
  // down and sets the kill flag.
  host.player(2).health = 30.0f;
  host.blow(2, 3);
  host.blow(2, 3);
  EXPECT_TRUE(host.player(2).down);
  EXPECT_TRUE(host.game.blows.back().flag);
  EXPECT_EQ(host.told("MINER 1 killed PEMBLOR"), 1);
  host.blow(2, 2);  // one's own slot
  // The count stays at 2 because a blow at oneself is dropped without an event.
  EXPECT_EQ(host.game.blows.size(), 2u);
}

TEST(Combat, APlayerBlowNamesASlotPlusOneAndAnyOtherIdIsRefused) {
  // Two players who may be struck, in slots 2 and 5 (ids 3 and 6, the
  // highest); every id of the i32 range outside 1..6 is a hostile message.
  struct Case {
    std::int32_t id;
    int struck;  // the slot that loses health, -1 none
  };
  // The range has to be tested on the full i32 before one is subtracted: the lowest value would
  // overflow, and 259 cut to a byte would become 3 and strike slot 2.
  const Case cases[] = {
      {std::numeric_limits<std::int32_t>::min(), -1},
      {std::numeric_limits<std::int32_t>::min() + 1, -1},
      {-1, -1},
      {0, -1},
      {2, -1},  // the attacker's own slot
      {3, 2},
      {6, 5},
      {7, -1},
      {256 + 3, -1},  // not cut to a byte
      {std::numeric_limits<std::int32_t>::max(), -1},
  };
  for (const Case& c : cases) {
    CombatHost host;
    for (int slot : {2, 5}) {
      host.hello(slot, "Pemblor");
      host.player(slot).position = kB + glm::vec3(1.0f, 0.0f, 0.0f);
      host.player(slot).health = 100.0f;
    }
    host.blow(2, c.id);
    // Looks at bystanders and the attacker too, so a refused or misread id cannot take health from
    // another slot unnoticed.
    for (int slot : {0, 1, 2, 5}) {
      EXPECT_EQ(host.player(slot).health, slot == c.struck ? 80.0f : 100.0f) << "id " << c.id << ", slot " << slot;
    }
    ASSERT_EQ(host.game.blows.size(), c.struck >= 0 ? 1u : 0u) << "id " << c.id;
    if (c.struck >= 0) EXPECT_EQ(host.game.blows.back().targetId, static_cast<std::uint32_t>(c.id));
  }
}

TEST(Combat, AStruckAnimalInTheCaveFleesAlongThePassageNotThroughRock) {
  CombatHost host;
  game::CellGrid& grid = host.game.world.grid;
  // The block is filled with solid rock first and the passage is then cut out of it, which leaves
  // walls on all sides and closed ends.
  const std::uint16_t rock = game::makeCell(game::Material::Rock, 255);
  // A straight passage along x, 3 m wide and 2.5 m high, its floor at -9.5 m.
  for (int y = -30; y <= -8; ++y)
    for (int z = -14; z <= 14; ++z)
      for (int x = -48; x <= 48; ++x) grid.cells[game::CellGrid::cellIndex({x, y, z})] = rock;
  // Cells are half a metre wide: z from -3 to 2 is six cells, or -1.5 m to 1.5 m, and y from -19
  // to -15 is five, with the floor at -19 * 0.5 = -9.5 m. The value 0 is an empty cell.
  for (int y = -19; y <= -15; ++y)
    for (int z = -3; z <= 2; ++z)
      for (int x = -46; x <= 46; ++x) grid.cells[game::CellGrid::cellIndex({x, y, z})] = 0;
  const float floor = grid.groundBelow({0.0f, -8.5f, 0.0f}, 3.0f);
  // Stops the test here if no floor was found, since the animal and its attacker are both placed
  // at this height.
  ASSERT_TRUE(std::isfinite(floor));
  Creature& a = host.addAnimal(1, CreatureState::Wild, {0.0f, floor, 0.0f});
  const std::int32_t id = a.id;
  // The attacker stands behind it and to one side: straight away from him
  // runs into the passage's wall.
  host.player(1).position = {-2.0f, floor, -1.2f};
  // From the attacker at x -2, z -1.2, the line through the animal meets the wall at z 1.5 after
  // about 2.5 m along x, so the flight has to turn.
  host.blow(0, id);
  ASSERT_GT(host.animal(id)->panicSeconds, 0.0f);
  // Sixty steps are 3 s, with the position checked after each one, so a short cut through rock
  // midway is noticed too.
  for (int i = 0; i < 60; ++i) {
    host.game.panicTick(0.05f);
    const Creature& c = *host.animal(id);
    ASSERT_FALSE(game::standsInRock(grid, c.position)) << "step " << i << " at " << c.position.x << ", " << c.position.z;
    // The passage ends at 1.5 m on either side; the extra 0.1 m is tolerance.
    ASSERT_GT(c.position.z, -1.6f);
    ASSERT_LT(c.position.z, 1.6f);
    // The probe starts 0.8 m above the feet, so a small sinking into the floor is measured instead
    // of missing the floor altogether.
    const float under = grid.groundBelow(c.position + glm::vec3(0.0f, 0.8f, 0.0f), 2.3f);
    ASSERT_NEAR(c.position.y, under, 0.05f) << "on the floor";
  }
  // 5 m is twice as far as the straight line could go before the wall, so getting there means that
  // the animal turned along the passage and did not stop against the rock.
  EXPECT_GT(host.animal(id)->position.x, 5.0f) << "it fled down the passage";
}

}  // namespace
