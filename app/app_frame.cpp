// App: the frame step.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "app/app.h"
#include "platform/log.h"
#include "platform/stop_signals.h"

namespace {

// The longest a frame waits for a world being built.
constexpr int kWorldWaitMs = 200;

double msSince(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count()) / 1e6;
}

}  // namespace

void App::frameStep(const window::Frame& frame) {
  using Clock = std::chrono::steady_clock;
  const float dt = frame.clampedDt;

  // 1. Time and the frame's timing record.
  time += dt;
  perf.timing.remeshMs = 0;
  perf.timing.remeshed = 0;
  played->meshes.newFrame();
  perf.timing.eventMs = (frame.now - frame.beforePoll) * 1000.0;

  // 2-4. The menus' session and its host token.
  const auto t0 = Clock::now();
  pumpSession();
  if (session && session->hostToken() != runState.hostToken) {
    runState.hostToken = session->hostToken();
    writeSettings();
  }
  const auto t1 = Clock::now();
  perf.timing.netMs = msSince(t0, t1);

  // 5-6. The game update. While a world is being built on the pool the
  // frame waits for it a while first (the loading screen still draws a few
  // times a second), so that it is entered as soon as it is ready.
  if (game && game->localSlot < 0 && (runState.worldStartPending || mode == 1))
    game->awaitPendingWorld(std::chrono::milliseconds(kWorldWaitMs));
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
  if (runState.lobbySeconds > 0.0f && lobbyGathering && !runState.worldStartPending) {
    runState.lobbySeconds -= dt;
    if (runState.lobbySeconds <= 0.0f && menus.hooks.hostPlay) menus.hooks.hostPlay();
  }

  // A world start whose load failed goes back to the menus with its reason:
  // a solo start to the title as the game said it, a lobby to the host page
  // in capitals, its players still gathered.
  if (runState.worldStartPending && game && !game->worldStartFailure.empty()) {
    runState.worldStartPending = false;
    const std::string failure = game->worldStartFailure;
    if (game->session == nullptr) {
      game->reset();
      menus.openMain();
      menuState.setStatus(failure);
    } else {
      game->worldStartFailure.clear();
      menus.openMain();
      menus.push(9004, -1);
      menuState.setStatus(ui::upperCase(failure));
    }
  }

  // 10. A world this game started, once its local slot exists.
  if (runState.worldStartPending && game && game->localSlot >= 0) {
    runState.worldStartPending = false;
    applyStartOptions();
  }

  // 11. Waiting for a world while joining.
  if (mode == 1 && game) {
    if (game->localSlot >= 0) {
      applyStartOptions();
    } else if (!game->awaitingWorld()) {
      menuState.setStatus(game->messages.empty() ? "connection failed" : game->messages.back().text);
      leaveWorld();
    }
  }
  const auto t3 = Clock::now();
  perf.timing.menusMs = msSince(t2, t3);

  // 13. In a world.
  if (mode == 2 && game) {
    if (game->localSlot < 0) {
      menuState.setStatus(game->messages.empty() ? "disconnected" : game->messages.back().text);
      leaveWorld();
    } else {
      gameStep(dt);
    }
  }
  const auto t4 = Clock::now();

  // 15-16. The --shot capture two frames before the limit, then drawing.
  if (!options.shotPath.empty() && options.frameLimit >= 0 && runState.frameCount + 2 == options.frameLimit) {
    renderer.requestScreenshot(options.shotPath);
  }
  renderFrame();
  const auto t5 = Clock::now();

  // 17-18. Frame interval and the performance logs.
  double interval = frame.dt;
  if (perf.timing.haveLastFrameEnd) {
    interval = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t5 - perf.timing.lastFrameEnd).count()) / 1e9;
  }
  perf.timing.haveLastFrameEnd = true;
  perf.timing.lastFrameEnd = t5;
  if (runState.frameCount >= 2) {
    PerfLogs::Frame measured;
    measured.seconds = interval;
    measured.now = frame.now;
    measured.updateMs = msSince(t1, t2);
    measured.stepMs = msSince(t3, t4);
    measured.drawMs = msSince(t4, t5);
    measured.gatherMs = played->frame.gatherMs();
    measured.inWorld = mode == 2;
    measured.seated = game && game->localSlot >= 0;
    if (measured.seated) {
      measured.creatures = static_cast<int>(game->world.creatures.size());
      for (const auto& p : game->players) measured.players += p.inUse ? 1 : 0;
    }
    measured.position = played->view.position();
    if (game) {
      measured.hasGame = true;
      measured.pileMs = game->pileStepMs;
      measured.movingPebbles = game->pebblesAwake;
      measured.pileSteps = game->pebbleSteps;
    }
    measured.visibleChunks = played->frame.visibleChunks();
    measured.chunkMeshes = played->meshes.chunkMeshes().slots.size();
    perf.tick(measured, renderer);
  }

  // 19. The frame limit.
  ++runState.frameCount;
  if (options.frameLimit >= 0 && runState.frameCount >= options.frameLimit) window.requestClose();

  // A stop signal closes the game as the window's close button does: the
  // shut-down saves the world.
  if (const int signal = platform::stopSignal(); signal != 0 && !runState.stopSignalSeen) {
    runState.stopSignalSeen = true;
    std::cout << platform::stopSignalName(signal) << " received: closing\n";
    window.requestClose();
  }
}

