// The game object: construction, leaving a world, the player helpers that
// read the tuning, and the local player's setters.
#include "game/game.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "player/cold.h"
#include "player/items.h"

namespace game {

Game::Game(const tuning::Table& table) : tuning(&table) {
  log = [](const std::string& text) { std::cout << text << "\n"; };
}

Game::~Game() {
  // A save still being written is waited for, so nothing is lost at quit,
  // but not logged: the log's owner may be gone by now. A failure still
  // reaches the error log.
  saves.finish();
  saves.takeResults();
  reset();
}

void Game::reset() {
  // The world being left may be loaded, listed, renamed or deleted next:
  // its file is whole first.
  finishSaves();
  if (session && !appPumpsSession) session->close();
  dropSession();
  queuedEvents.clear();
  // A world still loading is abandoned, not waited for: the task owns
  // everything it works on and its lines are never printed. A world the host
  // sent that is still being built took the grid along, so a fresh one
  // stands in.
  pendingWorld = {};
  worldStartFailure.clear();
  if (pendingReceivedWorld.valid()) {
    pendingReceivedWorld = {};
    world.grid = CellGrid{};
    cachedCaveKey = 0;
  }
  heldEvents.clear();
  startTimes = {};
  inLobby = false;
  lobbyStarting = false;
  lobby.clear();
  localSlot = -1;
  for (Player& p : players) p = Player{};
  helloTaken.fill(false);
  remoteLines.clear();
  chatLines.clear();
  expeditionRunning = false;
  // The host's cave-in bookkeeping belongs to the world it was made in.
  unstableSpots.clear();
  caveInCooldowns.clear();
  landingRocks.clear();
  lastRockHit.fill(0.0);
}

void Game::dropSession() {
  ownedSession.reset();
  session = nullptr;
  appPumpsSession = false;
}

void Game::queueSessionEvent(const net::SessionEvent& event) {
  if (session) queuedEvents.push_back(event);
}

void Game::networkStatus(std::string& out) const {
  out.clear();
  if (session) {
    switch (session->state()) {
      case net::SessionState::Hosting:
        // The menus host on the game's fixed port; the count includes the host.
        out.append("hosting on port 27031, ").append(std::to_string(session->peerCount() + 1)).append(" player(s)");
        return;
      case net::SessionState::Connecting:
        out.append("connecting to ").append(session->targetText()).append("...");
        return;
      case net::SessionState::Connected:
        out.append("connected, ping ").append(std::to_string(session->pingMs())).append(" ms");
        return;
      case net::SessionState::Closed: break;
    }
  }
  // No session, or a closed one.
  out.append(session && isHost ? "alone" : "offline");
}

std::string Game::networkStatus() const {
  std::string out;
  networkStatus(out);
  return out;
}

bool Game::awaitingWorld() const {
  return !isHost && localSlot < 0 && session && session->state() != net::SessionState::Closed;
}

void Game::awaitPendingWorld(std::chrono::milliseconds limit) const {
  if (pendingWorld.valid()) {
    pendingWorld.wait_for(limit);
  } else if (pendingReceivedWorld.valid()) {
    pendingReceivedWorld.wait_for(limit);
  }
}

int Game::lampTier(int slot) const {
  int tier = std::max(world.town.lampTier, 0);
  if (validSlot(slot) && players[slot].lightCheat) tier = std::max(tier, 1);
  return tier;
}

float Game::lampFuelSeconds() const {
  return game::lampFuelSeconds(*tuning, world.town.hasFinished(town::Building::LampMaker));
}

int Game::packCapacity() const { return game::packCapacity(*tuning); }

int Game::packRoom(int slot) const {
  if (!validSlot(slot) || !players[slot].inUse) return 0;
  int room = packCapacity() - storableLoad(players[slot].pack);
  for (const Pile& pile : world.piles) {
    if (pile.ownerSlot == slot && !pile.settled) {
      room -= storableLoad(pile.contents);
    }
  }
  return std::max(room, 0);
}

float Game::cellDamage(const glm::ivec3& cell) const {
  const auto it = cellWear.find(cellKey(cell.x, cell.y, cell.z));
  return it == cellWear.end() ? 0.0f : it->second;
}

glm::vec3 Game::groundBelow(const glm::vec3& position) const { return cellFloorBelow(world.grid, position); }

bool Game::nearWinch(const glm::vec3& p, float margin) const {
  if (world.town.liftLevel <= 0) return false;
  const float dx = p.x - town::kCrankX, dz = p.z - town::kCrankZ;
  return std::fabs(p.y) < margin + town::kCrankHeightReach && std::sqrt(dx * dx + dz * dz) < margin + town::kCrankReach;
}

bool Game::inShaftColumn(const glm::vec3& p, float margin) const {
  return world.town.liftLevel > 0 && std::fabs(p.x) < margin + town::kShaftHalfWidth &&
         std::fabs(p.z) < margin + town::kShaftHalfWidth && std::fabs(p.y - lift.cageY) < margin + town::kCageHeightReach;
}

float Game::carryProgress(int slot) const {
  if (!validSlot(slot) || players[slot].liftTarget < 0) return 0.0f;
  if (!isHost) return players[slot].liftHold;
  const float awake = std::max(tuning->get("carry.awake_seconds", 8.0f), 0.1f);
  return std::clamp(players[slot].liftHold / awake, 0.0f, 1.0f);
}

void Game::setLocalPose(const glm::vec3& position, float yawValue, float pitchValue, std::int32_t ropeId) {
  if (localSlot < 0) return;
  Player& p = players[localSlot];
  p.yaw = yawValue;
  p.pitch = pitchValue;
  p.ropeId = ropeId;
  if (p.carriedBy < 0) p.position = position;
}

void Game::setLocalFlag(bool crouching) {
  if (localSlot < 0) return;
  players[localSlot].crouched = crouching ? 1 : 0;
}

void Game::setLocalTarget(int kind, int plotX, int plotZ, int turns) {
  if (localSlot < 0) return;
  Player& p = players[localSlot];
  p.targetKind = kind >= 0 && kind <= 6 ? static_cast<std::uint8_t>(kind) : 255;
  p.targetA = plotX;
  p.targetB = plotZ;
  p.targetMode = static_cast<std::uint8_t>(turns & 3);
}

net::Writer actionMessage(ActionCode code) {
  net::Writer w;
  w.putU8(static_cast<std::uint8_t>(net::MsgType::Action));
  w.putU8(static_cast<std::uint8_t>(code));
  return w;
}

net::Writer eventMessage(EventCode code) {
  net::Writer w;
  w.putU8(static_cast<std::uint8_t>(net::MsgType::Event));
  w.putU8(static_cast<std::uint8_t>(code));
  return w;
}

}  // namespace game
