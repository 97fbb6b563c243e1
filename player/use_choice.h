#pragma once
// What the use key does: one fixed order of what may be in reach, the first
// that holds wins. The App gathers the facts (its reach tests over the
// local player's view) and carries out the choice; keeping the order here
// lets a test hold two targets in reach and see which one E takes.
#include <cstdint>

namespace game {

enum class UseChoice : std::uint8_t {
  Nothing,
  GetDown,           // carried: ask to be put down
  LetGoOfRope,
  GrabRope,
  PutDown,           // carrying, no rope: put them down
  Carry,             // a downed teammate within reach
  LoadLedAnimals,    // an ore pile with a full pack: onto the led animals
  TakePile,
  TakeUpPlank,
  AnimalAction,
  CorralAction,
  ForgePickaxe,
  BuyRevivePack,     // the Infirmary's shelf
  OpenCraftMenu,     // the Lamp-maker's bench
  TipIntoStock,
  Treatment,         // the Infirmary's cot
  Door,
  WaitForTheCrate,   // the crate tips: nothing at the cage or the shaft
  LoadCrate,
  GiveAtWinch,
  Lift,              // the lift's own controls; they may decline
  OpenProjectBoard,
  GiveToSite,
  StartLifting,      // another standing player in front
};

struct UseFacts {
  bool down = false;
  bool carried = false;
  bool carrying = false;
  bool ropeHeld = false;
  bool ropeInReach = false;
  bool downedInReach = false;
  bool pileInReach = false;
  bool pileToLedAnimals = false;  // an ore pile, a full pack, led animals with room
  bool plankInReach = false;
  bool animalAction = false;
  bool corralAction = false;
  bool atForge = false;
  bool atInfirmaryShelf = false;
  bool atLampMaker = false;
  bool tipWithSomething = false;  // at the Storehouse's tip with something to bring
  bool atInfirmary = false;
  bool doorInReach = false;
  bool crateTipping = false;
  bool atCageOrShaft = false;     // in the cage, or within 4.5 m of the shaft's axis
  bool inCageWithLoad = false;
  bool giveAtWinch = false;
  bool liftDeclined = false;      // the lift's controls were asked and did nothing
  bool atProjectBoard = false;
  bool siteInView = false;
  bool marking = false;
  bool playerInFront = false;
};

UseChoice chooseUse(const UseFacts& f);

}  // namespace game
