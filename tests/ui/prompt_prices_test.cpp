// The counts the use-key line and the craft cells show, against what the
// host really charges and gives for the same tuning file: with the keys
// missing, negative, fractional and past what a count can hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/animal_prompts.h"
#include "game/animal_rules.h"
#include "game/game_fixture.h"
#include "game/use_targets.h"
#include "player/items.h"
#include "town/workshops.h"
#include "ui/board_rows.h"
#include "ui/use_prompt.h"

namespace {

using game::ActionCode;
using game::ItemKind;
using town::Building;

// Each value is given to every key a test names; null leaves the keys out.
const char* const kValues[] = {nullptr, "7", "-3", "-0.4", "0.49", "2.5", "1e9", "3e9"};

// Compares the numbers in the prompts and craft cells with what the host takes and gives when the
// same thing is requested. Each test goes through kValues: PricedHost parses a tuning text with
// that value, the test puts up a building, stands the player at it, reads the line or cell, makes
// the request and measures stock and pack. Expected costs come from these measurements, so a
// changed default price needs no change here.
constexpr int kPlenty = game::kMaxItemCount;

// The host's own player at the finished buildings of a host whose tuning
// file holds `value` for each of `keys`.
struct PricedHost : game_test::HostGame {
  tuning::Table table;
  ui::PromptView view;

  // A null value writes none of the keys, only player.health. The game keeps a pointer to the
  // table member, so a PricedHost must not be copied or moved once it is built.
  PricedHost(const char* value, std::initializer_list<const char*> keys) {
    std::string text = "player.health = 100\n";
    for (const char* key : keys) {
      if (value != nullptr) text += std::string(key) + " = " + value + "\n";
    }
    EXPECT_TRUE(table.parse(text, nullptr));
    game.tuning = &table;
  }
  // A copy: the host replaces the town's record when it publishes it, so a reference would dangle.
  town::Site build(Building b) {
    town::Site s;
    s.building = static_cast<std::uint8_t>(b);
    s.plotX = 2;
    s.plotZ = 2;
    s.finished = true;
    game.world.town.sites.push_back(s);
    return game.world.town.sites.back();
  }
  // Moves the player and the view together, so that the prompt, which is given the view, and the
  // host, which has the player, judge the same spot.
  void standAt(const glm::vec3& feet) {
    player(0).position = feet;
    view.position = feet;
    view.eye = feet + glm::vec3(0.0f, 1.6f, 0.0f);
    view.look = {0.0f, -1.0f, 0.0f};
  }
  std::string prompt() { return ui::usePrompt(game, table, view); }
  void ask(ActionCode code, std::initializer_list<int> bytes = {}) {
    net::Writer w = game::actionMessage(code);
    for (int b : bytes) w.putU8(static_cast<std::uint8_t>(b));
    game.submitAction(w);
  }
  game::ItemCounts& stock() { return game.world.town.stock; }
  game::ItemCounts& pack() { return player(0).pack; }
  std::string lastMessage() const { return game.messages.empty() ? "" : game.messages.back().text; }
  // What one request took from a full stock, kind by kind.
  game::ItemCounts charged(const std::function<void()>& request, std::initializer_list<ItemKind> kinds) {
    // Filling up anew keeps earlier charges out of the result, and the largest count can pay even
    // a price capped at that count. A kind that is not listed is neither filled nor measured.
    for (ItemKind k : kinds) stock()[k] = kPlenty;
    request();
    game::ItemCounts taken;
    for (ItemKind k : kinds) taken[k] = static_cast<std::uint16_t>(kPlenty - stock()[k]);
    return taken;
  }
  // The result points into cells, which the next call replaces, so a row has to be used before
  // another is asked for. It is null when no cell has the recipe, hence the ASSERT_NE after each
  // call.
  const ui::BoardRow* craftCell(const ui::CraftView& where, int recipe) {
    cells = ui::craftRows(table, where, {});
    for (const ui::BoardRow& row : cells) {
      if (row.icon == recipe) return &row;
    }
    return nullptr;
  }
  std::vector<ui::BoardRow> cells;
};

std::string n(int count) { return std::to_string(count); }

TEST(PromptPrices, TheCarpentersLineCellsAndRefusalsAreWhatTheHostCharges) {
  for (const char* value : kValues) {
    // The trace names the value in any failure below. Null needs its own words, as it cannot be
    // printed as a C string.
    SCOPED_TRACE(value ? value : "keys missing");
    PricedHost host(value, {"support.wood", "plank.wood", "plank.made"});
    const town::Site shed = host.build(Building::CarpentersShed);
    host.standAt(town::Site::toWorld(shed, town::kBenchPoint));

    // Nothing to pay with: the host's refusal is the one a client says at
    // once without asking.
    for (const auto& [code, recipe] : {std::pair{ActionCode::BuildSupport, town::Recipe::Support},
                                       std::pair{ActionCode::MakePlank, town::Recipe::Plank}}) {
      const std::string refusal = game::carpenterRefusal(host.game, 0, recipe);
      // This has to hold for -3 and -0.4 as well: with nothing in the stock there is still a
      // refusal, so a negative key does not make the work free.
      EXPECT_FALSE(refusal.empty());
      host.ask(code);
      EXPECT_EQ(host.lastMessage(), refusal);
    }

    // Read before the paid requests, so the line cannot be shaped by what they leave behind.
    const std::string line = host.prompt();
    const int supportWood = host.charged([&] { host.ask(ActionCode::BuildSupport); }, {ItemKind::Wood})[ItemKind::Wood];
    EXPECT_EQ(host.pack()[ItemKind::Support], 1);
    const int plankWood = host.charged([&] { host.ask(ActionCode::MakePlank); }, {ItemKind::Wood})[ItemKind::Wood];
    // The earlier request for planks was refused, so what the pack holds now is the yield of a
    // single batch.
    const int planks = host.pack()[ItemKind::Plank];
    EXPECT_EQ(line, "{X}: support (" + n(supportWood) + " wood)   {Z}: " + n(planks) + " planks (" + n(plankWood) +
                        " wood)");

    ui::CraftView where;
    where.atCarpenter = true;
    const ui::BoardRow* support = host.craftCell(where, 6);
    ASSERT_NE(support, nullptr);
    // The whole set of counts is compared, so a cell that also named a second kind would fail.
    EXPECT_EQ(support->cost, host.charged([&] { host.ask(ActionCode::BuildSupport); }, {ItemKind::Wood}));
    EXPECT_EQ(support->batch, 1);
    const ui::BoardRow* plank = host.craftCell(where, 7);
    ASSERT_NE(plank, nullptr);
    game::ItemCounts plankCost;
    plankCost[ItemKind::Wood] = static_cast<std::uint16_t>(plankWood);
    EXPECT_EQ(plank->cost, plankCost);
    EXPECT_EQ(plank->batch, planks);
  }
}

TEST(PromptPrices, TheInfirmaryLinesAreWhatTheHostCharges) {
  for (const char* value : kValues) {
    SCOPED_TRACE(value ? value : "keys missing");
    PricedHost host(value, {"infirmary.heal_coal", "revive_pack.coal", "revive_pack.iron"});
    const town::Site infirmary = host.build(Building::Infirmary);

    host.standAt(town::Site::toWorld(infirmary, town::kBenchPoint));
    // Being hurt makes the treatment visible: health has to come back from 50 to the 100 written
    // by PricedHost.
    host.player(0).health = 50.0f;
    const std::string cot = host.prompt();
    const game::ItemCounts treatment = host.charged([&] { host.ask(ActionCode::Treatment); }, {ItemKind::Coal});
    EXPECT_EQ(host.player(0).health, 100.0f) << "treated";
    EXPECT_EQ(cot, "{E}: get treated (" + n(treatment[ItemKind::Coal]) + " coal)");

    // Same building, another spot: where the player stands decides whether the line offers the cot
    // or the shelf.
    host.standAt(town::Site::toWorld(infirmary, town::kRevivePackSpot));
    const std::string shelf = host.prompt();
    // One request is paid in both kinds, so both are filled and their amounts read apart.
    const game::ItemCounts pack =
        host.charged([&] { host.ask(ActionCode::MakeRevivePack); }, {ItemKind::Coal, ItemKind::Iron});
    EXPECT_EQ(host.pack()[ItemKind::RevivePack], 1) << "made";
    EXPECT_EQ(shelf, "{E}: revive pack (" + n(pack[ItemKind::Coal]) + " coal, " + n(pack[ItemKind::Iron]) + " iron)");
  }
}

TEST(PromptPrices, TheCorralsLineAndCellsAreWhatTheHostCharges) {
  for (const char* value : kValues) {
    SCOPED_TRACE(value ? value : "keys missing");
    PricedHost host(value, {"corral.rope_fleece", "corral.poncho_fleece"});
    const town::Site corral = host.build(Building::Corral);
    const glm::vec3 bench = game::corralBenchPoint(corral);
    host.standAt(bench);
    // The line also states what the stock holds, so it is filled first. The expected text spells
    // kPlenty out as 60000, so a new kMaxItemCount needs a new text there.
    host.stock()[ItemKind::Fleece] = kPlenty;
    std::string line;
    game::corralPrompt(host.game, bench, line, false, false);
    const game::ItemCounts rope = host.charged([&] { host.game.requestWeaveRope(); }, {ItemKind::Fleece});
    const game::ItemCounts poncho = host.charged([&] { host.game.requestWeavePoncho(); }, {ItemKind::Fleece});
    EXPECT_EQ(host.pack()[ItemKind::Rope], 1);
    EXPECT_EQ(host.pack()[ItemKind::Poncho], 1);
    EXPECT_EQ(line, "{E}: spin a rope (" + n(rope[ItemKind::Fleece]) + " fleece)   {X}: weave a poncho (" +
                        n(poncho[ItemKind::Fleece]) + " fleece)   (0 in your pack, 60000 in the stock)");

    ui::CraftView where;
    where.atCorral = true;
    // The keys set only the fleece, so one piece is made whatever their value.
    for (const auto& [recipe, cost] : {std::pair{8, rope}, std::pair{9, poncho}}) {
      const ui::BoardRow* cell = host.craftCell(where, recipe);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->cost, cost) << recipe;
      EXPECT_EQ(cell->batch, 1) << recipe;
    }
  }
}

TEST(PromptPrices, TheTorchCellsMakeWhatTheHostMakes) {
  for (const char* value : kValues) {
    SCOPED_TRACE(value ? value : "keys missing");
    PricedHost host(value, {"hay_torch.batch", "torch.batch"});
    host.standAt(town::Site::toWorld(host.build(Building::LampMaker), town::kBenchPoint));
    ui::CraftView where;
    where.atLampMaker = true;
    // The recipe number serves twice: as the byte sent to the host and as the icon by which the
    // cell is found.
    for (const auto& [recipe, made] : {std::pair{0, ItemKind::HayTorch}, std::pair{1, ItemKind::PitchTorch}}) {
      host.ask(ActionCode::LampProduct, {recipe});
      const ui::BoardRow* cell = host.craftCell(where, recipe);
      ASSERT_NE(cell, nullptr);
      // Each kind is requested once, so its count in the pack is taken as the batch.
      EXPECT_EQ(cell->batch, host.pack()[made]) << recipe;
    }
  }
}

TEST(PromptPrices, TheStorehouseSpotOffersWhatTheHostGives) {
  for (const char* value : kValues) {
    SCOPED_TRACE(value ? value : "keys missing");
    PricedHost host(value, {"storehouse.take"});
    host.build(Building::Storehouse);
    host.standAt({-4.0f, 0.0f, 0.5f});  // in the yard, in reach of the coal bin
    // standAt sets only positions and the look, so the view's storehouse fields are filled in by
    // hand.
    host.view.atTipSpot = true;
    host.view.storehouseSpot = 0;
    host.stock()[ItemKind::Coal] = kPlenty;
    const std::string line = host.prompt();
    // charged serves only to refill the stock here, and its result is dropped: the line speaks of
    // what reaches the pack.
    host.charged([&] { host.ask(ActionCode::TakeFromStock, {static_cast<int>(ItemKind::Coal), 0}); }, {ItemKind::Coal});
    // At least one has to arrive even for -3 and -0.4, so the line does not offer to take nothing.
    EXPECT_GE(host.pack()[ItemKind::Coal], 1);
    EXPECT_EQ(line, "{X}: take " + n(host.pack()[ItemKind::Coal]) + " coal (hold: fill the pack)");
  }
}

}  // namespace
