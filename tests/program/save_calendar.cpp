// The town's calendar in a save the game wrote: how many days have turned
// and the day the last trader came (0 when none has). For the program test
// that runs a world's clock past midnight.
//
// Use: save_calendar SAVE   prints "day D, last trader day T"
#include <iostream>
#include <string>

#include "world/world_save.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "save_calendar: wants the path of a save\n";
    return 1;
  }
  game::WorldState world;
  std::string error;
  if (!game::loadSave(argv[1], world, &error)) {
    std::cerr << "save_calendar: could not load " << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::cout << "day " << world.day << ", last trader day " << world.lastTraderDay << "\n";
  return 0;
}
