#pragma once
// The saved world: everything a save file holds and the world message
// carries. One lives inside the game; each world load carries its own while
// it is built off the main thread. It holds the cell grid, so it is
// move-only like the grid.
#include <cstdint>
#include <string>
#include <vector>

#include "creatures/creature_record.h"
#include "town/town.h"
#include "world/cell_grid.h"
#include "world/world_records.h"

namespace game {

inline constexpr std::uint8_t kCaveVersion = 4;

struct WorldState {
  WorldState();
  // Takes over a grid instead of making a fresh one: the grid is the largest
  // thing in memory, and a received world reuses the cave already built.
  explicit WorldState(CellGrid&& reused);
  WorldState(WorldState&&) noexcept = default;
  WorldState& operator=(WorldState&&) noexcept = default;
  WorldState(const WorldState&) = delete;
  WorldState& operator=(const WorldState&) = delete;

  std::string name;
  std::uint64_t seed = 1;
  std::uint8_t caveVersion = kCaveVersion;
  std::uint32_t expedition = 0;
  // Every new pile, rope, support, torch and plank takes this and bumps it.
  std::uint32_t nextId = 1;
  CellGrid grid;
  std::vector<Rope> ropes;
  std::vector<Support> supports;
  std::vector<Plank> planks;
  // Newest last: a returning name overwrites its entry, a new one is appended.
  std::vector<RememberedPlayer> rememberedPlayers;
  std::vector<Pile> piles;
  town::Town town;
  bool guardianDead = false;
  // One flag per 8x8x8 block of the grid (CellGrid::blockKey): set once a
  // player has stood in the block below -2 m. Always kBlockCount entries.
  std::vector<std::uint8_t> explored;
  std::vector<std::string> notes;  // the last cave shift's report lines
  std::vector<Torch> torches;
  std::vector<std::int32_t> treesCut;  // per surface tree: expedition felled, -1 standing
  std::vector<std::int32_t> hayCut;    // per hay tussock: expedition cut, -1 uncut
  std::vector<Creature> creatures;
  std::uint32_t day = 0;
  std::uint32_t lastTraderDay = 0;

  std::uint32_t takeId() { return nextId++; }
};

// The key of the cave a seed gives with this cave version; a grid that holds
// the cave of a key need not be generated again.
inline constexpr std::uint64_t caveKey(std::uint64_t seed, std::uint8_t caveVersion = kCaveVersion) {
  return seed ^ (static_cast<std::uint64_t>(caveVersion) * 0x9E3779B97F4A7C15ull);
}

}  // namespace game
