#pragma once
// The cave moves a little between expeditions where nobody has been: a
// narrow tunnel closes, a passage opens, a vein of ore moves nearby. The
// host writes the changes straight into the grid (so they are sent as dug
// cells and saved as cell differences) and keeps one line per change in the
// world's notes. A shift depends only on the seed, the new expedition number
// and the world as it stands.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "world/world_state.h"

namespace game {

struct CaveShift {
  std::vector<glm::ivec3> changedCells;  // every cell written, in order
  std::vector<std::string> texts;        // the report lines, in order
  std::uint32_t tries = 0;               // random places looked at, all searches together
  bool gaveUp = false;                   // the try budget ran out
};

// All the shift's searches together look at no more places than this, so an
// expedition end on a cave with no room for changes stays a few
// milliseconds on the host's main thread. The budget is counted in draw
// order, so a shift stays the same on every run.
inline constexpr std::uint32_t kShiftTryBudget = 60000;

// Runs the shift, replaces the world's notes by its lines and returns it.
// When the budget runs out the remaining changes do not happen and one line
// goes to `log` (standard output when none is given).
CaveShift shiftCave(WorldState& world, const std::function<void(const std::string&)>& log = {});

// Writes a cell inside the grid whose value differs, through setCell, and
// records it; anything else is left alone.
void shiftSetCell(CaveShift& shift, CellGrid& grid, const glm::ivec3& cell, std::uint16_t value);

// "layer L at (X, Y, Z)": the cell's centre floored to whole metres.
std::string locationText(const glm::ivec3& cell);
// The host rock of a whole-metre height.
Material shiftRockForDepth(std::int32_t metres);
// Three draws: an even cell from x, z -112..110 and y -298..-20.
glm::ivec3 randomShiftCell(std::uint64_t& state);
// An open cell with a floor within 2 m and rock close on four of five sides.
bool isTunnelSpot(const WorldState& world, const glm::ivec3& cell);
// Near the lift, the guardian's hall, supports, planks or explored blocks,
// or outside the shifting band.
bool isShiftProtected(const WorldState& world, const glm::ivec3& cell);

}  // namespace game
