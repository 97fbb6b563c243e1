// App: the local player's half of the game: the game step and its stages in
// their fixed order, the movement glue, the eye, look and camera, and the
// chat line's slash commands. The rules live in player/ and game/.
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

namespace {

constexpr float kGetUpSeconds = 2.5f;

}  // namespace

// ---------------------------------------------------------------------------
// The game step
// ---------------------------------------------------------------------------

void App::gameStep(float dt) {
  caveInTimeline(dt);  // 1
  doorsStep(dt);       // 2
  // 3. A placement the world or the host left for the local player.
  if (game->pendingTeleport) {
    position = *game->pendingTeleport;
    game->pendingTeleport.reset();
    velocity = glm::vec3(0.0f);
    heldRope = -1;
    mover.place(position);
  }
  // 4. Meshes.
  const auto meshStart = std::chrono::steady_clock::now();
  syncMeshes();
  meshSyncMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - meshStart).count();
  boardStep();  // 5
  // 6. Click latch.
  const bool leftDown = window.isMouseDown(GLFW_MOUSE_BUTTON_LEFT);
  if (clickConsumed && !leftDown) clickConsumed = false;
  // 7. Taking the mouse with a click.
  if (!options.noMouse && !boardOpen && !clickConsumed && !menus.isOpen() && !window.isMouseCaptured() && leftDown) {
    window.setMouseCaptured(true);
    cursorValid = false;
  }
  // 8. Mouse look.
  double cx = 0, cy = 0;
  window.cursorPos(cx, cy);
  if (window.isMouseCaptured() && cursorValid) {
    const double k = static_cast<double>(settings.mouseSensitivity) * 0.0022;
    yaw -= static_cast<float>((cx - lastCursorX) * k);
    pitch = std::clamp(static_cast<float>(pitch - (cy - lastCursorY) * k), -1.5f, 1.5f);
  }
  lastCursorX = cx;
  lastCursorY = cy;
  cursorValid = true;
  downAndGettingUp(dt);  // 9
  backToTownStep(dt);    // 10
  movePlayer(dt);        // 11
  // 12. The pose the game sends to the host.
  const auto& ropes = game->world.ropes;
  const std::int32_t ropeId =
      heldRope >= 0 && static_cast<std::size_t>(heldRope) < ropes.size() ? static_cast<std::int32_t>(ropes[heldRope].id) : 0;
  game->setLocalPose(position, yaw, pitch, ropeId);
  reachAndSwing(dt);  // 13
  swingNotices();     // 14
  blowSounds();       // 15
  liftBellSounds();
  digNotices();       // 16
  effectRecords(dt);  // 17
  packNoteReset();    // 18
  // 19. Auto pick-up.
  if (autoPickup != (game->localPlayer().autoPickup != 0)) game->requestAutoPickup(autoPickup);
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
  if (options.caveInStart < 0.0 || !game->isHost) return;
  // From where the last frame ended, so a frame boundary that the float run
  // time rounds either way neither skips a step nor fires it twice.
  const double e = static_cast<double>(time) - options.caveInStart;
  const double e0 = caveInElapsed <= e ? caveInElapsed : e - static_cast<double>(dt);
  caveInElapsed = e;
  for (const game::CaveInStep& step : game::caveInStepsDue(e0, e)) {
    if (step.level >= 0.0f) game->debugCaveIn(caveInPoint, step.level);
    if (step.shot && !options.shotPath.empty()) {
      const std::filesystem::path shot(options.shotPath);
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
  at.frame = frameCount;
  at.eye = eyePosition();
  at.feet = position;
  at.play = [this](render::EffectSound sound, const glm::vec3& where, float volume, float pitch) {
    switch (sound) {
      case render::EffectSound::Creak: playAt(pickTake(creakTakes), where, volume, pitch); break;
      case render::EffectSound::Grit: playAt(pickTake(gritTakes), where, volume, pitch); break;
      case render::EffectSound::Crack: playAt(pickTake(crackTakes), where, volume, pitch); break;
      case render::EffectSound::Crash: playAt(pickTake(crashTakes), where, volume, pitch); break;
      case render::EffectSound::Boom: playAt(collapseBoom, where, volume, pitch); break;
    }
  };
  return at;
}

// 17. Tremors, collapses and landed rock become shaking, sound and debris.
void App::effectRecords(float dt) {
  const std::vector<game::Impact> records = std::move(game->impacts);
  game->impacts.clear();
  caveFx.particles = &digFx.particles;
  caveFx.dustPuffs = &digFx.dustPuffs;
  const render::EffectFrame at = effectFrame();
  for (const game::Impact& record : records) render::eventEffects(caveFx, record, at);
  render::updateEffects(caveFx, game->fallingRocks, game->clock, dt, at);
  shakeAmplitude = caveFx.currentShake;
}

void App::downAndGettingUp(float dt) {
  const game::Player& me = game->localPlayer();
  if (!me.down) {
    downTime = 0.0f;
    getUpHold = 0.0f;
    return;
  }
  if (position.y < -2.0f && me.carriedBy < 0) downTime += dt;
  if (chatOpen || menus.isOpen() || !window.isKeyDown(GLFW_KEY_SPACE)) {
    getUpHold = 0.0f;
  } else if (getUpHold >= 0.0f) {
    getUpHold += dt;
    if (getUpHold >= kGetUpSeconds) {
      game->requestRescue();
      getUpHold = -1.0f;
    }
  }
}

void App::startBackToTown() {
  if (!game || game->localSlot < 0) return;
  const game::Player& me = game->localPlayer();
  if (me.down || me.carriedBy >= 0 || me.carrying >= 0) return;
  backToTownStart = position;
  backToTownTimer = 0.0f;
  backToTownHealth = me.health;
}

void App::backToTownStep(float dt) {
  if (backToTownTimer < 0.0f) return;
  const game::Player& me = game->localPlayer();
  const float moved = glm::length(glm::vec2(position.x - backToTownStart.x, position.z - backToTownStart.z));
  if (me.down || me.carriedBy >= 0 || me.carrying >= 0 || moved > 0.4f || me.health < backToTownHealth - 0.01f) {
    backToTownTimer = -1.0f;
    game->addMessage("Back to town: called off");
    return;
  }
  backToTownTimer += dt;
  if (backToTownTimer >= tuning->get("back_to_town.seconds", 10.0f)) {
    backToTownTimer = -1.0f;
    game->requestBackToTown();
  }
}

void App::markingOut() {
  const bool left = window.isMouseDown(GLFW_MOUSE_BUTTON_LEFT);
  const bool right = window.isMouseDown(GLFW_MOUSE_BUTTON_RIGHT);
  const std::optional<game::Plot> plot = placing == 1 ? plotUnderCrosshair() : std::nullopt;
  if (placing == 1) {
    if (right && !rightWasDown) {
      placing = 0;
    } else if (window.isMouseCaptured() && left && !leftWasDown && !clickConsumed && plot) {
      game->sendMarkOutSite(markKind, plot->x, plot->z, markTurns);
      placing = 0;
      clickConsumed = true;
    }
  }
  leftWasDown = left;
  rightWasDown = right;
  // 26. The preview the other peers see.
  if (placing == 1 && plot) {
    game->setLocalTarget(markKind, plot->x, plot->z, markTurns);
  } else {
    game->setLocalTarget(-1, 0, 0, 0);
  }
}

void App::liftingTeammate() {
  if (!liftHoldActive) return;
  const game::Player& me = game->localPlayer();
  if (window.isKeyDown(GLFW_KEY_E) && !me.down && me.carrying < 0) return;
  if (me.carrying < 0) game->sendHoldEnd();
  liftHoldActive = false;
}

void App::stockTakeStep(float dt) {
  if (stockTakeHold < 0.0f) return;
  const int spot = storehouseSpotInReach();
  if (!window.isKeyDown(GLFW_KEY_X) || spot < 0 || game->localPlayer().down) {
    stockTakeHold = -1.0f;
    return;
  }
  stockTakeHold += dt;
  if (stockTakeHold < 0.45f) return;
  stockTakeHold = -1.0f;
  const int kind = game::storableKind(spot);
  const game::Player& me = game->localPlayer();
  if (game::storableLoad(me.pack) < game->packCapacity() && game->world.town.stock[kind] >= 1) {
    game->sendTakeFromStock(kind, true);
  }
}

// The stages whose subsystems come with later parts of the game; each keeps
// its place in the step.
void App::doorsStep(float dt) {
  // The doors' targets come with the town's buildings; until then every door
  // of the town's sites rests shut.
  doorAngles.resize(game->world.town.sites.size(), 0.0f);
  for (float& angle : doorAngles) {
    const float target = 0.0f;
    const float step = 3.5f * dt;
    angle = std::fabs(target - angle) <= step ? target : angle + (target > angle ? step : -step);
  }
}
void App::boardStep() {}
// The use-key line the HUD shows.
void App::rebuildPrompt() {
  ui::PromptView view;
  view.position = position;
  view.heldRope = heldRope;
  view.inLiftCage = inLiftCage();
  view.liftPrompt = liftPrompt();
  view.plank = plankInReach();
  view.atTipSpot = atTipSpot();
  view.storehouseSpot = storehouseSpotInReach();
  view.brought = broughtCounts();
  prompt = ui::usePrompt(*game, *tuning, view);
}
int App::nearestPlayerInReach() const {
  if (!game || !game::validSlot(game->localSlot)) return -1;
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = game->players[slot];
    if (slot == game->localSlot || !p.inUse || !p.down) continue;
    if (p.carriedBy >= 0 && p.carriedBy != game->localSlot) continue;
    if (glm::length(p.position - position) <= 2.5f) return slot;
  }
  return -1;
}
std::optional<game::Plot> App::plotUnderCrosshair() const { return std::nullopt; }

// ---------------------------------------------------------------------------
// Movement
// ---------------------------------------------------------------------------

std::vector<game::RopeEntry> App::ropeList() const {
  return game ? game::ropeEntries(game->world.ropes) : std::vector<game::RopeEntry>{};
}

int App::nearestRope(const glm::vec3& feet, const std::vector<game::RopeEntry>& ropes, float maxDistance) const {
  return game::nearestRope(feet, ropes, maxDistance);
}

void App::movePlayer(float dt) {
  // Whatever placed the player since the last step (a start option, the
  // host) moved position; the body follows it.
  if (mover.body.position != position) mover.place(position);
  mover.body.velocity = velocity;
  mover.body.ropeIndex = heldRope;

  const game::Player& me = game->localPlayer();
  buildColliders(colliderBoxes, colliderCapsules);
  const game::GridBodyWorld world(game->world.grid);
  game::MoveContext c;
  c.world = &world;
  c.tuning = tuning;
  c.ropes = &game->world.ropes;
  c.boxes = &colliderBoxes;
  c.capsules = &colliderCapsules;
  c.me = &me;
  if (me.carrying >= 0 && game::validSlot(me.carrying)) c.carried = &game->players[me.carrying];
  c.keysReadable = (window.isMouseCaptured() || mover.walkTimer > 0.0f) && !menus.isOpen() && !chatOpen && !boardOpen;
  c.keys.forward = window.isKeyDown(GLFW_KEY_W);
  c.keys.back = window.isKeyDown(GLFW_KEY_S);
  c.keys.left = window.isKeyDown(GLFW_KEY_A);
  c.keys.right = window.isKeyDown(GLFW_KEY_D);
  c.keys.jump = window.isKeyDown(GLFW_KEY_SPACE);
  c.keys.run = window.isKeyDown(GLFW_KEY_LEFT_SHIFT);
  c.keys.crouch = window.isKeyDown(GLFW_KEY_LEFT_CONTROL);
  c.crouchToggleSetting = settings.crouchToggle;
  c.inCold = game->localSlot >= 0 && game->playerInCold(game->localSlot);
  c.freeFly = freeFlight;
  c.yaw = yaw;
  c.look = lookDirection();
  c.cageY = game->lift.cageY;
  c.clock = time;
  c.dt = dt;
  const bool walking = mover.walkTimer > 0.0f;
  const game::MoveOutcome out = mover.step(c);
  if (walking && mover.walkTimer <= 0.0f) {
    const glm::vec3 at = mover.body.position;
    char line[160];
    std::snprintf(line, sizeof line, "--walk: walked %.2f m, now at (%.2f, %.2f, %.2f)",
                  glm::length(glm::vec2(at.x - walkStart.x, at.z - walkStart.z)), at.x, at.y, at.z);
    std::cout << line << "\n";
  }

  if (out.fall) game->reportFall(*out.fall);
  for (const std::string& line : out.lines) std::cout << line << "\n";
  game->setLocalFlag(out.crouchFlag);
  position = mover.body.position;
  velocity = mover.body.velocity;
  heldRope = mover.body.ropeIndex;
  // What the local footsteps read.
  onGround = mover.body.grounded;
  supportKind = mover.body.grounded ? mover.body.groundId : -1;
  crouching = mover.crouched;
}

// ---------------------------------------------------------------------------
// Eye, look and camera
// ---------------------------------------------------------------------------

glm::vec3 App::eyePosition() const {
  const bool down = game && game->localSlot >= 0 && game->localPlayer().down;
  return game::eyeOf(position, down, mover.crouchAmount);
}

glm::vec3 App::lookDirection() const { return game::lookOf(yaw, pitch); }

glm::vec3 App::cameraPosition() const {
  const glm::vec3 eye = eyePosition();
  if (!game) return eye;
  return game::cameraOf(eye, lookDirection(), thirdPerson, [&](const glm::vec3& o, const glm::vec3& d, float most) {
    const game::RayHit hit = game->world.grid.raycast(o, d, most);
    return hit.hit ? hit.distance : -1.0f;
  });
}

// ---------------------------------------------------------------------------
// Slash commands
// ---------------------------------------------------------------------------

bool App::runChatCommand(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  std::string word = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(' ') - first + 1);
  for (char& ch : word) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (word.empty() || word[0] != '/' || !game) return false;
  char buffer[512];
  if (word == "/pos") {
    std::snprintf(buffer, sizeof buffer, "--pos %.2f,%.2f,%.2f --look %.3f,%.3f", position.x, position.y, position.z, yaw,
                  pitch);
    std::string options = buffer;
    if (game->isHost && !game->savePath.empty()) options = "--save \"" + game->savePath + "\" " + options;
    std::string what = "nothing within 8 m";
    const game::RayHit hit = game->world.grid.raycast(eyePosition(), lookDirection(), 8.0f);
    if (hit.hit) {
      const auto material = static_cast<game::Material>(game::cellMaterial(game->world.grid.cellAt(hit.cell)));
      const std::string name(game::materialName(material));
      std::snprintf(buffer, sizeof buffer, "%s at cell %d,%d,%d (%.1f m)", name.c_str(), hit.cell.x, hit.cell.y,
                    hit.cell.z, hit.distance);
      what = buffer;
    }
    std::cout << "/pos: " << options << "   looking at " << what << "\n";
    const bool copied = platform::setClipboardText(options);
    std::snprintf(buffer, sizeof buffer, "Pos %.2f, %.2f, %.2f  look %.2f, %.2f", position.x, position.y, position.z, yaw,
                  pitch);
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
  game->addSystemLine("Unknown command (try /pos, /seed)");
  return true;
}
