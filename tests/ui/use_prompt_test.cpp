// The use-key line: which candidate wins and its exact text.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "town/town.h"
#include "ui/reach_tests.h"
#include "ui/use_prompt.h"

namespace {

// Holds the game, tuning and view that ui::usePrompt reads. A test changes them and calls line(),
// which works the text out afresh. Nothing is reset between two expectations of one test, so each
// builds on the changes above it, while gtest makes a new fixture for the next test.
struct PromptFixture : ::testing::Test {
  tuning::Table table;
  // Must stay below table: members are built in the order they are declared, and g is constructed
  // from table.
  game::Game g{table};
  ui::PromptView view;
  void SetUp() override {
    g.localSlot = 0;
    g.world.town.liftLevel = 1;  // a mended winch says nothing by the shaft
    for (int i = 0; i < 4; ++i) {
      g.players[i].inUse = 1;
      // The cast keeps the digit a char, since '0' + i is an int; slot 2 becomes "P2".
      g.players[i].name = std::string("P") + char('0' + i);
      // Far from where the tests look, so a teammate is in reach only after a test moves them. The
      // local slot is parked here too, because the place to test from comes from the view.
      g.players[i].shownPosition = {50.0f, 0, 50.0f};
    }
  }
  std::string line() { return ui::usePrompt(g, table, view); }
};

TEST_F(PromptFixture, CarriedAndCarrying) {
  g.players[0].carriedBy = 2;
  EXPECT_EQ(line(), "P2 is carrying you   {E}: get down");
  g.players[0].down = 1;  // a downed player carried gets the later lines
  EXPECT_EQ(line(), "");
  // Clears carriedBy and down from the steps above, but inUse and the name with them, so inUse has
  // to be set again.
  g.players[0] = {};
  g.players[0].inUse = 1;
  g.players[0].carrying = 1;
  EXPECT_EQ(line(), "{E}: put P1 down");
  // Kind 8 is the revive pack: holding one adds the {H} part without touching what E does.
  g.players[0].pack[8] = 1;
  EXPECT_EQ(line(), "{E}: put P1 down   {H}: revive them (revive pack)");
  // Half a metre away, so in reach. E now climbs instead of putting P1 down, while the {H} offer
  // stays.
  g.world.ropes.push_back({1, {0.5f, 1.0f, 0}, 10.0f});
  EXPECT_EQ(line(), "{E}: climb the rope with P1   {H}: revive them (revive pack)");
  view.heldRope = 0;
  EXPECT_EQ(line(), "{E}: let go of the rope   {H}: revive them (revive pack)");
}

TEST_F(PromptFixture, TheLowerDownedSlotIsNamed) {
  // Slot 3 lies at 0.5 m and slot 2 at 2 m, both inside the 2.5 m reach. P2 is named although P3
  // is nearer, so the slot order decides, not the distance.
  g.players[3].down = 1;
  g.players[3].shownPosition = {0.5f, 0, 0};
  g.players[2].down = 1;
  g.players[2].shownPosition = {2.0f, 0, 0};
  EXPECT_EQ(line(), "{E}: carry P2");
  g.players[2].carriedBy = 1;  // carried by someone else: not in reach
  EXPECT_EQ(line(), "{E}: carry P3");
}

TEST_F(PromptFixture, PilesBeforeRopesAndTheBoard) {
  // The rope is in reach from the start, so the pile lines below show that piles win; its own line
  // appears once the piles are cleared.
  g.world.ropes.push_back({1, {0.5f, 1.0f, 0}, 10.0f});
  game::Pile pile;
  pile.position = {0, 0.4f, 1.0f};
  pile.contents[2] = 3;
  pile.contents[1] = 3;
  g.world.piles.push_back(pile);
  EXPECT_EQ(line(), "{E}: pick up coal");  // a tie goes to the lower kind
  // The contents stay as they were: a pile marked as a left pack is named by its label, not by its
  // largest kind.
  g.world.piles[0].leftPack = 1;
  g.world.piles[0].label = "P1";
  EXPECT_EQ(line(), "{E}: take P1's pack");
  g.world.piles.clear();
  EXPECT_EQ(line(), "{E}: climb the rope");
  g.world.ropes.clear();
  // The board is at (-3, -9) on the ground, so this is 2.99 m from it.
  view.position = {-3.0f, 0, -6.01f};
  EXPECT_EQ(line(), "{E}: open the project board");
  view.position = {-3.0f, 0, -6.0f};  // exactly 3 m: not near
  EXPECT_EQ(line(), "");
}

}  // namespace

namespace {

TEST_F(PromptFixture, TheStorehouseYard) {
  view.atTipSpot = true;
  EXPECT_EQ(line(), "") << "nothing brought, nothing aimed at";
  // Kind 1 is coal and kind 6 is wood; the store line lists what was brought in the order of the
  // kinds.
  view.brought[1] = 4;
  view.brought[6] = 2;
  EXPECT_EQ(line(), "{E}: store 4 coal, 2 wood");
  view.storehouseSpot = 0;
  // The stock limits the take: with 3 coal left the line offers 3 rather than the usual 5.
  g.world.town.stock[1] = 3;
  EXPECT_EQ(line(), "{E}: store 4 coal, 2 wood   {X}: take 3 coal (hold: fill the pack)") << "3, not 5";
  view.brought = {};
  g.world.town.stock[1] = 0;
  EXPECT_EQ(line(), "Stock: no coal");
  g.world.town.stock[1] = 50;
  // Stock is plentiful again, so the pack is now the only limit, and its message replaces the take
  // offer.
  g.players[0].pack[2] = 30;  // a full pack
  EXPECT_EQ(line(), "Pack full");
}

TEST_F(PromptFixture, TheCrateOnTheCage) {
  view.inLiftCage = true;
  EXPECT_EQ(line(), "") << "an empty pack at an empty crate";
  g.players[0].pack[1] = 2;
  EXPECT_EQ(line(), "{E}: empty pack into the crate");
  g.world.town.crate[2] = 7;
  EXPECT_EQ(line(), "{E}: empty pack into the crate (holds 7 iron)   {X}: take out");
  g.players[0].pack = {};
  EXPECT_EQ(line(), "Lift crate (holds 7 iron)   {X}: take out");
  g.players[0].pack[3] = 30;
  EXPECT_EQ(line(), "{E}: empty pack into the crate (holds 7 iron)") << "a full pack takes nothing out";
  // A running tip timer withdraws the crate's offers, though the crate still holds iron.
  g.lift.tipTimer = 0.5f;
  view.liftPrompt = "Tipping the crate";
  EXPECT_EQ(line(), "Tipping the crate") << "while it tips the lift's own line";
}

// When the crate claims E, the lift's line loses the parts that use E and the rest follows the
// crate's line. From the ring text, "{E}: ring" and "hold {E}: haul up" go and "hold {R}: down"
// stays. If nothing is left, as with "{E}: ring" alone, no trailing gap is added.
TEST_F(PromptFixture, InTheCageEDoesOneThingAndTheLiftsStateStaysInSight) {
  view.inLiftCage = true;
  g.world.town.crate[2] = 7;
  const std::string ring = "{E}: ring   hold {E}: haul up   hold {R}: down";
  struct Case {
    const char* what;
    int coal;  // in the pack
    const char* lift;
    std::string prompt;
  };
  const Case cases[] = {
      {"the crate takes E, R still winds down", 2, ring.c_str(),
       "{E}: empty pack into the crate (holds 7 iron)   {X}: take out     hold {R}: down"},
      {"the crate takes E while hauling", 2, "Hauling to the top",
       "{E}: empty pack into the crate (holds 7 iron)   {X}: take out     Hauling to the top"},
      {"an empty pack leaves E to the cord", 0, ring.c_str(), "Lift crate (holds 7 iron)   {X}: take out     " + ring},
      {"no lift line", 2, "", "{E}: empty pack into the crate (holds 7 iron)   {X}: take out"},
      {"only E offers", 2, "{E}: ring", "{E}: empty pack into the crate (holds 7 iron)   {X}: take out"},
  };
  for (const Case& c : cases) {
    // Set anew for each row, so the rows do not depend on their order; 0 leaves nothing to empty,
    // which frees E for the lift.
    g.players[0].pack[1] = static_cast<std::uint16_t>(c.coal);
    view.liftPrompt = c.lift;
    EXPECT_EQ(line(), c.prompt) << c.what;
  }
}

TEST_F(PromptFixture, TheBrokenWinchAndTheLift) {
  g.world.town.liftLevel = 0;
  // Puts the cage far below, so that the second position, with its feet 0.68 m above this height,
  // is beside it. At the top, (3, 3) is about 4.2 m from the origin and still gets the line, while
  // (4, 3) at 5 m does not.
  g.lift.cageY = -13.68f;
  view.position = {3.0f, 0.0f, 3.0f};
  EXPECT_EQ(line(), "Winch broken: repair it behind the shaft");
  view.position = {1.0f, -13.0f, 0.0f};
  EXPECT_EQ(line(), "Winch broken: repair it behind the shaft") << "by the cage below";
  view.position = {4.0f, 0.0f, 3.0f};
  EXPECT_EQ(line(), "");
  g.world.town.liftLevel = 1;
  view.position = {1.0f, 0.0f, 0.0f};
  view.liftPrompt = "{E}: ring   hold {E}: haul up   hold {R}: down";
  EXPECT_EQ(line(), view.liftPrompt);
}

TEST_F(PromptFixture, AnAnimalsOfferBeatsTheLiftItsInformationOnlyWhenNothingElseSpeaks) {
  view.position = {20.0f, 0.0f, 20.0f};
  view.liftPrompt = "{E}: ring for the lift";
  // A line that starts with {E} is an offer and beats the lift. The guanaco's line below has no
  // key, so it is information and waits until the lift is silent.
  view.animalLine = "{E}: feed the alpaca (1 hay)   (female alpaca)";
  EXPECT_EQ(line(), view.animalLine);
  view.animalLine = "A wild guanaco: walk up slowly with hay (cut the steppe's tussocks) to win it over";
  EXPECT_EQ(line(), "{E}: ring for the lift");
  view.liftPrompt.clear();
  EXPECT_EQ(line(), view.animalLine);
  view.animalLine.clear();
  view.corralLine = "The trough holds 3 hay: each penned animal eats 1 a day (cut tussocks on the steppe)";
  EXPECT_EQ(line(), view.corralLine);
  view.corralLine.clear();
  view.led = 2;
  // Leading animals comes last, after the animal and Corral lines are empty. The space after \xB7
  // also ends the hex escape, which would otherwise take in any hex digits that follow.
  EXPECT_EQ(line(), "Leading 2 \xB7 {L}: let go");
}

TEST_F(PromptFixture, ADownedPlayerIsOfferedNothingThatEDoesByHand) {
  struct Case {
    const char* what;
    // 0 means no plank in reach; any row with 7 has one.
    std::uint32_t plank;
    const char* animal;
    const char* corral;
    const char* standing;  // the line while on one's feet; down it is empty
  };
  const Case cases[] = {
      {"a laid plank", 7, "", "", "{E}: take up the plank"},
      {"an animal's offer", 0, "{E}: feed the alpaca (1 hay)", "", "{E}: feed the alpaca (1 hay)"},
      {"an animal's information", 0, "A wild guanaco", "", "A wild guanaco"},
      {"the Corral's offer", 0, "", "{E}: fill the trough", "{E}: fill the trough"},
      {"the Corral's information", 0, "", "The trough holds 3 hay", "The trough holds 3 hay"},
      {"a plank before an animal", 7, "{E}: feed the alpaca (1 hay)", "", "{E}: take up the plank"},
  };
  for (const Case& c : cases) {
    view.plank = c.plank;
    view.animalLine = c.animal;
    view.corralLine = c.corral;
    g.players[0].down = 0;
    EXPECT_EQ(line(), c.standing) << c.what;
    g.players[0].down = 1;
    EXPECT_EQ(line(), "") << c.what << ", down";
    view.led = 1;
    EXPECT_EQ(line(), "Leading 1 \xB7 {L}: let go") << c.what << ": down, the later lines still speak";
    // Left at 1, the next row's downed line would be the led animals' text instead of empty.
    view.led = 0;
  }
}

}  // namespace

namespace {

// The town's lines: benches, shelf, treatment, doors, the winch and sites.
struct TownPromptFixture : PromptFixture {
  // The base set-up runs first for the players and the mended winch. The costs parsed here are the
  // numbers the lines below quote, such as 4 coal for a Forge site.
  void SetUp() override {
    PromptFixture::SetUp();
    ASSERT_TRUE(table.parse("cost.pickaxe1.iron = 5\ncost.lift.iron = 30\ncost.lift1.wood = 6\n"
                            "cost.forge.coal = 4\n",
                            nullptr));
  }
  // Returns the site's index rather than a reference, since a later push_back may move the sites.
  // Clearing the list makes earlier indices stale.
  int site(town::Building kind, int px, int pz, int turns, bool finished) {
    town::Site s;
    s.building = static_cast<std::uint8_t>(kind);
    s.plotX = px;
    s.plotZ = pz;
    s.turns = static_cast<std::uint8_t>(turns);
    s.finished = finished;
    g.world.town.sites.push_back(s);
    return static_cast<int>(g.world.town.sites.size()) - 1;
  }
  // Places the eye 1.6 m above the feet. The default look is straight down, so the crosshair falls
  // on the plot stood on. The look must not be zero, as it is normalised.
  void standAt(const glm::vec3& feet, const glm::vec3& look = {0, -1, 0}) {
    view.position = feet;
    view.eye = feet + glm::vec3(0, 1.6f, 0);
    view.look = glm::normalize(look);
  }
};

TEST_F(TownPromptFixture, BenchesAndTheShelf) {
  // Plot (2, 2): centre (15, 15); benches at local (0, -1.3), the shelf at (-1.6, 0.6).
  site(town::Building::Forge, 2, 2, 0, true);
  standAt({15, 0, 13.7f});
  EXPECT_EQ(line(), "{E}: forge old iron pickaxes (5 iron)");
  g.world.town.pickaxeTier = 3;
  EXPECT_EQ(line(), "") << "no better pickaxe to forge";
  g.world.town.sites.clear();
  site(town::Building::Infirmary, 2, 2, 0, true);
  standAt({13.4f, 0, 15.6f});
  EXPECT_EQ(line(), "{E}: revive pack (3 coal, 1 iron)");
  // The same local spot (0, -1.3) serves as forge bench and as cot, so changing the building kind
  // in place below needs no new position.
  standAt({15, 0, 13.7f});
  EXPECT_EQ(line(), "") << "healthy at the cot";
  g.players[0].health = 60;
  EXPECT_EQ(line(), "{E}: get treated (2 coal)");
  g.world.town.sites[0].building = static_cast<std::uint8_t>(town::Building::LampMaker);
  EXPECT_EQ(line(), "{E}: Lamp-maker's bench");
  g.world.town.sites[0].building = static_cast<std::uint8_t>(town::Building::CarpentersShed);
  EXPECT_EQ(line(), "{X}: support (2 wood)   {Z}: 2 planks (1 wood)");
}

TEST_F(TownPromptFixture, TheRevivePackShowsWhatTheHostCharges) {
  // The host rounds each count and holds it to 0 .. 60000; the shelf's line
  // says the same numbers, never a negative one.
  struct Case {
    const char* tuning;
    const char* line;
  };
  const Case cases[] = {
      {"", "{E}: revive pack (3 coal, 1 iron)"},
      {"revive_pack.iron = -1", "{E}: revive pack (3 coal, 0 iron)"},
      {"revive_pack.coal = -2.6\nrevive_pack.iron = -0.4", "{E}: revive pack (0 coal, 0 iron)"},
      {"revive_pack.coal = 2.5\nrevive_pack.iron = 0.49", "{E}: revive pack (3 coal, 0 iron)"},
      {"revive_pack.coal = 1e9", "{E}: revive pack (60000 coal, 1 iron)"},
  };
  site(town::Building::Infirmary, 2, 2, 0, true);
  standAt({13.4f, 0, 15.6f});
  for (const Case& c : cases) {
    // Drops the previous row's values, so a key the row leaves out falls back to its default: with
    // only iron set to -1, coal still reads 3.
    table.clear();
    table.parse(c.tuning, nullptr);
    EXPECT_EQ(line(), c.line) << c.tuning;
  }
}

TEST_F(TownPromptFixture, DoorsOpenAndClose) {
  const int forge = site(town::Building::Forge, 2, 2, 3, true);  // door faces +x: (17.2, 15)
  // Standing 0.3 m outside the door.
  standAt({17.5f, 0, 15});
  EXPECT_EQ(line(), "{E}: open the door");
  // One entry for the one site: 1 means that its door stands open.
  g.doors.assign(1, 1);
  EXPECT_EQ(line(), "{E}: close the door");
  view.heldRope = 0;
  EXPECT_EQ(line(), "") << "not while hanging on a rope";
  (void)forge;
}

TEST_F(TownPromptFixture, GivingAtTheWinch) {
  g.world.town.liftLevel = 0;
  // The subtracted point is the eye that standAt derives from these feet, so the look goes
  // straight at the winch.
  standAt({0, 0, -1}, ui::kWinchPoint - glm::vec3(0, 1.6f, -1));
  EXPECT_EQ(line(), "Broken winch \xB7 needs 6 wood");
  // The offer is the smaller of what is carried and what is missing: 10 wood against a need of 6
  // gives 6. Further down, 3 iron against 30 gives 3.
  g.players[0].pack[game::ItemKind::Wood] = 10;
  EXPECT_EQ(line(), "Broken winch \xB7 {E}: give 6 wood");
  g.world.town.liftLevel = 1;
  // With the winch mended, the next section takes gifts only once the guardian is dead, and it
  // uses the cost.lift prices instead of cost.lift1.
  g.world.guardianDead = true;
  g.players[0].pack[game::ItemKind::Iron] = 3;
  EXPECT_EQ(line(), "Winch: the lift's next section \xB7 {E}: give 3 iron");
}

TEST_F(TownPromptFixture, SitesUnderTheCrosshair) {
  const int forge = site(town::Building::Forge, 1, 0, 0, false);  // plot (1, 0): x 6..12, z 0..6
  // The eye is 1.6 m up and the look drops 0.5 for each metre along x, so it lands 3.2 m ahead, at
  // 7.2.
  standAt({4, 0, 3}, {1, -0.5f, 0});  // meets the ground at (7.2, 3)
  EXPECT_EQ(line(), "Forge site \xB7 needs 4 coal");
  g.players[0].pack[game::ItemKind::Coal] = 9;
  EXPECT_EQ(line(), "Forge site \xB7 {E}: give 4 coal");
  view.marking = true;
  EXPECT_EQ(line(), "Forge site \xB7 {X}: cancel");
  g.world.town.sites[forge].delivered[game::ItemKind::Coal] = 2;
  view.cancelSite = forge;
  view.cancelPlotX = 1;
  // One second after the first press the cancel still waits for its second, and the line names the
  // 2 coal already delivered as what comes back.
  view.cancelTime = g.clock - 1.0;
  EXPECT_EQ(line(), "{X} again: cancel (2 coal back)");
  view.cancelTime = g.clock - 4.0;
  EXPECT_EQ(line(), "Forge site \xB7 {X}: cancel") << "the cancel lasts 4 s";
  g.world.town.sites[forge].building = static_cast<std::uint8_t>(town::Building::WhimHouse);
  EXPECT_EQ(line(), "") << "the Whim House is never cancelled";
  view.marking = false;
  g.world.town.liftLevel = 0;
  EXPECT_EQ(line(), "Whim House site \xB7 repair the winch first");
}

}  // namespace

namespace {

TEST_F(PromptFixture, AStandingTeammateInFrontCanBeLifted) {
  view.playerInFront = 2;
  EXPECT_EQ(line(), "Hold {E}: lift P2");
  // The lift under way is named by its own target, so the line says P3 although P2 is in front.
  g.players[0].liftTarget = 3;
  EXPECT_EQ(line(), "Lifting P3: keep holding E") << "already lifting";
  g.players[0].liftTarget = -1;
  view.led = 2;
  EXPECT_EQ(line(), "Hold {E}: lift P2") << "before the led animals";
}

// The line offers the rope exactly where E would grab it: its span from half
// a metre below the feet to 1.7 m above them, within 1.1 m across.
TEST_F(PromptFixture, TheRopeLineOffersTheRopeEGrabs) {
  g.world.ropes.push_back({1, {20.0f, 1.0f, 20.0f}, 3.0f});  // hangs from y 1 down to -2
  // For feet at 1.4 the grab span is 0.9 to 3.1, which holds the rope's top at 1; for feet at 2 it
  // starts at 1.5 and misses it. For feet at -3.5 it ends at -1.8, above the rope's end at -2; for
  // feet at -4 it ends at -2.3, short of it.
  struct Row {
    const char* what;
    glm::vec3 feet;
    bool offered;
  } rows[] = {
      {"beside the rope", {20.3f, 0.0f, 20.0f}, true},
      {"0.4 m above its top", {20.3f, 1.4f, 20.0f}, true},
      {"1 m above its top, close by", {20.1f, 2.0f, 20.0f}, false},
      {"1.5 m below its end", {20.6f, -3.5f, 20.0f}, true},
      {"2 m below its end", {20.1f, -4.0f, 20.0f}, false},
      {"1.05 m across", {21.05f, 0.0f, 20.0f}, true},
      {"1.1 m across", {21.1f, 0.0f, 20.0f}, false},
  };
  // Checks the text and ui::ropeInReach on the same feet, so that the prompt and the reach test
  // cannot drift apart; a negative index means no rope.
  for (const Row& row : rows) {
    view.position = row.feet;
    EXPECT_EQ(line(), row.offered ? "{E}: climb the rope" : "") << row.what;
    EXPECT_EQ(ui::ropeInReach(g, row.feet) >= 0, row.offered) << row.what;
  }
}

}  // namespace
