// Expeditions and the day turn, on the host.
//
// An expedition begins when a player on their feet goes below the surface
// line and ends when nobody on their feet is below any more. The end is the
// game's turning point: whoever is still below comes back to town without
// their pack, the cave shifts a little where nobody has been, and the world
// is saved. Days turn with the town clock.
#include <string>

#include "creatures/trader.h"
#include "game/game.h"
#include "world/item_counts.h"
#include "world/cave_shift.h"

namespace game {
namespace {

// Below this height a player is in the cave.
constexpr float kBelowLine = -2.0f;

net::Writer expeditionEvent(bool running, std::uint32_t count, const std::string& text) {
  net::Writer w = eventMessage(EventCode::Expedition);
  w.putU8(running ? 1 : 0);
  w.putU32(count);
  w.writeString(text);
  return w;
}

}  // namespace

void Game::beginExpedition() {
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    Player& p = players[static_cast<std::size_t>(slot)];
    if (!p.inUse) continue;
    p.expeditionFlag = 0;
    sendPlayerPack(slot);
  }
  broadcastEvent(expeditionEvent(true, world.expedition,
                                 "Expedition " + std::to_string(world.expedition + 1) + " has begun"));
}

void Game::endExpedition() {
  // Partly dug cells start fresh next time.
  digWear.clear();
  int lost = 0;
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    Player& p = players[static_cast<std::size_t>(slot)];
    if (!p.inUse) continue;
    if (p.position.y < kBelowLine) {
      // Lost below: the pack stays where the player fell, labelled with
      // their name, and they wake in town.
      leavePackBehind(slot, false);
      if (validSlot(p.carriedBy)) players[static_cast<std::size_t>(p.carriedBy)].carrying = -1;
      if (validSlot(p.carrying)) players[static_cast<std::size_t>(p.carrying)].carriedBy = -1;
      p.carriedBy = -1;
      p.carrying = -1;
      p.down = 0;
      p.health = tuning->get("revive.health_fraction", 0.5f) * tuning->get("player.health", 100.0f);
      p.position = spawnPoint(slot);
      placePlayer(slot, p.position);
      ++lost;
    }
    sendPlayerPack(slot);
  }
  std::string summary = "Expedition " + std::to_string(world.expedition + 1) + " over";
  if (lost > 0) summary += " \xB7 " + std::to_string(lost) + " lost below";
  sendTown();
  ++world.expedition;
  creaturesExpeditionEnd();

  // The cave shifts; the host's grid holds the changes already, the peers
  // get them as set cells.
  const CaveShift shift = shiftCave(world, log);
  if (session && session->state() == net::SessionState::Hosting) {
    for (const glm::ivec3& cell : shift.changedCells) {
      const std::uint16_t value = world.grid.cellAt(cell);
      net::Writer w = eventMessage(EventCode::CellChanged);
      w.putI32(cell.x);
      w.putI32(cell.y);
      w.putI32(cell.z);
      w.putU8(cellMaterial(value));
      w.putU8(cellFill(value));
      session->broadcast(w.bytes, true, -1);
    }
  }
  recoverFallenCreatures();
  net::Writer notes = eventMessage(EventCode::ShiftNotes);
  notes.putU16(static_cast<std::uint16_t>(shift.texts.size()));
  for (const std::string& line : shift.texts) notes.writeString(line);
  broadcastEvent(notes);
  for (const std::string& line : shift.texts) log("shift: " + line);

  broadcastEvent(expeditionEvent(false, world.expedition, summary));
  saveWorldBehind(true);
}

void Game::dayTurn() {
  ++world.day;
  AnimalDayContext day;
  day.expedition = static_cast<std::int32_t>(world.expedition);
  day.town = &world.town;
  day.tuning = tuning;
  day.random = &animals.random;
  day.nextId = [this] { return nextId(); };
  const std::uint16_t hay = world.town.stock[ItemKind::Hay];
  AnimalDayResult result;
  breedCreatures(world.creatures, day, result);
  for (const Creature& c : result.added) sendAnimal(c, true);
  result.added.clear();
  sendAnimalList(result);
  if (world.town.stock[ItemKind::Hay] != hay) publishTown();
  traderComing = rollTraderVisit(world.day, world.lastTraderDay, *tuning, animals.random) ? 1 : 0;
}

}  // namespace game
