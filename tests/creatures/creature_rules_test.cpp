// The creature record's rules: the species tables, feeding and taming,
// shearing, loading a pack, company, and the motion record's bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "creatures/creature_record.h"
#include "creatures/species.h"
#include "net/byte_io.h"

namespace {

using game::Creature;
using game::CreatureState;

// The id is fixed at 7 and everything not passed in keeps its default, so each test sets only the
// fields its outcome depends on.
Creature animal(std::uint8_t species, CreatureState state) {
  Creature c;
  c.id = 7;
  c.species = species;
  c.state = static_cast<std::uint8_t>(state);
  return c;
}

TEST(Species, PackCapacityComesFromThePlayersPack) {
  struct Case {
    const char* tuning;
    int guanaco, alpaca;
  };
  // The alpaca carries half of the guanaco's load, rounded down but held at 1 or more: 7 gives 3,
  // and 1 gives 1 where plain halving would give 0.
  for (const Case& k : {Case{"", 30, 15}, Case{"pack.capacity = 1\n", 1, 1}, Case{"pack.capacity = 7\n", 7, 3}}) {
    tuning::Table t;
    t.parse(k.tuning, nullptr);
    EXPECT_EQ(game::speciesParams(t, 1).packCapacity, k.guanaco) << k.tuning;
    EXPECT_EQ(game::speciesParams(t, 0).packCapacity, k.alpaca) << k.tuning;
  }
}

TEST(Species, DefaultsAndTuningBySpeciesWord) {
  tuning::Table t;
  // Each key starts with the species word, so the guanaco's run speed leaves the alpaca's at its
  // default of 6. The two zeros are there to reach the lower limit of 1.
  t.parse("guanaco.run_speed = 11\nalpaca.trust_feeds = 0\nguanaco.health = 0\n", nullptr);
  const game::SpeciesParams g = game::speciesParams(t, 1), a = game::speciesParams(t, 0);
  EXPECT_EQ(g.runSpeed, 11.0f);
  EXPECT_EQ(a.runSpeed, 6.0f);
  EXPECT_EQ(g.followSpeed, 5.0f);
  EXPECT_EQ(a.fleecePerShear, 3);
  EXPECT_EQ(g.fleecePerShear, 1);
  EXPECT_EQ(a.trustFeeds, 1) << "held at least 1";
  EXPECT_EQ(game::creatureHealth(t, 0), 40.0f);
  EXPECT_EQ(game::creatureHealth(t, 1), 1.0f) << "held at least 1";
  EXPECT_STREQ(game::speciesInfo(9).name, "alpaca") << "an unknown species reads as the alpaca";
  EXPECT_EQ(game::speciesName(1), "guanaco");
  EXPECT_TRUE(game::speciesInfo(1).wild && game::speciesInfo(1).draft && !game::speciesInfo(1).needsCompany);
  EXPECT_FALSE(game::speciesInfo(0).wild || game::speciesInfo(0).draft);
  // 9 modulo 7 is 2, so an out-of-range coat still picks a colour.
  EXPECT_EQ(game::speciesInfo(0).coatColour(9), game::speciesInfo(0).coatColour(2)) << "coat modulo 7";
}

TEST(CreatureFeed, WildGuanacoTrustsFeedsAnHourApartAndTheFourthTamesIt) {
  tuning::Table t;
  const game::SpeciesParams p = game::speciesParams(t, 1);
  Creature c = animal(1, CreatureState::Wild);
  // A herd and some fleece are set beforehand, so that the zeros checked after taming show a real
  // reset and not just defaults.
  c.traderId = 2;
  c.fleece = 5;
  EXPECT_EQ(c.feed(p, 10.0f, 3), Creature::TrustGrew);
  // Half an hour after the last accepted feed is too early. The refused try does not restart the
  // wait: 11.0 is accepted below, only 0.5 after this try but exactly 1.0 after the feed at 10.0.
  EXPECT_EQ(c.feed(p, 10.5f, 3), Creature::TooSoon);
  EXPECT_EQ(c.trust, 1) << "too soon changes nothing";
  EXPECT_EQ(c.feed(p, 11.0f, 3), Creature::TrustGrew);
  EXPECT_EQ(c.feed(p, 12.0f, 3), Creature::TrustGrew);
  // The animal follows whoever gives the last feed: the slot passed here becomes its leader.
  EXPECT_EQ(c.feed(p, 13.0f, 3), Creature::Tamed);
  EXPECT_TRUE(c.is(CreatureState::Led));
  EXPECT_EQ(c.leader, 3);
  EXPECT_EQ(c.traderId, 0) << "it leaves its herd";
  EXPECT_EQ(c.trust, 0);
  EXPECT_EQ(c.fleece, 0);
  EXPECT_TRUE(c.fedToday);
}

TEST(CreatureFeed, OutcomesByState) {
  tuning::Table t;
  struct Case {
    std::uint8_t species;
    CreatureState state;
    bool fedToday;
    int result;
  };
  // The states decide first who may be fed at all, then fedToday blocks a second meal. A wild
  // alpaca is refused, unlike the wild guanaco, which gains trust.
  for (const Case& k : {Case{0, CreatureState::Wild, false, Creature::Refused},
                        Case{0, CreatureState::ForSale, false, Creature::Refused},
                        Case{1, CreatureState::Roaming, true, Creature::HasEaten},
                        Case{1, CreatureState::Penned, false, Creature::Fed},
                        Case{0, CreatureState::Hitched, false, Creature::Fed}}) {
    Creature c = animal(k.species, k.state);
    c.fedToday = k.fedToday;
    // Starting from 2 hungry days tells a meal that clears the count from a refusal that leaves it
    // alone.
    c.hungryDays = 2;
    EXPECT_EQ(c.feed(game::speciesParams(t, k.species), 50.0f, 0), k.result) << int(k.state);
    if (k.result == Creature::Fed) EXPECT_EQ(c.hungryDays, 0);
    if (k.result != Creature::Fed) EXPECT_EQ(c.hungryDays, 2) << "nothing changes";
  }
}

TEST(CreatureShear, AFullFleeceOnlyAndItStartsOver) {
  tuning::Table t;
  struct Case {
    std::uint8_t species;
    CreatureState state;
    int fleece, yield, left;
  };
  // An alpaca with 2 fleece gives nothing and keeps it, with 3 it gives 3. The guanaco's 4 yields
  // 1 and still drops to 0, so the surplus is lost, not carried over. Wild and for-sale animals
  // keep even 9.
  for (const Case& k : {Case{0, CreatureState::Penned, 2, 0, 2}, Case{0, CreatureState::Penned, 3, 3, 0},
                        Case{1, CreatureState::Led, 4, 1, 0}, Case{1, CreatureState::Wild, 9, 0, 9},
                        Case{0, CreatureState::ForSale, 9, 0, 9}}) {
    Creature c = animal(k.species, k.state);
    c.fleece = static_cast<std::uint8_t>(k.fleece);
    EXPECT_EQ(c.shear(game::speciesParams(t, k.species)), k.yield) << k.fleece;
    EXPECT_EQ(c.fleece, k.left);
  }
}

TEST(CreaturePack, LoadsStorableKindsUpToItsRoom) {
  tuning::Table t;
  Creature c = animal(1, CreatureState::Led);
  // With the default capacity of 30, 26 wood leaves room for 4: all 3 coal go in, then 1 of the 9
  // iron. The return value counts the items moved, and they are taken out of the source.
  c.pack[game::ItemKind::Wood] = 26;
  game::ItemCounts from;
  from[game::ItemKind::Coal] = 3;
  from[game::ItemKind::Rope] = 5;
  from[game::ItemKind::Iron] = 9;
  EXPECT_EQ(c.loadPack(game::speciesParams(t, 1), from), 4);
  EXPECT_EQ(c.pack[game::ItemKind::Coal], 3);
  EXPECT_EQ(c.pack[game::ItemKind::Iron], 1);
  EXPECT_EQ(from[game::ItemKind::Iron], 8);
  EXPECT_EQ(from[game::ItemKind::Rope], 5) << "a rope is not a pack animal's load";
  // The source still holds 8 iron and this pack is empty, so the 0 comes from the wild state and
  // not from a lack of goods or room.
  Creature wild = animal(1, CreatureState::Wild);
  EXPECT_EQ(wild.loadPack(game::speciesParams(t, 1), from), 0);
}

TEST(CreatureCompany, AnyOtherAnimalNearerThanTheRadius) {
  std::vector<Creature> list(3);
  for (int i = 0; i < 3; ++i) list[static_cast<std::size_t>(i)].id = i + 1;
  // The distance on the ground is 10; with the height it would be about 31.6 and fail the radius
  // of 15 below.
  list[1].position = {10.0f, -30.0f, 0.0f};  // height does not count
  list[2].position = {40.0f, 0.0f, 0.0f};
  EXPECT_TRUE(list[0].hasCompany(list, 15.0f));
  // Exactly 10 away with a radius of 10 is not company: the comparison is strict.
  EXPECT_FALSE(list[0].hasCompany(list, 10.0f));
  // Its nearest neighbour is 30 away. The animal is itself in the list at distance 0, and that
  // entry must not count as company.
  EXPECT_FALSE(list[2].hasCompany(list, 15.0f));
}

TEST(CreatureSight, WithinPointSevenRadiansOfItsFacing) {
  Creature c;
  c.yaw = 0.0f;  // facing +z
  EXPECT_TRUE(c.sees({0.0f, 0.0f, 1.0f}));
  // The angle off the facing is atan(0.5), about 0.46 rad and inside 0.7; the next point, at
  // atan(1), about 0.79, is outside.
  EXPECT_TRUE(c.sees({0.5f, 0.0f, 1.0f}));
  EXPECT_FALSE(c.sees({1.0f, 0.0f, 1.0f}));
  EXPECT_FALSE(c.sees({0.0f, 0.0f, -1.0f}));
  // A point at the animal's own position gives no direction to measure an angle from, so it counts
  // as seen.
  EXPECT_TRUE(c.sees({0.0f, 0.0f, 0.0f})) << "standing on it";
}

TEST(CreatureMotion, TheRecordIsTwentyFourBytesInItsOrder) {
  Creature c;
  // Four different bytes make the byte order visible: the lowest, 0x04, is written first.
  c.id = 0x01020304;
  c.position = {1.0f, -2.0f, 0.5f};
  c.yaw = 2.0f;
  c.gait = 0.25f;
  net::Writer w;
  c.writeMotion(w);
  // Id, then x, y, z, yaw and gait, four bytes each and little-endian; -2.0 is 0xc0000000, so its
  // 0xc0 comes last.
  const std::vector<std::uint8_t> want = {0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0,
                                          0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0x3e};
  EXPECT_EQ(w.bytes, want);
}

TEST(CreatureMotion, KnownIdsTakeTheirMotionUnknownAndShortOnesAreDropped) {
  std::vector<Creature> list(3);
  for (int i = 0; i < 3; ++i) list[static_cast<std::size_t>(i)].id = 10 + i;
  net::Writer w;
  // The order differs from the list's and 99 is in no entry, so motions can only land correctly by
  // id, not by index.
  for (int id : {12, 99, 10}) {
    Creature m;
    m.id = id;
    m.position = {static_cast<float>(id), 0.0f, 0.0f};
    m.gait = 1.0f;
    m.writeMotion(w);
  }
  // Of 72 bytes 71 remain: two whole records of 24 and a rest of 23, at which reading stops
  // without yielding a partial motion.
  w.bytes.resize(w.bytes.size() - 1);  // the last record is cut short
  net::Reader r(w.bytes.data(), w.bytes.size());
  std::vector<game::CreatureMotion> motions;
  game::CreatureMotion m;
  while (game::readCreatureMotion(r, m)) motions.push_back(m);
  ASSERT_EQ(motions.size(), 2u);
  game::applyCreatureMotions(list, motions);
  EXPECT_EQ(list[2].position.x, 12.0f);
  EXPECT_EQ(list[2].gait, 1.0f);
  EXPECT_EQ(list[0].position.x, 0.0f) << "its record was cut short";
  EXPECT_EQ(list[1].position.x, 0.0f);
}

TEST(CreatureRecord, AChangedRecordKeepsWhatIsShownAndTheHostsWorkingFields) {
  Creature shown;
  shown.id = 3;
  // These fields get values unlike the defaults that the incoming record carries, so copying the
  // whole record over would show up as a lost value.
  shown.shownPosition = {1.0f, 2.0f, 3.0f};
  shown.walkPhase = 7.5f;
  shown.goal = {4.0f, 0.0f, 4.0f};
  shown.timer = 2.5f;
  shown.gait = 1.25f;
  shown.tirednessExact = 0.3f;
  Creature record;
  record.id = 3;
  record.state = static_cast<std::uint8_t>(CreatureState::Penned);
  record.position = {9.0f, 0.0f, 9.0f};
  record.fleece = 2;
  shown.takeSavedFields(record);
  EXPECT_TRUE(shown.is(CreatureState::Penned));
  EXPECT_EQ(shown.position, glm::vec3(9.0f, 0.0f, 9.0f));
  EXPECT_EQ(shown.fleece, 2);
  EXPECT_EQ(shown.shownPosition, glm::vec3(1.0f, 2.0f, 3.0f)) << "the figure does not jump";
  EXPECT_EQ(shown.walkPhase, 7.5f);
  EXPECT_EQ(shown.goal, glm::vec3(4.0f, 0.0f, 4.0f));
  EXPECT_EQ(shown.timer, 2.5f);
  EXPECT_EQ(shown.gait, 1.25f);
  EXPECT_EQ(shown.tirednessExact, 0.3f);
}

}  // namespace
