// The host's requests about players' bodies: a landed fall, carrying a
// downed teammate and putting them down, reviving with a revive pack,
// getting up or giving up, lifting a standing teammate onto one's shoulders,
// getting down, going back to town, and bringing a downed player back.
//
// Every refused request is dropped without an answer. The gate has already
// held a downed player to falls and getting up, and a carried one to getting
// up and down.
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "player/cold.h"

namespace game {
namespace {

// The rescue message's separator: a blank, the Latin-1 middle dot, a blank.
constexpr const char* kSeparator = " \xB7 ";

bool withinReach(const Player& a, const Player& b) { return glm::length(a.position - b.position) <= kCarryReach; }

// A target slot read from a request, -1 when the read failed or it names no slot.
int readTarget(net::Reader& reader) {
  const int target = static_cast<std::int8_t>(reader.readU8());
  return reader.ok && validSlot(target) ? target : -1;
}

}  // namespace

void Game::handleCarryingAction(std::uint8_t code, int slot, net::Reader& reader) {
  switch (static_cast<ActionCode>(code)) {
    case ActionCode::FallLanded: handleFallLanded(slot, reader); break;
    case ActionCode::Carry: handleCarry(slot, reader); break;
    case ActionCode::PutDown: handlePutDown(slot); break;
    case ActionCode::Revive: handleRevive(slot, reader); break;
    case ActionCode::GetUp: handleGetUp(slot); break;
    case ActionCode::HoldStart: handleHoldStart(slot, reader); break;
    case ActionCode::HoldEnd:
      players[slot].liftTarget = -1;
      players[slot].liftHold = 0.0f;
      break;
    case ActionCode::GetDown: handleGetDown(slot); break;
    case ActionCode::BackToTown: handleBackToTown(slot); break;
    default: break;
  }
}

void Game::placePlayer(int slot, const glm::vec3& position) {
  net::Writer w = eventMessage(EventCode::PlayerPlaced);
  w.putU8(static_cast<std::uint8_t>(slot));
  w.putVec3(position);
  broadcastEvent(w);
}

void Game::upWeakInTown(int slot) {
  Player& p = players[slot];
  p.down = 0;
  p.reviveTimer = 0.0f;
  p.rescueTimer = 0.0f;
  p.health = tuning->get("rescue.health_fraction", 0.25f) * tuning->get("player.health", 100.0f);
  placePlayer(slot, spawnPoint(slot));
}

bool Game::leavePackBehind(int slot, bool sendPack) {
  Player& p = players[slot];
  if (p.pack.empty()) return false;
  Pile pile;
  pile.id = world.takeId();
  pile.position = groundBelow(p.position + glm::vec3(0.0f, 0.5f, 0.0f));
  pile.contents = p.pack;
  pile.leftPack = 1;
  pile.label = p.name;
  p.pack = ItemCounts{};
  sendPileAdded(pile);
  if (sendPack) sendPlayerPack(slot);
  return true;
}

void Game::handleCarry(int slot, net::Reader& reader) {
  const int target = readTarget(reader);
  if (target < 0 || target == slot) return;
  Player& me = players[slot];
  Player& t = players[target];
  if (!t.inUse || !t.down || t.carriedBy >= 0 || me.carrying >= 0 || !withinReach(me, t)) return;
  t.carriedBy = slot;
  me.carrying = target;
  announce(me.name + " carries " + t.name);
  // The pack stays where they lay; carried off, they carry nothing.
  leavePackBehind(target);
}

void Game::handlePutDown(int slot) {
  Player& me = players[slot];
  const int carried = me.carrying;
  if (!validSlot(carried)) return;
  players[carried].carriedBy = -1;
  me.carrying = -1;
  placePlayer(carried, groundBelow(me.position + glm::vec3(0.0f, 0.5f, 0.0f)));
}

void Game::handleRevive(int slot, net::Reader& reader) {
  const int target = readTarget(reader);
  if (target < 0 || target == slot) return;
  Player& me = players[slot];
  Player& t = players[target];
  if (me.pack[ItemKind::RevivePack] < 1 || !t.inUse || !t.down) return;
  if (t.carriedBy >= 0 && t.carriedBy != slot) return;
  if (!withinReach(me, t)) return;
  if (me.carrying == target) {
    me.carrying = -1;
    t.carriedBy = -1;
    placePlayer(target, groundBelow(me.position + glm::vec3(0.0f, 0.5f, 0.0f)));
  }
  me.pack[ItemKind::RevivePack] -= 1;
  sendPlayerPack(slot);
  t.down = 0;
  t.reviveTimer = 0.0f;
  t.health = tuning->get("player.health", 100.0f) * tuning->get("revive_pack.health_fraction", 0.5f);
  announce(me.name + " revived " + t.name);
}

void Game::handleGetUp(int slot) {
  Player& me = players[slot];
  if (!me.down) return;
  if (belowGround(me.position)) {
    rescuePlayer(slot, " rescued");
    return;
  }
  if (validSlot(me.carriedBy)) players[me.carriedBy].carrying = -1;
  me.carriedBy = -1;
  upWeakInTown(slot);
  announce(me.name + " is up (weak)");
}

void Game::handleHoldStart(int slot, net::Reader& reader) {
  const int target = readTarget(reader);
  if (target < 0 || target == slot) return;
  Player& me = players[slot];
  if (!standingFree(players[target]) || me.carrying >= 0 || !withinReach(me, players[target])) return;
  me.liftTarget = target;
  me.liftHold = 0.0f;
}

void Game::handleGetDown(int slot) {
  Player& me = players[slot];
  const int carrier = me.carriedBy;
  if (!validSlot(carrier) || me.down) return;
  players[carrier].carrying = -1;
  me.carriedBy = -1;
  placePlayer(slot, groundBelow(players[carrier].position + glm::vec3(0.0f, 0.5f, 0.0f)));
  announce(me.name + " got down");
}

void Game::handleBackToTown(int slot) {
  Player& me = players[slot];
  if (me.down || me.carriedBy >= 0 || me.carrying >= 0) return;
  if (belowGround(me.position)) {
    rescuePlayer(slot, " went back to town");
    return;
  }
  me.ropeId = 0;
  placePlayer(slot, spawnPoint(slot));
}

void Game::rescuePlayer(int slot, const std::string& text) {
  if (!validSlot(slot) || !players[slot].inUse) return;
  Player& p = players[slot];
  const bool packLeft = leavePackBehind(slot);
  if (!packLeft) sendPlayerPack(slot);
  if (validSlot(p.carriedBy)) players[p.carriedBy].carrying = -1;
  if (validSlot(p.carrying)) players[p.carrying].carriedBy = -1;
  p.carriedBy = -1;
  p.carrying = -1;
  upWeakInTown(slot);

  const int asked = tuning->getInt("rescue.coal", 3);
  const int coal = std::min(std::max(asked, 0), static_cast<int>(world.town.stock[ItemKind::Coal]));
  std::string message = p.name + text;
  // Only a pack that really stayed below is worth a word.
  if (packLeft) message += std::string(kSeparator) + "pack left below";
  if (coal > 0) {
    world.town.stock[ItemKind::Coal] -= static_cast<std::uint16_t>(coal);
    message += std::string(kSeparator) + "-" + std::to_string(coal) + " coal";
    world.town.notes.push_back(message);
    publishTown();
  }
  announce(message);
}

float Game::reviveSeconds() const {
  const float seconds = tuning->get("revive.seconds", 20.0f);
  return world.town.hasFinished(town::Building::Infirmary) ? seconds * tuning->get("infirmary.revive_mul", 0.35f)
                                                           : seconds;
}

}  // namespace game
