#pragma once
// The use-key line of the HUD: what the use key (and a few others) would do
// right now, built from the game and the local player's view every frame.
// The first candidate that applies wins; keys are named by placeholders
// ("{E}") that the text drawing turns into the player's key labels.
#include <glm/vec3.hpp>
#include <cstdint>
#include <string>

#include "game/game.h"

namespace ui {

struct PromptView {
  glm::vec3 position{0.0f};  // the local player's feet
  int heldRope = -1;         // the rope hung on, -1 none
  // At the Storehouse: in its yard, the spot aimed at (-1 none), and what
  // the player would store (the pack and the led animals' packs).
  bool atTipSpot = false;
  int storehouseSpot = -1;
  game::ItemCounts brought;
  bool inLiftCage = false;   // in the crate's corner of the cage
  std::string liftPrompt;    // the lift's own line, maybe empty
  std::uint32_t plank = 0;   // the laid plank under the crosshair, 0 none
  // The eye and the unit view, for what is looked at.
  glm::vec3 eye{0.0f};
  glm::vec3 look{0.0f, 0.0f, -1.0f};
  // Marking out a site, and the site whose cancel was asked for with X.
  bool marking = false;
  int playerInFront = -1;  // the standing teammate the view meets, -1 none
  int cancelSite = -1;
  int cancelPlotX = 0, cancelPlotZ = 0;
  double cancelTime = -1e9;  // game clock
  // The animal in front's line and the Corral's (either may be empty), and
  // how many animals the player leads.
  std::string animalLine;
  std::string corralLine;
  int led = 0;
};

// What the pack could give towards what is still needed: the storable
// kinds, each the smaller of the two.
game::ItemCounts giveableCounts(const game::ItemCounts& pack, const game::ItemCounts& needed);

// The rope the use key would grab from these feet: its index, or -1.
int ropeInReach(const game::Game& game, const glm::vec3& position);
std::string usePrompt(const game::Game& game, const tuning::Table& tuning, const PromptView& view);

}  // namespace ui
