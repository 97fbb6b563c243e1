// App: entering a world and leaving it. The world's record is made afresh on
// entering, after the start options and the host's set-ups are applied, and
// dropped on leaving, after a hosted world is saved.
#include <cmath>
#include <iostream>

#include "app/app.h"
#include "game/cave_in_spot.h"
#include "game/host_setups.h"
#include "platform/log.h"

void App::leaveWorld() {
  // Leaving saves a hosted world and says so, as closing the game does; a
  // save that failed is shown on the title, so the player knows the world
  // on disk is older than the one just left.
  std::string saveError;
  const bool saved = saveHostedWorld(&saveError);
  if (game) game->reset();
  dropPlayedWorld();
  if (session && session->state() != net::SessionState::Closed) session->close();
  mode = 0;
  window.setMouseCaptured(false);
  if (!(menus.isOpen() && menus.atTitle)) menus.openMain();
  if (!saved) menuState.setStatus("COULD NOT SAVE THE WORLD: " + platform::printableText(ui::upperCase(saveError)));
}

void App::applyStartOptions() {
  // 1-4. A fresh record of the world, a teleport the world asked for, the
  // start view.
  dropPlayedWorld();
  mode = 2;
  // Turns the view from the eye over `feet` toward `target`.
  auto faceFrom = [this](const glm::vec3& feet, const glm::vec3& target) {
    float yaw = played->view.yaw(), pitch = played->view.pitch();
    game::faceToward(feet + glm::vec3(0.0f, 1.55f, 0.0f), target, yaw, pitch);
    played->view.setLook(yaw, pitch);
  };
  if (game && game->pendingTeleport) played->view.placeAt(*game->pendingTeleport);
  if (game) game->pendingTeleport.reset();
  played->view.setLook(options.startYaw, options.startPitch);
  if (options.startPositionGiven) {
    played->view.placeAt(options.startPosition);
    options.startPositionGiven = false;
  }
  // 5. The developer cave-in: the nearest room to bring down, watched from
  // a place 5 m off.
  if (options.caveInStart >= 0.0) {
    options.caveInStart = time;
    played->shows.aimCaveIn(played->view.position() + glm::vec3(-3.0f * std::sin(played->view.yaw()), 0.0f, -3.0f * std::cos(played->view.yaw())));
    game::CaveInSpot spot;
    if (game && game::findCaveInSpot(game->world.grid, played->view.position(), spot)) {
      played->shows.aimCaveIn(spot.point);
      played->view.placeAt(spot.stand);
      faceFrom(spot.stand, played->shows.caveInPoint() + glm::vec3(0.0f, 2.2f, 0.0f));
      std::cout << "--cave-in: at " << played->view.position().x << "," << played->view.position().y << "," << played->view.position().z << ", the cave-in at "
                << played->shows.caveInPoint().x << "," << played->shows.caveInPoint().y << "," << played->shows.caveInPoint().z << "\n";
    } else {
      std::cout << "--cave-in: no room near, 3 m ahead\n";
    }
  }
  // 6. The face of the ore --goto-ore names.
  if (game && options.gotoOre != 0) {
    game::OreFace face;
    if (game::findOreFace(game->world.grid, options.gotoOre, played->view.position(), face)) {
      const glm::vec3 ore = (glm::vec3(face.ore) + 0.5f) * game::kCellSize;
      played->view.placeAt(face.standAt);
      faceFrom(face.standAt, ore);
      std::cout << "--goto-ore: at " << played->view.position().x << "," << played->view.position().y << "," << played->view.position().z << " facing the ore at "
                << ore.x << "," << ore.y << "," << ore.z << "\n";
    } else {
      std::cout << "--goto-ore: no open face of it\n";
    }
  }
  // The local body starts here, at rest, with the cage as it is now.
  played->view.enter(game ? std::optional<float>(game->lift.cageY) : std::nullopt, options.walkSeconds);
  options.walkSeconds = 0.0f;
  played->view.setThirdPerson(options.thirdPerson);
  played->view.setAutoPickup(settings.autoPickup);
  // 7. The host's pose, then its developer set-ups.
  if (game && game->isHost) {
    game->setLocalPose(played->view.position(), played->view.yaw(), played->view.pitch(), 0);
    game::applyHostSetUps(*game, {options.hourOverride, options.pickaxeTierOverride, options.lampTierOverride});
    if (options.debugTown) game->debugSetUpTown();
    if (options.debugAnimals) {
      const glm::vec3& at = played->view.position();
      const float yaw = played->view.yaw();
      game->debugSetUpScene({at.x - 2.4f * std::sin(yaw), at.y, at.z - 2.4f * std::cos(yaw)});
    }
    if (options.debugWhim) game->debugSetUpWhim();
    if (options.debugFullPack) game::fillPackWithCoal(*game);
    // A trader waiting by the lift with its alpacas.
    if (options.debugTrader) game->debugTraderArrives(true);
  }
  // 8. Cheats.
  applyCheats();
  // 9. The auto pick-up setting, which the host keeps per player.
  if (game && game->localSlot >= 0) game->requestAutoPickup(settings.autoPickup);
  // 10. Pause instead of taking the mouse.
  if (options.pauseAtStart) {
    options.pauseAtStart = false;
    menus.openPause();
    return;
  }
  // 12. Take the mouse.
  if (options.openBoardAtStart || options.openCraftAtStart) {
    if (options.openCraftAtStart) {
      openCraftBoard();
    } else {
      openBoard();
    }
    options.openBoardAtStart = false;
    options.openCraftAtStart = false;
  } else {
    if (!options.noMouse) window.setMouseCaptured(true);
    played->view.forgetCursor();
  }
}

void App::dropPlayedWorld() {
  // The renderer's meshes of the world go back to it; the world's other
  // state goes with its record, and a fresh one stands in until the next.
  played->meshes.release(renderer);
  played = std::make_unique<PlayedWorld>();
  applyHitEffectSwitches();
}

void App::applyHitEffectSwitches() {
  render::DigEffects& fx = played->shows.dig();
  fx.flashOn = runState.hitFlashOn;
  fx.sparksOn = runState.hitSparksOn;
  fx.dustOn = runState.hitDustOn;
  fx.chipsOn = runState.hitChipsOn;
}

void App::applyCheats() {
  const bool allowed = menus.devEnabled && settings.cheats;
  if (!allowed) played->view.setFreeFlight(false);
  // A host honours other players' cheat flags only when it allows cheats itself.
  if (game) game->setCheatsAllowed(allowed);
  if (!game || game->localSlot < 0) return;
  if (allowed) {
    game->sendCheatFlags(settings.cheatInvincible, settings.cheatLight);
  } else {
    game->sendCheatFlags(false, false);
  }
}

bool App::saveHostedWorld(std::string* error) {
  if (!game || !game->isHost || game->localSlot < 0 || game->savePath.empty()) return true;
  std::string why;
  if (game->saveWorld(&why)) {
    std::cout << "saved " << platform::printableText(game->savePath) << "\n";
    return true;
  }
  std::cout << "save failed: " << platform::printableText(why) << "\n";
  if (error) *error = why;
  return false;
}
