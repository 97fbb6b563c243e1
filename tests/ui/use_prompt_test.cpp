// The use-key line: which candidate wins and its exact text.
#include <gtest/gtest.h>

#include "ui/use_prompt.h"

namespace {

struct PromptFixture : ::testing::Test {
  tuning::Table table;
  game::Game g{table};
  ui::PromptView view;
  void SetUp() override {
    g.localSlot = 0;
    g.world.town.liftLevel = 1;  // a mended winch says nothing by the shaft
    for (int i = 0; i < 4; ++i) {
      g.players[i].inUse = 1;
      g.players[i].name = std::string("P") + char('0' + i);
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
  g.players[0] = {};
  g.players[0].inUse = 1;
  g.players[0].carrying = 1;
  EXPECT_EQ(line(), "{E}: put P1 down");
  g.players[0].pack[8] = 1;
  EXPECT_EQ(line(), "{E}: put P1 down   {H}: revive them (revive pack)");
  g.world.ropes.push_back({1, {0.5f, 1.0f, 0}, 10.0f});
  EXPECT_EQ(line(), "{E}: climb the rope with P1   {H}: revive them (revive pack)");
  view.heldRope = 0;
  EXPECT_EQ(line(), "{E}: let go of the rope   {H}: revive them (revive pack)");
}

TEST_F(PromptFixture, TheLowerDownedSlotIsNamed) {
  g.players[3].down = 1;
  g.players[3].shownPosition = {0.5f, 0, 0};
  g.players[2].down = 1;
  g.players[2].shownPosition = {2.0f, 0, 0};
  EXPECT_EQ(line(), "{E}: carry P2");
  g.players[2].carriedBy = 1;  // carried by someone else: not in reach
  EXPECT_EQ(line(), "{E}: carry P3");
}

TEST_F(PromptFixture, PilesBeforeRopesAndTheBoard) {
  g.world.ropes.push_back({1, {0.5f, 1.0f, 0}, 10.0f});
  game::Pile pile;
  pile.position = {0, 0.4f, 1.0f};
  pile.contents[2] = 3;
  pile.contents[1] = 3;
  g.world.piles.push_back(pile);
  EXPECT_EQ(line(), "{E}: pick up coal");  // a tie goes to the lower kind
  g.world.piles[0].leftPack = 1;
  g.world.piles[0].label = "P1";
  EXPECT_EQ(line(), "{E}: take P1's pack");
  g.world.piles.clear();
  EXPECT_EQ(line(), "{E}: climb the rope");
  g.world.ropes.clear();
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
  view.brought[1] = 4;
  view.brought[6] = 2;
  EXPECT_EQ(line(), "{E}: store 4 coal, 2 wood");
  view.storehouseSpot = 0;
  g.world.town.stock[1] = 3;
  EXPECT_EQ(line(), "{E}: store 4 coal, 2 wood   {X}: take 3 coal (hold: fill the pack)") << "3, not 5";
  view.brought = {};
  g.world.town.stock[1] = 0;
  EXPECT_EQ(line(), "Stock: no coal");
  g.world.town.stock[1] = 50;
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
  g.lift.tipTimer = 0.5f;
  view.liftPrompt = "Tipping the crate";
  EXPECT_EQ(line(), "Tipping the crate") << "while it tips the lift's own line";
}

TEST_F(PromptFixture, TheBrokenWinchAndTheLift) {
  g.world.town.liftLevel = 0;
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

}  // namespace
