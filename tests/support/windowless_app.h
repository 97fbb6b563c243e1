#pragma once
// An App with no window, playing a solo world on an empty test cave as its
// host: what the tests of the game step, keys and scene building start from.
#include <memory>
#include <string>

#include "app/app.h"
#include "core/tuning.h"

namespace test_support {

// The shipped defaults (an empty table answers every key's default).
inline tuning::Table& defaultTuning() {
  static tuning::Table table;
  return table;
}

// Puts app in a world (mode 2) of its own, hosted by itself, silent.
inline void enterSoloTestWorld(App& app) {
  app.tuning = &defaultTuning();
  app.game = std::make_unique<game::Game>(defaultTuning());
  app.game->log = [](const std::string&) {};
  app.game->isHost = true;
  app.game->applyWorldLoad("HOST", game::Game::WorldLoad{});
  app.mode = 2;
}

}  // namespace test_support
