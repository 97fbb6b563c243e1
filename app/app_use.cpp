// App: the use key and the placing keys. The use key walks a fixed list of
// what is in reach and does the first that holds; R, T, Z and C find where a
// rope, a support, a plank or a torch goes and ask the host for it. The
// rules are game/use_targets.* and player/placing.*; this is the glue.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "game/lift_controls.h"
#include "game/use_targets.h"
#include "platform/log.h"
#include "player/items.h"
#include "player/placing.h"
#include "town/lift.h"

void App::dumpUseState() const {
  const glm::vec3 p = played->view.position;
  const int level = game->world.town.liftLevel;
  const float cageY = game->lift.cageY;
  const bool cage = level >= 1 && std::fabs(p.x) < 1.95f && std::fabs(p.z) < 1.95f && std::fabs(p.y - cageY) < 1.5f;
  const bool crank = level >= 1 && std::fabs(p.y) < 2.0f && std::hypot(p.x - 1.25f, p.z + 3.5f) < 1.4f;
  float nearestDrop = 99.0f;
  for (const game::Pile& pile : game->world.piles) {
    nearestDrop = std::min(nearestDrop, glm::distance(p + glm::vec3(0.0f, 0.5f, 0.0f), pile.position));
  }
  // No animal-in-front or door-in-reach test is in this build yet: the line
  // says "none" and -1 for them.
  char line[768];
  std::snprintf(line, sizeof line,
                "use: E at (%.2f, %.2f, %.2f), the prompt \"%s\"; animal in front: %s; lift level %d at %.2f%s, bell %d, "
                "cage %d, crank %d, hitch %d, nearest drop %.1f m, storehouse %d, door %d",
                p.x, p.y, p.z, platform::printableText(played->hud.prompt).c_str(), "none", level, cageY,
                game->lift.tipping() ? " (crate tipping)" : "", game->liftStationAt(p, 0.0f), cage ? 1 : 0,
                crank ? 1 : 0, game::whimHitchCount(*game, p), nearestDrop, atTipSpot() ? 1 : 0, -1);
  std::cout << line << "\n";
}

void App::useAction() {
  if (!game || game->localSlot < 0) return;
  dumpUseState();
  const game::Player& me = game->localPlayer();
  if (me.down) return;
  if (me.carriedBy >= 0) {
    game->requestGetDown();
    return;
  }
  if (me.carrying >= 0) {
    if (played->view.heldRope >= 0) {
      played->view.heldRope = -1;
    } else if (const int rope = nearestRope(played->view.position, ropeList(), 1.1f); rope >= 0) {
      played->view.heldRope = rope;
    } else {
      game->requestPutDown();
    }
    return;
  }
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = game->players[static_cast<std::size_t>(slot)];
    if (slot == game->localSlot || !p.inUse || !p.down || p.carriedBy >= 0) continue;
    if (glm::distance(p.shownPosition, played->view.position) < 2.5f) {
      game->requestCarry(slot);
      return;
    }
  }
  if (const int index = game::nearestPileIndex(game->world.piles, played->view.position); index >= 0) {
    const game::Pile& pile = game->world.piles[static_cast<std::size_t>(index)];
    if (game::isOrePile(pile) && game::storableLoad(me.pack) >= game->packCapacity()) {
      const std::string line = game::ledLoadLine(*game, pile);
      if (!line.empty()) {
        game->addMessage(line);
        game->sendTakeFromPile(static_cast<std::int32_t>(pile.id));
        return;
      }
    }
    game->sendRecoverPack(static_cast<std::int32_t>(pile.id));
    return;
  }
  if (played->view.heldRope >= 0) {
    played->view.heldRope = -1;
    return;
  }
  if (const int rope = nearestRope(played->view.position, ropeList(), 1.1f); rope >= 0) {
    played->view.heldRope = rope;
    return;
  }
  if (const std::uint32_t plank = plankInReach(); plank != 0) {
    game->sendUse46(static_cast<std::int32_t>(plank));
    return;
  }
  // The animals and the Corral's bench join here with the creatures.
  if (nearBenchOf(static_cast<int>(town::Building::Forge))) {
    game->requestForgePickaxe();
    return;
  }
  if (nearBenchOf(static_cast<int>(town::Building::LampMaker))) {
    openCraftBoard();
    return;
  }
  if (atTipSpot() && !broughtCounts().empty()) {
    game->sendTipIntoStock();
    return;
  }
  if (nearBenchOf(static_cast<int>(town::Building::Infirmary))) {
    game->requestTreatment();
    return;
  }
  // While the crate tips, nothing at the cage or the shaft.
  if (game->lift.tipping() && (inLiftCage() || std::hypot(played->view.position.x, played->view.position.z) < 4.5f)) return;
  if (inLiftCage() && game::storableLoad(me.pack) > 0) {
    game->requestLoadCrate();
    return;
  }
  if (useLift()) return;
  if (const int site = siteUnderCrosshair(); site >= 0 && played->marking.placing != 1) {
    game->sendUse53(site);
    return;
  }
  if (const int slot = playerInFront(); slot >= 0) {
    game->sendHoldStart(slot);
    played->view.liftHoldActive = true;
  }
}

std::uint32_t App::plankInReach() const {
  if (!game || game->world.planks.empty()) return 0;
  return game::plankUnderRay(game->world.grid, game->world.planks, eyePosition(), lookDirection(),
                             tuning->get("player.reach", 3.5f));
}

int App::playerInFront() const { return game ? game::playerInFront(*game, eyePosition(), lookDirection()) : -1; }

bool App::atTipSpot() const { return game && game::atTipSpot(*game, played->view.position); }

game::ItemCounts App::broughtCounts() const {
  return game ? game::broughtCounts(*game, std::max(game->localSlot, 0)) : game::ItemCounts{};
}

int App::storehouseSpotInReach() const {
  if (!game) return -1;
  return game::storehouseSpotAt(*game, played->view.position, eyePosition(), lookDirection(), tuning->get("player.reach", 3.5f));
}

void App::placeRope() {
  if (!game || game->localSlot < 0 || game->localPlayer().pack[game::ItemKind::Rope] == 0) return;
  const auto spot = game::findRopeSpot(game->world.grid, played->view.position, played->view.yaw, tuning->get("rope.length", 24.0f));
  if (spot) game->requestRope(spot->top, spot->length);
}

void App::placeSupport() {
  if (!game || game->localSlot < 0 || game->localPlayer().pack[game::ItemKind::Support] == 0) return;
  const auto spot = game::findSupportSpot(game->world.grid, eyePosition(), lookDirection(), tuning->get("player.reach", 3.5f));
  if (spot) game->sendPlaceAt(*spot);
}

void App::placePlank() {
  if (!game || game->localSlot < 0 || game->localPlayer().pack[game::ItemKind::Plank] == 0) return;
  if (!played->view.onGround || played->view.heldRope >= 0) return;
  const auto spot = game::findPlankSpot(game->world.grid, played->view.position, played->view.yaw);
  if (!spot) {
    game->addMessage("no room for a plank there: face open ground or a gap");
    return;
  }
  game->sendPlacePlank(spot->position, spot->alongZ);
}

void App::placeTorch() {
  if (!game || game->localSlot < 0) return;
  const game::ItemCounts& pack = game->localPlayer().pack;
  bool hay;
  if (played->hud.selectedItem == static_cast<int>(game::ItemKind::HayTorch) && pack[game::ItemKind::HayTorch] > 0) {
    hay = true;
  } else if (pack[game::ItemKind::PitchTorch] > 0) {
    hay = false;
  } else if (pack[game::ItemKind::HayTorch] > 0) {
    hay = true;
  } else {
    return;
  }
  buildColliders(played->view.colliderBoxes, played->view.colliderCapsules);
  const auto spot = game::findTorchSpot(game->world.grid, played->view.colliderBoxes, eyePosition(), lookDirection(),
                                        tuning->get("player.reach", 3.5f));
  if (spot) game->requestLightTorch(spot->point, spot->normal, hay);
}
