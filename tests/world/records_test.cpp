/*
 * Writes town, pile, placed-object, player and creature records to bytes and reads them back,
 * checking values, widths and how bad input is met. Each test fills a net::Writer, wraps its bytes
 * in a net::Reader and looks at the reader's ok flag and end position as well as the values. Bad
 * input meets one of two answers: some fields are pulled back into range and the read goes on,
 * while others fail the whole record. The two sample builders supply valid records which the tests
 * then damage, cut short or compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "creatures/creature_record.h"
#include "net/byte_io.h"
#include "town/town.h"
#include "world/world_records.h"

namespace {

// Builds a valid town with two sites, so currentProject = 1 names the last one; tests that damage
// a field rely on that count.
town::Town sampleTown() {
  town::Town t;
  t.stock[game::ItemKind::Coal] = 12;
  t.sites.push_back({2, -2, -1, 0, true, {}});
  town::Site forge{0, 3, -8, 2, false, {}};
  forge.delivered[game::ItemKind::Iron] = 4;
  t.sites.push_back(forge);
  t.liftLevel = 1;
  t.currentProject = 1;
  t.heartInTown = true;
  t.liftDelivered[game::ItemKind::Wood] = 7;
  t.notes = {"Ana marked out a Forge", ""};
  t.pickaxeTier = 2;
  t.crate[game::ItemKind::AncientGlass] = 3;
  t.lenses = true;
  t.lampTier = 1;
  return t;
}

TEST(TownRecord, RoundTripAndClamps) {
  town::Town t = sampleTown();
  net::Writer w;
  t.write(w);
  town::Town back;
  // Old contents in the target must be replaced, not appended to, or the equality check below
  // would fail.
  back.notes = {"stale"};
  net::Reader r(w.bytes);
  ASSERT_TRUE(back.read(r));
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(back, t);

  // Quarter turns keep only their two bits; tiers are clamped on read.
  t.sites[1].turns = 7;
  // Writing does not clamp: 9 and 5 go out as they are, and the read brings them down to 3 and 2.
  // Turns of 7 (binary 111) keep the low two bits, giving 3.
  t.pickaxeTier = 9;
  t.lampTier = 5;
  net::Writer w2;
  t.write(w2);
  net::Reader r2(w2.bytes);
  ASSERT_TRUE(back.read(r2));
  EXPECT_EQ(back.sites[1].turns, 3);
  EXPECT_EQ(back.pickaxeTier, 3);
  EXPECT_EQ(back.lampTier, 2);
}

TEST(TownRecord, ValuesThatWouldIndexPastATableFailTheRead) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*damage)(town::Town&);
  };
  const Case cases[] = {
      {"building kind 7", [](town::Town& t) { t.sites[0].building = 7; }},
      {"building kind 255", [](town::Town& t) { t.sites[1].building = 255; }},
      {"project past the sites", [](town::Town& t) { t.currentProject = 2; }},
      {"project -3", [](town::Town& t) { t.currentProject = -3; }},
      {"lift level 3", [](town::Town& t) { t.liftLevel = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    town::Town t = sampleTown();
    // Each case spoils one field of a fresh sample, so a failed read can only come from that
    // field.
    c.damage(t);
    net::Writer w;
    t.write(w);
    town::Town back;
    net::Reader r(w.bytes);
    EXPECT_FALSE(back.read(r));
    // The reader itself must be marked failed too, so a caller that goes on to read more from it
    // can still see the error.
    EXPECT_FALSE(r.ok);
  }
  // The values at the edges still read.
  for (int project : {-2, -1, 0}) {
    town::Town t = sampleTown();
    // With two sites, the accepted range runs from -2 to 1: the loop covers -2 to 0, and the round
    // trip above covers 1. Its neighbours -3 and 2 fail in the table above.
    t.currentProject = project;
    t.liftLevel = 2;
    net::Writer w;
    t.write(w);
    town::Town back;
    net::Reader r(w.bytes);
    EXPECT_TRUE(back.read(r)) << project;
  }
}

TEST(TownRecord, ShortRecordFails) {
  net::Writer w;
  sampleTown().write(w);
  // The ul suffixes give the list one element type with w.size() - 1, which a braced list in a
  // range-for needs. The last cut drops a single byte.
  for (std::size_t cut : {0ul, 10ul, 40ul, w.size() - 1}) {
    town::Town back;
    net::Reader r(w.bytes.data(), cut);
    EXPECT_FALSE(back.read(r)) << cut;
  }
}

TEST(PileRecord, RoundTripAndShortRecord) {
  game::Pile pile;
  pile.id = 77;
  pile.position = {1.5f, -20.0f, 3.0f};
  pile.leftPack = 1;
  pile.contents[game::ItemKind::Rope] = 2;
  pile.label = "Ana";
  net::Writer w;
  game::writePile(w, pile);
  // kMinBytes is the size with an empty label, so the three letters of "Ana" add exactly 3.
  EXPECT_EQ(w.size(), game::Pile::kMinBytes + 3);
  net::Reader r(w.bytes);
  const game::Pile back = game::readPile(r);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(back.id, 77u);
  EXPECT_EQ(back.position, pile.position);
  EXPECT_EQ(back.leftPack, 1);
  EXPECT_EQ(back.contents, pile.contents);
  EXPECT_EQ(back.label, "Ana");

  net::Reader shortReader(w.bytes.data(), w.size() - 1);
  // readPile returns a pile even when the bytes run out, so the failure shows only in the reader's
  // flag.
  game::readPile(shortReader);
  EXPECT_FALSE(shortReader.ok);
}

TEST(PlacedRecords, RoundTripWithTheirWidths) {
  net::Writer w;
  const game::Rope rope{1, {0.5f, -3.0f, 2.0f}, 6.5f};
  const game::Support support{2, {1.0f, -10.0f, 1.0f}};
  const game::Plank plank{3, {4.0f, -12.0f, 0.0f}, 1};
  // kBurntOut has to be a finite number, since an infinite value in this field makes the read
  // fail.
  const game::Torch torch{4, {1, -2, 3}, {0, 0, 1}, game::Torch::kBurntOut, true};
  const game::RememberedPlayer player{"Ana", {1, 0.05f, 7.5f}, 0.5f, 80.0f, 300.0f, {}};
  rope.write(w);
  EXPECT_EQ(w.size(), game::Rope::kBytes);
  support.write(w);
  EXPECT_EQ(w.size(), game::Rope::kBytes + game::Support::kBytes);
  plank.write(w);
  torch.write(w);
  // Literal widths for rope, support, plank and torch, 86 bytes together, so changing a kBytes
  // constant along with its write still trips this check.
  EXPECT_EQ(w.size(), 20u + 16 + 17 + 33);
  player.write(w);
  net::Reader r(w.bytes);
  // The records lie back to back in one buffer, so they must be read in the order they were
  // written; one read of the wrong width would shift all that follow.
  EXPECT_EQ(game::Rope::read(r), rope);
  EXPECT_EQ(game::Support::read(r), support);
  EXPECT_EQ(game::Plank::read(r), plank);
  EXPECT_EQ(game::Torch::read(r), torch);
  EXPECT_EQ(game::RememberedPlayer::read(r), player);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.atEnd());
}

TEST(PlacedRecords, NonFinitePositionsFailTheRecord) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  net::Writer w;
  // One NaN in a single coordinate is enough to fail the record.
  game::Rope{1, {0.0f, nan, 0.0f}, 1.0f}.write(w);
  net::Reader r(w.bytes);
  game::Rope::read(r);
  EXPECT_FALSE(r.ok);

  net::Writer t;
  // The check covers the torch's lone float as well as its position, and infinity as well as NaN.
  game::Torch{1, {0, 0, 0}, {0, 0, 1}, std::numeric_limits<float>::infinity(), false}.write(t);
  net::Reader tr(t.bytes);
  game::Torch::read(tr);
  EXPECT_FALSE(tr.ok);
}

// Gives the saved fields mostly distinct, non-zero values so that swapped or dropped fields show
// up. The offset table below repeats these numbers, so change both together.
game::Creature sampleCreature() {
  game::Creature c;
  c.id = 41;
  c.species = 1;
  c.state = 2;
  c.male = true;
  c.coat = 5;
  c.birthExpedition = -3;
  c.leader = 4;
  c.traderId = 7;
  c.home = {1, 0, 2};
  c.trust = 3;
  c.lastFeedHour = 50.5f;
  c.fedToday = true;
  c.hungryDays = 2;
  c.fleece = 9;
  c.birthDue = 12;
  c.pack[game::ItemKind::Hay] = 4;
  c.lantern = true;
  c.tiredness = 200;
  c.spent = true;
  c.injury = 17;
  c.position = {3, 0.1f, -4};
  c.yaw = 1.25f;
  return c;
}

// Compares the written bytes rather than the structs, so fields outside the record, such as gait
// and walkPhase, may differ.
void expectSavedFieldsEqual(const game::Creature& a, const game::Creature& b) {
  net::Writer wa, wb;
  a.write(wa);
  b.write(wb);
  EXPECT_EQ(wa.bytes, wb.bytes);
}

TEST(CreatureRecord, RoundTripSetsHostAndDisplayFields) {
  game::Creature c = sampleCreature();
  c.gait = 3.0f;  // host fields are not in the record
  c.walkPhase = 2.0f;
  net::Writer w;
  c.write(w);
  ASSERT_EQ(w.size(), game::Creature::kBytes);
  net::Reader r(w.bytes);
  const game::Creature back = game::Creature::read(r, true, true, true);
  EXPECT_TRUE(r.atEnd());
  expectSavedFieldsEqual(back, c);
  // The shown position, the goal and the shown yaw are not stored; the read starts them from the
  // saved position and yaw.
  EXPECT_EQ(back.shownPosition, c.position);
  EXPECT_EQ(back.goal, c.position);
  EXPECT_EQ(back.shownYaw, c.yaw);
  EXPECT_EQ(back.gait, 0.0f);
  EXPECT_EQ(back.walkPhase, 0.0f);
  EXPECT_EQ(back.attacker, 255);
}

// Little-endian bytes at an offset of the record's table.
void putAt(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int size) {
  // Low byte first: -3 is 0xFFFFFFFD as unsigned, so it lands as FD FF FF FF. A size of 2 stores
  // only the low 16 bits.
  for (int i = 0; i < size; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putF32At(std::vector<std::uint8_t>& b, std::size_t at, float f) {
  std::uint32_t v = 0;
  // Copies the float's bit pattern; a cast would convert the number instead. 1.0f is 0x3F800000,
  // stored as 00 00 80 3F.
  std::memcpy(&v, &f, 4);
  putAt(b, at, v, 4);
}

TEST(CreatureRecord, TheBytesSitAtTheOffsetsOfTheTable) {
  // Bytes not set below must be zero in the record, which covers the 13 empty pack counts.
  std::vector<std::uint8_t> want(89, 0);
  putAt(want, 0, 41, 4);  // id
  want[4] = 1;            // species
  want[5] = 2;            // state
  want[6] = 1;            // male
  want[7] = 5;            // coat
  putAt(want, 8, static_cast<std::uint32_t>(-3), 4);  // birth expedition
  want[12] = 4;                                       // leader
  putAt(want, 13, 7, 4);                              // trader id
  putF32At(want, 17, 1.0f);                           // home
  putF32At(want, 21, 0.0f);
  putF32At(want, 25, 2.0f);
  want[29] = 3;  // trust
  putF32At(want, 30, 50.5f);
  want[34] = 1;                                      // fed today
  want[35] = 2;                                      // hungry days
  want[36] = 9;                                      // fleece
  putAt(want, 37, 12, 4);                            // birth due
  // Hay sits at 41 + 18 = 59, and the 28 bytes of the pack end at 69, where the position begins.
  putAt(want, 41 + 2 * 9, 4, 2);                     // pack: hay (kind 9) of 14 u16 in kind order
  putF32At(want, 69, 3.0f);                          // position
  putF32At(want, 73, 0.1f);
  putF32At(want, 77, -4.0f);
  putF32At(want, 81, 1.25f);  // yaw
  want[85] = 1;               // lantern
  want[86] = 200;             // tiredness
  want[87] = 1;               // spent
  want[88] = 17;              // injury
  net::Writer w;
  sampleCreature().write(w);
  EXPECT_EQ(w.bytes, want);

  game::Creature none;  // no leader is the byte 255
  net::Writer n;
  none.write(n);
  ASSERT_EQ(n.size(), 89u);
  EXPECT_EQ(n.bytes[12], 255);
}

TEST(CreatureRecord, OlderVersionsReadShorterRecords) {
  net::Writer w;
  sampleCreature().write(w);
  struct Case {
    bool a9, a11, a12;
    std::size_t bytes;
  };
  // Newer fields sit at the end, so an older record is a prefix of the full one: 86 bytes stop
  // after the lantern, 88 add tiredness and spent, 89 add injury.
  for (const Case& v : {Case{true, false, false, 86}, Case{true, true, false, 88}, Case{true, true, true, 89}}) {
    net::Reader r(w.bytes.data(), v.bytes);
    const game::Creature back = game::Creature::read(r, v.a9, v.a11, v.a12);
    // Reaching the end exactly shows that the flags, not the bytes left over, decide how much is
    // read.
    EXPECT_TRUE(r.ok && r.atEnd()) << v.bytes;
    // Fields that the older record lacks come back as 0.
    EXPECT_EQ(back.tiredness, v.a11 ? 200 : 0);
    EXPECT_EQ(back.injury, v.a12 ? 17 : 0);
  }
}

TEST(CreatureRecord, OutOfRangeBytesAreClamped) {
  net::Writer w;
  sampleCreature().write(w);
  // Patches bytes at the offsets of the table above. Unlike a bad building kind in a town, these
  // leave the reader ok: species 9 becomes 1 and state 200 becomes 5.
  w.bytes[4] = 9;    // species
  w.bytes[5] = 200;  // state
  w.bytes[12] = 6;   // leader: no such slot
  net::Reader r(w.bytes);
  const game::Creature back = game::Creature::read(r, true, true, true);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(back.species, 1);
  EXPECT_EQ(back.state, 5);
  // A leader with no slot becomes "none" rather than the nearest slot, which would tie the
  // creature to the wrong player.
  EXPECT_EQ(back.leader, -1);
}

}  // namespace
