/*
 * Picks one action for the use key through a chain of early returns over the gathered facts, so
 * moving a line changes which target wins when several are in reach.
 */
#include "player/use_choice.h"

namespace game {

UseChoice chooseUse(const UseFacts& f) {
  if (f.down) return UseChoice::Nothing;
  if (f.carried) return UseChoice::GetDown;
  // This branch always returns, so while carrying someone no pile, door or other later target is
  // considered.
  if (f.carrying) {
    if (f.ropeHeld) return UseChoice::LetGoOfRope;
    return f.ropeInReach ? UseChoice::GrabRope : UseChoice::PutDown;
  }
  if (f.downedInReach) return UseChoice::Carry;
  if (f.pileInReach) return f.pileToLedAnimals ? UseChoice::LoadLedAnimals : UseChoice::TakePile;
  if (f.ropeHeld) return UseChoice::LetGoOfRope;
  if (f.ropeInReach) return UseChoice::GrabRope;
  if (f.plankInReach) return UseChoice::TakeUpPlank;
  if (f.animalAction) return UseChoice::AnimalAction;
  if (f.corralAction) return UseChoice::CorralAction;
  if (f.atForge) return UseChoice::ForgePickaxe;
  if (f.atInfirmaryShelf) return UseChoice::BuyRevivePack;
  if (f.atLampMaker) return UseChoice::OpenCraftMenu;
  if (f.tipWithSomething) return UseChoice::TipIntoStock;
  if (f.atInfirmary) return UseChoice::Treatment;
  if (f.doorInReach) return UseChoice::Door;
  // Must precede LoadCrate, or a tipping crate would still be loaded.
  if (f.crateTipping && f.atCageOrShaft) return UseChoice::WaitForTheCrate;
  if (f.inCageWithLoad) return UseChoice::LoadCrate;
  if (f.giveAtWinch) return UseChoice::GiveAtWinch;
  // Lift is the answer until the lift has declined; the choices below need liftDeclined set.
  if (!f.liftDeclined) return UseChoice::Lift;
  if (f.atProjectBoard) return UseChoice::OpenProjectBoard;
  if (f.siteInView && !f.marking) return UseChoice::GiveToSite;
  if (f.playerInFront) return UseChoice::StartLifting;
  return UseChoice::Nothing;
}

}  // namespace game
