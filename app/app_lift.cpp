// The App's glue for the lift: the keys, the held action, the prompt and
// the swinging bells. The rules are game/lift_controls.*.
#include "app/app.h"
#include "creatures/species.h"
#include "scene/placed_objects.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Connects the lift, crate and Storehouse rules to the App's keys, sounds, view and draw lists.
// Key presses start a hold kept in played->shows, liftHoldTick advances it with the polled key
// state, and the prompt reads the same hold. Each frame's pebble, item and crate notices are moved
// out of the game and handed to the shows, which ask anchorPosition where a carrier is now. The
// key, prompt and position functions cope with having no game; the piece, sound, crate and
// Storehouse functions dereference it and need one.
bool localPlayerFree(const game::Game& g) {
  const game::Player& p = g.localPlayer();
  return p.down == 0 && p.carrying < 0 && p.carriedBy < 0;
}

}  // namespace

// Needs a seated local player. The key is passed along with the hold so that liftHoldTick can
// later poll the one that belongs to it.
bool App::useLift() {
  if (!game || game->localSlot < 0) return false;
  return game::useLift(*game, played->shows.liftHold(), played->view.position(), time, GLFW_KEY_E);
}

// The tests run left to right and stop at the first refusal, so localPlayerFree reads the local
// player only once a game and a valid slot are known. Marking, a hold already under way, being
// down, carrying or being carried each refuse the start.
bool App::startLiftDown() {
  if (!game || game->localSlot < 0 || played->marking.active() || played->shows.liftHold().holding() || !localPlayerFree(*game)) return false;
  return game::startLiftDown(*game, played->shows.liftHold(), played->view.position(), GLFW_KEY_R);
}

void App::liftHoldTick(float dt) {
  if (!game || game->localSlot < 0) return;
  // The key comes from the hold itself, not a constant, so a hold on E and one on R go through the
  // same call.
  game::liftHoldStep(*game, played->shows.liftHold(), played->view.position(), window.isKeyDown(played->shows.liftHold().key), window.isMouseCaptured(), time);
  liftSoundsTick(dt);
}

std::string App::liftPrompt() const {
  if (!game || game->localSlot < 0) return "";
  return game::liftPrompt(*game, played->shows.liftHold(), played->view.position());
}

// Searches the finished prompt for the literal {E} marker, so a prompt text that drops or respells
// the marker changes this answer too.
bool App::liftPromptHasUse() const { return liftPrompt().find("{E}") != std::string::npos; }

// ---------------------------------------------------------------------------
// The crate, the Storehouse and the pieces in flight
// ---------------------------------------------------------------------------

namespace {

bool storehouseFinished(const game::Game& g) { return g.world.town.hasFinished(town::Building::Storehouse); }

int heapSize(const tuning::Table& tuning) {
  return std::max(static_cast<int>(tuning.get("storehouse.heap_full", 600.0f) + 0.5f), 1);
}

}  // namespace

// A slot of 0 or more names a player and animalId is ignored; a negative slot looks up the animal.
// An empty result means the carrier cannot be found: no game, slot out of range or not in use, or
// no creature with that id.
std::optional<glm::vec3> App::anchorPosition(int slot, std::int32_t animalId) const {
  if (!game) return std::nullopt;
  if (slot >= 0) {
    // A player's chest: lower while they crouch.
    if (slot >= game::kMaxPlayers) return std::nullopt;
    const game::Player& p = game->players[static_cast<std::size_t>(slot)];
    // The local player is placed from the view, not the player record, so the anchor agrees with
    // what the camera shows.
    if (slot == game->localSlot) {
      return played->view.position() + glm::vec3(0.0f, played->view.crouching() ? 0.7f : 1.0f, 0.0f);
    }
    if (!p.inUse) return std::nullopt;
    return p.position + glm::vec3(0.0f, p.crouched ? 0.7f : 1.0f, 0.0f);
  }
  // An animal's back, at its species' height.
  const game::Creature* c = game::findCreature(game->world.creatures, animalId);
  if (!c) return std::nullopt;
  return c->position + glm::vec3(0.0f, game::speciesInfo(c->species).bodyHeight, 0.0f);
}

glm::mat4 App::crateTransform() const {
  return game ? render::crateTransform(game->lift.cageY, game->tipProgress()) : glm::mat4(1.0f);
}

// The cage is tested as an upright cylinder around the crate's column, moving with cageY. Offsets
// of 1.2 on both x and z give a distance of about 1.7, which is outside although each is under
// 1.6.
bool App::inLiftCage() const {
  if (!game) return false;
  return std::hypot(played->view.position().x - town::kCrateX, played->view.position().z - town::kCrateZ) < 1.6f &&
         std::fabs(played->view.position().y - game->lift.cageY) < 2.5f;
}

void App::flyingPiecesStep(float dt) {
  // Looks the carrier up whenever it is called, so a piece can follow someone who moves during its
  // flight.
  const render::AnchorFn anchor = [this](int slot, std::int32_t animal) { return anchorPosition(slot, animal); };
  // The pebbles the piles gave up this frame fly to whoever took them.
  played->shows.pebbleFlightsStep(std::exchange(game->flyingPebbles, {}), dt, anchor);
  storehouseTick(dt);
  cratePiecesTick(dt);
}

void App::cratePiecesTick(float dt) {
  (void)dt;
  // The exchange empties the game's list as it takes it, so a notice is handled once; copying
  // instead would replay it on the next frame.
  const std::vector<game::CrateNotice> loads = std::exchange(game->crateNotices, {});
  played->shows.cratePiecesStep(
      loads, game->world.town.crate, game->lift.cageY, game->tipProgress(), time,
      [this](int slot, std::int32_t animal) { return anchorPosition(slot, animal); },
      [this](render::PieceSound, const glm::vec3& at, float volume, float pitch) { playAt(sounds.knock, at, volume, pitch); });
}

void App::storehouseTick(float dt) {
  const std::vector<game::ItemNotice> notices = std::exchange(game->itemNotices, {});
  render::StorehouseInput in;
  // A pointer into the live town, not a copy: it must stay valid until storehouseStep returns.
  in.stock = &game->world.town.stock;
  in.finished = storehouseFinished(*game);
  in.eyeY = eyePosition().y;
  in.crate = crateTransform();
  in.heapSize = heapSize(*tuning);
  played->shows.storehouseStep(
      notices, in, dt, [this](int slot, std::int32_t animal) { return anchorPosition(slot, animal); },
      [this](render::PieceSound sound, const glm::vec3& at, float volume, float pitch) {
        // Grit picks one of several takes; every other piece sound shares the single knock.
        playAt(sound == render::PieceSound::Grit ? pickTake(sounds.gritTakes) : sounds.knock, at, volume, pitch);
      });
}

void App::liftSoundsTick(float dt) {
  audio::LiftSoundInput in;
  in.cageY = game->lift.cageY;
  in.speed = game->lift.speed;
  in.eyeY = eyePosition().y;
  in.frameCounter = runState.frameCount;
  // Slots not in use are skipped, so a windMode left in one cannot keep the cranking sound going.
  for (const game::Player& p : game->players) in.someoneCranks = in.someoneCranks || (p.inUse && p.windMode == 1);
  for (const game::Creature& c : game->world.creatures) {
    if (c.state != static_cast<std::uint8_t>(game::CreatureState::Hitched)) continue;
    in.whimWorking = true;
    // Overwritten by each hitched creature, so with several hitched the last in list order gives
    // the position.
    in.lastHitched = c.shownPosition;
  }
  // The creak is a function where the others are fixed pointers, so a take is picked each time one
  // is asked for.
  const audio::LiftVoices voices{&sounds.winchSqueal, &sounds.liftClunk, &sounds.crankClick, &sounds.softThud,
                                 [this]() -> const audio::Sound& { return pickTake(sounds.creakTakes); }};
  played->sounds.liftTick(in, dt, voices, placeInWorld());
}

void App::drawLift(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow) {
  render::LiftDrawInput in;
  in.game = game.get();
  // The destination array must be at least as long as the hold's, since the copy does not check.
  std::copy(played->shows.liftHold().swingStart.begin(), played->shows.liftHold().swingStart.end(), in.swingStart.begin());
  in.now = time;
  in.prop = [this, &lit](int kind, const glm::vec3& at, const glm::mat3& turn) {
    return drawProp(kind, at, turn, false, nullptr, nullptr, lit);
  };
  render::drawLift(lit, glow, in);
}

void App::drawCrate(std::vector<render::StaticVertex>& lit) {
  render::CrateDrawInput in;
  in.crate = &game->world.town.crate;
  in.transform = crateTransform();
  in.pebbleSize = runState.pebbleSize;
  played->shows.drawCrate(lit, in);
}

void App::drawStorehouse(std::vector<render::StaticVertex>& lit) {
  render::StorehouseDrawInput in;
  in.stock = &game->world.town.stock;
  in.heapSize = heapSize(*tuning);
  in.tipProgress = game->tipProgress();
  in.crate = crateTransform();
  in.pebbleSize = runState.pebbleSize;
  played->shows.drawStorehouse(lit, in);
}

// The shaft head and the Storehouse belong to the town and are left out
// deep below; the cage, its stations and what flies are drawn everywhere.
void App::drawLiftAndStorehouse(const glm::vec3& eye, std::vector<render::StaticVertex>& lit,
                                std::vector<render::StaticVertex>& glow) {
  // The limit is inclusive: an eye at exactly -20 still draws the shaft head, one at -20.1 does
  // not.
  if (eye.y >= -20.0f) {
    render::drawShaftHead(lit, game->lift.cageY);
    if (storehouseFinished(*game)) drawStorehouse(lit);
  }
  drawLift(lit, glow);
  drawCrate(lit);
  played->shows.drawFlyingPieces(lit, [this](int slot, std::int32_t animal) { return anchorPosition(slot, animal); },
                                 crateTransform(), runState.pebbleSize);
}
