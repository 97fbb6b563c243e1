// Ropes, supports, torches and planks: the host's answers to a player who
// sets one into the world or takes a plank up again. The handler checks the
// pack and the reach, takes the item and sends the event; every peer adds
// the thing when it applies that event (events.cpp).
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "game/game.h"
#include "player/items.h"
#include "player/placing.h"

namespace game {

bool Game::handleFixtureAction(std::uint8_t code, int slot, net::Reader& reader) {
  Player& p = players[slot];
  const glm::vec3 eye = p.position + glm::vec3(0.0f, 1.55f, 0.0f);
  const float reach = tuning->get("player.reach", 3.5f) + 1.5f;
  auto within = [&eye](const glm::vec3& point, float most) { return glm::distance(eye, point) <= most; };
  auto takeOne = [&](ItemKind kind) {
    p.pack[kind] = static_cast<std::uint16_t>(p.pack[kind] - 1);
    sendPlayerPack(slot);
  };

  switch (static_cast<ActionCode>(code)) {
    case ActionCode::PlaceSupport: {
      Support support;
      support.position = reader.readFiniteVec3();
      if (!reader.ok || p.pack[ItemKind::Support] == 0 || !within(support.position, reach)) return true;
      // A support in the air would hold up nothing and switch off the cave-in
      // check around it.
      if (!supportStandsAt(world.grid, support.position)) return true;
      takeOne(ItemKind::Support);
      support.id = world.nextId++;
      net::Writer w = eventMessage(EventCode::SupportAdded);
      support.write(w);
      broadcastEvent(w);
      return true;
    }
    case ActionCode::HangRope: {
      Rope rope;
      rope.top = reader.readFiniteVec3();
      rope.length = reader.readFiniteF32();
      if (!reader.ok || p.pack[ItemKind::Rope] == 0 || !within(rope.top, reach + 1.0f)) return true;
      rope.length = clampRopeLength(rope.length, tuning->get("rope.length", 24.0f));
      takeOne(ItemKind::Rope);
      rope.id = world.nextId++;
      net::Writer w = eventMessage(EventCode::RopeAdded);
      rope.write(w);
      broadcastEvent(w);
      return true;
    }
    case ActionCode::LightTorch: {
      Torch torch;
      torch.point = reader.readFiniteVec3();
      const glm::vec3 normal = reader.readFiniteVec3();
      torch.hay = reader.readU8() != 0;
      const ItemKind kind = torch.hay ? ItemKind::HayTorch : ItemKind::PitchTorch;
      if (!reader.ok || p.pack[kind] == 0 || !within(torch.point, reach)) return true;
      const float length = glm::length(normal);
      torch.normal = length > 0.01f ? normal / length : glm::vec3(0.0f, 1.0f, 0.0f);
      torch.burnLeft = torch.hay ? tuning->get("hay_torch.seconds", 240.0f) : tuning->get("torch.seconds", 1200.0f);
      takeOne(kind);
      torch.id = world.nextId++;
      net::Writer w = eventMessage(EventCode::TorchPlaced);
      torch.write(w);
      broadcastEvent(w);
      return true;
    }
    case ActionCode::PlacePlank: {
      Plank plank;
      plank.centre = reader.readFiniteVec3();
      plank.alongZ = reader.readU8() & 1;
      if (!reader.ok || p.pack[ItemKind::Plank] == 0 || !within(plank.centre, reach + 2.5f)) return true;
      takeOne(ItemKind::Plank);
      plank.id = world.nextId++;
      net::Writer w = eventMessage(EventCode::PlankPlaced);
      plank.write(w);
      broadcastEvent(w);
      return true;
    }
    case ActionCode::TakeUpPlank: {
      const std::uint32_t id = static_cast<std::uint32_t>(reader.readI32());
      if (!reader.ok) return true;
      const auto plank = std::find_if(world.planks.begin(), world.planks.end(), [id](const Plank& q) { return q.id == id; });
      // A pack already at the count limit leaves the plank where it lies.
      if (plank == world.planks.end() || !within(plank->centre, reach + 1.25f) ||
          p.pack[ItemKind::Plank] >= kMaxItemCount) {
        return true;
      }
      p.pack[ItemKind::Plank] = static_cast<std::uint16_t>(p.pack[ItemKind::Plank] + 1);
      sendPlayerPack(slot);
      net::Writer w = eventMessage(EventCode::PlankRemoved);
      w.putI32(static_cast<std::int32_t>(id));
      broadcastEvent(w);
      return true;
    }
    default: return false;
  }
}

}  // namespace game
