#pragma once
// A host whose cave is solid rock as generated, with rooms dug into it by
// setting cells directly, and a tuning table of its own so a test can move
// the cave-in numbers. Log lines and announcements are collected.
#include <algorithm>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "core/tuning.h"
#include "game/game.h"

namespace cavein_test {

inline constexpr std::uint16_t kRock = game::makeCell(game::Material::Rock, 255);

struct RockHost {
  tuning::Table table;
  game::Game game{table};
  std::vector<std::string> log;

  explicit RockHost(const std::string& tuningText = "") {
    table.parse(tuningText, nullptr);
    game.log = [this](const std::string& line) { log.push_back(line); };
    game.isHost = true;
    game.applyWorldLoad("HOST", game::Game::WorldLoad{});
    game::CellGrid& grid = game.world.grid;
    std::fill(grid.cells.begin(), grid.cells.end(), kRock);
    grid.generated = grid.cells;
    grid.changedCells.clear();
  }
  game::CellGrid& grid() { return game.world.grid; }
  void set(const glm::ivec3& c, std::uint16_t value) {
    if (game::CellGrid::inside(c)) grid().cells[game::CellGrid::cellIndex(c)] = value;
  }
  // Digs out the box [lo, hi] (inclusive) as a player would have: air now,
  // rock as generated.
  void dig(const glm::ivec3& lo, const glm::ivec3& hi) {
    for (int y = lo.y; y <= hi.y; ++y)
      for (int z = lo.z; z <= hi.z; ++z)
        for (int x = lo.x; x <= hi.x; ++x) set({x, y, z}, 0);
  }
  // Air that was always there (not dug).
  void open(const glm::ivec3& lo, const glm::ivec3& hi) {
    for (int y = lo.y; y <= hi.y; ++y)
      for (int z = lo.z; z <= hi.z; ++z)
        for (int x = lo.x; x <= hi.x; ++x) {
          if (!game::CellGrid::inside({x, y, z})) continue;
          set({x, y, z}, 0);
          grid().generated[game::CellGrid::cellIndex({x, y, z})] = 0;
        }
  }
  int messages(const std::string& needle) const {
    int n = 0;
    for (const auto& m : game.messages) n += m.text.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }
  int impacts(int type) const {
    int n = 0;
    for (const auto& i : game.impacts) n += i.type == type ? 1 : 0;
    return n;
  }
  void addPlayer(int slot, const glm::vec3& at, const std::string& name = "MINER") {
    game::Player& p = game.players[static_cast<std::size_t>(slot)];
    p.inUse = 1;
    p.name = name;
    p.position = at;
  }
};

}  // namespace cavein_test
