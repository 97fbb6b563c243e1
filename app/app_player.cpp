// App: the local player's half of the game: the game step and its stages in
// their fixed order, the movement glue and the chat line's slash commands. The rules live in player/ and game/.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/app.h"
#include "game/cave_in_spot.h"
#include "platform/gfx/clipboard.h"
#include "player/items.h"
#include "ui/use_prompt.h"
#include "world/world_hash.h"

// ---------------------------------------------------------------------------
// The game step
// ---------------------------------------------------------------------------

void App::gameStep(float dt) {
  // The order matters: mouse look comes before movement, movement before the pose sent to the
  // host, and the prompt last, so that it describes the state the other stages left behind.
  caveInTimeline(dt);  // 1
  doorsStep(dt);       // 2
  townNotices();
  // 3. A placement the world or the host left for the local player.
  if (game->pendingTeleport) {
    // Applied before the mesh, mouse and movement stages, so they work from the new place, then
    // reset so it happens once.
    played->view.teleport(*game->pendingTeleport);
    game->pendingTeleport.reset();
  }
  // 4. Meshes.
  syncMeshes();
  boardStep();  // 5
  // 6. Click latch.
  const bool leftDown = window.isMouseDown(GLFW_MOUSE_BUTTON_LEFT);
  // Runs before the capture test below, which reads clickConsumed, so the latch reflects the
  // button as it is now.
  played->view.releaseClick(leftDown);
  // 7. Taking the mouse with a click.
  played->board.releaseHeldClick(leftDown);
  // The mouse is taken only by a click that nothing else has claimed: the board and menus must be
  // closed, and a press still held from the board or already consumed does not count.
  if (!options.noMouse && !played->board.board().isOpen() && !played->board.clickHeldAfterBoard() && !played->view.clickConsumed() &&
      !menus.isOpen() && !window.isMouseCaptured() && leftDown) {
    window.setMouseCaptured(true);
    // Drops the free pointer's last position, so the jump to the captured cursor does not turn the
    // view.
    played->view.forgetCursor();
  }
  // 8. Mouse look. The window system holds a captured cursor only while the
  // window has the focus: it lets it go when the focus leaves, reports where
  // the free pointer goes, and takes it back when the focus returns, so a
  // position read across a change of focus is no movement of the mouse, and
  // turned the view by however far the pointer lay from the held cursor.
  double cx = 0, cy = 0;
  window.cursorPos(cx, cy);
  if (window.isFocused())
    played->view.mouseLook(window.isMouseCaptured(), cx, cy, static_cast<double>(settings.mouseSensitivity));
  else
    played->view.forgetCursor();
  downAndGettingUp(dt);  // 9
  backToTownStep(dt);    // 10
  movePlayer(dt);        // 11
  // 12. The pose the game sends to the host.
  const auto& ropes = game->world.ropes;
  // heldRope is an index into the rope list, negative when no rope is held, but the pose carries
  // the rope's id. An index past the end of the list, like no rope at all, sends 0.
  const std::int32_t ropeId =
      played->view.heldRope() >= 0 && static_cast<std::size_t>(played->view.heldRope()) < ropes.size() ? static_cast<std::int32_t>(ropes[played->view.heldRope()].id) : 0;
  game->setLocalPose(played->view.position(), played->view.yaw(), played->view.pitch(), ropeId);
  reachAndSwing(dt);  // 13
  swingNotices();     // 14
  blowSounds();       // 15
  liftBellSounds();
  digNotices();       // 16
  effectRecords(dt);  // 17
  // Asks only while the local switch and the player's record in the game differ, so the requests
  // stop once the two agree.
  packNoteReset();    // 18
  // 19. Auto pick-up.
  if (played->view.autoPickup() != (game->localPlayer().autoPickup != 0)) game->requestAutoPickup(played->view.autoPickup());
  particlesStep(dt);      // 20
  flyingPiecesStep(dt);   // 21
  chipsStep(dt);          // 22
  dustPuffsStep(dt);      // 23
  hitFlashesStep(dt);     // 24
  markingOut();           // 25-26
  liftHoldTick(dt);       // 27
  liftingTeammate();      // 28
  stockTakeStep(dt);      // 29
  rebuildPrompt();        // 30
}

// The developer cave-in's sequence: tremors growing toward the collapse at
// 11 s, with screenshots along the way when --shot names a file.
void App::caveInTimeline(float dt) {
  // A negative start time means the sequence is off, and it runs only for the host.
  if (options.caveInStart < 0.0 || !game->isHost) return;
  // From where the last frame ended, so a frame boundary that the float run
  // time rounds either way neither skips a step nor fires it twice.
  const double e = static_cast<double>(time) - options.caveInStart;
  const double e0 = played->shows.caveInSpan(e, dt);
  for (const game::CaveInStep& step : game::caveInStepsDue(e0, e)) {
    // A step with a negative level causes no tremor; it may still take a screenshot.
    if (step.level >= 0.0f) game->debugCaveIn(played->shows.caveInPoint(), step.level);
    if (step.shot && !options.shotPath.empty()) {
      const std::filesystem::path shot(options.shotPath);
      // Puts the step's number before the extension: shots/cave.png with shot number 2 becomes
      // shots/cave_2.png.
      const std::string name = shot.stem().string() + "_" + std::to_string(step.shotNumber) + shot.extension().string();
      renderer.requestScreenshot((shot.parent_path() / name).string());
    }
    std::cout << "--cave-in: " << step.t << " s";
    if (step.level >= 0.0f) {
      char level[32];
      std::snprintf(level, sizeof level, "%f", static_cast<double>(step.level));
      std::cout << " level " << level;
    }
    std::cout << "\n";
    // What the collapse sent, as a fingerprint of the cells it left: two
    // runs of one seed and place print the same.
    if (step.level >= 1.0f) {
      std::cout << "--cave-in: roof down, world hash " << game::hashText(game::cellsHash(game->world.grid)) << "\n";
    }
  }
}

// What the frame's effects need to know of the view, and where their sounds go.
render::EffectFrame App::effectFrame() {
  render::EffectFrame at;
  at.grid = &game->world.grid;
  at.time = time;
  at.frame = runState.frameCount;
  at.eye = eyePosition();
  at.feet = played->view.position();
  // The effects name a kind of sound, and this picks one of its takes; the boom has a single
  // sound. The callback uses this App, so the frame must not outlive it.
  at.play = [this](render::EffectSound sound, const glm::vec3& where, float volume, float pitch) {
    switch (sound) {
      case render::EffectSound::Creak: playAt(pickTake(sounds.creakTakes), where, volume, pitch); break;
      case render::EffectSound::Grit: playAt(pickTake(sounds.gritTakes), where, volume, pitch); break;
      case render::EffectSound::Crack: playAt(pickTake(sounds.crackTakes), where, volume, pitch); break;
      case render::EffectSound::Crash: playAt(pickTake(sounds.crashTakes), where, volume, pitch); break;
      case render::EffectSound::Boom: playAt(sounds.collapseBoom, where, volume, pitch); break;
    }
  };
  return at;
}

// 17. Tremors, collapses and landed rock become shaking, sound and debris.
void App::effectRecords(float dt) {
  // Takes the records out of the game so each one is played once. A moved-from vector has no
  // guaranteed content, hence the explicit clear.
  const std::vector<game::Impact> records = std::move(game->impacts);
  game->impacts.clear();
  played->shows.caveEffectsStep(records, game->fallingRocks, game->clock, dt, effectFrame());
}

void App::downAndGettingUp(float dt) {
  const game::Player& me = game->localPlayer();
  // Space typed into the chat or pressed in a menu does not count as holding it to be rescued.
  const bool spaceHeld = !played->hud.chatOpen() && !menus.isOpen() && window.isKeyDown(GLFW_KEY_SPACE);
  if (played->view.downStep(me.down != 0, me.carriedBy >= 0, spaceHeld, dt)) game->requestRescue();
}

void App::startBackToTown() {
  if (!game || game->localSlot < 0) return;
  const game::Player& me = game->localPlayer();
  // Down, carried and carrying are the same three states that backToTownStep reports as blocked,
  // so the countdown cannot begin in a state that blocks it.
  if (me.down || me.carriedBy >= 0 || me.carrying >= 0) return;
  played->view.startBackToTown(me.health);
}

void App::backToTownStep(float dt) {
  // A negative timer means no countdown is running.
  if (played->view.backToTownTimer() < 0.0f) return;
  const game::Player& me = game->localPlayer();
  const bool blocked = me.down || me.carriedBy >= 0 || me.carrying >= 0;
  // The length comes from the tuning, with 10 seconds as the fallback. The current health goes in
  // every frame; startBackToTown passed the health at the start.
  switch (played->view.backToTownStep(blocked, me.health, dt, tuning->get("back_to_town.seconds", 10.0f))) {
    case game::LocalView::Countdown::CalledOff: game->addMessage("Back to town: called off"); break;
    case game::LocalView::Countdown::Done: game->requestBackToTown(); break;
    default: break;
  }
}

void App::markingOut() {
  const bool left = window.isMouseDown(GLFW_MOUSE_BUTTON_LEFT);
  const bool right = window.isMouseDown(GLFW_MOUSE_BUTTON_RIGHT);
  // The plot is looked up only while marking is active and may still be empty, in which case a
  // left click places nothing.
  const std::optional<game::Plot> plot = played->marking.active() ? plotUnderCrosshair() : std::nullopt;
  if (played->marking.active()) {
    // The right button is tested first, so pressing both in one frame cancels the marking instead
    // of placing the site.
    if (played->view.freshRight(right)) {
      played->marking.stop();
    } else if (window.isMouseCaptured() && played->view.freshLeft(left) && !played->view.clickConsumed() && plot) {
      game->sendMarkOutSite(played->marking.kind(), plot->x, plot->z, played->marking.turns());
      played->marking.stop();
      // Marks the press as used, so the same held click does not also count for something else,
      // such as taking the mouse.
      played->view.consumeClick();
    }
  }
  // Must follow the freshLeft and freshRight tests, which depend on what was seen before. It runs
  // even when nothing is being marked, so a button already held when marking starts is not taken
  // as a new press.
  played->view.buttonsSeen(left, right);
  // 26. The preview the other peers see.
  if (played->marking.active() && plot) {
    // A site placed or cancelled above has already stopped the marking, so in that same frame the
    // other branch runs and its -1 withdraws the preview.
    game->setLocalTarget(played->marking.kind(), plot->x, plot->z, played->marking.turns());
  } else {
    game->setLocalTarget(-1, 0, 0, 0);
  }
}

void App::liftingTeammate() {
  if (!played->view.liftingTeammate()) return;
  const game::Player& me = game->localPlayer();
  // The hold goes on while E is down and the player is neither down nor carrying anyone yet.
  if (window.isKeyDown(GLFW_KEY_E) && !me.down && me.carrying < 0) return;
  // If the player now carries someone, the lift succeeded and there is no hold to end; otherwise
  // the game is told it was broken off.
  if (me.carrying < 0) game->sendHoldEnd();
  played->view.stopLiftingTeammate();
}

void App::stockTakeStep(float dt) {
  if (!played->view.stockTaking()) return;
  const int spot = storehouseSpotInReach();
  // Called even when X is released or no spot is in reach, so the view learns that the hold was
  // interrupted. The code below relies on a true result coming only with a valid spot.
  if (!played->view.stockTakeStep(window.isKeyDown(GLFW_KEY_X) && spot >= 0 && !game->localPlayer().down, dt)) return;
  const int kind = game::storableKind(spot);
  const game::Player& me = game->localPlayer();
  // Pack room and stock are checked when the hold completes, since either may have changed while
  // the key was held.
  if (game::storableLoad(me.pack) < game->packCapacity() && game->world.town.stock[kind] >= 1) {
    game->sendTakeFromStock(kind, true);
  }
}

// 2. The doors swing toward open or shut.
void App::doorsStep(float dt) {
  played->shows.doorsStep(dt, game->world.town.sites.size(), [this](int site) { return game->doorOpen(site); });
}

// The use-key line the HUD shows.
void App::rebuildPrompt() {
  // Gathers what the prompt depends on into one view, then lets usePrompt choose the line.
  ui::PromptView view;
  view.position = played->view.position();
  view.heldRope = played->view.heldRope();
  view.inLiftCage = inLiftCage();
  view.liftPrompt = liftPrompt();
  view.plank = plankInReach();
  view.atTipSpot = atTipSpot();
  view.storehouseSpot = storehouseSpotInReach();
  view.brought = broughtCounts();
  view.eye = eyePosition();
  view.look = lookDirection();
  view.marking = played->marking.active();
  view.playerInFront = playerInFront();
  view.cancelSite = played->marking.cancelSite();
  view.cancelPlotX = played->marking.cancelPlotX();
  view.cancelPlotZ = played->marking.cancelPlotZ();
  view.cancelTime = played->marking.cancelTime();
  // When the lift has a use for the key, the animal line stays empty so the two do not compete. An
  // id of 0 means no animal is in front.
  if (!liftPromptHasUse()) {
    if (const std::int32_t animal = animalInFront(); animal != 0) view.animalLine = animalStatusText(animal, false);
  }
  view.corralLine = corralPrompt(false, false);
  view.led = countLed();
  played->hud.setPrompt(ui::usePrompt(*game, *tuning, view));
}
int App::nearestPlayerInReach() const {
  // Gives -1 without a game or a valid local slot. The search goes through downedPlayerInReach, so
  // a teammate who is on their feet is not what it looks for.
  if (!game || !game::validSlot(game->localSlot)) return -1;
  return ui::downedPlayerInReach(*game, played->view.position());
}
// ---------------------------------------------------------------------------
// Movement
// ---------------------------------------------------------------------------

void App::movePlayer(float dt) {
  const game::Player& me = game->localPlayer();
  // Fills the view's two collider lists, which the context below only points to, so this has to
  // come before the move.
  buildColliders(played->view.colliderBoxes(), played->view.colliderCapsules());
  // The context keeps a pointer to this local wrapper, so it is good for this one call only.
  const game::GridBodyWorld world(game->world.grid);
  game::MoveContext c;
  c.world = &world;
  c.tuning = tuning;
  c.ropes = &game->world.ropes;
  c.boxes = &played->view.colliderBoxes();
  c.capsules = &played->view.colliderCapsules();
  c.me = &me;
  // The slot is checked before it is used as an index.
  if (me.carrying >= 0 && game::validSlot(me.carrying)) c.carried = &game->players[me.carrying];
  // A walk in progress counts as readable without a captured mouse, but an open menu, chat or
  // board blocks the keys in either case. The key states below are read regardless and rely on
  // this flag.
  c.keysReadable = (window.isMouseCaptured() || played->view.walking()) && !menus.isOpen() && !played->hud.chatOpen() && !played->board.board().isOpen();
  c.keys.forward = window.isKeyDown(GLFW_KEY_W);
  c.keys.back = window.isKeyDown(GLFW_KEY_S);
  c.keys.left = window.isKeyDown(GLFW_KEY_A);
  c.keys.right = window.isKeyDown(GLFW_KEY_D);
  c.keys.jump = window.isKeyDown(GLFW_KEY_SPACE);
  c.keys.run = window.isKeyDown(GLFW_KEY_LEFT_SHIFT);
  c.keys.crouch = window.isKeyDown(GLFW_KEY_LEFT_CONTROL);
  c.crouchToggleSetting = settings.crouchToggle;
  c.inCold = game->localSlot >= 0 && game->playerInCold(game->localSlot);
  c.freeFly = played->view.freeFlight();
  c.yaw = played->view.yaw();
  c.look = lookDirection();
  c.cageY = game->lift.cageY;
  c.clock = time;
  c.dt = dt;
  // Remembered before the move, which may end the walk, so the line below is printed once, on the
  // frame the walk stops.
  const bool walking = played->view.walking();
  const game::MoveOutcome out = played->view.move(c);
  if (walking && !played->view.walking()) {
    const glm::vec3 at = played->view.position();
    char line[160];
    // The distance is measured on the ground, leaving height out: from x 0, z 0 to x 3, z 4 it
    // prints 5.00 m however far the player climbed.
    std::snprintf(line, sizeof line, "--walk: walked %.2f m, now at (%.2f, %.2f, %.2f)",
                  glm::length(glm::vec2(at.x - played->view.walkStart().x, at.z - played->view.walkStart().z)), at.x, at.y, at.z);
    std::cout << line << "\n";
  }

  // The fall is optional, and only a move that produced one is reported.
  if (out.fall) game->reportFall(*out.fall);
  for (const std::string& line : out.lines) std::cout << line << "\n";
  game->setLocalFlag(out.crouchFlag);
}

// ---------------------------------------------------------------------------
// Slash commands
// ---------------------------------------------------------------------------

bool App::runChatCommand(const std::string& line) {
  // Trims spaces at both ends: in "  /POS " the first other character is at 2 and the last at 5,
  // so 4 characters are kept, which the loop lowers to /pos. A line of spaces alone gives an empty
  // word.
  const std::size_t first = line.find_first_not_of(' ');
  std::string word = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(' ') - first + 1);
  for (char& ch : word) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  // False means the line is not a command, also when there is no game. The whole trimmed line is
  // compared below, so /pos with anything after it counts as unknown.
  if (word.empty() || word[0] != '/' || !game) return false;
  char buffer[512];
  if (word == "/pos") {
    std::snprintf(buffer, sizeof buffer, "--pos %.2f,%.2f,%.2f --look %.3f,%.3f", played->view.position().x, played->view.position().y, played->view.position().z, played->view.yaw(),
                  played->view.pitch());
    // Copied out of the buffer, because the same buffer is used again for the cell and the chat
    // line.
    std::string options = buffer;
    // Only a host with a save path gets the save option in front; the quotes keep a path with
    // spaces in one piece.
    if (game->isHost && !game->savePath.empty()) options = "--save \"" + game->savePath + "\" " + options;
    std::string what = "nothing within 8 m";
    // Looks along the view for at most 8 m; without a hit the text set above stays.
    const game::RayHit hit = game->world.grid.raycast(eyePosition(), lookDirection(), 8.0f);
    if (hit.hit) {
      const auto material = static_cast<game::Material>(game::cellMaterial(game->world.grid.cellAt(hit.cell)));
      const std::string name(game::materialName(material));
      std::snprintf(buffer, sizeof buffer, "%s at cell %d,%d,%d (%.1f m)", name.c_str(), hit.cell.x, hit.cell.y,
                    hit.cell.z, hit.distance);
      what = buffer;
    }
    std::cout << "/pos: " << options << "   looking at " << what << "\n";
    // The result decides whether the chat line says copied; the position is shown in any case.
    const bool copied = platform::setClipboardText(options);
    std::snprintf(buffer, sizeof buffer, "Pos %.2f, %.2f, %.2f  look %.2f, %.2f", played->view.position().x, played->view.position().y, played->view.position().z, played->view.yaw(),
                  played->view.pitch());
    game->addSystemLine(buffer);
    game->addSystemLine("Looking at " + what + (copied ? " (copied)" : ""));
    return true;
  }
  if (word == "/seed") {
    const std::string s = std::to_string(game->world.seed);
    const bool copied = platform::setClipboardText(s);
    game->addSystemLine("Seed " + s + (copied ? " (copied)" : ""));
    return true;
  }
  // An unknown slash word still returns true, so it counts as handled and the player gets the
  // hint.
  game->addSystemLine("Unknown command (try /pos, /seed)");
  return true;
}
