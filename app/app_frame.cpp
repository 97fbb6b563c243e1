// App: the frame step, leaving a world and world entry.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "app/app.h"
#include "game/cave_in_spot.h"
#include "game/host_setups.h"
#include "platform/log.h"
#include "platform/stop_signals.h"

namespace {

double msSince(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count()) / 1e6;
}

}  // namespace

void App::frameStep(const window::Frame& frame) {
  using Clock = std::chrono::steady_clock;
  const float dt = frame.clampedDt;

  // 1. Time and the frame's timing record.
  time += dt;
  timing.remeshMs = 0;
  timing.remeshed = 0;
  chunkMeshes.meshedChunks = 0;
  timing.eventMs = (frame.now - frame.beforePoll) * 1000.0;

  // 2-4. The menus' session and its host token.
  const auto t0 = Clock::now();
  pumpSession();
  if (session && session->hostToken() != hostToken) {
    hostToken = session->hostToken();
    writeSettings();
  }
  const auto t1 = Clock::now();
  timing.netMs = msSince(t0, t1);

  // 5-6. The game update.
  if (game) game->update(dt);
  const auto t2 = Clock::now();

  // 7. The result of a screenshot taken last frame.
  std::string shot = std::move(renderer.lastScreenshotPath);
  renderer.lastScreenshotPath.clear();
  if (!shot.empty()) {
    if (renderer.lastScreenshotOk) {
      if (game) game->addSystemLine("Screenshot saved: screenshots/" + std::filesystem::path(shot).filename().string());
    } else {
      const std::string failed = "Screenshot failed: could not write " + shot;
      if (game) game->addSystemLine(failed);
      std::cerr << platform::printableText(failed) << "\n";
    }
  }

  // 8. Menus, update status and ambience.
  updateMenus();
  audioTick(dt);

  // 9. The lobby countdown.
  const bool lobbyGathering =
      game && ((game->isHost && game->inLobby) || (!game->isHost && !game->lobby.empty() && game->localSlot < 0));
  if (lobbySeconds > 0.0f && lobbyGathering && !worldStartPending) {
    lobbySeconds -= dt;
    if (lobbySeconds <= 0.0f && menus.hooks.hostPlay) menus.hooks.hostPlay();
  }

  // 10. A world this game started, once its local slot exists.
  if (worldStartPending && game && game->localSlot >= 0) {
    worldStartPending = false;
    applyStartOptions();
  }

  // 11. Waiting for a world while joining.
  if (mode == 1 && game) {
    if (game->localSlot >= 0) {
      applyStartOptions();
    } else if (!game->awaitingWorld()) {
      statusText = game->messages.empty() ? "connection failed" : game->messages.back().text;
      leaveWorld();
    }
  }
  const auto t3 = Clock::now();
  timing.menusMs = msSince(t2, t3);

  // 13. In a world.
  if (mode == 2 && game) {
    if (game->localSlot < 0) {
      statusText = game->messages.empty() ? "disconnected" : game->messages.back().text;
      leaveWorld();
    } else {
      gameStep(dt);
    }
  }
  const auto t4 = Clock::now();

  // 15-16. The --shot capture two frames before the limit, then drawing.
  if (!options.shotPath.empty() && options.frameLimit >= 0 && frameCount + 2 == options.frameLimit) {
    renderer.requestScreenshot(options.shotPath);
  }
  renderFrame();
  const auto t5 = Clock::now();

  // 17-18. Frame interval and the performance logs.
  double interval = frame.dt;
  if (timing.haveLastFrameEnd) {
    interval = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t5 - timing.lastFrameEnd).count()) / 1e9;
  }
  timing.haveLastFrameEnd = true;
  timing.lastFrameEnd = t5;
  perfTick(interval, frame.now, msSince(t1, t2), msSince(t3, t4), msSince(t4, t5));

  // 19. The frame limit.
  ++frameCount;
  if (options.frameLimit >= 0 && frameCount >= options.frameLimit) window.requestClose();

  // A stop signal closes the game as the window's close button does: the
  // shut-down saves the world.
  if (const int signal = platform::stopSignal(); signal != 0 && !stopSignalSeen) {
    stopSignalSeen = true;
    std::cout << platform::stopSignalName(signal) << " received: closing\n";
    window.requestClose();
  }
}

void App::leaveWorld() {
  // Leaving saves a hosted world and says so, as closing the game does; a
  // save that failed is shown on the title, so the player knows the world
  // on disk is older than the one just left.
  std::string saveError;
  const bool saved = saveHostedWorld(&saveError);
  if (game) game->reset();
  chunkMeshes.meshesReady = false;
  chunkMeshes.colliders.clear();
  chunkMeshes.takenLumps.clear();
  chunkMeshes.pendingChunks.clear();
  if (session && session->state() != net::SessionState::Closed) session->close();
  mode = 0;
  window.setMouseCaptured(false);
  placing = 0;
  boardOpen = false;
  chatOpen = false;
  chatLine.clear();
  if (!(menus.isOpen() && menus.atTitle)) menus.openMain();
  if (!saved) statusText = "COULD NOT SAVE THE WORLD: " + ui::upperCase(saveError);
}

void App::applyStartOptions() {
  // 1-4. View reset, a teleport the world asked for, the start view.
  position = glm::vec3(0.0f);
  mode = 2;
  chunkMeshes.meshesReady = false;
  // What the view carried over from the last world starts afresh.
  onGround = false;
  supportKind = -1;
  crouching = false;
  shakeAmplitude = 0.0f;
  placing = 0;
  if (game && game->pendingTeleport) position = *game->pendingTeleport;
  if (game) game->pendingTeleport.reset();
  yaw = options.startYaw;
  pitch = options.startPitch;
  if (options.startPositionGiven) {
    position = options.startPosition;
    options.startPositionGiven = false;
  }
  // 5. The developer cave-in: the nearest room to bring down, watched from
  // a place 5 m off.
  if (options.caveInStart >= 0.0) {
    options.caveInStart = time;
    caveInElapsed = 0.0;
    caveInPoint = position + glm::vec3(-3.0f * std::sin(yaw), 0.0f, -3.0f * std::cos(yaw));
    game::CaveInSpot spot;
    if (game && game::findCaveInSpot(game->world.grid, position, spot)) {
      caveInPoint = spot.point;
      position = spot.stand;
      game::faceToward(position + glm::vec3(0.0f, 1.55f, 0.0f), caveInPoint + glm::vec3(0.0f, 2.2f, 0.0f), yaw, pitch);
      std::cout << "--cave-in: at " << position.x << "," << position.y << "," << position.z << ", the cave-in at "
                << caveInPoint.x << "," << caveInPoint.y << "," << caveInPoint.z << "\n";
    } else {
      std::cout << "--cave-in: no room near, 3 m ahead\n";
    }
  }
  // 6. The face of the ore --goto-ore names.
  if (game && options.gotoOre != 0) {
    game::OreFace face;
    if (game::findOreFace(game->world.grid, options.gotoOre, position, face)) {
      const glm::vec3 ore = (glm::vec3(face.ore) + 0.5f) * game::kCellSize;
      position = face.standAt;
      game::faceToward(position + glm::vec3(0.0f, 1.55f, 0.0f), ore, yaw, pitch);
      std::cout << "--goto-ore: at " << position.x << "," << position.y << "," << position.z << " facing the ore at "
                << ore.x << "," << ore.y << "," << ore.z << "\n";
    } else {
      std::cout << "--goto-ore: no open face of it\n";
    }
  }
  // The swing and the dig feedback of the last world are gone.
  swing = game::DigSwing{};
  digFx = render::DigEffects{};
  packFullNoted = false;
  hasTarget = false;
  targetWear = 0.0f;
  // The local body starts here, at rest, with the cage as it is now.
  velocity = glm::vec3(0.0f);
  heldRope = -1;
  mover = game::LocalMovement{};
  mover.place(position);
  if (game) mover.lastCageHeight = game->lift.cageY;
  mover.walkTimer = options.walkSeconds;
  walkStart = position;
  options.walkSeconds = 0.0f;
  thirdPerson = options.thirdPerson;
  autoPickup = settings.autoPickup;
  // 7. The host's pose, then its developer set-ups.
  if (game && game->isHost) {
    game->setLocalPose(position, yaw, pitch, 0);
    game::applyHostSetUps(*game, {options.hourOverride, options.pickaxeTierOverride, options.lampTierOverride});
    if (options.debugTown) game->debugSetUpTown();
    if (options.debugFullPack) game::fillPackWithCoal(*game);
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
    options.openBoardAtStart = false;
    options.openCraftAtStart = false;
  } else {
    if (!options.noMouse) window.setMouseCaptured(true);
    cursorValid = false;
  }
}

void App::applyCheats() {
  const bool allowed = menus.devEnabled && settings.cheats;
  if (!allowed) freeFlight = false;
  // A host honours other players' cheat flags only when it allows cheats itself.
  if (game) game->setCheatsAllowed(allowed);
  if (!game || game->localSlot < 0) return;
  if (allowed) {
    game->sendCheatFlags(settings.cheatInvincible, settings.cheatLight);
  } else {
    game->sendCheatFlags(false, false);
  }
}
