// The trader from the north: the day's roll, a visit's trader and alpacas,
// the visit's timeline with its news, buying an alpaca, and what peers keep
// of the trader they are told about.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "core/random.h"
#include "creatures/trader.h"
#include "game/game_fixture.h"

namespace {

using game::Creature;
using game::CreatureState;
using game::Trader;
using game::TraderState;

// Follows the trader from the day's roll to the road north, first through the plain functions with
// a chosen random state, then in a whole host game. The day turn sets traderComing, a tick inside
// the arrival hours turns it into a trader with alpacas, and later ticks walk it in, let it wait
// and send it back at its leave hour. The tests set the hour by hand and read the outcome from the
// game's traders, creatures and messages. The last tests compare the bytes sent to peers and what
// a client makes of them.
tuning::Table tableOf(const std::string& text) {
  tuning::Table t;
  t.parse(text, nullptr);
  return t;
}

// Counts up from 100 so that tests can name the ids in advance. The function returned by fn refers
// to this object, which must outlive it.
struct Ids {
  std::int32_t next = 100;
  std::function<std::int32_t()> fn() {
    return [this] { return next++; };
  }
};

TEST(TraderVisits, TheDaysRollWaitsOutTheGapWithoutADraw) {
  // With a gap of 2 and a last visit on day 5, day 6 is refused and day 7 allowed. A last visit on
  // day 0 means there was none yet, so day 1 need not wait.
  const tuning::Table table = tableOf("trader.every_days = 2\ntrader.chance = 1\n");
  std::uint64_t random = 77;
  EXPECT_TRUE(game::Game::rollTraderVisit(1, 0, table, random)) << "before the first visit";
  const std::uint64_t before = random;
  EXPECT_FALSE(game::Game::rollTraderVisit(6, 5, table, random)) << "the day after a visit";
  // A draw on a refused day would shift each later number taken from the same stream.
  EXPECT_EQ(random, before) << "no draw while the gap lasts";
  EXPECT_TRUE(game::Game::rollTraderVisit(7, 5, table, random));
  // Even a certain visit takes its draw.
  EXPECT_NE(random, before);
  const tuning::Table never = tableOf("trader.chance = 0\n");
  // Day 9 is long past the gap, so the chance alone refuses it.
  EXPECT_FALSE(game::Game::rollTraderVisit(9, 0, never, random));
  const tuning::Table above = tableOf("trader.chance = 7\n");
  EXPECT_TRUE(game::Game::rollTraderVisit(9, 0, above, random)) << "a chance above 1 is 1";
}

TEST(TraderVisits, ATraderComesWithItsAlpacasInALine) {
  struct Case {
    const char* what;
    const char* tuning;
    int lo, hi;  // alpaca counts that may come
  };
  // The minimum is raised to 1 first and the maximum then raised to the minimum: -4 and 0 become 1
  // and 1, while 3 and 1 become 3 and 3.
  const Case cases[] = {
      {"defaults: one to three", "", 1, 3},
      {"two and two: always two", "trader.alpacas_min = 2\ntrader.alpacas_max = 2\n", 2, 2},
      {"a maximum below the minimum is the minimum", "trader.alpacas_min = 3\ntrader.alpacas_max = 1\n", 3, 3},
      {"a minimum below 1 is 1", "trader.alpacas_min = -4\ntrader.alpacas_max = 0\n", 1, 1},
  };
  for (const Case& c : cases) {
    const tuning::Table table = tableOf(c.tuning);
    // Many seeds, because the count is drawn. The bounds must hold for each of them, though the
    // test does not ask that every count turns up.
    for (std::uint64_t seed = 1; seed < 40; ++seed) {
      std::uint64_t random = seed;
      Ids ids;
      const game::TraderVisit v = game::makeTraderVisit(table, random, 8, ids.fn());
      const Trader& t = v.trader;
      ASSERT_GE(int(v.alpacas.size()), c.lo) << c.what;
      ASSERT_LE(int(v.alpacas.size()), c.hi) << c.what;
      EXPECT_EQ(t.id, 100) << "the trader takes the first id";
      EXPECT_TRUE(std::find(game::kTraderNames.begin(), game::kTraderNames.end(), t.name) != game::kTraderNames.end());
      EXPECT_EQ(t.state, 0);
      // It is created at the top of the road, so the first point it walks to is number 1.
      EXPECT_EQ(t.routeIndex, 1);
      EXPECT_EQ(t.position, glm::vec3(8.0f, 0.0f, -210.0f));
      EXPECT_FLOAT_EQ(t.walkSpeed, 1.4f);
      EXPECT_FLOAT_EQ(t.leaveHour, 16.5f);
      ASSERT_EQ(t.offers.size(), v.alpacas.size());
      for (std::size_t i = 0; i < v.alpacas.size(); ++i) {
        const Creature& a = v.alpacas[i];
        EXPECT_EQ(a.id, 101 + static_cast<int>(i));
        EXPECT_EQ(a.state, static_cast<std::uint8_t>(CreatureState::ForSale));
        EXPECT_EQ(a.traderId, t.id);
        // Six expeditions before the visit: 8 - 6 = 2.
        EXPECT_EQ(a.birthExpedition, 2) << "grown";
        // They stand behind the trader, who walks towards +z: at z -212, then -213.3 and -214.6.
        EXPECT_EQ(a.position, t.position + glm::vec3(0.0f, 0.0f, -2.0f - 1.3f * i));
        if (i > 0) EXPECT_NE(a.male, v.alpacas[i - 1].male) << "the sexes alternate";
        EXPECT_EQ(t.offers[i].creatureId, a.id);
        EXPECT_EQ(t.offers[i].price[game::ItemKind::Coal], 4);
        EXPECT_EQ(t.offers[i].price[game::ItemKind::Iron], 6);
      }
    }
  }
  // The same random state gives the same visit.
  std::uint64_t a = 5, b = 5;
  // Each visit has its own counter, so both start from id 100 and from equal random states.
  Ids ia, ib;
  const tuning::Table none;
  EXPECT_EQ(game::makeTraderVisit(none, a, 1, ia.fn()).trader.name, game::makeTraderVisit(none, b, 1, ib.fn()).trader.name);
  // Equal end states show that both visits took the same number of draws.
  EXPECT_EQ(a, b);
}

// A host at a chosen hour, stepping the creatures' tick on a fixed clock.
struct VisitHost : game_test::HostGame {
  // Nine o'clock is before the arrival hour, so nothing comes until a test moves the clock. Player
  // 1 is in the game from the start.
  VisitHost() : HostGame({1}) {
    game.hour = 9.0f;
    game.creaturesHour = game.hour;
  }
  // Steps the creatures without moving the clock itself, so a test holds the hour for as long as
  // it likes. Steps of 0.25 s add up exactly in a float: tick(5) is 20 steps.
  void tick(float seconds, float dt = 0.25f) {
    for (float t = 0.0f; t < seconds; t += dt) {
      game.creaturesHour = game.hour;  // no midnight in these runs
      game.creaturesTick(dt);
    }
  }
  // Steps until the first trader is in `state`; the seconds it took.
  float walkUntil(TraderState state, float limit = 600.0f) {
    float t = 0.0f;
    // Ends as well when the trader has been removed or the limit is reached, so a trader that gets
    // stuck cannot hang the test. The time alone does not tell which it was; the caller has to
    // check the state.
    while (!game.traders.empty() && !game.traders.front().is(state) && t < limit) {
      tick(0.25f);
      t += 0.25f;
    }
    return t;
  }
  std::vector<std::string> news() const {
    std::vector<std::string> out;
    for (const game::Message& m : game.messages) {
      // Lines about players joining are left out, so that the tests can compare the whole list of
      // news about a visit.
      if (m.text.find("joined") == std::string::npos) out.push_back(m.text);
    }
    return out;
  }
  int forSale() const {
    int n = 0;
    for (const Creature& c : game.world.creatures) n += c.isForSale() ? 1 : 0;
    return n;
  }
};

TEST(TraderVisits, TheDayTurnRollsTheVisit) {
  VisitHost host;
  int due = 0;
  // No tick runs between the day turns, so a due trader never arrives here and the last visit's
  // day stays as it was.
  for (int day = 0; day < 20; ++day) {
    host.game.dayTurn();
    due += host.game.traderComing;
  }
  EXPECT_GT(due, 0) << "with the default chance a trader is due on some days";
  // Moves the last visit to today, so the next day turn falls one day after it, inside the default
  // gap.
  host.game.world.lastTraderDay = host.game.world.day;
  host.game.dayTurn();
  EXPECT_EQ(host.game.traderComing, 0) << "not the day after a visit";
}

TEST(TraderVisits, AVisitFromArrivalToDeparture) {
  VisitHost host;
  host.game.traderComing = 1;
  // The flag is set, but at nine o'clock 20 steps must not bring anyone.
  host.tick(5.0f);
  EXPECT_TRUE(host.game.traders.empty()) << "before the arrival hour";
  host.game.hour = 10.0f;
  host.tick(0.25f);
  ASSERT_EQ(host.game.traders.size(), 1u);
  EXPECT_EQ(host.game.traderComing, 0);
  const std::string name = host.game.traders.front().name;
  // The number is drawn, so the expected line is built from what came, with its singular or
  // plural.
  const int alpacas = host.forSale();
  ASSERT_GE(alpacas, 1);
  // The list grows with the visit and is compared whole, so an extra or repeated line fails as
  // surely as a missing one.
  std::vector<std::string> expected = {name + ", a trader from the north, is coming down the road with " +
                                       std::to_string(alpacas) + (alpacas == 1 ? " alpaca" : " alpacas") + " to sell"};
  EXPECT_EQ(host.news(), expected);

  // Down the road at its walking pace, 214 m to the lift.
  const float walked = host.walkUntil(TraderState::Waiting);
  // 214 / 1.4 is about 153 s. The window runs from 148 to 183 s, leaving room for slower stretches
  // but not for a trader that jumps ahead.
  EXPECT_GT(walked, 214.0f / 1.4f - 5.0f);
  EXPECT_LT(walked, 214.0f / 1.4f + 30.0f);
  EXPECT_LT(game::distanceXZ(host.game.traders.front().position, glm::vec3(4.6f, 0.0f, 3.8f)), 0.41f);
  expected.push_back(name + " the trader waits by the lift: {E} on an alpaca to buy it (4 coal, 6 iron)");
  EXPECT_EQ(host.news(), expected);
  for (const Creature& c : host.game.world.creatures) {
    if (c.isForSale()) EXPECT_LT(game::distanceXZ(c.position, host.game.traders.front().position), 8.0f) << "it follows";
  }
  host.tick(30.0f);
  EXPECT_EQ(host.news().size(), 2u) << "it waits quietly";

  // The default leave hour. One step is enough to turn the waiting trader round.
  host.game.hour = 16.5f;
  host.tick(0.25f);
  expected.push_back(name + " heads back north");
  EXPECT_EQ(host.news(), expected);
  host.walkUntil(TraderState::Gone);
  // walkUntil stops as soon as the state is Gone; one more step makes sure the trader and the
  // unsold alpacas are taken out of the lists.
  host.tick(0.25f);
  EXPECT_TRUE(host.game.traders.empty()) << "gone up the road";
  EXPECT_EQ(host.forSale(), 0) << "with the alpacas it did not sell";
  EXPECT_EQ(host.news().size(), 3u);
}

TEST(TraderVisits, TheArrivalWindowAndOneTraderAtATime) {
  VisitHost host;
  host.game.traderComing = 1;
  // 16.5 - 1 = 15.5 is the first hour at which it no longer comes.
  host.game.hour = 15.5f;
  host.tick(1.0f);
  EXPECT_TRUE(host.game.traders.empty()) << "from an hour before it leaves, it no longer comes";
  EXPECT_EQ(host.game.traderComing, 1) << "the due flag waits for the next day";
  host.game.hour = 11.0f;
  // Puts a trader at the top of the road without waiting for the flag, which is then set by hand
  // for a second one.
  host.game.debugTraderArrives(false);
  host.game.traderComing = 1;
  host.tick(1.0f);
  EXPECT_EQ(host.game.traders.size(), 1u) << "no second trader";
  // The first leaves early (walking in at the leave hour: no line about it).
  host.game.traders.front().leaveHour = 11.0f;
  host.walkUntil(TraderState::Gone);
  // Counted before the next trader arrives, so the loop at the end reads only the first one's
  // lines.
  const std::size_t lines = host.news().size();
  // Two steps: room for the old trader to go and the new one to come. Eleven o'clock is still
  // inside the arrival window.
  host.tick(0.5f);
  ASSERT_EQ(host.game.traders.size(), 1u) << "the due one comes as soon as the valley is empty";
  EXPECT_EQ(host.game.traderComing, 0);
  for (std::size_t i = 1; i < lines; ++i) EXPECT_EQ(host.news()[i].find("heads back north"), std::string::npos);
}

TEST(TraderVisits, AtTheLiftItWaitsWithItsAlpacasBesideIt) {
  VisitHost host;
  host.game.world.day = 4;
  // With true the trader is put straight at the lift and nobody has to walk there.
  host.game.debugTraderArrives(true);
  ASSERT_EQ(host.game.traders.size(), 1u);
  const Trader& t = host.game.traders.front();
  EXPECT_TRUE(t.is(TraderState::Waiting));
  EXPECT_EQ(t.position, glm::vec3(4.6f, 0.0f, 3.8f));
  EXPECT_EQ(t.routeIndex, 3);
  // A visit started this way counts for the gap between visits like any other.
  EXPECT_EQ(host.game.world.lastTraderDay, 4u);
  int i = 0;
  for (const Creature& c : host.game.world.creatures) {
    if (!c.isForSale()) continue;
    // Half a turn from the trader's yaw, so the line starts behind it, at 1.9, 3.2 and 4.5 m. The
    // index rises only for alpacas on sale, in list order.
    const glm::vec3 slot = game::formationSlot(t.position, t.yaw + 3.14159265f, i++, 1.9f);
    EXPECT_NEAR(c.position.x, slot.x, 1e-4f);
    EXPECT_NEAR(c.position.z, slot.z, 1e-4f);
  }
  ASSERT_FALSE(host.news().empty());
  EXPECT_NE(host.news().back().find(", a trader from the north, waits by the lift with "), std::string::npos);
  // A client does nothing of the sort.
  game_test::ClientGame client;
  // Only a host creates traders. On a client the call must leave the list empty.
  client.game.debugTraderArrives(true);
  EXPECT_TRUE(client.game.traders.empty());
}

// Adds a buyer to a waiting trader: player 1 stands 1 m from it, and alpaca holds the id of the
// last animal on sale. It is an id and not a pointer because tests add creatures, which may move
// the vector.
struct ShopHost : VisitHost {
  std::int32_t alpaca = 0;
  ShopHost() {
    game.world.day = 1;
    game.debugTraderArrives(true);
    for (const Creature& c : game.world.creatures) {
      if (c.isForSale()) alpaca = c.id;
    }
    player(1).position = game.traders.front().position + glm::vec3(1.0f, 0.0f, 0.0f);
  }
  // Sends the same action message a client would, from slot 1, so the host's own checks decide.
  // Any id can be sent, even one that does not exist.
  void buy(std::int32_t id) {
    net::Writer w = game::actionMessage(game::ActionCode::BuyAlpaca);
    w.putI32(id);
    fromSlot(1, w);
  }
};

TEST(TraderVisits, APurchaseIsPaidFromThePackFirstThenTheStock) {
  ShopHost host;
  game::Player& p = host.player(1);
  // The price is 4 coal and 6 iron. The pack gives its 3 coal and the stock the missing one, 5 - 1
  // = 4, while the iron comes wholly from the pack.
  p.pack[game::ItemKind::Coal] = 3;
  p.pack[game::ItemKind::Iron] = 6;
  host.game.world.town.stock[game::ItemKind::Coal] = 5;
  const bool male = game::findCreature(host.game.world.creatures, host.alpaca)->male;
  host.buy(host.alpaca);
  EXPECT_EQ(p.pack[game::ItemKind::Coal], 0);
  EXPECT_EQ(p.pack[game::ItemKind::Iron], 0);
  EXPECT_EQ(host.game.world.town.stock[game::ItemKind::Coal], 4);
  const Creature& c = *game::findCreature(host.game.world.creatures, host.alpaca);
  EXPECT_EQ(c.state, static_cast<std::uint8_t>(CreatureState::Led));
  // The buyer's slot number: the alpaca follows whoever paid for it.
  EXPECT_EQ(c.leader, 1);
  // With the link cleared and the offer gone, the alpaca no longer belongs to the visit.
  EXPECT_EQ(c.traderId, 0);
  EXPECT_TRUE(c.fedToday);
  EXPECT_EQ(host.game.traders.front().findOffer(host.alpaca), nullptr);
  ASSERT_FALSE(host.game.world.town.notes.empty());
  EXPECT_EQ(host.game.world.town.notes.back(), "MINER 1 bought an alpaca (4 coal, 6 iron)");
  // Without a Corral the line ends with advice on what to do with the animal.
  EXPECT_EQ(host.news().back(), std::string("MINER 1 bought ") + (male ? "a male" : "a female") + " alpaca from " +
                                    host.game.traders.front().name +
                                    ": with no Corral, lead it or let it roam (and feed it hay)");
  // Bought once: asking again does nothing.
  const std::size_t lines = host.news().size();
  // The offer is gone and the animal is led, so a repeated message must neither charge again nor
  // add a line.
  host.buy(host.alpaca);
  EXPECT_EQ(host.news().size(), lines);
}

TEST(TraderVisits, APurchaseTheBuyerCannotMakeTakesNothing) {
  {
    ShopHost host;
    host.player(1).pack[game::ItemKind::Coal] = 4;
    // One iron short. The coal would be enough, so finding all 4 still there shows that the whole
    // price is checked before anything is taken.
    host.player(1).pack[game::ItemKind::Iron] = 5;
    host.buy(host.alpaca);
    EXPECT_EQ(host.player(1).pack[game::ItemKind::Coal], 4) << "too poor: nothing is taken";
    EXPECT_TRUE(game::findCreature(host.game.world.creatures, host.alpaca)->isForSale());
  }
  {
    ShopHost host;
    host.player(1).pack[game::ItemKind::Coal] = 40;
    host.player(1).pack[game::ItemKind::Iron] = 40;
    // Three led animals are the most a player may have. Each takes its id from the game, so none
    // clashes with the alpaca's.
    for (int i = 0; i < 3; ++i) {
      Creature led;
      led.id = host.game.nextId();
      led.state = static_cast<std::uint8_t>(CreatureState::Led);
      led.leader = 1;
      led.position = host.player(1).position;
      host.game.world.creatures.push_back(led);
    }
    host.buy(host.alpaca);
    EXPECT_EQ(host.player(1).pack[game::ItemKind::Coal], 40) << "leading three already: pays nothing";
    EXPECT_TRUE(game::findCreature(host.game.world.creatures, host.alpaca)->isForSale());
  }
  {
    ShopHost host;
    host.player(1).pack[game::ItemKind::Coal] = 40;
    host.player(1).pack[game::ItemKind::Iron] = 40;
    // About 22 m from the trader, with more than enough to pay, so distance is the one thing
    // wrong.
    host.player(1).position = glm::vec3(20.0f, 0.0f, 20.0f);
    host.buy(host.alpaca);
    host.buy(12345);
    EXPECT_EQ(host.player(1).pack[game::ItemKind::Coal], 40) << "too far, or no such alpaca";
  }
}

// Little-endian pieces of the trader's records, written out by hand.
void le(std::vector<std::uint8_t>& b, std::uint32_t v, int size) {
  // Lowest byte first, and only as many bytes as asked for: 0xFFFE in two bytes becomes FE FF.
  for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void leF32(std::vector<std::uint8_t>& b, float f) {
  std::uint32_t v = 0;
  // Copies the float's bits as they are; a cast would convert the value instead.
  std::memcpy(&v, &f, 4);
  le(b, v, 4);
}

// The expected bytes are written by hand and not through the writer, so a field that is moved,
// added or resized fails here even if write and read still agree with each other.
TEST(TraderVisits, TheRecordAndTheMotionRecordHaveTheirBytes) {
  Trader t;
  t.id = 0x01020304;
  t.reserved = 0;
  t.state = static_cast<std::uint8_t>(TraderState::WalkingBack);
  // A negative index checks that the sign survives the 16 bits: -2 is sent as 0xFFFE.
  t.routeIndex = -2;
  t.name = "Rosa";
  t.leaveHour = 16.5f;
  t.walkSpeed = 1.4f;
  t.route = {{8.0f, 0.0f, -210.0f}};
  game::ItemCounts price;
  price[game::ItemKind::Coal] = 4;
  price[game::ItemKind::Iron] = 6;
  t.offers = {{77, price}};
  t.position = {4.6f, 0.0f, 3.8f};
  t.yaw = 0.5f;
  t.gait = 1.25f;
  t.injury = 51;
  std::vector<std::uint8_t> want;
  le(want, 0x01020304, 4);
  want.push_back(0);  // reserved
  want.push_back(2);  // state
  le(want, 0xFFFE, 2);  // route index as i16
  // The length of the name, in two bytes, goes before its letters.
  le(want, 4, 2);
  for (char ch : std::string("Rosa")) want.push_back(static_cast<std::uint8_t>(ch));
  leF32(want, 16.5f);
  leF32(want, 1.4f);
  want.push_back(1);  // route points
  for (float f : {8.0f, 0.0f, -210.0f}) leF32(want, f);
  want.push_back(1);  // offers
  le(want, 77, 4);
  // A price is 14 counts of two bytes in the order of the item kinds; coal is number 1 and iron
  // number 2.
  for (int k = 0; k < 14; ++k) le(want, k == 1 ? 4 : k == 2 ? 6 : 0, 2);
  // Position and yaw. The gait is not part of this record and travels only with the motion.
  for (float f : {4.6f, 0.0f, 3.8f, 0.5f}) leF32(want, f);
  want.push_back(51);  // injury
  net::Writer w;
  t.write(w);
  EXPECT_EQ(w.bytes, want);
  net::Reader r(w.bytes);
  const Trader back = Trader::read(r);
  // The reader must end exactly at the last byte; anything left over would upset whatever follows
  // in a longer message.
  EXPECT_TRUE(r.ok && r.atEnd());
  // The shown position is not sent. It starts at the true one, so a trader just received does not
  // slide in from the origin.
  EXPECT_EQ(back.shownPosition, t.position);
  EXPECT_EQ(back.attacker, 255);
  EXPECT_TRUE(back.fightsBack);

  // Four bytes of id, five floats and one of state make 4 + 20 + 1 = 25, which kTraderMotionBytes
  // has to match.
  std::vector<std::uint8_t> motion;
  le(motion, 0x01020304, 4);
  for (float f : {4.6f, 0.0f, 3.8f, 0.5f, 1.25f}) leF32(motion, f);
  motion.push_back(2);
  net::Writer m;
  t.writeMotion(m);
  EXPECT_EQ(m.bytes, motion);
  EXPECT_EQ(m.bytes.size(), game::kTraderMotionBytes);
}

TEST(TraderVisits, AChangedTraderKeepsWhereItIsOnEveryPeer) {
  VisitHost host;
  Trader known;
  known.id = 9;
  known.name = "Eulalia";
  known.position = known.shownPosition = {8.0f, 0.0f, -40.0f};
  known.yaw = 0.3f;
  known.state = static_cast<std::uint8_t>(TraderState::WalkingIn);
  known.routeIndex = 2;
  known.panicSeconds = 4.0f;
  known.strikeCooldown = 0.5f;
  known.attacker = 1;
  known.fightsBack = false;
  known.walkPhase = 7.0f;
  host.game.traders.push_back(known);
  // Same id, so this must update the known trader and not add a second. Position, yaw, state and
  // route index differ and are to be ignored; injury and offers differ and are to be taken over.
  Trader record = known;
  record.position = {0.0f, 0.0f, 0.0f};
  record.yaw = 2.0f;
  record.state = static_cast<std::uint8_t>(TraderState::Waiting);
  record.routeIndex = 0;
  record.injury = 51;
  record.offers = {{33, {}}};
  host.game.broadcastTraderState(record);
  ASSERT_EQ(host.game.traders.size(), 1u);
  const Trader& t = host.game.traders.front();
  EXPECT_EQ(t.position, known.position);
  EXPECT_EQ(t.yaw, known.yaw);
  EXPECT_EQ(t.state, known.state);
  EXPECT_EQ(t.routeIndex, 2);
  EXPECT_EQ(t.panicSeconds, 4.0f);
  EXPECT_EQ(t.strikeCooldown, 0.5f);
  EXPECT_EQ(t.attacker, 1);
  EXPECT_FALSE(t.fightsBack);
  // The drawn position and step phase stay too, so the figure does not jump when its record
  // changes.
  EXPECT_EQ(t.shownPosition, known.shownPosition);
  EXPECT_EQ(t.walkPhase, 7.0f);
  EXPECT_EQ(t.injury, 51) << "the rest comes from the record";
  ASSERT_EQ(t.offers.size(), 1u);
}

TEST(TraderVisits, ALateJoinerSeesTheTraderWhereItIs) {
  VisitHost host;
  host.game.hour = 10.0f;
  host.game.debugTraderArrives(false);
  // 40 s at 1.4 m/s are about 56 m, well past the 30 m asked for below. A trader still at the top
  // of the road would prove nothing.
  host.tick(40.0f);
  const Trader& there = host.game.traders.front();
  ASSERT_GT(glm::length(there.position - there.route.front()), 30.0f) << "it has walked";
  game_test::ClientGame client;
  ASSERT_TRUE(client.receive(host.game.buildWorldMessage(2)));
  ASSERT_EQ(client.game.traders.size(), 1u);
  const Trader& seen = client.game.traders.front();
  EXPECT_EQ(seen.position, there.position);
  // Otherwise the figure would be drawn far away from where the trader really stands.
  EXPECT_EQ(seen.shownPosition, there.position) << "shown where it is, not at the top of the road";
  EXPECT_EQ(seen.state, there.state);
  EXPECT_EQ(seen.routeIndex, there.routeIndex);
  EXPECT_EQ(seen.offers.size(), there.offers.size());
  int forSale = 0;
  for (const Creature& c : client.game.world.creatures) forSale += c.isForSale() ? 1 : 0;
  EXPECT_EQ(forSale, host.forSale());
  // The periodic state moves it on.
  host.tick(5.0f);
  // By now the host's trader has walked on and the client's has not, so only the received state
  // can make the two positions equal again.
  ASSERT_TRUE(client.receive(host.game.buildTickState()));
  EXPECT_EQ(client.game.traders.front().position, host.game.traders.front().position);
}

}  // namespace
