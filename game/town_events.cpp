// The town's events: the whole town record (9), a door opened or closed
// (17) and a site taken away (27), with their senders. Every peer applies
// them by the same code; the door list follows the sites it belongs to.
#include <glm/geometric.hpp>

#include "game/game.h"
#include "world/cave_hooks.h"

namespace game {

// ---------------------------------------------------------------------------
// [SECTION] Senders
// ---------------------------------------------------------------------------

void Game::sendTown() {
  net::Writer w = eventMessage(EventCode::TownRecord);
  world.town.write(w);
  broadcastEvent(w);
}

void Game::removeLiftRope(int previousLevel) {
  if (previousLevel > 0 || world.town.liftLevel < 1) return;
  // The rope a new world hangs down the broken lift's shaft.
  const glm::vec3 shaftRope(0.0f, 0.15f, 1.55f);
  for (const Rope& rope : world.ropes) {
    if (glm::distance(rope.top, shaftRope) > 0.3f) continue;
    net::Writer w = eventMessage(EventCode::RopeRemoved);
    w.putI32(static_cast<std::int32_t>(rope.id));
    broadcastEvent(w);
    return;
  }
}

bool Game::doorOpen(int site) const {
  return site >= 0 && static_cast<std::size_t>(site) < doors.size() && doors[static_cast<std::size_t>(site)] != 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Applying
// ---------------------------------------------------------------------------

void Game::applyTownRecord(net::Reader& r) {
  town::Town town;
  if (!town.read(r)) return;
  world.town = std::move(town);
  // Door flags past the last site belong to nothing; a site added later
  // starts closed.
  if (doors.size() > world.town.sites.size()) doors.resize(world.town.sites.size());
  if (world.town.liftLevel > 1 && clearShaft(world.grid)) addMessage("The lift now reaches the second layer");
}

void Game::applyDoor(net::Reader& r) {
  const std::size_t index = r.readU8();
  const int open = r.readU8();
  if (!r.ok) return;
  if (doors.size() <= index) doors.resize(index + 1, 0);
  const std::uint8_t now = open != 0 ? 1 : 0;
  doors[index] = now;
  queueSoundCue(now ? "door_open" : "door_close");
}

void Game::applySiteRemoved(net::Reader& r) {
  const int index = r.readI16();
  if (!r.ok || !world.town.removeSite(index, nullptr, nullptr)) return;
  if (static_cast<std::size_t>(index) < doors.size()) doors.erase(doors.begin() + index);
}

}  // namespace game
