// The host's dig: blows per cell by material, tool and Forge, the pace of
// blows, swings, strikes on beings and weak points, the order of what a blow
// sends, the ore it drops, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "game_fixture.h"
#include "player/items.h"
#include "town/trees.h"

namespace {

using game::ActionCode;
using game::Material;

// The 255 is the cell's second byte beside its material. Wear is tied to the whole value, so a
// rock cell of 200 counts as a different cell from this one.
constexpr std::uint16_t kRock = game::makeCell(Material::Rock, 255);

// A host in a made-up cave: a block of rock with a room carved out of it on
// the +z side. The player stands in the room facing the wall at z = 0.
struct DigHost {
  // Declared before the game built from it, so the table is destroyed after the game.
  tuning::Table table;
  std::unique_ptr<game::Game> game;
  game_test::LogLines log;
  // The wall's cell at eye height in front of the player, and its face point.
  const glm::ivec3 wall{0, -7, -1};
  // Cells are 0.5 m wide, so cell (0, -7, -1) spans x 0 to 0.5, y -3.5 to -3.0 and z -0.5 to 0.
  // This point is the middle of its side towards the room.
  const glm::vec3 face{0.25f, -3.25f, 0.0f};

  explicit DigHost(const std::string& tuningText = "") {
    table.parse(tuningText, nullptr);
    game = std::make_unique<game::Game>(table);
    // The lambda holds this, so a DigHost must stay where it was built; moving it would leave the
    // game logging into the old object.
    game->log = [this](const std::string& line) { log.lines.push_back(line); };
    game->isHost = true;
    game->applyWorldLoad("HOST", game::Game::WorldLoad{});
    for (int y = -14; y <= -1; ++y)
      for (int z = -8; z <= 8; ++z)
        for (int x = -8; x <= 8; ++x) set({x, y, z}, kRock);
    // Carved after the block is filled, or the rock would close the room again. In metres the
    // floor lies at y = -5.0 and the wall's face at z = 0.
    for (int y = -10; y <= -3; ++y)
      for (int z = 0; z <= 8; ++z)
        for (int x = -6; x <= 6; ++x) set({x, y, z}, 0);
    // Feet on the room's floor put the eye at y = -3.45, about 2 m from the face point and well
    // within reach.
    stand(glm::vec3(0.25f, -5.0f, 2.0f));
    g().clock = 100.0;
  }
  game::Game& g() { return *game; }
  // Writes straight into the cell array: no event goes out and recorded wear stays as it is, which
  // the test of a changed cell value relies on. The cell must lie inside the grid, since the index
  // is not checked here.
  void set(const glm::ivec3& c, std::uint16_t v) { g().world.grid.cells[game::CellGrid::cellIndex(c)] = v; }
  std::uint8_t material(const glm::ivec3& c) { return game::cellMaterial(g().world.grid.cellAt(c)); }
  void stand(const glm::vec3& feet, int slot = 0) { g().players[static_cast<std::size_t>(slot)].position = feet; }
  glm::vec3 eye(int slot = 0) { return g().players[static_cast<std::size_t>(slot)].position + glm::vec3(0, 1.55f, 0); }
  // Builds the message a player's dig sends, the cell first and then the struck point. It takes
  // the full road with its pace check, unlike a direct call of dig().
  void request(const glm::ivec3& cell, const glm::vec3& hit, int slot = 0) {
    net::Writer w = game::actionMessage(ActionCode::Dig);
    w.putCell(cell);
    w.putVec3(hit);
    send(slot, w);
  }
  // The host's own requests go straight in; others arrive from their peer.
  void send(int slot, const net::Writer& w) {
    if (slot == 0) {
      g().submitAction(w);
    } else {
      g().handleMessage(slot, w.bytes);
    }
  }
  void forge() {
    town::Site site;
    site.building = static_cast<std::uint8_t>(town::Building::Forge);
    site.finished = true;
    g().world.town.sites.push_back(site);
  }
  // Blows on the wall cell until it gives way (at most 40).
  int blowsToDig(const glm::ivec3& cell) {
    for (int n = 1; n <= 40; ++n) {
      // Calling dig() directly passes by the pace of requests, so all the blows can land while the
      // clock stands still.
      g().dig(0, cell, face, eye());
      if (material(cell) == 0) return n;
    }
    // No real count is negative, so a cell that outlasts the 40 blows shows up as a plain mismatch
    // in the caller.
    return -1;
  }
};

TEST(Digging, BlowsPerCellByMaterialToolAndForge) {
  // Hardness 2.5 by default and 0.32 of it per cell: 0.8 wear. A knife blow
  // is 0.14, with a Forge 0.21; a pickaxe 1.0 (1.5 with a Forge).
  struct Case {
    Material material;
    // 0 is the bare knife, 1 and up are pickaxes.
    int tier;
    bool forge;
    const char* tuning;
    int blows;
  };
  // The count is the cell's wear divided by the wear of a blow, rounded up: 0.8 / 0.14 = 5.7 gives
  // 6 and 0.8 / 0.21 = 3.8 gives 4. In the last row dig.piece_hard doubles 0.32 to 0.64, so 2.5 *
  // 0.64 = 1.6 takes 12 blows, as coal of hardness 5 does.
  const Case cases[] = {
      {Material::Rock, 0, false, "", 6},
      {Material::Rock, 0, true, "", 4},
      {Material::Rock, 1, false, "", 1},
      {Material::Rock, 3, true, "", 1},
      {Material::RustyRock, 0, false, "", 6},
      {Material::Coal, 0, false, "hard.coal = 5", 12},     // 1.6 wear at 0.14
      {Material::Coal, 0, true, "hard.coal = 5", 8},       // 1.6 at 0.21
      {Material::Iron, 1, false, "hard.iron = 10", 4},     // 3.2 at 1.0
      {Material::Iron, 2, true, "hard.iron = 10\npickaxe2.power = 2", 2},  // 3.2 at 3.0
      {Material::AncientGlass, 1, false, "hard.glass = 0", 1},  // raised to 0.01: never free
      {Material::DeepRock, 0, false, "knife.power = 0.4", 2},
      {Material::FungalRock, 0, false, "dig.piece_hard = 0.64", 12},
  };
  for (const Case& c : cases) {
    // A new host for each row, so neither tuning nor wear carries over from the row before.
    DigHost host(c.tuning);
    host.g().world.town.pickaxeTier = c.tier;
    if (c.forge) host.forge();
    host.set(host.wall, game::makeCell(c.material, 255));
    EXPECT_EQ(host.blowsToDig(host.wall), c.blows)
        << "material " << int(c.material) << " tier " << c.tier << (c.forge ? " with a Forge" : "");
  }
}

// Values out of range are raised to a floor when they are read: a swing of 0.05 s becomes 0.1 s,
// and a hardness of -3 becomes 0.01. The 4 passed to hardness() is coal, the material that
// hard.coal sets.
TEST(Digging, SwingLengthFromTheTuning) {
  EXPECT_FLOAT_EQ(DigHost().g().digSwingSeconds(), 0.4f);
  EXPECT_FLOAT_EQ(DigHost("dig.swing_seconds = 0.05").g().digSwingSeconds(), 0.1f);
  EXPECT_FLOAT_EQ(DigHost("hard.coal = -3").g().hardness(4), 0.01f);
  EXPECT_FLOAT_EQ(DigHost().g().hardness(4), 2.5f);
}

TEST(Digging, PaceOfBlowsAndSwings) {
  // With a swing of 0.4 s the host takes a player's blows 0.28 s apart.
  struct Case {
    double second;  // seconds after the first request
    bool taken;
  };
  // The two moments lie just either side of 0.28 s, which is 0.7 of the swing.
  for (const Case c : {Case{0.25, false}, Case{0.30, true}}) {
    DigHost host;
    host.request(host.wall, host.face);
    ASSERT_EQ(host.g().hitMarks.size(), 1u);
    host.g().clock += c.second;
    host.request(host.wall, host.face);
    // A refused blow leaves no mark, so the number of hit marks is the number of blows taken.
    EXPECT_EQ(host.g().hitMarks.size(), c.taken ? 2u : 1u) << c.second;
    // Swings keep their own clock.
    DigHost swings;
    swings.send(0, game::actionMessage(ActionCode::Swing));
    swings.g().clock += c.second;
    swings.send(0, game::actionMessage(ActionCode::Swing));
    EXPECT_EQ(swings.g().swings.size(), c.taken ? 2u : 1u) << c.second;
  }
  // A refused blow does not move the player's clock of blows.
  DigHost host;
  host.request(host.wall, host.face);
  host.g().clock += 0.2;
  host.request(host.wall, host.face);
  // The third request comes 0.3 s after the first blow but only 0.1 s after the refused one. It is
  // taken only if the refusal left the clock of blows alone.
  host.g().clock += 0.1;
  host.request(host.wall, host.face);
  EXPECT_EQ(host.g().hitMarks.size(), 2u);
}

TEST(Digging, BlowsOnBeingsArePacedPerPlayer) {
  game_test::HostGame host({1, 2});
  host.game.clock = 50.0;
  // A trader between the two miners: each blow that lands hurts it by 51.
  game::Trader trader;
  trader.id = 7;
  trader.name = "Rosa Quispe";
  trader.position = {10.0f, 0.0f, 10.0f};
  // The list stores a copy, so the blows below read the injury back from the game and not from the
  // local trader.
  host.game.traders.push_back(trader);
  host.player(1).position = {9.0f, 0.0f, 10.0f};
  host.player(2).position = {11.0f, 0.0f, 10.0f};
  // Returns the trader's injury so far, not the harm of this one blow. A blow that is paced away
  // therefore repeats the former total.
  auto blow = [&](int slot) {
    net::Writer w = game::actionMessage(ActionCode::CreatureBlow);
    w.putU8(1);
    w.putI32(7);
    host.fromSlot(slot, w);
    return int(host.game.traders.front().injury);
  };
  EXPECT_EQ(blow(1), 51);
  EXPECT_EQ(blow(1), 51) << "the same instant: paced away";
  EXPECT_EQ(blow(2), 102) << "another player has his own pace";
  // Slot 1 last landed a blow at 50.0. At 50.27 it is still inside 0.28 s, and at 50.29 it is past
  // it. The total of 102 in between includes the blow of slot 2.
  host.game.clock += 0.27;
  EXPECT_EQ(blow(1), 102) << "under 0.7 of a 0.4 s swing";
  host.game.clock += 0.02;
  EXPECT_EQ(blow(1), 153);
  // Blows that come too early are dropped without a line in the log.
  EXPECT_EQ(host.log.count("refused"), 0);
}

TEST(Digging, WeakPointBlowsNeedALampAndKeepTheirCoolDown) {
  game_test::HostGame host({1});
  host.game.clock = 50.0;
  ASSERT_TRUE(host.game.guardian);
  game::Guardian& guardian = *host.game.guardian;
  const glm::vec3 point = guardian.weakPointPosition(2);
  game::Player& miner = host.player(1);
  // The feet stand 2 m below the point and 1 m to the side, near enough that distance does not
  // decide the blows aimed at the point itself.
  miner.position = point - glm::vec3(0.0f, 2.0f, 1.0f);
  miner.lampOn = 1;
  miner.lampFuel = 100.0f;
  // The clock moves on after each blow, landed or not, so a following call is past the cool-down
  // of 0.42 s unless the test turns the clock back.
  auto blow = [&](int index, glm::vec3 at) {
    net::Writer w = game::actionMessage(ActionCode::GuardianBlow);
    w.putU8(static_cast<std::uint8_t>(index));
    w.putVec3(at);
    host.fromSlot(1, w);
    host.game.clock += 0.5;  // past 0.7 of the 0.6 s cool-down
  };
  blow(2, point);
  EXPECT_FLOAT_EQ(guardian.weakPoints[2], 1.0f) << "no lamp of the crew: the dark guardian is not hurt";
  // lampOn and lampFuel were already set for the blow that did nothing; lightCheat is the one
  // thing changed before the same blow counts.
  miner.lightCheat = 1;
  blow(2, point);
  // One blow takes 0.34 from a weak point that starts at 1.0.
  EXPECT_NEAR(guardian.weakPoints[2], 0.66f, 1e-5f);
  EXPECT_EQ(guardian.state, 1) << "the blow woke it";
  host.game.clock -= 0.3;  // 0.2 s after the last: too soon
  blow(2, point);
  EXPECT_NEAR(guardian.weakPoints[2], 0.66f, 1e-5f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // By now 0.7 s have passed since the last blow that landed, so the cool-down is not what stops
  // these three: each fails on its own index or position.
  blow(3, point);
  blow(2, glm::vec3(nan, point.y, point.z));
  blow(2, point + glm::vec3(3.0f, 0.0f, 0.0f));
  EXPECT_NEAR(guardian.weakPoints[2], 0.66f, 1e-5f) << "bad index, NaN and far points change nothing";
  // Three blows break a point; the last of the three beats it.
  guardian.weakPoints = {0.0f, 0.0f, 0.66f};
  blow(2, point);
  blow(2, point);
  EXPECT_EQ(host.log.count("MINER 1 broke a weak point"), 1);
  EXPECT_TRUE(host.game.world.guardianDead);
  EXPECT_EQ(guardian.state, game::kGuardianBeatenState);
  bool announced = false;
  // The whole list is searched, so the test does not depend on which message came last.
  for (const auto& m : host.game.messages) announced = announced || m.text == "Guardian beaten: the lift can reach layer 2";
  EXPECT_TRUE(announced);
}

TEST(Digging, AStruckCellWithOreNeighboursSendsItsEventsInOrder) {
  // A pickaxe blow takes the struck cell and the two coal cells beside it.
  DigHost host;
  // The first pickaxe wears 1.0 a blow, more than the 0.8 of a default cell, so a single request
  // finishes the struck cell.
  host.g().world.town.pickaxeTier = 1;
  // The centres of these two cells are 0.56 m from the struck point. They still fall to the same
  // blow, so the spread brings each of them at least its 0.8 of wear.
  const glm::ivec3 left = host.wall + glm::ivec3(-1, 0, 0), right = host.wall + glm::ivec3(1, 0, 0);
  host.set(left, game::makeCell(Material::Coal, 255));
  host.set(right, game::makeCell(Material::Coal, 255));
  // Far cells stay: only the spread's reach is worn.
  const glm::ivec3 far = host.wall + glm::ivec3(0, 0, -4);
  host.request(host.wall, host.face);

  ASSERT_EQ(host.g().hitMarks.size(), 1u);
  const game::HitMark& mark = host.g().hitMarks[0];
  EXPECT_TRUE(mark.finished);
  EXPECT_FLOAT_EQ(mark.progress, 1.0f);
  // One piece from each coal neighbour; the struck rock itself yields nothing.
  EXPECT_EQ(mark.pieces, 2);
  EXPECT_EQ(mark.material, 2);
  EXPECT_EQ(host.material(host.wall), 0);
  EXPECT_EQ(host.material(left), 0);
  EXPECT_EQ(host.material(right), 0);
  EXPECT_EQ(host.material(far), 2);
  // Flank cells (not graded here) give one piece each, thrown to the digger.
  ASSERT_EQ(host.g().world.piles.size(), 2u);
  // Slot 1 of the contents is coal. The pieces land in two piles, one for each cell, and are not
  // summed into one.
  for (const game::Pile& pile : host.g().world.piles) {
    EXPECT_EQ(pile.contents[1], 1);
    EXPECT_EQ(pile.ownerSlot, 0);
    EXPECT_GT(pile.throwVelocity.y, 1.79f);
  }
  EXPECT_TRUE(host.g().digWear.count(game::cellKey(far.x, far.y, far.z)) == 0);
}

TEST(Digging, AKnifeBlowReportsItsProgress) {
  DigHost host;
  host.request(host.wall, {0.25f, -3.25f, 0.0f});
  const game::HitMark& mark = host.g().hitMarks.at(0);
  EXPECT_EQ(mark.slot, 0);
  EXPECT_EQ(glm::ivec3(mark.cellX, mark.cellY, mark.cellZ), host.wall);
  EXPECT_FALSE(mark.finished);
  // 0.14 of 0.8 is 0.175: 44.6 of 255, sent as 45.
  EXPECT_FLOAT_EQ(mark.progress, 45.0f / 255.0f);
  // digWear counts units of wear, 0.14 here, while cellDamage is the fraction as it was sent in a
  // byte. The host therefore sees the same rounded value as its peers.
  EXPECT_FLOAT_EQ(host.g().cellDamage(host.wall), 45.0f / 255.0f);
}

TEST(Digging, TheSpreadReachesDiggableCellsWithinOneMetre) {
  DigHost host;
  // This cell lies just above the struck one with its centre 0.56 m from the hit, so distance
  // alone would let it in. Only its material keeps it out.
  host.set(host.wall + glm::ivec3(0, 1, 0), game::makeCell(Material::AncientStone, 255));
  std::vector<game::SpreadCell> spread;
  // The 1.0 is the reach in metres and the 0.5 the distance up to which a cell gets full weight.
  // Both are measured from the struck point to the cell's centre.
  game::digSpread(host.g().world.grid, host.wall, host.face, 1.0f, 0.5f, spread);
  ASSERT_FALSE(spread.empty());
  // The struck cell comes first with full weight, so the loop over its neighbours starts at 1.
  EXPECT_EQ(spread[0].cell, host.wall);
  EXPECT_EQ(spread[0].weight, 1.0f);
  for (std::size_t i = 1; i < spread.size(); ++i) {
    const glm::vec3 centre = (glm::vec3(spread[i].cell) + 0.5f) * 0.5f;
    const float d = glm::length(centre - host.face);
    EXPECT_LT(d, 1.0f);
    EXPECT_NE(spread[i].cell, host.wall + glm::ivec3(0, 1, 0)) << "ancient stone is never reached";
    if (d <= 0.5f) {
      EXPECT_FLOAT_EQ(spread[i].weight, 1.0f);
    }
    EXPECT_TRUE(game::isDiggable(host.material(spread[i].cell)));
  }
  // Cells on the grid's edge: nothing outside the grid is reached.
  game::CellGrid grid;
  // The last cell in x and z and the topmost in y. A reach of 1 m around its outer corner runs
  // past three sides of the grid at once.
  const glm::ivec3 corner(127, -1, 127);
  for (int dz = -2; dz <= 0; ++dz)
    for (int dy = -2; dy <= 0; ++dy)
      for (int dx = -2; dx <= 0; ++dx) grid.cells[game::CellGrid::cellIndex(corner + glm::ivec3(dx, dy, dz))] = kRock;
  game::digSpread(grid, corner, glm::vec3(64.0f, -0.05f, 64.0f), 1.0f, 0.5f, spread);
  for (const game::SpreadCell& s : spread) EXPECT_TRUE(game::CellGrid::inside(s.cell));
  EXPECT_GT(spread.size(), 3u);
}

TEST(Digging, ACellWhoseValueChangedStartsItsWearAgain) {
  DigHost host;
  host.g().dig(0, host.wall, host.face, host.eye());
  host.g().dig(0, host.wall, host.face, host.eye());
  const std::uint64_t key = game::cellKey(host.wall.x, host.wall.y, host.wall.z);
  EXPECT_NEAR(host.g().digWear.at(key).wear, 0.28f, 1e-5f);
  // The material stays rock and only the second byte changes, yet that is enough: the third blow
  // leaves 0.14 and not 0.42.
  host.set(host.wall, game::makeCell(Material::Rock, 200));  // refilled by a collapse
  host.g().dig(0, host.wall, host.face, host.eye());
  EXPECT_NEAR(host.g().digWear.at(key).wear, 0.14f, 1e-5f);
}

TEST(Digging, Refusals) {
  struct Case {
    const char* what;
    std::uint16_t value;  // the struck cell
    glm::ivec3 cell;
    glm::vec3 hit;
    glm::vec3 feet;
  };
  const glm::ivec3 wall(0, -7, -1);
  const glm::vec3 face(0.25f, -3.25f, 0.0f), feet(0.25f, -5.0f, 2.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // In the row beyond reach the cell's centre is 6.0 m from the eye, though the face point is only
  // 5.75 m away. In the buried row the struck point is the middle of its own cell, and the rock
  // between it and the eye is what refuses the blow.
  const Case cases[] = {
      {"bedrock", game::makeCell(Material::Bedrock, 255), wall, face, feet},
      {"foundation", game::makeCell(Material::Foundation, 255), wall, face, feet},
      {"ancient stone", game::makeCell(Material::AncientStone, 255), wall, face, feet},
      {"air", 0, wall, face, feet},
      {"beyond reach (6 m from the eye)", kRock, wall, face, glm::vec3(0.25f, -5.0f, 5.75f)},
      {"a NaN hit point", kRock, wall, glm::vec3(nan, -3.25f, 0.0f), feet},
      {"an infinite hit point", kRock, wall, glm::vec3(0.25f, inf, 0.0f), feet},
      {"buried in rock", kRock, glm::ivec3(0, -7, -3), glm::vec3(0.25f, -3.25f, -1.25f), feet},
      {"outside the grid", kRock, glm::ivec3(2147483647, -7, -1), face, feet},
      {"above the ground", kRock, glm::ivec3(0, 3, -1), face, feet},
  };
  for (const Case& c : cases) {
    DigHost host;
    host.stand(c.feet);
    // The last two rows name cells that have no place in the array, so writing their value would
    // go out of bounds.
    if (game::CellGrid::inside(c.cell)) host.set(c.cell, c.value);
    if (std::string(c.what) == "buried in rock") host.set(wall, kRock);
    // A copy of all the cells, taken after the setup, so a change to a neighbour would be noticed
    // as well.
    const auto before = host.g().world.grid.cells;
    host.request(c.cell, c.hit);
    EXPECT_TRUE(host.g().hitMarks.empty()) << c.what;
    EXPECT_TRUE(host.g().digWear.empty()) << c.what;
    EXPECT_TRUE(host.g().world.grid.cells == before) << c.what;
    // A player who has never dug starts at -1e9, so the first blow is never too early.
    EXPECT_EQ(host.g().players[0].lastDig, -1e9) << c.what << ": a refused blow keeps the pace clock";
    EXPECT_TRUE(host.log.lines.empty()) << c.what;
  }
  // Within reach (5.9 m) a struck point far from its cell is pulled back to
  // within 0.05 m of the cell's box.
  DigHost host;
  host.request(host.wall, glm::vec3(0.25f, -3.25f, 2.0f));
  ASSERT_EQ(host.g().hitMarks.size(), 1u);
  // The cell's box ends at z = 0, so a point given at z = 2.0 comes back to 0 + 0.05.
  EXPECT_FLOAT_EQ(host.g().hitMarks[0].point.z, 0.05f);
}

TEST(Digging, OreDropsGoToThePackFirstThenToTheFace) {
  struct Case {
    const char* what;
    int packRoom;        // room left in the digger's pack
    int grade;           // 1 edge, 2 flank, 3 core
    // owned counts the piles thrown to the digger, atFace those left lying at the wall.
    int piles, owned, atFace;
  };
  const Case cases[] = {
      {"full pack, flank", 0, 2, 1, 0, 1},
      {"room for 1, core yields 2", 1, 3, 2, 1, 1},
      {"room, core", 30, 3, 1, 1, 0},
  };
  for (const Case& c : cases) {
    DigHost host;
    game::Player& me = host.g().players[0];
    // A pack holds 30 pieces of coal, so this leaves exactly packRoom free.
    me.pack[1] = static_cast<std::uint16_t>(30 - c.packRoom);
    // The cave set up by hand carries no grades, so the array gets its full size before a single
    // cell is graded by index.
    host.g().world.grid.oreGrade.assign(game::kCellCount, 0);
    host.g().world.grid.generated = host.g().world.grid.cells;
    const glm::ivec3 ore = host.wall;
    host.set(ore, game::makeCell(Material::Coal, 255));
    host.g().world.grid.generated[game::CellGrid::cellIndex(ore)] = game::makeCell(Material::Coal, 255);
    host.g().world.grid.oreGrade[game::CellGrid::cellIndex(ore)] = static_cast<std::uint8_t>(c.grade);
    const std::uint32_t firstId = host.g().world.nextId;
    // Called directly, without a blow, so wear, tool and pace play no part in what drops.
    host.g().dropChunks(1, 1, host.face, host.eye(), 0, ore);
    int owned = 0, atFace = 0;
    for (const game::Pile& pile : host.g().world.piles) {
      owned += pile.ownerSlot == 0 ? 1 : 0;
      atFace += pile.joinWhenSettled ? 1 : 0;
    }
    EXPECT_EQ(static_cast<int>(host.g().world.piles.size()), c.piles) << c.what;
    EXPECT_EQ(owned, c.owned) << c.what;
    EXPECT_EQ(atFace, c.atFace) << c.what;
    // The thrown pile's id is spent even when nothing goes to the pack.
    EXPECT_EQ(host.g().world.nextId, firstId + (c.atFace ? 2u : 1u)) << c.what;
  }
  // An edge cell may yield nothing: no pile, but its draws are made.
  DigHost host("pebbles.edge.max = 0");
  host.g().world.grid.oreGrade.assign(game::kCellCount, 0);
  host.g().world.grid.generated = host.g().world.grid.cells;
  host.g().world.grid.generated[game::CellGrid::cellIndex(host.wall)] = game::makeCell(Material::Coal, 255);
  host.set(host.wall, game::makeCell(Material::Coal, 255));
  host.g().world.grid.oreGrade[game::CellGrid::cellIndex(host.wall)] = 1;
  const std::uint64_t random = host.g().random;
  host.g().dropChunks(1, 1, host.face, host.eye(), 0, host.wall);
  EXPECT_TRUE(host.g().world.piles.empty());
  EXPECT_NE(host.g().random, random);
}

TEST(Digging, ChunksOfTreesAndTussocks) {
  // Defaults: a chunk every hit-wear unit below the limit, one more at the end.
  DigHost host;
  // The -1 means that no threshold for the next chunk has been set; the first call puts one in its
  // place.
  game::WearEntry tree{0.0f, 0, 0xFF, -1.0f};
  int shed = 0;
  // Blows of 0.7 reach 10.5 at the 15th. The units 1 to 9 shed nine chunks on the way and the
  // felling blow adds the tenth. The bound of 20 ends the loop should the limit never be met.
  for (int blow = 1; blow <= 20; ++blow) {
    tree.wear += 0.7f;
    // The small slack keeps a sum of floats that ends a hair under the limit from costing one more
    // blow.
    const bool felled = tree.wear >= 10.0f - 0.0001f;
    shed += host.g().chunksBrokenOff(tree, 6, 10.0f, felled ? 1 : 0);
    if (felled) break;
  }
  EXPECT_EQ(shed, 10);
  // Thresholds 2 or 3 units apart; a first blow past two thresholds sheds two.
  DigHost wide("chunk.wood.min = 2\nchunk.wood.max = 3");
  game::WearEntry entry{0.0f, 0, 0xFF, -1.0f};
  EXPECT_EQ(wide.g().chunksBrokenOff(entry, 6, 100.0f, 0), 0);
  EXPECT_TRUE(entry.chunkAt == 2.0f || entry.chunkAt == 3.0f);
  // This wear passes the first threshold by 3. The next one is 2 or 3 further on: at 2 it is
  // passed as well, at 3 it is met exactly, so one or two chunks are both right.
  entry.wear = entry.chunkAt + 3.0f;
  const int n = wide.g().chunksBrokenOff(entry, 6, 100.0f, 0);
  EXPECT_TRUE(n == 1 || n == 2);
  // However many were shed, the next threshold must not be left behind the wear, or the same
  // stretch would pay out again.
  EXPECT_GT(entry.chunkAt, entry.wear - 0.0001f);
}

TEST(Digging, WearIsForgottenWhenAnExpeditionEnds) {
  DigHost host;
  host.request(host.wall, host.face);
  ASSERT_FALSE(host.g().digWear.empty());
  net::Writer w = game::eventMessage(game::EventCode::Expedition);
  // The 0 says that no expedition is running any more, which is what clears the wear.
  w.putU8(0);
  w.putU32(1);
  w.writeString("Expedition 1 over");
  host.g().broadcastEvent(w);
  EXPECT_TRUE(host.g().digWear.empty());
  EXPECT_TRUE(host.g().cellWear.empty());
}

TEST(Digging, CellEventsOutsideTheGridChangeNothing) {
  DigHost host;
  const auto before = host.g().world.grid.cells;
  struct Cell {
    int x, y, z;
  };
  // -129 is one step below the lowest x, y = 0 is one above the top layer and y = -321 one below
  // the bottom. The extreme integers are there for index arithmetic that would overflow if it ran
  // before the check of bounds.
  for (const Cell c : {Cell{2147483647, -7, -1}, Cell{-129, -7, 0}, Cell{0, 0, 0}, Cell{0, -321, 0},
                       Cell{-2147483647 - 1, -2147483647 - 1, 5}}) {
    net::Writer cell = game::eventMessage(game::EventCode::CellChanged);
    cell.putCell({c.x, c.y, c.z});
    cell.putU8(2);
    cell.putU8(255);
    host.g().broadcastEvent(cell);
    net::Writer hit = game::eventMessage(game::EventCode::HitProgress);
    hit.putU8(0);
    hit.putCell({c.x, c.y, c.z});
    hit.putU8(0);
    hit.putVec3({0, -1, 0});
    // Material 2, not finished, 128 of 255 done: had the event been accepted, it would leave both
    // a hit mark and wear behind.
    for (int b : {2, 0, 128, 0}) hit.putU8(static_cast<std::uint8_t>(b));
    host.g().broadcastEvent(hit);
  }
  // A tree or tussock index past its list is dropped too.
  for (int kind : {1, 2}) {
    net::Writer hit = game::eventMessage(game::EventCode::HitProgress);
    hit.putU8(0);
    // For these two kinds the x of the cell carries the index. 500 is past both the 110 trees and
    // the 140 tussocks.
    hit.putCell({500, 0, 0});
    hit.putU8(static_cast<std::uint8_t>(kind));
    hit.putVec3({0, 1, 0});
    for (int b : {0, 0, 128, 1}) hit.putU8(static_cast<std::uint8_t>(b));
    host.g().broadcastEvent(hit);
  }
  EXPECT_TRUE(host.g().world.grid.cells == before);
  EXPECT_TRUE(host.g().hitMarks.empty());
  EXPECT_TRUE(host.g().cellWear.empty());
  EXPECT_TRUE(host.g().treeWear.empty());
  EXPECT_TRUE(host.g().hayWear.empty());
}

}  // namespace

namespace {

TEST(TreesAndHay, TheFixedListsKeepTheirSpacing) {
  const std::vector<town::Tree> trees = town::makeTrees();
  ASSERT_EQ(trees.size(), 110u);
  // A blow names its tree by index alone, so all peers must build the same list in the same order.
  EXPECT_EQ(trees[0].position, town::makeTrees()[0].position) << "the same on every run";
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const float r = glm::length(trees[i].position);
    // The slack of 1e-3 allows for rounding when the distance is worked out again from the
    // position.
    EXPECT_GE(r, 52.0f - 1e-3f);
    EXPECT_LE(r, 122.0f + 1e-3f);
    EXPECT_GE(trees[i].trunkRadius, 0.16f);
    EXPECT_LE(trees[i].height, 12.0f);
    for (std::size_t j = 0; j < i; ++j) EXPECT_GE(glm::length(trees[i].position - trees[j].position), 3.5f);
  }
  const std::vector<town::HayPatch> hay = town::makeHayPatches();
  ASSERT_EQ(hay.size(), 140u);
  for (std::size_t i = 0; i < hay.size(); ++i) {
    const float r = glm::length(hay[i].position);
    EXPECT_GE(r, 51.0f - 1e-3f);
    EXPECT_LE(r, 141.0f + 1e-3f);
    for (std::size_t j = 0; j < i; ++j) EXPECT_GE(glm::length(hay[i].position - hay[j].position), 2.0f);
  }
}

struct TreeHost {
  game_test::HostGame host{{1}};
  const town::Tree& tree = town::trees()[5];
  TreeHost() {
    host.game.clock = 10.0;
    host.player(1).position = tree.position + glm::vec3(1.0f, 0.0f, 0.0f);
  }
  // The clock moves 0.3 s after the blow, past the pace of 0.28 s, so chops in a row are not
  // refused for coming too early.
  void chop(int index = 5) {
    net::Writer w = game::actionMessage(ActionCode::ChopTree);
    w.putI16(static_cast<std::int16_t>(index));
    host.fromSlot(1, w);
    host.game.clock += 0.3;
  }
};

TEST(TreesAndHay, ATreeFallsAtItsHardnessAndGrowsBack) {
  TreeHost t;
  // The knife's 0.28 a blow: the tree falls at the 36th blow.
  for (int blow = 0; blow < 35; ++blow) t.chop();
  EXPECT_EQ(t.host.game.world.treesCut.size(), 0u);
  ASSERT_EQ(t.host.game.hitMarks.size(), 35u);
  EXPECT_EQ(t.host.game.hitMarks.back().tree, 5);
  EXPECT_FALSE(t.host.game.hitMarks.back().finished);
  const std::size_t pilesBefore = t.host.game.world.piles.size();
  EXPECT_EQ(pilesBefore, 9u) << "a chunk of wood at every unit of wear";
  t.chop();
  const game::HitMark& last = t.host.game.hitMarks.back();
  EXPECT_TRUE(last.finished);
  EXPECT_FLOAT_EQ(last.progress, 1.0f);
  EXPECT_EQ(t.host.game.world.treesCut.at(5), 0) << "felled in expedition 0";
  EXPECT_EQ(t.host.game.world.piles.size(), 10u) << "and a tenth when it falls";
  for (const game::Pile& pile : t.host.game.world.piles) EXPECT_EQ(pile.contents[6], 1);
  EXPECT_TRUE(t.host.game.treeWear.empty());
  // Felled in expedition 0: not in 0..2, again from 3.
  for (int expedition : {0, 2, 3}) {
    t.host.game.world.expedition = static_cast<std::uint32_t>(expedition);
    // A blow at a tree that is not standing leaves no mark, so the growth of this list shows
    // whether the tree is back.
    const std::size_t marks = t.host.game.hitMarks.size();
    t.chop();
    EXPECT_EQ(t.host.game.hitMarks.size(), marks + (expedition >= 3 ? 1u : 0u)) << expedition;
  }
}

TEST(TreesAndHay, RefusedBlowsOnTreesAndTussocks) {
  TreeHost t;
  // The trees have indices 0 to 109, so 110 is the first one past the end.
  t.chop(110);
  t.chop(-1);
  t.host.player(1).position = t.tree.position + glm::vec3(5.1f, 0.0f, 0.0f);
  t.chop();
  EXPECT_TRUE(t.host.game.hitMarks.empty());
  // Blows share one pace: a tree blow right after a dig blow is refused.
  t.host.player(1).position = t.tree.position + glm::vec3(1.0f, 0.0f, 0.0f);
  t.host.player(1).lastDig = t.host.game.clock - 0.1;
  t.chop();
  EXPECT_TRUE(t.host.game.hitMarks.empty());
  // The refused chop moved the clock by 0.3 s, so this one comes 0.4 s after lastDig and is taken.
  t.chop();
  EXPECT_EQ(t.host.game.hitMarks.size(), 1u);
}

TEST(TreesAndHay, ATussockIsCutAtTheSecondBlow) {
  game_test::HostGame host({1});
  host.game.clock = 10.0;
  const town::HayPatch& patch = town::hayPatches()[7];
  host.player(1).position = patch.position + glm::vec3(0.0f, 0.0f, 1.0f);
  for (int blow = 0; blow < 2; ++blow) {
    net::Writer w = game::actionMessage(ActionCode::CutHay);
    w.putI16(7);
    host.fromSlot(1, w);
    host.game.clock += 0.3;
  }
  ASSERT_EQ(host.game.hitMarks.size(), 2u);
  EXPECT_EQ(host.game.hitMarks[0].hayPatch, 7);
  EXPECT_FALSE(host.game.hitMarks[0].finished);
  EXPECT_TRUE(host.game.hitMarks[1].finished);
  EXPECT_EQ(host.game.world.hayCut.at(7), 0);
  int hay = 0;
  // Summed over all the piles, since the two pieces may lie together or apart.
  for (const game::Pile& pile : host.game.world.piles) hay += pile.contents[9];
  EXPECT_EQ(hay, 2);
  EXPECT_EQ(host.log.count("refused"), 0);
}

}  // namespace

namespace {

TEST(Digging, DamagedTuningNeverHangsABlow) {
  // A spread of a million metres reaches no further than 8 m, and a tree of
  // enormous hardness with a tiny hit wear sheds a bounded number of chunks.
  DigHost host("dig.spread = 1000000\ndig.spread_full = 1000000\nchunk.hit_wear = 0\nknife.power = 0.5");
  host.g().dig(0, host.wall, host.face, host.eye());
  EXPECT_FALSE(host.g().hitMarks.empty());
  // Cells with no share in the blow must not be recorded, even when the tuned reach is absurd.
  for (const auto& [key, entry] : host.g().digWear) EXPECT_GT(entry.wear, 0.0f);
  // The wear already stands at the full hardness while no threshold is set, so one call has to
  // cover the whole distance. Floats near 1e9 are 64 apart, so a loop that only added small steps
  // would stall there.
  game::WearEntry tree{1.0e9f, 0, 0xFF, -1.0f};
  const int n = host.g().chunksBrokenOff(tree, 6, 1.0e9f, 0);
  EXPECT_GT(n, 0);
  EXPECT_LE(n, 100000);
}

}  // namespace
