// What E does with two things in reach: the earlier in the use key's order
// wins, and the lift's controls are asked before the board, the site and a
// teammate, which come next only once the lift declined.
#include <gtest/gtest.h>

#include "player/use_choice.h"

namespace {

using game::UseChoice;
using game::UseFacts;

// Two facts are set at once and the choice for one of them must win. The carrying rows show that
// no single flat ranking gives these answers: a rope beats putting down, putting down beats a
// downed teammate, a teammate beats a pile, yet a pile beats a rope.
TEST(UseChoice, TheEarlierTargetWins) {
  struct Case {
    const char* what;
    // Pointers to members let a row name the two flags it raises. The one called first is not
    // always the winner: with carrying and a rope in reach the rope is grabbed.
    bool UseFacts::*first;
    bool UseFacts::*second;
    UseChoice want;
    // True in the rows that leave it out, so the choices after the lift can be reached. The one
    // row that passes false has the board and a site both set and still gets Lift.
    bool liftDeclined = true;
  };
  const Case cases[] = {
      {"carried over everything", &UseFacts::carried, &UseFacts::downedInReach, UseChoice::GetDown},
      {"carrying, rope in reach", &UseFacts::carrying, &UseFacts::ropeInReach, UseChoice::GrabRope},
      {"carrying, a downed one near", &UseFacts::carrying, &UseFacts::downedInReach, UseChoice::PutDown},
      {"a downed teammate over a pile", &UseFacts::downedInReach, &UseFacts::pileInReach, UseChoice::Carry},
      {"a pile over a rope", &UseFacts::pileInReach, &UseFacts::ropeInReach, UseChoice::TakePile},
      {"a held rope over a plank", &UseFacts::ropeHeld, &UseFacts::plankInReach, UseChoice::LetGoOfRope},
      {"a plank over an animal", &UseFacts::plankInReach, &UseFacts::animalAction, UseChoice::TakeUpPlank},
      {"an animal over the Corral", &UseFacts::animalAction, &UseFacts::corralAction, UseChoice::AnimalAction},
      {"the Corral over the anvil", &UseFacts::corralAction, &UseFacts::atForge, UseChoice::CorralAction},
      {"the anvil over the shelf", &UseFacts::atForge, &UseFacts::atInfirmaryShelf, UseChoice::ForgePickaxe},
      {"the shelf over the cot", &UseFacts::atInfirmaryShelf, &UseFacts::atInfirmary, UseChoice::BuyRevivePack},
      {"the Lamp-maker over the tip", &UseFacts::atLampMaker, &UseFacts::tipWithSomething, UseChoice::OpenCraftMenu},
      {"the tip over the cot", &UseFacts::tipWithSomething, &UseFacts::atInfirmary, UseChoice::TipIntoStock},
      {"the cot over the door", &UseFacts::atInfirmary, &UseFacts::doorInReach, UseChoice::Treatment},
      {"a door over the board", &UseFacts::doorInReach, &UseFacts::atProjectBoard, UseChoice::Door},
      {"the crate over the winch", &UseFacts::inCageWithLoad, &UseFacts::giveAtWinch, UseChoice::LoadCrate},
      {"the winch over the board", &UseFacts::giveAtWinch, &UseFacts::atProjectBoard, UseChoice::GiveAtWinch},
      {"the lift is asked before the board", &UseFacts::atProjectBoard, &UseFacts::siteInView, UseChoice::Lift, false},
      {"the board over a site", &UseFacts::atProjectBoard, &UseFacts::siteInView, UseChoice::OpenProjectBoard},
      {"a site over a teammate", &UseFacts::siteInView, &UseFacts::playerInFront, UseChoice::GiveToSite},
  };
  for (const Case& c : cases) {
    // New facts for each row, so that a flag raised by one row can't decide the next.
    UseFacts f;
    f.liftDeclined = c.liftDeclined;
    f.*(c.first) = true;
    f.*(c.second) = true;
    EXPECT_EQ(game::chooseUse(f), c.want) << c.what;
  }
}

// Each block clears the facts with f = {}, which also puts liftDeclined back to its default, so it
// has to be set again every time.
TEST(UseChoice, StatesThatChangeTheAnswer) {
  UseFacts f;
  f.liftDeclined = true;
  EXPECT_EQ(game::chooseUse(f), UseChoice::Nothing);
  f.down = true;
  // Being carried gives GetDown in the table above; being down as well cancels even that.
  f.carried = true;
  EXPECT_EQ(game::chooseUse(f), UseChoice::Nothing) << "down: nothing at all";
  f = {};
  f.liftDeclined = true;
  // With a pile alone the answer would be TakePile; the led animals turn the same key press into
  // loading them.
  f.pileInReach = f.pileToLedAnimals = true;
  EXPECT_EQ(game::chooseUse(f), UseChoice::LoadLedAnimals);
  f = {};
  f.liftDeclined = true;
  f.crateTipping = true;
  f.giveAtWinch = true;
  EXPECT_EQ(game::chooseUse(f), UseChoice::GiveAtWinch) << "away from the shaft the tipping does not matter";
  // The facts are kept from the check before, so only the player's place changes: the winch gift
  // that just won now gives way to waiting.
  f.atCageOrShaft = true;
  EXPECT_EQ(game::chooseUse(f), UseChoice::WaitForTheCrate);
  f = {};
  f.liftDeclined = true;
  // Without the marking a site wins over a teammate and is given to. While marking, the site drops
  // out and the teammate behind it in the order gets the key.
  f.siteInView = f.marking = true;
  f.playerInFront = true;
  EXPECT_EQ(game::chooseUse(f), UseChoice::StartLifting) << "no giving to a site while marking out";
}

}  // namespace
