/*
 * Holds the save format to its layout and its limits from both sides. Most tests change the
 * `saved` world, turn it into bytes or a file, often cut or patch those bytes, and read them into
 * `loaded` to compare the two or to check the error. The patches go to offsets counted from the
 * field sizes, so a change to the format means changing those sums too. The fixture's two worlds
 * are shared by its tests and put back before each one; the last two tests, on the header and on a
 * truly generated cave, stand apart from it.
 */
#include "world/world_save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <set>

#include "core/random.h"

#include "support/child_process.h"
#include "world/cave_generation.h"

namespace {

using game::CellGrid;
using game::Material;
using game::WorldState;
using game::makeCell;

// "p" + number, built so that GCC 12's overlap warning stays quiet.
std::string numbered(const char* prefix, int i) {
  std::string name(prefix);
  name += std::to_string(i);
  return name;
}

// A file that cannot be opened gives an empty vector, not an error, so a comparison with the
// expected bytes is what shows that it is missing.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates, so that a shorter save leaves no tail of the longer one before it. The stream closes
// on return, and the file can be read at once.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites four bytes in place, lowest byte first, as the format stores numbers: 13 at offset 4
// becomes 0D 00 00 00 and changes the version. The vector must already reach to at + 4.
void putU32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Two worlds for the whole suite (each holds an 80 MiB grid): `saved` is the
// world that gets written, `loaded` the one read back. Both grids hold the
// same generated cave, so a read with the cached cave key reuses it.
class WorldSave : public ::testing::Test {
protected:
  // Runs once for the suite, since filling every cell of two grids is too slow to repeat for each
  // test. The tests count on the places chosen here: {3, -19, 0} is empty tunnel, {4, -30, 0} is
  // iron, and most other cells are full rock.
  static void SetUpTestSuite() {
    saved_ = new WorldState();
    loaded_ = new WorldState();
    for (WorldState* w : {saved_, loaded_}) {
      CellGrid& g = w->grid;
      for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
        const glm::ivec3 c = CellGrid::cellOfIndex(i);
        // Rock with a tunnel along x and an iron seam below it.
        const bool tunnel = c.y >= -20 && c.y <= -17 && c.z >= -2 && c.z <= 1;
        // Ten cells, x from 0 to 9, so that some tests can change ore and not just rock.
        const bool iron = c.y == -30 && c.z == 0 && c.x >= 0 && c.x < 10;
        g.cells[i] = tunnel ? 0 : makeCell(iron ? Material::Iron : Material::Rock, 255);
      }
      // Makes the cells as they now stand the generated state: what restoreGenerated goes back to
      // and what a save is compared with.
      g.commitGeneration();
    }
  }
  static void TearDownTestSuite() {
    delete saved_;
    delete loaded_;
  }

  void SetUp() override {
    // Every test starts from the generated cave and an empty world.
    for (WorldState* w : {saved_, loaded_}) {
      // The restore comes before the two clears, so that nothing it may note down is left over for
      // the test.
      w->grid.restoreGenerated();
      w->grid.changedCells.clear();
      w->grid.dirtyChunks.clear();
      // The grid is moved out and back around the reset. Assigning a new WorldState over it would
      // put a new grid in place of the cave laid in SetUpTestSuite.
      CellGrid grid = std::move(w->grid);
      *w = WorldState();
      w->grid = std::move(grid);
    }
    // The seed has to match the one in key(), or the cached key would not fit the save and the
    // read could not reuse the hand-laid cave.
    saved_->seed = 0x1234;
    saved_->name = "Quebrada";
    saved_->expedition = 6;
  }

  WorldState& saved() { return *saved_; }
  WorldState& loaded() { return *loaded_; }
  std::uint64_t key() const { return game::caveKey(0x1234); }

  // Serializes straight to memory, with no file and without the steps that writeSave adds.
  std::vector<std::uint8_t> saveBytes() {
    net::Writer w;
    game::serializeWorld(w, saved());
    return w.bytes;
  }
  // Parses bytes into `loaded` with the cached cave key; the error or "".
  std::string parse(const std::vector<std::uint8_t>& bytes, std::size_t* consumed = nullptr) {
    net::Reader r(bytes);
    std::string error;
    // Tells parseSave that the grid already holds this seed's cave. A cave really generated from
    // the seed would not be the tunnel and seam laid by hand, and the grid comparisons would fail.
    // It is a local copy because parseSave gets a pointer it may write through.
    std::uint64_t cached = key();
    const bool ok = game::parseSave(r, loaded(), &error, &cached);
    // Set on failure as well, to where the reader stopped.
    if (consumed) *consumed = r.position();
    return ok ? "" : error;
  }
  // Offset of the changed-cell count: after magic, version, seed,
  // expedition, name, nextId and guardianDead.
  std::size_t cellCountOffset() const { return 4 + 4 + 8 + 4 + 2 + saved_->name.size() + 4 + 1; }

  // Puts something in each list, so that a round trip has a value to lose in every section and the
  // damage tests have a first element to spoil. The sums in the cut-short test rely on exactly one
  // rope, one support and one pile, and on the pile having no label.
  void fillLists() {
    WorldState& w = saved();
    w.nextId = 90;
    w.guardianDead = true;
    w.ropes.push_back({w.takeId(), {0.5f, -3.0f, 2.0f}, 6.5f});
    w.supports.push_back({w.takeId(), {1.0f, -10.0f, 1.0f}});
    game::Pile pile;
    pile.id = w.takeId();
    pile.position = {2, -9, 0};
    pile.contents[game::ItemKind::Coal] = 5;
    w.piles.push_back(pile);
    w.town.stock[game::ItemKind::Wood] = 11;
    // Negative plot numbers show that the 16-bit fields come back signed.
    w.town.sites.push_back({2, -2, -1, 0, false, {}});
    w.town.currentProject = 0;
    w.town.liftLevel = 1;
    w.town.notes = {"news"};
    // Flags are packed eight to a byte, so these fall on the first bit of all, on bit 1 of byte 97
    // (97 * 8 = 776) and on the last bit of all.
    w.explored[0] = 1;
    w.explored[777] = 1;
    w.explored[game::kBlockCount - 1] = 1;
    w.notes = {"The cave shifted", "a second line"};
    w.torches.push_back({w.takeId(), {1, -2, 3}, {0, 0, 1}, 120.0f, false});
    // The -1 entries check that tree numbers are read as signed.
    w.treesCut = {-1, 3, -1};
    w.hayCut = {2};
    game::Creature c;
    c.id = 7;
    c.position = {4, 0, 9};
    w.creatures.push_back(c);
    w.day = 15;
    w.lastTraderDay = 9;
    w.planks.push_back({w.takeId(), {0, -15, 0}, 1});
    w.rememberedPlayers.push_back({"Ana", {1, 0.05f, 7.5f}, 0.5f, 80, 300, {}});
  }

private:
  static WorldState* saved_;
  static WorldState* loaded_;
};
WorldState* WorldSave::saved_ = nullptr;
WorldState* WorldSave::loaded_ = nullptr;

// One world with every list filled goes out and comes back. The grid has one cell added and one
// dug out, so both kinds of change are covered.
TEST_F(WorldSave, RoundTripKeepsEveryListAndOnlyTheChangedCells) {
  fillLists();
  saved().grid.setCell({3, -19, 0}, makeCell(Material::Rock, 140));  // filled into the tunnel
  saved().grid.setCell({4, -30, 0}, 0);                              // iron dug out
  const auto bytes = saveBytes();
  std::size_t consumed = 0;
  ASSERT_EQ(parse(bytes, &consumed), "");
  // The reader must end exactly at the last byte; a field read too short or too long would
  // otherwise go unseen at the end of the file.
  EXPECT_EQ(consumed, bytes.size());

  const WorldState& a = saved();
  const WorldState& b = loaded();
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.seed, a.seed);
  EXPECT_EQ(b.expedition, a.expedition);
  EXPECT_EQ(b.nextId, a.nextId);
  EXPECT_EQ(b.guardianDead, a.guardianDead);
  EXPECT_EQ(b.ropes, a.ropes);
  EXPECT_EQ(b.supports, a.supports);
  ASSERT_EQ(b.piles.size(), 1u);
  EXPECT_EQ(b.piles[0].contents, a.piles[0].contents);
  EXPECT_EQ(b.town, a.town);
  EXPECT_EQ(b.explored, a.explored);
  EXPECT_EQ(b.notes, a.notes);
  EXPECT_EQ(b.torches, a.torches);
  EXPECT_EQ(b.treesCut, a.treesCut);
  EXPECT_EQ(b.hayCut, a.hayCut);
  ASSERT_EQ(b.creatures.size(), 1u);
  EXPECT_EQ(b.creatures[0].id, 7);
  EXPECT_EQ(b.day, a.day);
  EXPECT_EQ(b.lastTraderDay, a.lastTraderDay);
  EXPECT_EQ(b.caveVersion, 4);
  EXPECT_EQ(b.planks, a.planks);
  EXPECT_EQ(b.rememberedPlayers, a.rememberedPlayers);
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a failure does not try to print the
  // cells.
  EXPECT_TRUE(b.grid.cells == a.grid.cells);
  // Loaded cells are the world as it was, not changes to announce.
  EXPECT_TRUE(b.grid.changedCells.empty());
  // The same 640 is expected whether the save holds two differences or none: a load marks its
  // chunks without regard to how many cells differed.
  EXPECT_EQ(b.grid.dirtyChunks.size(), 640u);

  // Exactly the two changed cells were stored.
  net::Reader r(bytes.data() + cellCountOffset(), 4);
  EXPECT_EQ(r.readU32(), 2u);
}

TEST_F(WorldSave, ALiftAtTheSecondLayerComesBackWithItsShaftClear) {
  // The saved differences do not say so; the lift level does.
  const glm::ivec3 shaft(0, -100, 0);
  // Level 1 must leave the rock at y -100 alone and level 2 must open it. The saved grid is
  // untouched in both rounds, so only the lift level can make the difference.
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    saved().town.liftLevel = level;
    ASSERT_EQ(parse(saveBytes()), "");
    EXPECT_EQ(loaded().grid.isSolid(shaft), level < 2);
    // Rock at y -28 in the same column stays solid at both levels, so the load does not simply
    // clear the column from the top.
    EXPECT_TRUE(loaded().grid.isSolid({0, -28, 0}));
    // Opening the shaft belongs to the load, so it is not announced as a change either.
    EXPECT_TRUE(loaded().grid.changedCells.empty());
    EXPECT_EQ(loaded().grid.dirtyChunks.size(), 640u);
  }
}

TEST_F(WorldSave, StoresOnlyCellsThatDifferFromTheGeneratedCave) {
  // The temporary bytes live only to the end of this full expression, so the reader has to be used
  // up within it.
  EXPECT_EQ(net::Reader(saveBytes().data() + cellCountOffset(), 4).readU32(), 0u);

  const glm::ivec3 cell(5, -30, 0);
  saved().grid.setCell(cell, 0);
  auto bytes = saveBytes();
  // Ten bytes are the count (4) and one entry: index (4), material (1) and fill (1).
  net::Reader r(bytes.data() + cellCountOffset(), 10);
  EXPECT_EQ(r.readU32(), 1u);
  EXPECT_EQ(r.readU32(), CellGrid::cellIndex(cell));
  EXPECT_EQ(r.readU8(), 0);
  EXPECT_EQ(r.readU8(), 0);

  // Putting the generated value back takes the cell out of the save again: what counts is the
  // difference from the generated cave, not whether the cell was ever touched.
  saved().grid.setCell(cell, saved().grid.generated[CellGrid::cellIndex(cell)]);
  EXPECT_EQ(net::Reader(saveBytes().data() + cellCountOffset(), 4).readU32(), 0u);
}

// A save file laid out field by field as the format's table gives it,
// built without the game's writer so that the test pins the layout.
struct SaveBytes {
  std::vector<std::uint8_t> data;
  SaveBytes& u8(std::uint8_t v) {
    data.push_back(v);
    return *this;
  }
  // Appends the low `bytes` bytes of v, lowest first: 0x1234 in eight bytes is 34 12 and six
  // zeros. The wider integer methods all go through here, so the byte order is stated once and
  // does not depend on the machine.
  SaveBytes& le(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  SaveBytes& u16(std::uint16_t v) { return le(v, 2); }
  SaveBytes& u32(std::uint32_t v) { return le(v, 4); }
  SaveBytes& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
  SaveBytes& u64(std::uint64_t v) { return le(v, 8); }
  // Copies the bits of the float; a cast would turn 0.5 into 0. As bits, 0.5 is 0x3F000000 and is
  // stored as 00 00 00 3F.
  SaveBytes& f32(float f) {
    std::uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  SaveBytes& vec3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
  // The length counts bytes and no terminator is stored, so "Ana" takes 2 + 3 bytes. The length
  // has 16 bits, so the text must not pass 65,535 bytes.
  SaveBytes& text(const std::string& s) {
    u16(static_cast<std::uint16_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  // 14 u16 counts in kind order, all 0 but one.
  SaveBytes& counts(int kind, std::uint16_t n) {
    // Always 28 bytes, whatever the kind: counts(1, 5) is one zero count, a 5 and twelve more
    // zeros.
    for (int k = 0; k < 14; ++k) u16(k == kind ? n : 0);
    return *this;
  }
};

// Fills a world with known values, spells out the bytes it must give, and then reads those same
// bytes back. A writer and reader that changed together would still pass a round trip, but not
// this test.
TEST_F(WorldSave, TheFileIsLaidOutAsTheTableGivesIt) {
  WorldState& w = saved();
  w.nextId = 95;
  w.guardianDead = true;
  w.grid.setCell({3, -19, 0}, makeCell(Material::Rock, 140));  // filled into the tunnel
  // Changed second but stored first, since the list runs by index and the lower cell has the
  // smaller one: (290 * 256 + 128) * 256 + 132 = 19,038,340. The tunnel cell at y -19 follows with
  // (301 * 256 + 128) * 256 + 131 = 19,759,235.
  w.grid.setCell({4, -30, 0}, 0);                              // iron dug out
  // Ids are written out here instead of taken with takeId, so that the expected bytes can name
  // them.
  w.ropes.push_back({90, {0.5f, -3.0f, 2.0f}, 6.5f});
  w.supports.push_back({91, {1.0f, -10.0f, 1.0f}});
  game::Pile pile;
  pile.id = 92;
  pile.position = {2, -9, 0};
  pile.leftPack = 1;
  pile.contents[game::ItemKind::Coal] = 5;
  pile.label = "Ana";
  w.piles.push_back(pile);
  w.town.stock[game::ItemKind::Wood] = 11;
  town::Site site{2, -2, -1, 1, true, {}};
  site.delivered[game::ItemKind::Iron] = 4;
  w.town.sites.push_back(site);
  w.town.liftLevel = 1;
  w.town.currentProject = 0;
  w.town.heartInTown = true;
  w.town.liftDelivered[game::ItemKind::Coal] = 2;
  w.town.notes = {"news"};
  w.town.pickaxeTier = 2;
  w.town.crate[game::ItemKind::AncientGlass] = 3;
  w.town.lenses = true;
  w.town.lampTier = 1;
  w.explored[0] = 1;
  w.explored[9] = 1;
  w.explored[game::kBlockCount - 1] = 1;
  w.notes = {"shift"};
  w.torches.push_back({93, {1, -2, 3}, {0, 0, 1}, 120.0f, true});
  w.treesCut = {-1, 3};
  w.hayCut = {2};
  w.day = 15;
  w.lastTraderDay = 9;
  w.planks.push_back({94, {0, -15, 0}, 1});
  game::RememberedPlayer ana{"Ana", {1, 0.5f, 7.5f}, 0.5f, 80, 300, {}};
  ana.pack[game::ItemKind::Rope] = 2;
  w.rememberedPlayers.push_back(ana);

  SaveBytes want;
  // The header up to the guardian flag, 35 bytes with this name; the cell count comes right after
  // it.
  want.u8('O').u8('V').u8('N').u8('S').u32(14).u64(0x1234).u32(6).text("Quebrada").u32(95).u8(1);
  // Changed cells in index order: ((y + 320) * 256 + (z + 128)) * 256 + (x + 128).
  want.u32(2).u32(19038340).u8(0).u8(0).u32(19759235).u8(2).u8(140);
  want.u32(1).u32(90).vec3(0.5f, -3.0f, 2.0f).f32(6.5f);             // rope
  want.u32(1).u32(91).vec3(1.0f, -10.0f, 1.0f);                      // support
  want.u32(1).i32(92).vec3(2, -9, 0).u8(1).counts(1, 5).text("Ana");  // pile
  // The town: stock, sites, lift level, project, heart, lift delivered,
  // news, pickaxe tier, crate, lenses, lamp tier.
  want.counts(6, 11).u16(1).u8(2).le(static_cast<std::uint16_t>(-2), 2).le(static_cast<std::uint16_t>(-1), 2).u8(1).u8(1)
      .counts(2, 4);
  // The current project takes two bytes. Pickaxe tier, crate, lenses and lamp tier follow the
  // news, so their place in the file shifts with the length of its lines.
  want.u8(1).le(0, 2).u8(1).counts(1, 2).u16(1).text("news").u8(2).counts(3, 3).u8(1).u8(1);
  // 40,960 explored flags, eight to a byte, least significant bit first.
  want.u32(40960);
  // 40,960 / 8 = 5120 bytes. Block 0 is bit 0 of byte 0, block 9 is bit 1 of byte 1 (0x02), and
  // the last block, 40,959, is bit 7 of byte 5119 (0x80).
  std::vector<std::uint8_t> bits(5120, 0);
  bits[0] = 0x01;
  bits[1] = 0x02;
  bits[5119] = 0x80;
  want.data.insert(want.data.end(), bits.begin(), bits.end());
  want.u16(1).text("shift");
  want.u32(1).u32(93).vec3(1, -2, 3).vec3(0, 0, 1).f32(120.0f).u8(1);  // torch
  want.u32(2).i32(-1).i32(3).u32(1).i32(2);                          // felled trees, cut hay
  // No animals here, so just their count is pinned; the length of their records is covered by
  // OlderVersionsRead.
  want.u32(0).u32(15).u32(9).u8(4);                                  // animals, day, trader day, cave
  want.u32(1).u32(94).vec3(0, -15, 0).u8(1);                          // plank
  want.u16(1).text("Ana").vec3(1, 0.5f, 7.5f).f32(0.5f).f32(80).f32(300).counts(4, 2);

  // Compares the whole file, so a byte too many at the end fails as well as a wrong one.
  EXPECT_EQ(saveBytes(), want.data);

  // The reader takes the same bytes back into the same world.
  std::size_t consumed = 0;
  // Reads the hand-built bytes, not the writer's, so this half holds the reader to the table on
  // its own.
  ASSERT_EQ(parse(want.data, &consumed), "");
  EXPECT_EQ(consumed, want.data.size());
  const WorldState& b = loaded();
  EXPECT_EQ(b.name, "Quebrada");
  EXPECT_EQ(b.seed, 0x1234u);
  EXPECT_EQ(b.nextId, 95u);
  EXPECT_TRUE(b.guardianDead);
  EXPECT_TRUE(b.grid.cells == w.grid.cells);
  EXPECT_EQ(b.ropes, w.ropes);
  EXPECT_EQ(b.supports, w.supports);
  ASSERT_EQ(b.piles.size(), 1u);
  EXPECT_EQ(b.piles[0].id, 92u);
  EXPECT_EQ(b.piles[0].leftPack, 1);
  EXPECT_EQ(b.piles[0].contents, pile.contents);
  EXPECT_EQ(b.piles[0].label, "Ana");
  EXPECT_EQ(b.town, w.town);
  EXPECT_EQ(b.explored, w.explored);
  EXPECT_EQ(b.notes, w.notes);
  EXPECT_EQ(b.torches, w.torches);
  EXPECT_EQ(b.treesCut, w.treesCut);
  EXPECT_EQ(b.hayCut, w.hayCut);
  EXPECT_EQ(b.day, 15u);
  EXPECT_EQ(b.lastTraderDay, 9u);
  EXPECT_EQ(b.planks, w.planks);
  EXPECT_EQ(b.rememberedPlayers, w.rememberedPlayers);
}

// The cell list as a writer that compares every cell would give it: the
// count, then index, material and fill of each difference in index order.
std::vector<std::uint8_t> scannedCellList(const CellGrid& grid) {
  net::Writer w;
  std::uint32_t count = 0;
  // Entries are collected apart because the count stands before them and is known only after the
  // scan.
  net::Writer entries;
  for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
    if (grid.cells[i] == grid.generated[i]) continue;
    entries.putU32(i);
    entries.putU8(game::cellMaterial(grid.cells[i]));
    entries.putU8(game::cellFill(grid.cells[i]));
    ++count;
  }
  w.putU32(count);
  w.bytes.insert(w.bytes.end(), entries.bytes.begin(), entries.bytes.end());
  return w.bytes;
}

TEST_F(WorldSave, TheCellListMatchesAFullScanOfTheGrid) {
  CellGrid& grid = saved().grid;
  const auto rock = makeCell(Material::Rock, 255);
  // Both ends of the grid, both ends and the middle of one run of marks,
  // neighbours across a run's edge, a fill-only change, a cell dug and put
  // back (marked, but equal again) and a scatter of dug cells.
  const std::uint32_t run = CellGrid::kChangeRunCells;
  std::vector<std::uint32_t> dug = {0, game::kCellCount - 1, 64 * run, 64 * run + run - 1, 64 * run + 5,
                                    run * 1000 - 1, run * 1000, 4096 * 64 * run};
  // A fixed seed gives the same scatter in each run. Repeats and cells that were empty tunnel
  // anyway do no harm, since the scan judges them by the same comparison.
  std::uint64_t rng = 99;
  for (int k = 0; k < 500; ++k) dug.push_back(game::nextU32(rng) % game::kCellCount);
  for (std::uint32_t i : dug) grid.setCell(CellGrid::cellOfIndex(i), 0);
  grid.setCell({3, -19, 0}, makeCell(Material::Rock, 140));
  grid.setCell({6, -30, 0}, makeCell(Material::Iron, 200));
  // This works only on a cell that was full rock to begin with; otherwise putting rock back would
  // itself be a difference.
  const glm::ivec3 putBack = CellGrid::cellOfIndex(run * 7000 + 3);
  grid.setCell(putBack, 0);
  grid.setCell(putBack, rock);

  const auto bytes = saveBytes();
  const auto expected = scannedCellList(grid);
  // The size is checked first because std::equal below reads expected.size() bytes from the save
  // without a bound of its own.
  ASSERT_GE(bytes.size(), cellCountOffset() + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(cellCountOffset())));

  // A world read back from those bytes writes them again unchanged: the
  // reader marks the differences it applies.
  ASSERT_EQ(parse(bytes), "");
  // If the reader set cells without marking them, they would be right in memory but missing from
  // the next save.
  net::Writer again;
  game::serializeWorld(again, loaded());
  EXPECT_EQ(again.bytes, bytes);

  // Going back to the generated cave forgets every difference.
  grid.restoreGenerated();
  EXPECT_EQ(net::Reader(saveBytes().data() + cellCountOffset(), 4).readU32(), 0u);
}

TEST_F(WorldSave, AnimalsForSaleAreLeftOut) {
  game::Creature kept, forSale;
  kept.id = 1;
  forSale.id = 2;
  forSale.state = static_cast<std::uint8_t>(game::CreatureState::ForSale);
  // The animal for sale comes first, so the writer has to skip it and still store the right count;
  // keeping just the first entry would save the wrong one.
  saved().creatures = {forSale, kept};
  ASSERT_EQ(parse(saveBytes()), "");
  ASSERT_EQ(loaded().creatures.size(), 1u);
  EXPECT_EQ(loaded().creatures[0].id, 1);
}

// The newest stand at the back of the list, so 1200 entries lose their first 200 and p200 becomes
// the front.
TEST_F(WorldSave, RememberedPlayersKeepTheNewestThousand) {
  for (int i = 0; i < 1200; ++i)
    saved().rememberedPlayers.push_back({numbered("p", i), {0, 0, 0}, 0, 100, 10, {}});
  auto bytes = saveBytes();
  ASSERT_EQ(parse(bytes), "");
  ASSERT_EQ(loaded().rememberedPlayers.size(), 1000u);
  EXPECT_EQ(loaded().rememberedPlayers.front().name, "p200");
  EXPECT_EQ(loaded().rememberedPlayers.back().name, "p1199");

  // A file that lists more than the cap (written by hand) is cut the same way.
  net::Writer tail;
  // The writer would cut the list itself, so this one is built by hand, with its true count of
  // 1200, to test the reader's own cut.
  tail.putU16(1200);
  for (int i = 0; i < 1200; ++i) game::RememberedPlayer{numbered("q", i), {}, 0, 1, 1, {}}.write(tail);
  saved().rememberedPlayers.clear();
  bytes = saveBytes();
  // With no remembered players the save ends in their two-byte count; it is taken off and the
  // hand-made list put in its place.
  bytes.resize(bytes.size() - 2);
  bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
  ASSERT_EQ(parse(bytes), "");
  ASSERT_EQ(loaded().rememberedPlayers.size(), 1000u);
  EXPECT_EQ(loaded().rememberedPlayers.front().name, "q200");
}

// There is no writer for the old versions, so their files are made from a current save: bytes the
// older format lacked are cut out and the version number is set back.
TEST_F(WorldSave, OlderVersionsRead) {
  // Version 13 ends after the planks: no remembered players.
  saved().rememberedPlayers.push_back({"Ana", {}, 0, 1, 1, {}});
  auto bytes = saveBytes();
  // The list's two-byte count, a record with no name, and the three letters of "Ana".
  const std::size_t rememberedBytes = 2 + game::RememberedPlayer::kMinBytes + 3;
  bytes.resize(bytes.size() - rememberedBytes);
  putU32At(bytes, 4, 13);
  ASSERT_EQ(parse(bytes), "");
  EXPECT_TRUE(loaded().rememberedPlayers.empty());

  // Version 11 animal records lack tiredness, spent and injury (86 bytes);
  // version 12 ones lack only the injury (88 bytes).
  saved().rememberedPlayers.clear();
  // Both fields are set to 9, so a value that should have fallen back to 0 can be told from one
  // that was read.
  game::Creature c;
  c.id = 5;
  c.injury = 9;
  c.tiredness = 9;
  saved().creatures = {c};
  const auto full = saveBytes();
  struct Case {
    std::uint32_t version;
    std::size_t missing;  // bytes the older record lacks at its end
    std::uint8_t tiredness;
  };
  // Version 11 loses the last three bytes of the record and tiredness reads 0. Version 12 loses
  // only the injury byte, so the 9 in tiredness must survive.
  for (const Case& k : {Case{11, 3, 0}, Case{12, 1, 9}}) {
    SCOPED_TRACE(k.version);
    bytes = full;
    const std::size_t tail = 4 + 4 + 1 + 4;  // day, lastTraderDay, caveVersion, plank count
    bytes.resize(bytes.size() - 2);          // before 14 there are no remembered players
    // The single animal's record ends right where this 13-byte tail begins. That holds only while
    // there are no planks, so the test does not call fillLists.
    const std::size_t recordEnd = bytes.size() - tail;
    // The cut is made at the end of the record because the newer fields were added there; the
    // reader has to find the day directly after the shorter record.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(recordEnd - k.missing),
                bytes.begin() + static_cast<std::ptrdiff_t>(recordEnd));
    putU32At(bytes, 4, k.version);
    std::size_t consumed = 0;
    ASSERT_EQ(parse(bytes, &consumed), "");
    EXPECT_EQ(consumed, bytes.size());
    ASSERT_EQ(loaded().creatures.size(), 1u);
    EXPECT_EQ(loaded().creatures[0].id, 5);
    EXPECT_EQ(loaded().creatures[0].tiredness, k.tiredness);
    EXPECT_EQ(loaded().creatures[0].injury, 0);
  }
}

// 100 flags need 13 bytes, and the last byte holds just four of them, so block 100 would be the
// first spare bit. The list must still come back at its full size, with everything past the count
// clear.
TEST_F(WorldSave, ExploredFlagsBeyondTheCountStayClear) {
  std::fill(saved().explored.begin(), saved().explored.end(), 1);
  saved().explored.resize(100);  // a world that counts only 100 blocks
  auto bytes = saveBytes();
  ASSERT_EQ(parse(bytes), "");
  ASSERT_EQ(loaded().explored.size(), static_cast<std::size_t>(game::kBlockCount));
  EXPECT_EQ(loaded().explored[99], 1);
  EXPECT_EQ(loaded().explored[100], 0);
  EXPECT_EQ(loaded().explored[game::kBlockCount - 1], 0);
}

TEST_F(WorldSave, ExploredCountNear4GigaBitsIsTruncatedNotWrapped) {
  auto bytes = saveBytes();
  net::Writer town;
  // The town is written once by itself, only to learn how many bytes to step over.
  saved().town.write(town);
  // ropes, supports, piles: three empty counts after the empty cell list.
  const std::size_t at = cellCountOffset() + 4 + 12 + town.size();
  // Turning flags into bytes adds 7 before dividing by 8. In 32 bits 0xFFFFFFF9 + 7 wraps to 0,
  // and the reader would take the list as empty and go on; 0xFFFFFFF9 is the smallest count where
  // that happens.
  for (std::uint32_t count : {0xFFFFFFFFu, 0xFFFFFFF9u}) {
    putU32At(bytes, at, count);
    EXPECT_EQ(parse(bytes), "damaged save (truncated)") << count;
  }
}

TEST_F(WorldSave, CellIndexOutsideTheGridIsSkipped) {
  // One real change, so that the list has an entry whose index can be overwritten.
  saved().grid.setCell({1, -40, 1}, 0);
  auto bytes = saveBytes();
  // 30,000,000 lies past the grid's 20,971,520 cells. The entry is dropped and the save still
  // loads, unlike a bad material, which makes the load fail.
  putU32At(bytes, cellCountOffset() + 4, 30000000);
  ASSERT_EQ(parse(bytes), "");
  EXPECT_TRUE(loaded().grid.cells == loaded().grid.generated);
}

// Tries every length shorter than the whole file, so each field is cut at its first byte and in
// its middle.
TEST_F(WorldSave, EveryCutShortSaveFailsWithItsSection) {
  fillLists();
  saved().grid.setCell({0, -50, 0}, 0);
  const auto bytes = saveBytes();
  net::Writer town;
  saved().town.write(town);
  // Four bytes of cell count and one six-byte entry, for the single cell dug above.
  std::size_t townEnd = cellCountOffset() + 4 + 6;
  townEnd += 4 + game::Rope::kBytes + 4 + game::Support::kBytes + 4 + game::Pile::kMinBytes + town.size();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    // The town message covers everything from the seed to the end of the town, so a cut in the
    // cell list or the ropes gives it too. A cut exactly at townEnd leaves the town whole and
    // counts as truncated.
    const char* expected = cut < 4         ? "not a Orvane save"
                           : cut < 8       ? "damaged save (truncated)"
                           : cut < townEnd ? "damaged save (town)"
                                           : "damaged save (truncated)";
    ASSERT_EQ(parse(part), expected) << "cut at " << cut << " of " << bytes.size();
  }
}

TEST_F(WorldSave, DamagedSavesGiveTheirMessageAndChangeNothing) {
  test_support::TempFolder folder("damaged_saves");
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; the offset
    // they need is passed in.
    void (*damage)(std::vector<std::uint8_t>&, std::size_t cellCountAt);
    const char* message;
  };
  // The offsets fit the one cell and one site set up below. Material is 4 + 4 bytes past the cell
  // count. The building is past the cell list (10), three empty counts (12), the stock (28) and
  // the site count (2). The cave version is seventh from the end, before the plank count (4) and
  // the count of remembered players (2).
  const Case cases[] = {
      {"bad magic", [](auto& b, std::size_t) { b[0] = 'X'; }, "not a Orvane save"},
      {"version 10", [](auto& b, std::size_t) { putU32At(b, 4, 10); },
       "save from an older version: it can't be loaded"},
      {"version 15", [](auto& b, std::size_t) { putU32At(b, 4, 15); }, "save from a newer version"},
      {"cell count 20,971,521", [](auto& b, std::size_t at) { putU32At(b, at, 20971521); },
       "damaged save (cells)"},
      {"material 11", [](auto& b, std::size_t at) { b[at + 8] = 11; }, "damaged save (cells)"},
      {"material 255", [](auto& b, std::size_t at) { b[at + 8] = 255; }, "damaged save (cells)"},
      {"building kind 9", [](auto& b, std::size_t at) { b[at + 10 + 12 + 28 + 2] = 9; }, "damaged save (town)"},
      {"cut short", [](auto& b, std::size_t) { b.resize(b.size() - 1); }, "damaged save (truncated)"},
      {"cave version 5", [](auto& b, std::size_t) { b[b.size() - 7] = 5; }, "save from a newer version (its cave)"},
      {"cave version 3", [](auto& b, std::size_t) { b[b.size() - 7] = 3; },
       "save from an older version: it can't be loaded"},
  };
  saved().grid.setCell({0, -50, 0}, 0);
  saved().town.sites.push_back({0, 1, 1, 0, false, {}});
  const auto good = saveBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    c.damage(bytes, cellCountOffset());
    const auto path = folder.path() / "world.sav";
    writeFile(path, bytes);
    // Values that no file here contains, so a load that filled in the header before finding the
    // damage would show.
    loaded().name = "untouched";
    loaded().expedition = 99;
    std::string error;
    EXPECT_FALSE(game::loadSave(path.string(), loaded(), &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(readFile(path), bytes);
    // Still one entry in the folder: a failed load leaves no backup or other file beside the save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    EXPECT_EQ(loaded().name, "untouched");
    EXPECT_EQ(loaded().expedition, 99u);
  }
  std::string error;
  EXPECT_FALSE(game::loadSave((folder.path() / "none.sav").string(), loaded(), &error));
  EXPECT_EQ(error, "no save at " + (folder.path() / "none.sav").string());
}

// Any damage has to end in one of the known messages or in a load that works, never in a crash or
// an unknown error. Whether a given round loads is left open, since many bytes, such as those of a
// name, can change and still be valid.
TEST_F(WorldSave, RandomlyDamagedSavesFailCleanlyOrLoad) {
  fillLists();
  saved().grid.setCell({0, -50, 0}, 0);
  const auto good = saveBytes();
  const std::set<std::string> known = {"",
                                       "not a Orvane save",
                                       "save from an older version: it can't be loaded",
                                       "save from a newer version",
                                       "damaged save (cells)",
                                       "damaged save (town)",
                                       "damaged save (truncated)",
                                       "save from a newer version (its cave)"};
  // The fixed seed makes a failing round come up again with the same number.
  std::uint64_t rng = 99;
  for (int round = 0; round < 300; ++round) {
    auto bytes = good;
    const int flips = 1 + static_cast<int>(game::nextU32(rng) % 4);
    // One to four bytes get new values. Two hits may fall on the same byte, and a byte may get the
    // value it had, so a round can leave the save as it was.
    for (int k = 0; k < flips; ++k)
      bytes[game::nextU32(rng) % bytes.size()] = static_cast<std::uint8_t>(game::nextU32(rng));
    const std::string error = parse(bytes);
    ASSERT_TRUE(known.count(error)) << "round " << round << ": " << error;
  }
}

TEST_F(WorldSave, WriteSaveCreatesTheFolderAndLeavesNoTemporary) {
  test_support::TempFolder folder("write_save");
  const auto path = folder.path() / "new" / "deeper" / "world.sav";
  std::string error;
  ASSERT_TRUE(game::writeSave(path.string(), saved(), &error)) << error;
  EXPECT_EQ(readFile(path), saveBytes());
  // The save is first written under this name and then renamed into place, so a file still there
  // would mean the last step was left out.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));

  // Saving again replaces the file whole.
  saved().name = "Second";
  ASSERT_TRUE(game::writeSave(path.string(), saved(), &error)) << error;
  EXPECT_EQ(readFile(path), saveBytes());
}

// Blocks the two steps of a save in turn: making the temporary, then renaming it over the target.
TEST_F(WorldSave, FailedSavesSayWhyAndKeepTheOldFile) {
  test_support::TempFolder folder("failed_save");
  // The temporary cannot be made where a folder stands in its way.
  const auto blocked = folder.path() / "blocked.sav";
  std::filesystem::create_directories(blocked.string() + ".tmp");
  std::string error;
  EXPECT_FALSE(game::writeSave(blocked.string(), saved(), &error));
  // The end of the message is the system's own text for the error, so this line holds only where
  // it is worded this way, as on Linux.
  EXPECT_EQ(error, "cannot write " + blocked.string() + ".tmp: Is a directory");

  // The rename fails over a folder that is not empty: it stays as it was.
  const auto target = folder.path() / "target.sav";
  std::filesystem::create_directories(target / "inside");
  // Cleared so that the message of the first failure cannot pass for one from the second.
  error.clear();
  EXPECT_FALSE(game::writeSave(target.string(), saved(), &error));
  // Only that there is a reason is checked, not its wording.
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

// What the writer takes, the reader gives back equal; what the reader would
// refuse, the writer refuses with its reason, and the last good file stays.
TEST_F(WorldSave, TheWriterRefusesWhatTheReaderWouldRefuseAndKeepsTheLastGoodFile) {
  test_support::TempFolder folder("refused_save");
  const auto path = folder.path() / "world.sav";
  fillLists();
  saved().grid.setCell({3, -19, 0}, makeCell(Material::Coal, 200));
  std::string error;
  ASSERT_TRUE(game::writeSave(path.string(), saved(), &error)) << error;
  const std::vector<std::uint8_t> good = readFile(path);
  ASSERT_EQ(parse(good), "");
  net::Writer again;
  game::serializeWorld(again, loaded());
  EXPECT_EQ(again.bytes, good) << "the world read back writes the same bytes";
  EXPECT_EQ(loaded().town, saved().town);
  EXPECT_EQ(loaded().ropes, saved().ropes);
  EXPECT_EQ(loaded().torches, saved().torches);
  EXPECT_EQ(loaded().rememberedPlayers, saved().rememberedPlayers);

  // NaN and both infinities are tried, since a check for just one of them would let the others
  // into the file.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    // std::function, because some of the lambdas capture nan and inf and so cannot become plain
    // function pointers.
    std::function<void(WorldState&)> spoil;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"rope length", [&](WorldState& w) { w.ropes[0].length = nan; }, "a value that is not a finite number"},
      {"support", [&](WorldState& w) { w.supports[0].position.y = -inf; }, "a value that is not a finite number"},
      {"pile", [&](WorldState& w) { w.piles[0].position.x = inf; }, "a value that is not a finite number"},
      {"torch", [&](WorldState& w) { w.torches[0].burnLeft = nan; }, "a value that is not a finite number"},
      {"plank", [&](WorldState& w) { w.planks[0].centre.z = nan; }, "a value that is not a finite number"},
      {"animal", [&](WorldState& w) { w.creatures[0].position.y = inf; }, "a value that is not a finite number"},
      {"lift level", [](WorldState& w) { w.town.liftLevel = 99; }, "damaged save (town)"},
      {"project", [](WorldState& w) { w.town.currentProject = 5; }, "damaged save (town)"},
      {"building", [](WorldState& w) { w.town.sites[0].building = 200; }, "damaged save (town)"},
      {"pickaxe tier", [](WorldState& w) { w.town.pickaxeTier = 9; }, "town values out of range"},
      {"lamp tier", [](WorldState& w) { w.town.lampTier = 7; }, "town values out of range"},
  };
  for (const Case& c : cases) {
    // The framework calls SetUp once per test, not per case, so it is called by hand to undo the
    // last case's damage; otherwise its reason could be reported again. The lists must then be
    // refilled, as the cases reach for their first elements.
    SetUp();
    fillLists();
    c.spoil(saved());
    error.clear();
    EXPECT_FALSE(game::writeSave(path.string(), saved(), &error)) << c.what;
    EXPECT_EQ(error, std::string("the world would not load back (") + c.reason + ")") << c.what;
    // `good` is the file from the first, successful write. Every case aims at the same path, so
    // one refusal that touched the file would show here.
    EXPECT_EQ(readFile(path), good) << c.what << ": the last good save changed";
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp")) << c.what;
  }
}

// A list of texts with a 16-bit count keeps its first 65,535, as a text
// keeps its first 65,535 bytes: the town's news and the cave's notes alike,
// and the save is written, not refused.
TEST_F(WorldSave, NotesPastWhatTheFormatHoldsAreCutAlikeInTheTownAndTheCave) {
  test_support::TempFolder folder("cut_notes");
  const auto path = folder.path() / "world.sav";
  std::vector<std::string> many;
  for (int i = 0; i < 70000; ++i) many.push_back(numbered("note ", i));
  // The short line stands first, to show that cutting the long one leaves its neighbour alone.
  std::vector<std::string> oneLong = {"short", std::string(70000, 'x')};
  struct Case {
    const char* what;
    // Returns a reference, so the same function both sets the list in `saved` and finds it in
    // `loaded`. The lambdas spell out their return type because they would otherwise return a
    // copy.
    std::function<std::vector<std::string>&(WorldState&)> notes;
    const std::vector<std::string>* given;
  };
  const Case cases[] = {
      {"town news, 70,000 lines", [](WorldState& w) -> std::vector<std::string>& { return w.town.notes; }, &many},
      {"cave notes, 70,000 lines", [](WorldState& w) -> std::vector<std::string>& { return w.notes; }, &many},
      {"town news, a line of 70,000 bytes",
       [](WorldState& w) -> std::vector<std::string>& { return w.town.notes; }, &oneLong},
      {"cave notes, a line of 70,000 bytes", [](WorldState& w) -> std::vector<std::string>& { return w.notes; },
       &oneLong},
  };
  for (const Case& c : cases) {
    SetUp();
    fillLists();
    c.notes(saved()) = *c.given;
    std::string error;
    ASSERT_TRUE(game::writeSave(path.string(), saved(), &error)) << c.what << ": " << error;
    ASSERT_EQ(parse(readFile(path)), "") << c.what;
    const std::vector<std::string>& back = c.notes(loaded());
    // 70,000 lines come back as the first 65,535, while the list of two keeps both; there only the
    // long line is cut, by the substr below.
    const std::size_t lines = std::min<std::size_t>(c.given->size(), 65535);
    ASSERT_EQ(back.size(), lines) << c.what;
    for (std::size_t i = 0; i < lines; ++i) {
      const std::string& want = (*c.given)[i];
      if (back[i] != want.substr(0, 65535)) {
        // Stops at the first wrong line and shows 20 bytes of it, since a fault in the cut could
        // otherwise print thousands of lines.
        ADD_FAILURE() << c.what << ": line " << i << " came back as " << back[i].substr(0, 20);
        break;
      }
    }
  }
}

// A world whose save would be past the size the reader takes is not
// written: the writer says why and the last good file stays.
TEST_F(WorldSave, TheWriterHoldsToTheReadersSizeLimit) {
  test_support::TempFolder folder("too_big_save");
  const auto path = folder.path() / "world.sav";
  fillLists();
  // Without notes the good file holds only their two-byte count, which is there in the big one
  // too. The sum below can then simply add the lines.
  saved().notes.clear();
  std::string error;
  ASSERT_TRUE(game::writeSave(path.string(), saved(), &error)) << error;
  const std::vector<std::uint8_t> good = readFile(path);
  // Lines of 65,535 bytes, each stored with its two-byte length: just past
  // the limit of 192,943,168 bytes.
  constexpr std::size_t kLines = 2945;
  saved().notes.assign(kLines, std::string(65535, 'n'));
  const std::size_t size = good.size() + kLines * (2 + 65535);
  // Checked before the write, so that a changed limit fails here and not as a puzzling success
  // below. The next line pins the number that the message spells out.
  ASSERT_GT(size, game::kMaxSaveBytes);
  ASSERT_EQ(game::kMaxSaveBytes, 192943168u);
  EXPECT_FALSE(game::writeSave(path.string(), saved(), &error));
  EXPECT_EQ(error, "the world would not load back (" + std::to_string(size) +
                       " bytes, more than the 192943168 a save may have)");
  EXPECT_TRUE(readFile(path) == good) << "the last good save changed";
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  // Lets go of about 193 MB of text, which the shared world would otherwise hold after the test.
  saved().notes.clear();
}

TEST(SaveHeader, PeekReadsOnlyTheStart) {
  test_support::TempFolder folder("peek");
  auto header = [](const std::string& name, std::uint32_t version) {
    net::Writer w;
    w.putBytes(game::kSaveMagic, 4);
    w.putU32(version);
    w.putU64(0xABCDEF);
    w.putU32(8);
    w.writeString(name);
    w.putU32(1);  // the rest of a save does not matter here
    return w.bytes;
  };
  game::SaveHeader h;
  const auto good = folder.path() / "good.sav";
  writeFile(good, header("Quebrada", 14));
  ASSERT_TRUE(game::peekSaveHeader(good.string(), h));
  EXPECT_EQ(h.version, 14u);
  EXPECT_EQ(h.seed, 0xABCDEFu);
  EXPECT_EQ(h.expedition, 8u);
  EXPECT_EQ(h.name, "Quebrada");

  const auto longName = folder.path() / "long.sav";
  // A name of 300 bytes does not make the header unreadable; it is just left out. As `h` still
  // held "Quebrada" from the call before, this also shows that the old name is not kept.
  writeFile(longName, header(std::string(300, 'n'), 14));
  ASSERT_TRUE(game::peekSaveHeader(longName.string(), h));
  EXPECT_EQ(h.name, "");

  const auto shortFile = folder.path() / "short.sav";
  auto bytes = header("x", 14);
  // The fixed fields before the name take 4 + 4 + 8 + 4 = 20 bytes, so 19 is one too few.
  bytes.resize(19);
  writeFile(shortFile, bytes);
  EXPECT_FALSE(game::peekSaveHeader(shortFile.string(), h));

  const auto zero = folder.path() / "zero.sav";
  // Version 0 is refused even though the rest of the header is whole.
  writeFile(zero, header("x", 0));
  EXPECT_FALSE(game::peekSaveHeader(zero.string(), h));
  EXPECT_FALSE(game::peekSaveHeader((folder.path() / "missing.sav").string(), h));
}

}  // namespace

namespace {

// The only save here with a cave from the real generator. The file has to rely on the seed for it:
// no cells are stored, and the load must build the same cave again.
TEST(WorldSaveGenerated, FreshWorldStoresNoCellsAndLoadsTheSameCave) {
  test_support::TempFolder folder("generated_save");
  auto made = std::make_unique<game::WorldState>();
  made->seed = 20261218;
  made->name = "Fresh";
  game::generateCave(made->grid, made->seed);
  const auto path = (folder.path() / "fresh.sav").string();
  std::string error;
  ASSERT_TRUE(game::writeSave(path, *made, &error)) << error;
  const auto bytes = readFile(path);
  // The cell count stands at offset 32 here, as "Fresh" has five letters.
  net::Reader count(bytes.data() + 4 + 4 + 8 + 4 + 2 + 5 + 4 + 1, 4);
  EXPECT_EQ(count.readU32(), 0u);

  auto back = std::make_unique<game::WorldState>();
  // No cached key is passed and the new world's grid does not hold this cave, so the load has to
  // generate it.
  ASSERT_TRUE(game::loadSave(path, *back, &error)) << error;
  EXPECT_EQ(back->seed, made->seed);
  EXPECT_TRUE(back->grid.cells == made->grid.cells);
  // Ore grades have no field in the file, so they can be equal only if the generator gives the
  // same result for the same seed.
  EXPECT_TRUE(back->grid.oreGrade == made->grid.oreGrade);
  EXPECT_TRUE(back->grid.changedCells.empty());
  EXPECT_EQ(back->grid.dirtyChunks.size(), 640u);
}

}  // namespace
