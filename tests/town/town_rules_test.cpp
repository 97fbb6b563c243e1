// The town's rules on the stored record: sites and plots, choosing and
// giving to projects, removing sites, and the costs read from tuning.
#include <gtest/gtest.h>

#include <functional>

#include "player/items.h"
#include "town/costs.h"
#include "town/town.h"

namespace {

using game::ItemCounts;
using game::ItemKind;
using town::Building;

// The town takes and stores a building as a plain byte, and a scoped enum does not convert to one
// by itself.
constexpr std::uint8_t code(Building b) { return static_cast<std::uint8_t>(b); }

// Later pairs overwrite earlier ones of the same kind rather than adding to them. Numbers must fit
// 16 bits, since the cast wraps anything larger.
ItemCounts counts(std::initializer_list<std::pair<ItemKind, int>> list) {
  ItemCounts c;
  for (auto [k, n] : list) c[k] = static_cast<std::uint16_t>(n);
  return c;
}

// A failed parse is reported but does not stop the test, so the checks that follow run on whatever
// the table holds by then.
tuning::Table prices(const std::string& text) {
  tuning::Table t;
  EXPECT_TRUE(t.parse(text, nullptr));
  return t;
}

// A town with the fixed sites in place, as every world has it.
town::Town newTown() {
  town::Town t;
  t.placeFixedSites();
  return t;
}

// [SECTION] Buildings and plots

TEST(TownSites, NamesKeysAndDoors) {
  // The three arrays run in the order of the building numbers, so entry b of each describes
  // building b. A new building needs an entry in all three and a higher loop bound.
  const char* names[] = {"Forge", "Lamp-maker", "Storehouse", "Infirmary", "Corral", "Carpenter's shed", "Whim House"};
  const char* keys[] = {"forge", "lampmaker", "storehouse", "infirmary", "corral", "carpenter", "whimhouse"};
  const bool doors[] = {true, true, false, true, false, false, false};
  for (std::uint8_t b = 0; b < 7; ++b) {
    EXPECT_STREQ(town::buildingName(b), names[b]);
    EXPECT_STREQ(town::buildingKey(b), keys[b]);
    EXPECT_EQ(town::hasDoor(b), doors[b]) << names[b];
  }
  // Numbers past the last building still give a readable text, not null, so a caller can print the
  // result of a bad byte.
  EXPECT_STREQ(town::buildingName(7), "?");
  EXPECT_STREQ(town::buildingKey(200), "?");
  EXPECT_FALSE(town::hasDoor(9));
}

TEST(TownSites, ForbiddenPlots) {
  struct Case {
    int x, z;
    bool buildable;
  };
  // The first four rows fix the range: -8 to 7 on both axes, with 8 and -9 just outside. The next
  // ones trace the edge of the closed ground round the lift, where (-2, -1) and (1, 0) stay open
  // for the two fixed buildings. The last two are far outside; the lowest int is written as a
  // subtraction because 2147483648 does not fit an int.
  const Case cases[] = {
      {-8, -8, true}, {7, 7, true},   {8, 0, false},  {0, -9, false}, {-1, -3, false}, {0, 0, false},
      {-1, 1, true},  {0, -4, true},  {-2, 0, false}, {1, -2, false}, {-2, -1, true},  {1, 0, true},
      {65536, 0, false}, {0, -2147483647 - 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(town::plotBuildable(c.x, c.z), c.buildable) << c.x << ", " << c.z;
  // The Forge has no plot of its own and still gets the Storehouse's, so an answer from fixedPlot
  // does not show that a building is a fixed one.
  EXPECT_EQ(town::fixedPlot(code(Building::WhimHouse)), (game::Plot{1, 0}));
  EXPECT_EQ(town::fixedPlot(code(Building::Storehouse)), (game::Plot{-2, -1}));
  EXPECT_EQ(town::fixedPlot(code(Building::Forge)), (game::Plot{-2, -1}));
}

TEST(TownSites, LocalPointsTurnAboutThePlotCentre) {
  // Plots are 6 wide, so the centre is at plot * 6 + 3: -1 gives -3 and 2 gives 15. Each quarter
  // turn takes a local (x, z) to (-z, x). With one turn (1, 2) becomes (-2, 1), and adding the
  // centre gives (-5, 16).
  town::Site s;
  s.plotX = -1;
  s.plotZ = 2;  // centre (-3, 0, 15)
  const glm::vec3 local(1.0f, 0.5f, 2.0f);
  const glm::vec3 expected[4] = {{-2, 0.5f, 17}, {-5, 0.5f, 16}, {-4, 0.5f, 13}, {-1, 0.5f, 14}};
  for (int t = 0; t < 4; ++t) {
    s.turns = static_cast<std::uint8_t>(t);
    EXPECT_EQ(town::Site::toWorld(s, local), expected[t]) << t;
  }
  s.turns = 3;
  // The door point lies 2.2 from the centre along local +z. Three turns carry that to +x: -3 + 2.2
  // = -0.8, while z stays at the centre's 15.
  const glm::vec3 door = town::Site::doorPoint(s);  // the door on the +x side
  EXPECT_NEAR(door.x, -0.8f, 1e-5f);
  EXPECT_EQ(door.z, 15.0f);
  glm::vec3 lo, hi;
  // Turning swaps which corner is the lower one: local z from -2 to 2 becomes x from 2 to -2 about
  // the centre. The result must be sorted again per axis, giving x from -5 to -1 and z from 14 to
  // 16.
  s.turns = 1;
  town::Site::boxToWorld(s, {-1, 0, -2}, {1, 2, 2}, lo, hi);
  EXPECT_EQ(lo, glm::vec3(-5, 0, 14));
  EXPECT_EQ(hi, glm::vec3(-1, 2, 16));
}

TEST(TownSites, AQuarterTurnPutsTheDoorwayOnTheMinusXSide) {
  town::Site s;  // plot (0, 0): centre (3, 0, 3)
  s.turns = 1;
  // Entries 3 and 4 are the front walls on either side of the doorway, so this test depends on the
  // order in which wallRects lists them.
  const auto walls = town::Site::wallRects(s);
  // Both front walls now stand on the -x side, with the gap between them.
  for (int i : {3, 4}) {
    EXPECT_NEAR(walls[static_cast<std::size_t>(i)].minX, 3.0f - 2.7f, 1e-5f);
    EXPECT_NEAR(walls[static_cast<std::size_t>(i)].maxX, 3.0f - 2.62f, 1e-5f);
  }
  // The gap is 1.8 wide and centred on the plot: one wall ends at z = 2.1 and the other starts at
  // 3.9.
  EXPECT_NEAR(walls[3].maxZ, 3.0f - 0.9f, 1e-5f);
  EXPECT_NEAR(walls[4].minZ, 3.0f + 0.9f, 1e-5f);
}

// [SECTION] Marking out

TEST(TownSites, MarkOutReasonsInTheirOrder) {
  // With the fixed sites and a Forge present, several rows break more than one rule, and the
  // reason shows which is tested first. Building 255 at (99, 99) is refused for its number, not
  // its plot; the Storehouse on its own plot is refused as a duplicate; and the Corral there gets
  // the owner's name, not the general "taken".
  town::Town t = newTown();
  t.addSite(code(Building::Forge), 3, 3, 0);
  struct Case {
    std::uint8_t building;
    int x, z;
    const char* reason;  // null: allowed
  };
  const Case cases[] = {
      {7, 3, 4, "no such building"},
      {255, 99, 99, "no such building"},
      {code(Building::Forge), 5, 5, "that building is already marked out"},
      {code(Building::Storehouse), -2, -1, "that building is already marked out"},
      {code(Building::Corral), 0, -1, "can't build there"},
      {code(Building::Corral), 8, 0, "can't build there"},
      {code(Building::Corral), 70000, 0, "can't build there"},
      {code(Building::Corral), -2, -1, "that plot is the Storehouse's"},
      {code(Building::Corral), 1, 0, "that plot is the Whim House's"},
      {code(Building::Corral), 3, 3, "that plot is taken"},
      {code(Building::Corral), 3, 4, nullptr},
  };
  for (const Case& c : cases) {
    // The starting text matches no reason, so a refusal that forgets to write one fails the
    // comparison below.
    std::string reason = "unchanged";
    const bool ok = t.checkMarkOut(c.building, c.x, c.z, &reason);
    EXPECT_EQ(ok, c.reason == nullptr) << int(c.building) << " at " << c.x << ", " << c.z;
    if (c.reason) EXPECT_EQ(reason, c.reason);
    // Passing no place for the reason must not change the answer.
    EXPECT_FALSE(t.checkMarkOut(c.building, c.x, c.z, nullptr) != ok);
  }

  // Without their sites the two lift buildings go only on their own plots.
  town::Town bare;
  std::string reason;
  EXPECT_FALSE(bare.checkMarkOut(code(Building::WhimHouse), 2, 0, &reason));
  EXPECT_EQ(reason, "the Whim House goes by the lift");
  EXPECT_FALSE(bare.checkMarkOut(code(Building::Storehouse), -3, -1, &reason));
  EXPECT_EQ(reason, "the Storehouse goes by the lift");
  EXPECT_TRUE(bare.checkMarkOut(code(Building::WhimHouse), 1, 0, &reason));
}

TEST(TownSites, AddedSitesBecomeCurrentOnlyWithoutAProject) {
  // The first site takes the empty project slot as index 0; the second finds it filled and leaves
  // it alone.
  town::Town t;
  t.addSite(code(Building::WhimHouse), 1, 0, 3);
  EXPECT_EQ(t.sites[0].turns, 0) << "the Whim House is never turned";
  EXPECT_EQ(t.currentProject, 0);
  t.addSite(code(Building::Forge), 2, 2, 7);
  // Turns are kept within 0 to 3, so 7 quarter turns are stored as 3.
  EXPECT_EQ(t.sites[1].turns, 3);
  EXPECT_EQ(t.currentProject, 0);
  EXPECT_FALSE(t.sites[1].finished);
}

// [SECTION] Fixed sites

TEST(TownSites, FixedSitesComeBackOnTheirPlots) {
  // Calling placeFixedSites twice must give the same two sites, since a world that already has
  // them may go through it again.
  town::Town t;
  t.placeFixedSites();
  ASSERT_EQ(t.sites.size(), 2u);
  EXPECT_EQ(t.sites[0].building, code(Building::Storehouse));
  EXPECT_EQ(t.sites[1].building, code(Building::WhimHouse));
  EXPECT_EQ(t.currentProject, town::kNoProject) << "a world with no project keeps none";
  t.placeFixedSites();
  EXPECT_EQ(t.sites.size(), 2u) << "present sites stay";

  // A loaded world whose Storehouse was lost, with a Corral on its plot.
  town::Town lost;
  lost.addSite(code(Building::Forge), 3, 3, 0);
  lost.addSite(code(Building::Corral), -2, -1, 2);
  lost.sites[1].finished = true;
  lost.addSite(code(Building::WhimHouse), 1, 0, 0);
  lost.currentProject = 2;
  lost.placeFixedSites();
  ASSERT_EQ(lost.sites.size(), 3u);
  EXPECT_EQ(lost.sites[0].building, code(Building::Forge));
  EXPECT_EQ(lost.sites[1].building, code(Building::WhimHouse));
  EXPECT_EQ(lost.sites[2].building, code(Building::Storehouse));
  EXPECT_FALSE(lost.sites[2].finished);
  // The number is kept, not the site it named: 2 was the Whim House before the call and is the
  // Storehouse after it.
  EXPECT_EQ(lost.currentProject, 2) << "still a site index, so it stays";

  // Here both fixed plots are occupied by other buildings. Once these are gone only the Infirmary
  // is left, and index 2 is beyond the end until the two fixed sites join it. The index must
  // therefore be judged after the adding, not between the two steps.
  town::Town past;
  past.addSite(code(Building::Corral), -2, -1, 0);
  past.addSite(code(Building::Forge), 1, 0, 0);
  past.addSite(code(Building::Infirmary), 4, 4, 0);
  past.currentProject = 2;
  past.placeFixedSites();  // both old sites go, two new ones come: three then two
  EXPECT_EQ(past.sites.size(), 3u);
  EXPECT_EQ(past.currentProject, 2);
  // The lift's project is not a site index, so the range check on sites must leave it alone.
  town::Town lift;
  lift.currentProject = town::kLiftProject;
  lift.placeFixedSites();
  EXPECT_EQ(lift.currentProject, town::kLiftProject);
}

// [SECTION] Removing sites

TEST(TownSites, RemovingSitesAndTheCurrentProject) {
  town::Town t = newTown();  // 0 Storehouse, 1 Whim House
  t.addSite(code(Building::Forge), 3, 3, 0);     // 2
  t.addSite(code(Building::Corral), 4, 3, 0);    // 3
  t.addSite(code(Building::Infirmary), 5, 3, 0); // 4
  t.sites[2].finished = true;
  // Gives the Corral something to hand back when it is removed further down.
  t.sites[3].delivered[ItemKind::Coal] = 12;
  struct Case {
    int index;
    const char* reason;
  };
  // The indices -1 and 5 lie just outside the five sites. The fixed sites are refused although
  // unfinished, and no refusal may hand back any goods.
  for (const Case& c : {Case{-1, "no such site"}, Case{5, "no such site"}, Case{2, "Already built"},
                        Case{0, "Its place is by the lift"}, Case{1, "Its place is by the lift"}}) {
    std::string reason;
    ItemCounts back;
    EXPECT_FALSE(t.removeSite(c.index, &back, &reason)) << c.index;
    EXPECT_EQ(reason, c.reason);
    EXPECT_TRUE(back.empty());
  }
  EXPECT_EQ(t.sites.size(), 5u);

  // The current project behind the removed site moves down with it.
  t.currentProject = 4;
  ItemCounts back;
  EXPECT_TRUE(t.removeSite(3, &back, nullptr));
  EXPECT_EQ(back, counts({{ItemKind::Coal, 12}}));
  // The Infirmary was at 4 and is now at 3, so the project still means the same building.
  EXPECT_EQ(t.currentProject, 3);
  EXPECT_EQ(t.sites[3].building, code(Building::Infirmary));
  // Removing the current one moves it to the first unfinished site left.
  EXPECT_TRUE(t.removeSite(3, nullptr, nullptr));
  // The Storehouse at 0 is unfinished and comes before every other candidate; the finished Forge
  // would be passed over.
  EXPECT_EQ(t.currentProject, 0);
}

// [SECTION] Choosing

TEST(TownProjects, ChoosingReasons) {
  // In these rows -2 stands for the lift, and -1, -3 and 3 are neither the lift nor a site. The
  // guardian matters to the lift at level 1 alone: at level 0 the winch can be repaired while it
  // lives. The Whim House waits for level 1, but the Storehouse can be chosen from the start.
  town::Town t = newTown();
  t.addSite(code(Building::Forge), 3, 3, 0);  // 2
  t.sites[2].finished = true;
  struct Case {
    int liftLevel;
    bool guardianDead;
    int index;
    const char* reason;  // null: allowed
  };
  const Case cases[] = {
      {0, false, -2, nullptr},
      {1, false, -2, "the lift can't go deeper while the guardian of the first layer lives"},
      {1, true, -2, nullptr},
      {2, true, -2, "the lift already reaches the second layer"},
      {0, false, -1, "no such project"},
      {0, false, -3, "no such project"},
      {0, false, 3, "no such project"},
      {0, false, 2, "that one is finished"},
      {0, false, 1, "Repair the winch first"},
      {1, false, 1, nullptr},
      {0, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    t.liftLevel = c.liftLevel;
    std::string reason;
    EXPECT_EQ(t.checkProject(c.index, c.guardianDead, &reason), c.reason == nullptr)
        << c.index << " at level " << c.liftLevel;
    if (c.reason) EXPECT_EQ(reason, c.reason);
  }
}

TEST(TownProjects, NamesAndRemainingCosts) {
  // The Forge's iron price of 3.4 rounds to 3, and 1 delivered leaves 2. Its negative glass price
  // counts as nothing. The first lift stage reads the cost.lift1 keys and the second the cost.lift
  // keys.
  const tuning::Table tuning = prices("cost.lift1.wood = 20\ncost.lift1.hay = 6\ncost.lift.iron = 80\n"
                                      "cost.forge.coal = 4\ncost.forge.iron = 3.4\ncost.forge.glass = -2\n");
  town::Town t = newTown();
  t.addSite(code(Building::Forge), 3, 3, 0);
  t.sites[2].delivered = counts({{ItemKind::Coal, 6}, {ItemKind::Iron, 1}});
  t.liftDelivered = counts({{ItemKind::Wood, 5}});
  EXPECT_EQ(t.projectName(-2), "Repair the winch");
  EXPECT_EQ(t.remainingCost(tuning, -2), counts({{ItemKind::Wood, 15}, {ItemKind::Hay, 6}}));
  EXPECT_EQ(t.projectName(2), "Forge");
  EXPECT_EQ(t.remainingCost(tuning, 2), counts({{ItemKind::Iron, 2}})) << "over-delivered coal floors at 0";
  EXPECT_EQ(t.projectName(-1), "(none)");
  EXPECT_EQ(t.projectName(9), "(none)");
  EXPECT_TRUE(t.remainingCost(tuning, 9).empty());
  // The level is raised by hand here, so the wood delivered for the winch has to be cleared by
  // hand too.
  t.liftLevel = 1;
  t.liftDelivered = {};
  EXPECT_EQ(t.projectName(-2), "Lift to the second layer");
  EXPECT_EQ(t.remainingCost(tuning, -2), counts({{ItemKind::Iron, 80}}));
}

// [SECTION] Giving

struct GiveCase {
  const char* what;
  std::function<void(town::Town&, ItemCounts&)> setUp;
  int index;
  bool fromStock;
  bool result;
  const char* text;
  std::function<void(const town::Town&, const ItemCounts&)> check;
};

TEST(TownProjects, GivingTable) {
  // The Storehouse has no key here, which is what makes it free. The other prices are small enough
  // for one gift to cover in full or in part.
  const tuning::Table tuning = prices("cost.forge.coal = 4\ncost.corral.wood = 3\ncost.lift1.wood = 2\n"
                                      "cost.lift.iron = 5\ncost.whimhouse.hay = 1\n");
  // Sites: 0 Storehouse (free), 1 Whim House, 2 Forge, 3 Corral.
  const GiveCase cases[] = {
      {"no project", [](town::Town& t, ItemCounts&) { t.currentProject = -1; }, -1, true, false,
       "No project \xB7 {B}: mark out a building", nullptr},
      {"stock first, then the pack",
       [](town::Town& t, ItemCounts& pack) {
         // The price is 4 coal: the stock gives its 2, the pack adds 2 of its 5 and keeps 3.
         t.stock[ItemKind::Coal] = 2;
         pack[ItemKind::Coal] = 5;
         t.currentProject = 2;
       },
       -1, true, true, "Ann gave 4 coal to the Forge. Forge is finished!",
       [](const town::Town& t, const ItemCounts& pack) {
         EXPECT_EQ(t.stock[ItemKind::Coal], 0);
         EXPECT_EQ(pack[ItemKind::Coal], 3);
         EXPECT_TRUE(t.sites[2].finished);
         EXPECT_EQ(t.currentProject, 0) << "the first unfinished site";
       }},
      {"part of the price",
       [](town::Town& t, ItemCounts& pack) {
         // One coal of the four is recorded on the site, which stays open, so the text has no
         // finishing sentence.
         pack[ItemKind::Coal] = 1;
         t.currentProject = 2;
       },
       -1, true, true, "Ann gave 1 coal to the Forge",
       [](const town::Town& t, const ItemCounts&) {
         EXPECT_EQ(t.sites[2].delivered[ItemKind::Coal], 1);
         EXPECT_FALSE(t.sites[2].finished);
       }},
      {"nothing to give", [](town::Town& t, ItemCounts&) { t.currentProject = 2; }, -1, true, false,
       "Forge: needs 4 coal", nullptr},
      {"the pack alone at a site that is not current",
       [](town::Town& t, ItemCounts& pack) {
         // The stock's 9 wood would cover the Corral's price of 3. That it stays at 9 shows that
         // nothing is drawn from it when fromStock is false, and the Forge stays current because
         // the gift finished nothing.
         t.currentProject = 2;
         t.stock[ItemKind::Wood] = 9;
         pack[ItemKind::Wood] = 2;
       },
       3, false, true, "Ann gave 2 wood to the Corral",
       [](const town::Town& t, const ItemCounts& pack) {
         EXPECT_EQ(t.stock[ItemKind::Wood], 9);
         EXPECT_EQ(pack[ItemKind::Wood], 0);
         EXPECT_EQ(t.currentProject, 2);
       }},
      {"the pack's other kinds never pay",
       [](town::Town& t, ItemCounts& pack) {
         // Supports are not in the Forge's price, so the answer is the same as for an empty pack.
         t.currentProject = 2;
         pack[ItemKind::Support] = 5;
       },
       -1, true, false, "Forge: needs 4 coal", nullptr},
      {"a finished site", [](town::Town& t, ItemCounts&) { t.sites[2].finished = true; }, 2, false, false,
       "That one is finished", nullptr},
      {"the winch repaired",
       [](town::Town& t, ItemCounts& pack) {
         // Two wood is the whole repair. The level rises to 1 and the delivered goods are emptied,
         // so that they do not count toward the next stage.
         pack[ItemKind::Wood] = 2;
         t.currentProject = -2;
       },
       -2, false, true, "Ann gave 2 wood to the winch's repair. The winch is repaired: the lift runs to station 1!",
       [](const town::Town& t, const ItemCounts&) {
         EXPECT_EQ(t.liftLevel, 1);
         EXPECT_TRUE(t.liftDelivered.empty());
         EXPECT_EQ(t.currentProject, 0);
       }},
      {"the second layer while the guardian lives", [](town::Town& t, ItemCounts&) { t.liftLevel = 1; }, -2, false,
       false, "The lift can't go deeper while the guardian of the first layer lives", nullptr},
      {"a free project finishes at once", [](town::Town& t, ItemCounts&) { t.currentProject = 0; }, -1, true, true,
       "Storehouse is finished!",
       [](const town::Town& t, const ItemCounts&) {
         // With no price there is nothing to give, yet the call succeeds with an empty pack and
         // its text leaves out the giver.
         EXPECT_TRUE(t.sites[0].finished);
         EXPECT_EQ(t.currentProject, 1) << "the first unfinished site, even one that waits for the winch";
       }},
  };
  // Each row gets its own town, with the Forge and Corral added in this order so that they are
  // sites 2 and 3 as the rows expect.
  for (const GiveCase& c : cases) {
    town::Town t = newTown();
    t.addSite(code(Building::Forge), 3, 3, 0);
    t.addSite(code(Building::Corral), 4, 3, 0);
    ItemCounts pack;
    c.setUp(t, pack);
    std::string text;
    // The guardian is alive in all rows, which is why the one about the second layer is refused.
    EXPECT_EQ(t.giveToProject(tuning, false, "Ann", &text, &pack, c.index, c.fromStock), c.result) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    // Calling an empty std::function throws, so rows without a check are skipped here.
    if (c.check) c.check(t, pack);
  }
}

// With the guardian dead, the refusal in the table above becomes a success. The project's name
// goes into the sentence unchanged, so "Lift" keeps its capital letter there.
TEST(TownProjects, TheSecondLayerKeepsItsCapital) {
  const tuning::Table tuning = prices("cost.lift.iron = 5\n");
  town::Town t = newTown();
  t.liftLevel = 1;
  t.currentProject = 0;
  ItemCounts pack;
  pack[ItemKind::Iron] = 5;
  std::string text;
  ASSERT_TRUE(t.giveToProject(tuning, true, "Bo", &text, &pack, -2, false));
  EXPECT_EQ(text, "Bo gave 5 iron to the Lift to the second layer. Lift to the second layer is finished!");
  EXPECT_EQ(t.liftLevel, 2);
  EXPECT_EQ(t.currentProject, 0) << "finishing the lift resets the current project";
}

// [SECTION] Costs

TEST(TownCosts, PricesComeOnlyFromTheKeysPresent) {
  // Prices are rounded to whole pieces and held to a range: 2.5 becomes 3, 0.4 becomes 0 and drops
  // out, -3 counts as nothing, and 1e9 is capped at 60000, which still fits a 16-bit count.
  const tuning::Table tuning = prices(
      "cost.forge.coal = 2.5\ncost.forge.iron = 0.4\ncost.forge.glass = -3\ncost.forge.wood = 1e9\n"
      "cost.pickaxe2.iron = 12\ncost.lens.glass = 4\ncost.lift1.hay = 3\n");
  EXPECT_EQ(town::buildingCost(tuning, code(Building::Forge)),
            counts({{ItemKind::Coal, 3}, {ItemKind::Wood, 60000}}));
  // A missing key means free, not an error, and so does a number that is no building.
  EXPECT_TRUE(town::buildingCost(tuning, code(Building::Corral)).empty());
  EXPECT_TRUE(town::buildingCost(tuning, 9).empty());
  EXPECT_EQ(town::pickaxeCost(tuning, 2), counts({{ItemKind::Iron, 12}}));
  EXPECT_TRUE(town::pickaxeCost(tuning, 4).empty());
  // The key says glass, while the item kind it fills is AncientGlass.
  EXPECT_EQ(town::lensCost(tuning), counts({{ItemKind::AncientGlass, 4}}));
  EXPECT_EQ(town::liftCost(tuning, 0), counts({{ItemKind::Hay, 3}}));
  EXPECT_TRUE(town::liftCost(tuning, 1).empty());
}

// [SECTION] Paying and texts

TEST(TownCosts, PayingPackFirstAndStockFirst) {
  // Rows cover both orders of paying. Pack first with 5 coal leaves 1 and the stock's 2 untouched;
  // stock first empties those 2 and takes 2 from the pack, leaving 3. In the last two rows 1 + 2
  // coal is short of 4, so nothing at all is taken, though there is plenty of iron.
  const ItemCounts cost = counts({{ItemKind::Coal, 4}, {ItemKind::Iron, 1}});
  struct Case {
    int stockCoal, packCoal, stockIron, packIron;
    bool packFirst;
    bool paid;
    int stockCoalAfter, packCoalAfter;
    bool usedStock;
  };
  const Case cases[] = {
      {2, 5, 1, 0, true, true, 2, 1, true},    {2, 5, 0, 1, true, true, 2, 1, false},
      {2, 5, 1, 0, false, true, 0, 3, true},   {0, 4, 0, 1, false, true, 0, 0, false},
      {1, 2, 5, 5, true, false, 1, 2, false},  {1, 2, 5, 5, false, false, 1, 2, false},
  };
  for (const Case& c : cases) {
    ItemCounts stock = counts({{ItemKind::Coal, c.stockCoal}, {ItemKind::Iron, c.stockIron}});
    ItemCounts pack = counts({{ItemKind::Coal, c.packCoal}, {ItemKind::Iron, c.packIron}});
    // Starts as the opposite of the expected value, so a payment that never writes the flag is
    // caught.
    bool used = !c.usedStock;
    const bool paid = c.packFirst ? game::payPackFirst(stock, pack, cost, &used)
                                  : game::payStockFirst(stock, &pack, cost, &used);
    EXPECT_EQ(paid, c.paid);
    EXPECT_EQ(stock[ItemKind::Coal], c.stockCoalAfter);
    EXPECT_EQ(pack[ItemKind::Coal], c.packCoalAfter);
    if (paid) EXPECT_EQ(used, c.usedStock);
  }
  // Without a pack the stock must cover the whole cost alone. It does so once, exactly, and the
  // second call finds it empty and fails.
  ItemCounts stock = cost;
  EXPECT_TRUE(game::payStockFirst(stock, nullptr, cost, nullptr));
  EXPECT_TRUE(stock.empty());
  EXPECT_FALSE(game::payStockFirst(stock, nullptr, cost, nullptr));
}

TEST(TownCosts, CountTexts) {
  EXPECT_EQ(game::countsText(counts({{ItemKind::Iron, 1}, {ItemKind::Hay, 2}})), "1 iron, 2 hay");
  EXPECT_EQ(game::countsText({}), "nothing");
  EXPECT_EQ(game::capitalizeFirst("steel pickaxes"), "Steel pickaxes");
  // The byte E9 is an accented e in Latin-1 and stays as it is, unlike the plain s above. The
  // empty text checks that no first letter is required.
  EXPECT_EQ(game::capitalizeFirst("\xE9t\xE9"), "\xE9t\xE9");
  EXPECT_EQ(game::capitalizeFirst(""), "");
}

}  // namespace
