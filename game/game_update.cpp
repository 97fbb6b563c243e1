// The game update and the dispatch of every received message.
//
// [SECTION] The update
// [SECTION] The session pump
// [SECTION] Message dispatch
// [SECTION] Smoothing of what others move
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>

#include "core/display_name.h"
#include <glm/geometric.hpp>

#include "game/game.h"
#include "player/items.h"

namespace game {

// ---------------------------------------------------------------------------
// [SECTION] The update
// ---------------------------------------------------------------------------

void Game::update(float dt) {
  clock += dt;
  reportSaves();
  if (isHost) {
    remoteLines.flush(clock);
    chatLines.flush(clock);
  }
  if (inLobby) {
    lobbyUpdate();
    return;
  }
  landRocks();
  if (session) {
    pumpSession();
    if (!session) return;  // the connection ended: nothing more this update
  }
  if (dayMinutes > 0.0f) {
    // A day of a vanishing length (a damaged state message) must not make
    // the hour infinite, and from there NaN for good.
    const float hours = dt * 24.0f / (dayMinutes * 60.0f);
    if (std::isfinite(hours)) hour = std::fmod(hour + hours, 24.0f);
  }
  // The host decides how fast the winding lets the cage go while a world is
  // in play; every peer then moves the cage by the same rule.
  if (isHost && guardian) lift.driveSpeed = liftDriveSpeed(dt);
  liftStep(dt);
  stepCrateTip(dt);
  stepPiles(dt);
  if (isHost) tickPlayers(dt);
  stepStateTick(dt);
  interpolateRemotePlayers();
  smoothCreatures(dt);
  if (std::fabs(lift.speed) > 0.02f) {
    for (Creature& c : world.creatures) {
      if (std::fabs(c.position.x) < 2.0f && std::fabs(c.position.z) < 2.0f && std::fabs(c.position.y - lift.cageY) < 1.0f) {
        c.shownPosition.y = lift.cageY;
      }
    }
  }
  smoothRemoteEntities(dt);
}

void Game::landRocks() {
  for (auto it = fallingRocks.begin(); it != fallingRocks.end();) {
    if (it->landingTime <= clock) {
      impacts.push_back({glm::vec3(it->centre.x, it->groundHeight, it->centre.z), 2, 0.0f, 0.0f,
                         it->halfExtent * 2.0f, it->material});
      it = fallingRocks.erase(it);
    } else {
      ++it;
    }
  }
  if (impacts.size() > kMaxImpacts) impacts.erase(impacts.begin(), impacts.end() - kMaxImpacts);
}

void Game::stepStateTick(float dt) {
  tickTimer += dt;
  if (tickTimer < tickPeriod) return;
  // A long frame sends one state, not a burst.
  tickTimer = std::min(tickPeriod, tickTimer - tickPeriod);
  if (isHost) {
    sendTickState();
  } else {
    sendPlayerState();
  }
}

// ---------------------------------------------------------------------------
// [SECTION] The session pump
// ---------------------------------------------------------------------------

void Game::pumpSession() {
  currentEvents.clear();
  std::swap(currentEvents, queuedEvents);
  if (!appPumpsSession) session->poll(currentEvents);
  // The host's world is built on the pool; what came after it waits, in
  // order, until it is in place.
  if (pendingReceivedWorld.valid()) {
    heldEvents.insert(heldEvents.end(), std::make_move_iterator(currentEvents.begin()),
                      std::make_move_iterator(currentEvents.end()));
    currentEvents.clear();
    if (pendingReceivedWorld.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    std::shared_ptr<ReceivedWorld> received = pendingReceivedWorld.get();
    std::swap(currentEvents, heldEvents);
    if (!enterReceivedWorld(*received)) return;  // a bad world left the game
  }
  for (std::size_t i = 0; i < currentEvents.size(); ++i) {
    net::SessionEvent& event = currentEvents[i];
    if (!isHost && event.kind == net::SessionEventKind::Message && event.data.size() > 1 &&
        event.data[0] == static_cast<std::uint8_t>(net::MsgType::World)) {
      beginReceivedWorld(std::move(event.data));
      heldEvents.assign(std::make_move_iterator(currentEvents.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                        std::make_move_iterator(currentEvents.end()));
      currentEvents.clear();
      return;
    }
    switch (event.kind) {
      case net::SessionEventKind::PeerLeft:
        if (isHost) playerLeft(event.slot);
        break;
      case net::SessionEventKind::PeerRefused:
        logRefusal(event);
        break;
      case net::SessionEventKind::Message: handleMessage(event.slot, event.data); break;
      case net::SessionEventKind::Connected: sendHello(); break;
      case net::SessionEventKind::ConnectionEnded:
        addMessage(std::string(event.neverConnected ? "could not connect: " : "disconnected: ") +
                   net::reasonText(event.reason));
        localSlot = -1;
        dropSession();
        currentEvents.clear();
        return;
      default: break;
    }
    if (!session) return;  // a bad world message left the game
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Message dispatch
// ---------------------------------------------------------------------------

void Game::handleMessage(int slot, const std::uint8_t* data, std::size_t size) {
  if (size == 0 || data == nullptr) return;
  const auto type = static_cast<net::MsgType>(data[0]);
  net::Reader reader(data + 1, size - 1);
  if (isHost) {
    if (slot < 1 || slot >= kMaxPlayers) return;
    handleHostMessage(slot, type, reader);
  } else {
    handleClientMessage(type, reader);
  }
}

void Game::handleHostMessage(int slot, net::MsgType type, net::Reader& reader) {
  switch (type) {
    case net::MsgType::Hello: takeHello(slot, reader); break;
    case net::MsgType::PlayerState: takePlayerState(slot, reader); break;
    case net::MsgType::Action: handleAction(slot, reader); break;
    default: break;
  }
}

void Game::handleClientMessage(net::MsgType type, net::Reader& reader) {
  switch (type) {
    case net::MsgType::World: applyWorldMessage(reader); break;
    case net::MsgType::Event: applyEvent(reader); break;
    case net::MsgType::TickState: applyTickState(reader); break;
    case net::MsgType::LobbyList:
      if (localSlot < 0) applyLobbyList(reader);
      break;
    default: break;
  }
}

// The name and colour a hello asks for, as the host accepts them.
bool readHello(net::Reader& reader, int slot, std::string& name, std::uint8_t& colour) {
  name = app::cleanDisplayName(reader.readString());
  const bool nameOk = reader.ok;
  colour = reader.readU8();
  if (!reader.ok || (colour != 255 && colour > 9)) colour = 255;
  if (!nameOk) return false;
  if (name.empty()) name = "Miner " + std::to_string(slot + 1);
  return true;
}

void Game::takeHello(int slot, net::Reader& reader) {
  // One hello per connection: a second one would set the player up again
  // and make the host send the whole world once more.
  if (helloTaken[slot]) return;
  std::string name;
  std::uint8_t colour = 255;
  if (!readHello(reader, slot, name, colour)) return;
  helloTaken[slot] = true;
  playerJoined(slot, name, colour);
}

void Game::takePlayerState(int slot, net::Reader& r) {
  Player& p = players[slot];
  if (!p.inUse) return;
  const glm::vec3 position = r.readFiniteVec3();
  const float yawValue = r.readFiniteF32();
  const float pitchValue = r.readFiniteF32();
  const std::uint8_t flags = r.readU8();
  const std::int32_t rope = r.readI32();
  const std::uint8_t kind = r.readU8();
  const std::int8_t a = static_cast<std::int8_t>(r.readU8());
  const std::int8_t b = static_cast<std::int8_t>(r.readU8());
  const std::uint8_t mode = r.readU8();
  if (!r.ok) return;
  p.targetKind = kind < 7 ? kind : 255;
  p.targetA = a;
  p.targetB = b;
  p.targetMode = mode & 3;
  if (p.carriedBy < 0) p.position = position;
  p.yaw = yawValue;
  p.pitch = pitchValue;
  p.lampOn = (flags & 0x02) ? 1 : 0;
  p.crouched = (flags & 0x10) ? 1 : 0;
  p.ropeId = rope;
  p.addSnapshot({clock, p.position, p.yaw, p.pitch});
}

// ---------------------------------------------------------------------------
// [SECTION] Smoothing of what others move
// ---------------------------------------------------------------------------

namespace {

constexpr float kTwoPi = 6.28318530718f;

// The turn from one yaw to another the short way round; a difference too big
// to be a number (two hostile far-apart yaws) turns nothing.
float shortTurn(float from, float to) {
  const float turn = std::remainder(to - from, kTwoPi);
  return std::isfinite(turn) ? turn : 0.0f;
}

}  // namespace

void Game::interpolateRemotePlayers() {
  // Remote players are drawn 100 ms behind, between the two snapshots around
  // that moment; the newest pose is held, never run ahead of.
  const double shownTime = clock - 0.1;
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    Player& p = players[slot];
    if (!p.inUse) continue;
    const auto& s = p.snapshots;
    if (slot == localSlot || s.size() < 2 || p.carriedBy >= 0) {
      p.shownPosition = p.position;
      p.shownYaw = p.yaw;
      p.shownPitch = p.pitch;
      continue;
    }
    const PlayerSnapshot* older = &s.front();
    const PlayerSnapshot* newer = &s.back();
    for (std::size_t j = 1; j < s.size(); ++j) {
      if (s[j - 1].time <= shownTime && shownTime <= s[j].time) {
        older = &s[j - 1];
        newer = &s[j];
        break;
      }
    }
    float f = 1.0f;
    if (newer->time > older->time) f = static_cast<float>((shownTime - older->time) / (newer->time - older->time));
    f = std::clamp(f, 0.0f, 1.0f);
    if (shownTime > s.back().time) {
      older = newer = &s.back();
      f = 1.0f;
    }
    // Weighted as a sum, not a difference, so two far-apart finite poses
    // (a hostile peer's) cannot overflow into an infinite or NaN drawn pose.
    p.shownPosition = newer->position * f + older->position * (1.0f - f);
    p.shownPitch = newer->pitch * f + older->pitch * (1.0f - f);
    p.shownYaw = older->yaw + f * shortTurn(older->yaw, newer->yaw);
  }
  // A carried player rides on the carrier's shoulder, facing as it was.
  for (Player& p : players) {
    if (!p.inUse || p.carriedBy < 0 || p.carriedBy >= kMaxPlayers) continue;
    const Player& carrier = players[static_cast<std::size_t>(p.carriedBy)];
    if (!carrier.inUse) continue;
    p.shownPosition = carrier.shownPosition +
                      glm::vec3(0.3f * std::sin(carrier.shownYaw), 0.25f, 0.3f * std::cos(carrier.shownYaw));
  }
}

namespace {

template <class T>
void easeToward(T& entity, float dt) {
  const float share = std::min(10.0f * dt, 1.0f);
  // Too far to glide: jump there, then ease the rest as usual.
  if (glm::length(entity.position - entity.shownPosition) > 6.0f) entity.shownPosition = entity.position;
  entity.shownPosition += (entity.position - entity.shownPosition) * share;
  entity.shownYaw += shortTurn(entity.shownYaw, entity.yaw) * share;
}

}  // namespace

void Game::smoothCreatures(float dt) {
  for (Creature& c : world.creatures) {
    easeToward(c, dt);
    c.walkPhase = std::fmod(c.walkPhase + dt * c.gait * 2.2f, 402.12387f);
  }
}

void Game::smoothRemoteEntities(float dt) {
  for (Trader& t : traders) {
    easeToward(t, dt);
    t.walkPhase = std::fmod(t.walkPhase + dt * t.gait * 2.6f, 402.12387f);
  }
}

}  // namespace game
