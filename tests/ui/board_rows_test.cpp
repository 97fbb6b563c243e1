// The rows of the project board and the craft menu as the town stands:
// the marking rows of an empty town, sites in their places, the chosen
// project, the two-step cancel, the lift's row at each level, and the craft
// cells at each bench with their costs.
#include <gtest/gtest.h>
#include <algorithm>

#include <string>
#include <vector>

#include "core/tuning.h"
#include "player/items.h"
#include "town/workshops.h"
#include "ui/hud_text.h"
#include "town/town.h"
#include "ui/board_rows.h"

namespace {

// Two lift prices are set: cost.lift1 pays for repairing the winch, and cost.lift for the way to
// the second layer.
tuning::Table prices() {
  tuning::Table t;
  const bool ok = t.parse(
      "cost.forge.coal = 4\ncost.forge.iron = 2\ncost.lift1.wood = 6\ncost.lift.iron = 30\n"
      "hay_torch.wood = 1\nhay_torch.hay = 2\ntorch.coal = 1\ntorch.wood = 1\ncost.lens.glass = 2\n",
      nullptr);
  EXPECT_TRUE(ok);
  return t;
}

// The actions only log their calls, so pressing a row never changes the town; a test that needs
// the result must edit the town itself. The lambdas hold this, so a copied fixture would still log
// into the original.
struct BoardFixture {
  town::Town town;
  tuning::Table tuning = prices();
  ui::Board board;
  std::vector<std::string> sent;
  ui::ProjectBoardActions actions;
  BoardFixture() {
    actions.give = [this] { sent.push_back("give"); };
    actions.choose = [this](int p) { sent.push_back("choose " + std::to_string(p)); };
    actions.cancel = [this](int s) { sent.push_back("cancel " + std::to_string(s)); };
    actions.markOut = [this](int k) { sent.push_back("mark " + std::to_string(k)); };
    actions.close = [this] { sent.push_back("close"); };
  }
  // Rows are built afresh from the town and the board's state, so a test calls this again after
  // each change; rows it already holds keep their old text.
  std::vector<ui::BoardRow> rows(bool guardianFallen = false) {
    return ui::projectBoardRows(town, tuning, guardianFallen, board, actions);
  }
  // The site goes straight into town.sites, not through Town::addSite. Its index there is the
  // number that choose and cancel receive, so the order of calls matters.
  void addSite(town::Building kind, int px, int pz, bool finished = false) {
    town::Site s;
    s.building = static_cast<std::uint8_t>(kind);
    s.plotX = px;
    s.plotZ = pz;
    s.finished = finished;
    town.sites.push_back(s);
  }
};

std::vector<std::string> labels(const std::vector<ui::BoardRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

TEST(BoardRows, AnEmptyTownOffersFiveBuildingsToMarkOut) {
  BoardFixture f;
  const auto rows = f.rows();
  EXPECT_EQ(labels(rows), (std::vector<std::string>{"Give ore to the project", "Mark out a Forge",
                                                    "Mark out a Lamp-maker", "Mark out an Infirmary",
                                                    "Mark out a Corral", "Mark out a Carpenter's shed",
                                                    "Repair the winch", "Close"}));
  EXPECT_FALSE(rows[0].enabled);
  EXPECT_EQ(rows[0].detail, "no project yet: mark out a building below");
  EXPECT_EQ(rows[1].detail, "costs 4 coal, 2 iron: digging is faster; its anvil forges better pickaxes for the crew");
  rows[3].activate();
  EXPECT_EQ(f.sent, std::vector<std::string>{"mark 3"});
  EXPECT_EQ(rows[6].detail, "costs 6 wood: the old lift runs again, down to station 1 and back with your ore");
  // The lift is not a site, so its row goes through choose with -2, a number no site index can
  // take.
  rows[6].activate();
  EXPECT_EQ(f.sent.back(), "choose -2");
}

TEST(BoardRows, SitesTakeTheirPlacesAndTheChosenOneIsCurrent) {
  BoardFixture f;
  f.addSite(town::Building::Storehouse, -2, -1);
  f.addSite(town::Building::WhimHouse, 1, 0);
  f.addSite(town::Building::Forge, 3, 3);
  // The project is an index into town.sites: 2 is the Forge, added third. Its row still comes
  // first, because the board keeps its own order of buildings.
  f.town.currentProject = 2;
  const auto rows = f.rows();
  ASSERT_EQ(labels(rows), (std::vector<std::string>{"Give to: Forge", "Forge site", "Mark out a Lamp-maker",
                                                    "Storehouse site", "Mark out an Infirmary", "Mark out a Corral",
                                                    "Mark out a Carpenter's shed", "Whim House site",
                                                    "Repair the winch", "Close"}));
  EXPECT_EQ(rows[0].detail, "it still needs 4 coal, 2 iron: taken from the stock, then from your pack");
  const ui::BoardRow& forge = rows[1];
  EXPECT_TRUE(forge.current);
  EXPECT_TRUE(forge.enabled);
  // An enabled row can have an empty activate, and calling an empty std::function throws, so
  // whatever presses a row must test it first.
  EXPECT_FALSE(forge.activate) << "already the project";
  // A result of 0 from rfind with position 0 means the text starts with this prefix; the
  // building's description after it may change freely.
  EXPECT_EQ(forge.detail.rfind("the project now, needs 4 coal, 2 iron: ", 0), 0u);
  EXPECT_TRUE(forge.alternate) << "a current site can still be cancelled";
  EXPECT_FALSE(rows[3].alternate) << "the Storehouse is never cancelled";
  const ui::BoardRow& whim = rows[7];
  // The fixture's winch is not repaired yet, so the Whim House row can be neither chosen nor
  // cancelled and only gives the reason.
  EXPECT_EQ(whim.detail.rfind("repair the winch first: a horse whim", 0), 0u);
  EXPECT_FALSE(whim.activate);
  EXPECT_FALSE(whim.alternate);
  // Row 3 sends 0, the Storehouse's index among the sites, not its place on the board.
  rows[3].activate();
  EXPECT_EQ(f.sent, std::vector<std::string>{"choose 0"});
}

TEST(BoardRows, CancellingTakesTwoPressesOnceSomethingWasGiven) {
  BoardFixture f;
  f.addSite(town::Building::Corral, 2, 2);
  // The row is looked up anew on each call, since its label, detail and action depend on what is
  // armed and delivered. If it is missing, the blank row has no alternate, and the assertion below
  // stops the test before calling it.
  auto corral = [&f] {
    for (const ui::BoardRow& r : f.rows()) {
      if (r.label == "Corral site") return r;
    }
    return ui::BoardRow{};
  };
  ASSERT_TRUE(corral().alternate);
  corral().alternate();
  EXPECT_EQ(f.sent, std::vector<std::string>{"cancel 0"}) << "nothing given: at once";
  f.sent.clear();
  // With 3 coal on the site a cancel would undo a gift, so the first press only arms it: nothing
  // is sent, and the board remembers site index 0.
  f.town.sites[0].delivered[game::ItemKind::Coal] = 3;
  corral().alternate();
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.board.cancelArmed(), 0);
  const ui::BoardRow armed = corral();
  EXPECT_EQ(armed.alternateLabel, "PRESS AGAIN TO CANCEL");
  EXPECT_EQ(armed.detail, "Cancel it? It gives back 3 coal on the plot: press CANCEL again ({X})");
  // The second press sends the cancel and disarms the board, back to -1. The site itself stays,
  // because the action is only logged.
  armed.alternate();
  EXPECT_EQ(f.sent, std::vector<std::string>{"cancel 0"});
  EXPECT_EQ(f.board.cancelArmed(), -1);
  // With a finished Storehouse the refund goes to the stock instead of the plot. The press above
  // disarmed the board, so the test arms site 0 by hand to see the question again.
  f.addSite(town::Building::Storehouse, -2, -1, true);
  f.board.setCancelArmed(0);
  EXPECT_NE(corral().detail.find("back 3 coal to the stock"), std::string::npos);
}

TEST(BoardRows, TheLiftRowByLevelAndGuardian) {
  BoardFixture f;
  f.town.liftLevel = 1;
  // Index 6 holds while the town has no sites: the give row, five buildings to mark out, then the
  // lift. A Storehouse or Whim House site would push it down.
  auto lift = [&f](bool fallen) { return f.rows(fallen)[6]; };
  ui::BoardRow row = lift(false);
  EXPECT_EQ(row.label, "Lift to the second layer");
  EXPECT_FALSE(row.enabled);
  EXPECT_EQ(row.detail, "costs 30 iron: the lift can't go deeper while the guardian of the first layer lives");
  row = lift(true);
  EXPECT_TRUE(row.enabled);
  EXPECT_EQ(row.detail, "costs 30 iron: opens the way to the second layer");
  // Once it is the project, the lift row is current but disabled, unlike a current building site,
  // which stays enabled.
  f.town.currentProject = town::kLiftProject;
  row = lift(true);
  EXPECT_TRUE(row.current);
  EXPECT_FALSE(row.enabled);
  EXPECT_EQ(row.detail, "the project now, needs 30 iron");
  // The lift has reached the second layer, so the row only reports it and can't be pressed, though
  // the guardian has fallen.
  f.town.liftLevel = 2;
  f.town.currentProject = town::kNoProject;
  row = lift(true);
  EXPECT_EQ(row.label, "Lift to the second layer (built)");
  EXPECT_EQ(row.detail, "the lift reaches the second layer");
  EXPECT_FALSE(row.enabled);
}

TEST(BoardRows, TheStockLine) {
  town::Town t;
  // The coal is in the town record from the start, but the line doesn't report it until a finished
  // Storehouse stands.
  t.stock[game::ItemKind::Coal] = 7;
  EXPECT_EQ(ui::stockLine(t), "No stock yet: build a Storehouse to keep ore");
  town::Site s;
  s.building = static_cast<std::uint8_t>(town::Building::Storehouse);
  s.finished = true;
  t.sites.push_back(s);
  EXPECT_EQ(ui::stockLine(t), "Stock: 7 coal");
  EXPECT_EQ(ui::toolsLine(2, 1, true), "Tools: steel pickaxes, miner's lamps, lamp lenses");
  // Forging stops at tier 3, so the 5 checks that a tier beyond the last still gets a name.
  EXPECT_EQ(ui::toolsLine(5, 2, false), "Tools: tempered steel pickaxes, headlamps");
}

// The view starts with no bench, no items and no lamp tier, and each test sets only what it needs.
// Lamp recipes share one callback that takes the product's number; support, plank, rope and poncho
// have one each.
struct CraftFixture {
  tuning::Table tuning = prices();
  ui::CraftView view;
  std::vector<std::string> sent;
  ui::CraftActions actions;
  CraftFixture() {
    actions.lampProduct = [this](int p) { sent.push_back("lamp " + std::to_string(p)); };
    actions.support = [this] { sent.push_back("support"); };
    actions.plank = [this] { sent.push_back("plank"); };
    actions.rope = [this] { sent.push_back("rope"); };
    actions.poncho = [this] { sent.push_back("poncho"); };
  }
  std::vector<ui::BoardRow> rows() { return ui::craftRows(tuning, view, actions); }
};

// What the project board draws, by text; every byte is half the size wide.
struct BoardRecorder : ui::BoardCanvas {
  // The width is kept with each text so that overlaps can be worked out afterwards: 10 bytes at
  // size 20 take 100.
  struct Text {
    float x, y, w, size;
    std::string text;
  };
  std::vector<Text> texts;
  std::vector<glm::vec4> rects;  // x, y, w, h
  float textWidth(const std::string& t, float size) override { return 0.5f * size * static_cast<float>(t.size()); }
  void text(float x, float y, const std::string& t, const glm::vec4&, float size) override {
    texts.push_back({x, y, textWidth(t, size), size, t});
  }
  void rect(float x, float y, float w, float h, const glm::vec4&) override { rects.push_back({x, y, w, h}); }
  // The first match wins, and null means the text was not drawn. The pointer goes into texts, so
  // it holds only until more text is recorded.
  const Text* find(const std::string& t) const {
    for (const Text& x : texts) {
      if (x.text == t) return &x;
    }
    return nullptr;
  }
};

// Gifts to the winch and to the Storehouse put news on the board. A town
// with the Storehouse's and the Whim House's sites fills the board with ten
// rows, and no news line fits under them: the newest then stands at the
// right of the Close row, clear of every other text on the paper. A town
// with fewer rows shows its news under them.
TEST(BoardNews, AGiftShowsOnTheBoardWhateverTheRowsLeave) {
  struct Case {
    const char* what;
    bool fixedSites;
    std::size_t rows;
    bool underTheRows;
  };
  // At scale 1 rows start at 355 and step by 58, and news must start above 890. With ten rows
  // Close stands at 877 and news would start at 919, too low; with eight, Close is at 761 and news
  // starts at 803.
  const Case cases[] = {{"the town's own sites", true, 10, false}, {"a town without them", false, 8, true}};
  for (const Case& c : cases) {
    BoardFixture f;
    if (c.fixedSites) f.town.placeFixedSites();
    // The fixture's table has no Storehouse price, so it is added here for the second gift.
    f.tuning.parse("cost.storehouse.wood = 8\n", nullptr);
    game::ItemCounts pack{};
    pack[game::ItemKind::Wood] = 20;  // the winch takes 6, the Storehouse 8
    std::string text;
    // The gift writes its news into text, which is appended to the notes, so notes.back() is the
    // newest line.
    ASSERT_TRUE(f.town.giveToProject(f.tuning, false, "ANA", &text, &pack, town::kLiftProject, false)) << text;
    f.town.notes.push_back(text);
    if (c.fixedSites) {
      // The site is found by its kind because placeFixedSites decides the order. Starting at -1
      // lets the assertion catch a town without one.
      int storehouse = -1;
      for (std::size_t i = 0; i < f.town.sites.size(); ++i) {
        if (f.town.sites[i].building == static_cast<std::uint8_t>(town::Building::Storehouse)) {
          storehouse = static_cast<int>(i);
        }
      }
      ASSERT_GE(storehouse, 0);
      ASSERT_TRUE(f.town.giveToProject(f.tuning, false, "BEA", &text, &pack, storehouse, false)) << text;
      f.town.notes.push_back(text);
    }
    // Whether news fits depends on the number of rows, so a changed count stops the test here and
    // not in the layout checks.
    ASSERT_EQ(f.rows().size(), c.rows) << c.what;
    // The board fetches its rows through this callback, so it must be set before the board is
    // opened and drawn.
    f.board.rows = [&f] { return f.rows(); };
    f.board.open();
    for (const auto& [W, H] : {std::pair{1280.0f, 720.0f}, std::pair{1920.0f, 1080.0f}}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(static_cast<int>(W)));
      BoardRecorder r;
      f.board.drawProjectBoard(r, W, H, -1, -1, {ui::stockLine(f.town), "Tools: knives", &f.town.notes});
      const float s = ui::boardScale(H);
      // The second rectangle drawn is the paper, 1000 wide with margins of 40, all scaled. At 1280
      // by 720 the scale is 0.75: X is 265, so text may run from 295 to 985.
      const float X = r.rects[1].x, Y = r.rects[1].y, u = X + 40 * s, right = X + 1000 * s - 40 * s;
      const BoardRecorder::Text* newest = r.find(f.town.notes.back());
      ASSERT_NE(newest, nullptr) << "the newest news line is on the board";
      EXPECT_GE(newest->x, u);
      EXPECT_LE(newest->x + newest->w, right + 1e-3f);
      EXPECT_LE(newest->y + newest->size, Y + 820 * s - 14 * s);
      const BoardRecorder::Text* close = r.find("Close");
      ASSERT_NE(close, nullptr);
      if (c.underTheRows) {
        // Where the board's layout puts news: 6 under the last row, newest first.
        EXPECT_FLOAT_EQ(newest->x, u);
        EXPECT_FLOAT_EQ(newest->y, close->y + 36 * s + 6 * s);
        EXPECT_FLOAT_EQ(newest->size, 15 * s);
      } else {
        EXPECT_FLOAT_EQ(newest->x + newest->w, right);
        // The middles are compared, not the tops, so the line may be drawn smaller to fit and
        // still stand level with Close.
        EXPECT_NEAR(newest->y + newest->size / 2, close->y + 4 * s + 7.5f * s, 1e-3f) << "on the Close row's line";
        // The first note is the winch gift and the last the Storehouse gift, so the two texts
        // differ and the search can't find the newest by mistake.
        EXPECT_EQ(r.find(f.town.notes.front()), nullptr) << "only the newest fits";
      }
      for (const BoardRecorder::Text& other : r.texts) {
        // The newest line is skipped by address, not by text, so a second copy drawn over it would
        // still be caught.
        if (&other == newest) continue;
        // Two boxes are apart when one ends before the other begins, across or down; edges that
        // just touch count as apart.
        const bool apart = other.x + other.w <= newest->x || newest->x + newest->w <= other.x ||
                           other.y + other.size <= newest->y || newest->y + newest->size <= other.y;
        EXPECT_TRUE(apart) << "runs into: " << other.text;
      }
    }
  }
}

TEST(CraftRows, CellsByBenchAndTier) {
  CraftFixture f;
  auto rows = f.rows();
  ASSERT_EQ(labels(rows), std::vector<std::string>{"Hay torch"});
  EXPECT_EQ(rows[0].batch, 2);
  EXPECT_EQ(rows[0].icon, 0);
  // At lamp tier 0 the bench offers Lamps. The Lantern cell shows even with no pack animal near,
  // and its label says what is missing.
  f.view.atLampMaker = true;
  EXPECT_EQ(labels(f.rows()), (std::vector<std::string>{"Hay torch", "Pitch torch", "Lamps",
                                                        "Lantern (bring a pack animal)", "Lenses"}));
  // Tier 1 turns Lamps into Headlamps, the animal removes the hint, and owned lenses take their
  // cell away. At tier 2 below, no lamp is left to make.
  f.view.lampTier = 1;
  f.view.packAnimalNear = true;
  f.view.lenses = true;
  EXPECT_EQ(labels(f.rows()), (std::vector<std::string>{"Hay torch", "Pitch torch", "Headlamps", "Lantern"}));
  f.view.lampTier = 2;
  EXPECT_EQ(labels(f.rows()), (std::vector<std::string>{"Hay torch", "Pitch torch", "Lantern"}));
  // The view is reset so that the Lamp-maker's cells don't mix with those of the two other
  // benches.
  f.view = {};
  f.view.atCarpenter = f.view.atCorral = true;
  ASSERT_TRUE(f.tuning.parse("plank.made = 2\nplank.wood = 1\n", nullptr));
  rows = f.rows();
  ASSERT_EQ(labels(rows), (std::vector<std::string>{"Hay torch", "Support", "Plank", "Rope", "Poncho"}));
  EXPECT_EQ(rows[2].batch, 2);
  EXPECT_EQ(rows[2].cost[game::ItemKind::Wood], 1);
  // No text here prices a support or a poncho, so the 2 wood and the 5 fleece are defaults.
  EXPECT_EQ(rows[1].cost[game::ItemKind::Wood], 2);
  EXPECT_EQ(rows[4].cost[game::ItemKind::Fleece], 5);
  EXPECT_EQ(rows[4].icon, 9);
}

TEST(CraftRows, CostsDecideWhatCanBeMadeAndTheMineHidesTheStock) {
  CraftFixture f;
  // The stock holds exactly one hay torch's price, 1 wood and 2 hay, and the pack is empty, so the
  // stock alone decides.
  f.view.stock[game::ItemKind::Wood] = 1;
  f.view.stock[game::ItemKind::Hay] = 2;
  auto rows = f.rows();
  EXPECT_TRUE(rows[0].enabled) << "the stock covers it in town";
  rows[0].activate();
  EXPECT_EQ(f.sent, std::vector<std::string>{"lamp 0"});
  // The stock stays in the view but no longer counts, so the same cell turns off until the pack
  // holds the full price.
  f.view.inMine = true;
  EXPECT_FALSE(f.rows()[0].enabled) << "underground only the pack counts";
  EXPECT_EQ(ui::craftHave(f.view)[game::ItemKind::Wood], 0);
  f.view.pack[game::ItemKind::Wood] = 1;
  f.view.pack[game::ItemKind::Hay] = 2;
  EXPECT_TRUE(f.rows()[0].enabled);
  f.view.inMine = false;
  // Back in town both are added: 2 hay in stock and 2 in the pack make 4.
  EXPECT_EQ(ui::craftHave(f.view)[game::ItemKind::Hay], 4);
}

// The help sheet and the craft menu agree on what a hay torch takes by hand,
// as the shipped tuning prices it: the sheet names exactly the kinds the
// cell costs.
TEST(CraftRows, TheHelpSheetNamesWhatAHayTorchTakes) {
  tuning::Table shipped;
  std::vector<std::string> errors;
  ASSERT_TRUE(shipped.load(std::string(ORVANE_PROGRAM_DIR) + "/assets/tuning.txt", &errors));
  // Empty actions are enough because no cell is pressed, and a blank view stands at no bench,
  // which leaves the hay torch as the first cell.
  const std::vector<ui::BoardRow> cells = ui::craftRows(shipped, ui::CraftView{}, ui::CraftActions{});
  ASSERT_FALSE(cells.empty());
  ASSERT_EQ(cells[0].label, "Hay torch");
  EXPECT_EQ(cells[0].cost, town::recipeCost(shipped, 0));

  std::string line;
  for (const char* l : ui::helpSheet()) {
    if (std::string(l).find("by hand: hay torches from ") != std::string::npos) line = l;
  }
  ASSERT_FALSE(line.empty());
  const std::string lead = "by hand: hay torches from ";
  const std::size_t from = line.find(lead) + lead.size();
  // The names run from the end of the lead to the next semicolon. Without one, find returns npos
  // and the count exceeds what is left, so substr takes the rest of the line.
  const std::string named = line.substr(from, line.find(';', from) - from);
  // The sheet names the items in its own order ("hay and wood"); what counts is that it names the
  // same items the craft cell charges, no more and no fewer.
  std::vector<std::string> costed, said;
  // The loop starts at 1, so kind 0 is never counted as a cost.
  for (int k = 1; k < game::kItemKindCount; ++k) {
    if (cells[0].cost[k] > 0) costed.push_back(game::itemName(k));
  }
  ASSERT_FALSE(costed.empty());
  // Each turn cuts one name at the nearer separator. In "hay and wood" the first ends at 3 and
  // gives "hay"; skipping the 5 characters of " and " leads to 8, where "wood" runs to the end,
  // 12.
  for (std::size_t at = 0; at < named.size();) {
    std::size_t end = named.size();
    for (const char* sep : {", ", " and "}) end = std::min(end, named.find(sep, at) == std::string::npos ? named.size() : named.find(sep, at));
    said.push_back(named.substr(at, end - at));
    // A comma and space are 2 characters and " and " is 5. At the end nothing is skipped, so the
    // loop stops.
    at = end == named.size() ? end : end + (named.compare(end, 2, ", ") == 0 ? 2 : 5);
  }
  // One list follows the item kinds and the other the sheet's wording, so both are sorted.
  // Comparing whole vectors also catches a name given twice.
  std::sort(costed.begin(), costed.end());
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, costed) << line;
}

}  // namespace
