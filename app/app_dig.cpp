// App: digging in the game step. What the swing aims at, the swing's rhythm
// and its requests, the peers' swing and dig notices, and the dig feedback
// (sounds here, the effect records in scene/dig_feedback). The rules are the
// host's (game/digging.cpp) and the swing's own (player/dig_swing.cpp).
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app.h"
#include "game/blow_targets.h"
#include "player/items.h"
#include "town/trees.h"

#include <glm/geometric.hpp>

namespace {

// C++ keeps the sign of the dividend in %, so a negative input needs the second step: -3 with m =
// 11 gives -3, then 8. For a positive m the result is 0 to m - 1.
int positiveMod(int a, int m) { return ((a % m) + m) % m; }

}  // namespace

float App::swingPose() const {
  if (!game) return 0.0f;
  return played->aim.swing().pose(game->digSwingSeconds());
}

// Where a blow is seen from: the local eye, else 1.55 m above the peer's shown position, else 1 m
// above the struck point when the slot names no valid player or there is no game.
glm::vec3 App::swingOrigin(const game::HitMark& hit) const {
  if (game && hit.slot == game->localSlot) return eyePosition();
  if (game && game::validSlot(hit.slot)) return game->players[hit.slot].shownPosition + glm::vec3(0.0f, 1.55f, 0.0f);
  return hit.point + glm::vec3(0.0f, 1.0f, 0.0f);
}

// Stamps a hit with the current time and frame and works out the striker's eye. It falls back like
// swingOrigin, but a peer's eye is built on position, not shownPosition.
render::BlowMoment App::blowMoment(const game::HitMark& hit) const {
  render::BlowMoment at;
  at.time = time;
  at.frame = runState.frameCount;
  at.local = game && hit.slot == game->localSlot;
  if (at.local) {
    at.eye = eyePosition();
  } else if (game && game::validSlot(hit.slot)) {
    at.eye = game->players[hit.slot].position + glm::vec3(0.0f, 1.55f, 0.0f);
  } else {
    at.eye = hit.point + glm::vec3(0.0f, 1.0f, 0.0f);
  }
  return at;
}

// Uses the same townReach view as tussockInReach, so both tests judge reach from one aim.
int App::treeInReach() const {
  if (!game) return -1;
  return ui::treeInReach(town::trees(), game->world.treesCut, static_cast<std::int32_t>(game->world.expedition), *tuning,
                         townReach());
}

int App::tussockInReach() const {
  if (!game) return -1;
  return ui::tussockInReach(town::hayPatches(), game->world.hayCut, static_cast<std::int32_t>(game->world.expedition),
                            *tuning, townReach());
}

// ---------------------------------------------------------------------------
// Stage 13: reach targets and the swing
// ---------------------------------------------------------------------------

game::AimedBeing App::aimedBeing() const {
  return game ? game::aimedBeing(*game, eyePosition(), lookDirection()) : game::AimedBeing{};
}

void App::reachAndSwing(float dt) {
  // The game is used without a test from here on, so this stage may run only while one exists.
  const game::Player& me = game->localPlayer();
  // autoDig skips the mouse tests altogether: it swings even with the mouse free or the click
  // already consumed.
  const bool wants = (window.isMouseCaptured() && window.isMouseDown(GLFW_MOUSE_BUTTON_LEFT) && !played->view.clickConsumed()) ||
                     options.autoDig;
  played->aim.beginAim();
  // The weak points' cooldown runs every frame, held or not.
  played->aim.coolDown(dt);
  if (!me.down && !played->marking.active() && wants) {
    const float reach = tuning->get("player.reach", 3.5f);
    const glm::vec3 eye = eyePosition(), look = lookDirection();
    // The guardian's weak points come first: the nearest along the view
    // within half a metre of it; then the being under the crosshair.
    glm::vec3 weakAt(0.0f);
    // Zero is a valid weak point, so "none" is tested as below zero; for a being it is id 0 that
    // means none.
    const int weakPoint = game::aimedWeakPoint(*game, eye, look, reach, &weakAt);
    const game::AimedBeing being = weakPoint >= 0 ? game::AimedBeing{} : aimedBeing();
    played->aim.aimAtBeing(being.kind, being.id);
    // A being aimed at turns the swing into a blow at it, whatever is behind.
    const bool free = weakPoint >= 0 || being.id != 0;
    // One target at most, in the order weak point, being, tree, tussock, rock. Each found target
    // switches off the later searches: with weak point 2, free is true, tree and tussock stay -1,
    // and the ray is never cast.
    const int tree = free ? -1 : treeInReach();
    const int tussock = free || tree >= 0 ? -1 : tussockInReach();
    const bool rock = !free && tree < 0 && tussock < 0;
    const game::RayHit ray = rock ? game->world.grid.raycast(eye, look, reach) : game::RayHit{};
    // The direction is level, as y stays zero. Within 1 cm of the base it becomes +z, because a
    // vector of almost no length can't be normalized usefully.
    auto toward = [&](const glm::vec3& base) {
      glm::vec3 d(base.x - played->view.position().x, 0.0f, base.z - played->view.position().z);
      return glm::length(d) > 0.01f ? glm::normalize(d) : glm::vec3(0.0f, 0.0f, 1.0f);
    };
    if (being.id != 0) {
      // No dig target: the swing lands the blow at its middle.
    } else if (weakPoint >= 0) {
      // This runs on every frame the button is held, so takeBossHit decides when a hit may go out,
      // with a cooldown of 0.6 s by default. The swing gets no dig target here.
      if (played->aim.takeBossHit(tuning->get("boss.hit_cooldown", 0.6f))) game->sendBossHit(weakPoint, weakAt);
    } else if (tree >= 0) {
      const town::Tree& t = town::trees()[static_cast<std::size_t>(tree)];
      const auto it = game->treeWear.find(tree);
      // A tree without an entry in treeWear counts as unworn. The height follows the eye but stays
      // 0.4 to 1.8 m above the base: an eye 1.55 m up gives 1.05, one 3 m up gives 1.8.
      played->aim.aimAtTree(tree, it == game->treeWear.end() ? 0.0f : it->second,
                            t.position + toward(t.position) * t.trunkRadius +
                                glm::vec3(0.0f, std::clamp(eye.y - 0.5f - t.position.y, 0.4f, 1.8f), 0.0f));
    } else if (tussock >= 0) {
      const town::HayPatch& h = town::hayPatches()[static_cast<std::size_t>(tussock)];
      const auto it = game->hayWear.find(tussock);
      played->aim.aimAtTussock(tussock, it == game->hayWear.end() ? 0.0f : it->second,
                               h.position + toward(h.position) * h.size + glm::vec3(0.0f, h.height * 0.5f, 0.0f));
    } else if (ray.hit && game::isDiggable(game::cellMaterial(game->world.grid.cellAt(ray.cell)))) {
      // A ray that misses, or meets a cell that can't be dug, sets no target at all.
      played->aim.aimAtCell(ray.cell, game->cellDamage(ray.cell), eye + look * ray.distance);
    }
  }

  // The swing is stepped even when nothing was aimed at, with the reasons for holding back passed
  // in as separate flags beside the raw wish.
  game::SwingInput in;
  in.dt = dt;
  in.swingSeconds = game->digSwingSeconds();
  in.hitStop = tuning->get("feel.hitstop", 0.05f);
  in.wants = wants;
  in.down = me.down != 0;
  in.marking = played->marking.active();
  in.carried = me.carriedBy >= 0;
  const game::SwingOutput out = played->aim.swingStep(in);
  if (out.whoosh && audio) {
    // The pitch cycles through seven steps by frame number, from 0.95 to about 1.036; frame 10
    // gives 3 * 0.1 / 7 more, about 0.993.
    audio->play(sounds.swish, 0.2f, 0.12f, 0.0f, 0.95f + static_cast<float>(positiveMod(runState.frameCount, 7)) * 0.1f / 7.0f);
  }
  // The swing itself is sent whatever it aims at; a blow follows only when a being is the target.
  if (out.sendSwing) {
    game->sendSwing();
    if (played->aim.aimedId() != 0) {
      game->sendBlow(played->aim.aimedPart(), played->aim.aimedId());
      render::blowKick(played->shows.dig(), time);
    }
  }
  // The blow is heard at once instead of waiting for its notice to come back; digNotices therefore
  // skips these sounds for the local slot.
  if (out.strike) {
    game::HitMark mark;
    mark.slot = game->localSlot;
    mark.point = played->aim.swingPoint();
    const game::SwingAim& aim = played->aim;
    if (aim.targetTree() >= 0) {
      game->sendChopTree(aim.targetTree());
      mark.tree = aim.targetTree();
    } else if (aim.targetTussock() >= 0) {
      game->requestCutHay(aim.targetTussock());
      mark.hayPatch = aim.targetTussock();
    } else {
      // The material is read before the request goes out, so the sound fits the cell as it was
      // when struck.
      mark.material = game::cellMaterial(game->world.grid.cellAt(aim.targetCell()));
      game->sendDigHit(aim.targetCell(), aim.swingPoint());
      mark.cellX = aim.targetCell().x;
      mark.cellY = aim.targetCell().y;
      mark.cellZ = aim.targetCell().z;
    }
    digHitSounds(mark);
  }
  // The wear bar's fade and what the HUD's hit bar shows.
  played->aim.finishAim(dt);
}

// ---------------------------------------------------------------------------
// Stages 14, 16, 18: swing and dig notices, the pack note
// ---------------------------------------------------------------------------

void App::swingNotices() {
  // The exchange empties the queue, so a swing is noted once. The local slot is left out because
  // swingStep already runs its own swing.
  for (const int slot : std::exchange(game->swings, {})) {
    if (slot != game->localSlot && game::validSlot(slot)) played->aim.swungAt(slot, time);
  }
}

void App::digNotices() {
  const float j = static_cast<float>(positiveMod(runState.frameCount, 5)) * 0.1f / 5.0f;
  for (const game::HitMark& mark : std::exchange(game->hitMarks, {})) {
    const bool local = mark.slot == game->localSlot;
    if (!local) {
      digHitSounds(mark);
      if (game::validSlot(mark.slot)) played->aim.swungAt(mark.slot, time);
    }
    if (mark.tree < 0 && mark.hayPatch < 0) digEventVisuals(mark);
    // Hay is kept out here. A tree or cell gets the breaking feedback both when it is finished and
    // when it only sheds pieces.
    if ((mark.finished || mark.pieces > 0) && mark.hayPatch < 0) {
      digHitFeedback(mark, swingOrigin(mark), true);
      if (!mark.finished && mark.tree < 0) playAt(sounds.crunch, mark.point, 0.45f, 1.25f + j);
    }
    // notePackFull comes last, so it is asked only when local ore meets a full pack, and its
    // answer decides whether the message shows. packNoteReset is the counterpart once there is
    // room.
    if (local && mark.pieces > 0 && game::isOreMaterial(mark.material) &&
        game::storableLoad(game->localPlayer().pack) >= game->packCapacity() && played->aim.notePackFull()) {
      game->addMessage("Pack full: ore drops at your feet");
    }
    if (mark.finished && mark.hayPatch < 0) {
      if (mark.tree >= 0) {
        playAt(sounds.crunch, mark.point, 0.8f, 0.6f);
      } else {
        playAt(sounds.crunch, mark.point, 0.7f, 0.85f + j);
      }
    }
  }
}

void App::packNoteReset() {
  if (game::storableLoad(game->localPlayer().pack) < game->packCapacity()) played->aim.packHasRoom();
}

// ---------------------------------------------------------------------------
// The dig feedback
// ---------------------------------------------------------------------------

void App::digHitSounds(const game::HitMark& hit) {
  const render::BlowMoment at = blowMoment(hit);
  if (hit.hayPatch < 0) digHitFeedback(hit, at.eye, false);
  const std::uint8_t m = hit.material == 0 ? 2 : hit.material;
  const audio::Sound* sound = &sounds.rockHitSound;
  float d = 0.0f;
  if (hit.tree >= 0) {
    sound = &sounds.woodHitSound;
    d = hit.hayPatch >= 0 ? 1.0f : 0.0f;
  } else if (hit.hayPatch >= 0) {
    sound = &sounds.hayHitSound;
    d = 1.0f;
  } else if (m == 4 || m == 5) {
    sound = &sounds.oreHitSound;
  } else if (m == 7) {
    sound = &sounds.glassHitSound;
  }
  const float volume = 0.75f - 0.5f * d;
  // Slot and frame vary the pitch between 0.92 and 1.08: slot 2 on frame 10 gives 76, which leaves
  // 10 and so 1.08. Hay, with d = 1, is 1.6 times higher and drops in volume from 0.75 to 0.25.
  const float pitch =
      (0.92f + 0.016f * static_cast<float>(positiveMod(3 * hit.slot + 7 * runState.frameCount, 11))) * (1.0f + 0.6f * d);
  // The player's own blow plays directly, without a place in the world; a peer's is placed at the
  // struck point.
  if (at.local) {
    if (audio) audio->play(*sound, volume, 0.15f, 0.0f, pitch);
  } else {
    playAt(*sound, hit.point, volume, pitch);
  }
  render::addHitChips(played->shows.dig(), hit, at);
}

void App::digHitFeedback(const game::HitMark& hit, const glm::vec3& eye, bool broke) {
  render::BlowMoment at = blowMoment(hit);
  // The caller's eye replaces the computed one, so that digNotices can pass the point from
  // swingOrigin.
  at.eye = eye;
  render::digHitFeedback(played->shows.dig(), hit, at, broke, played->aim.hitStop(), tuning->get("feel.hitstop_break", 0.08f));
}

void App::digEventVisuals(const game::HitMark& hit) {
  render::digEventVisuals(played->shows.dig(), game->world.grid, game->world.seed, hit, blowMoment(hit), played->meshes.chunkMeshes().takenLumps,
                          played->meshes.chunkMeshes().pendingChunks);
}

// Stages 20, 22, 23, 24: the records age and move.
void App::particlesStep(float dt) { render::stepParticles(played->shows.dig().particles, game->world.grid, dt); }
void App::chipsStep(float dt) { render::stepSparks(played->shows.dig().sparks, game->world.grid, dt); }
void App::dustPuffsStep(float dt) { render::stepDustPuffs(played->shows.dig().dustPuffs, dt); }
// Flashes are pruned against the running time, not aged by a step, so the frame's dt goes unused.
void App::hitFlashesStep(float) { render::pruneHitFlashes(played->shows.dig().hitFlashes, time); }

// The dynamic scene's dig marks, the debris, then the sparks and flashes.
void App::drawDigEffects(render::Scene& scene) {
  // The struck blocks are drawn from the game's grid, so without a game there is nothing to draw.
  if (!game) return;
  render::drawStruckBlocks(played->shows.dig(), game->world.grid, cameraPosition(), time, played->frame.lit(), played->frame.glow(), scene.lights);
  render::drawDebrisParticles(played->shows.dig().particles, played->frame.lit(), played->frame.glow());
  render::drawSparksAndFlashes(played->shows.dig(), time, played->frame.glow(), played->frame.lit(), scene.lights);
}
