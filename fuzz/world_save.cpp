// Arbitrary bytes as a world save (a .sav file, or the world a host sends):
// refused with a message and the world left as it was, or read; and a world
// that was read saves again into bytes that read back into the same world,
// so a save that loads can always be saved over.
//
// The world and its grid live across inputs (the grid is 80 MiB). What is
// fuzzed is the reading, not the cave: the cave of every seed is a stand-in,
// rock with a tunnel made once, that a read starts again from.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/byte_io.h"
#include "world/cave_generation.h"
#include "world/world_save.h"

namespace {

std::unique_ptr<game::WorldState> world;
std::vector<std::uint8_t> worldBytes;  // the world as it stands, saved
int inputs = 0;

std::vector<std::uint8_t> saved(const game::WorldState& w) {
  net::Writer out;
  game::serializeWorld(out, w);
  return std::move(out.bytes);
}

// Puts back the cells the last read changed: they are all marked.
void standInCave(game::CellGrid& grid, std::uint64_t) {
  if (!grid.hasGeneratedCopy()) {
    for (std::uint32_t i = 0; i < game::kCellCount; ++i) {
      const glm::ivec3 c = game::CellGrid::cellOfIndex(i);
      const bool tunnel = c.y >= -40 && c.y <= -30 && c.z >= -3 && c.z <= 3;
      grid.cells[i] = tunnel ? 0 : game::makeCell(game::Material::Rock, 255);
    }
    grid.commitGeneration();
  }
  grid.forEachMarkedRun([&](std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t i = begin; i < end; ++i) grid.cells[i] = grid.generated[i];
  });
  grid.changedCells.clear();
  grid.dirtyChunks.clear();
}

void freshWorld() {
  world = std::make_unique<game::WorldState>();
  standInCave(world->grid, 0);
  worldBytes = saved(*world);
}

bool read(const std::uint8_t* data, std::size_t size, std::string& error) {
  net::Reader r(data, size);
  const bool ok = game::parseSave(r, *world, &error, nullptr);
  world->grid.dirtyChunks.clear();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool standIn = (game::setCaveBuilder(&standInCave), true);
  (void)standIn;
  // Made anew now and then, so the cells marked over a long run stay few.
  if (!world || ++inputs % 2048 == 0) freshWorld();

  std::string error;
  if (!read(data, size, error)) {
    if (error.empty()) __builtin_trap();
    if (saved(*world) != worldBytes) __builtin_trap();  // a refused save changed the world
    return 0;
  }
  const std::vector<std::uint8_t> once = saved(*world);
  if (once.size() > game::kMaxSaveBytes) {
    worldBytes = once;
    return 0;
  }
  if (!read(once.data(), once.size(), error)) __builtin_trap();  // a world that loaded does not load back
  worldBytes = saved(*world);
  if (worldBytes != once) __builtin_trap();  // and came back as another world
  return 0;
}
