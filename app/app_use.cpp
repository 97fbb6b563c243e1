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
#include "creatures/species.h"
#include "game/animal_prompts.h"
#include "game/use_targets.h"
#include "platform/log.h"
#include "player/items.h"
#include "player/placing.h"
#include "player/use_choice.h"
#include "town/lift.h"
#include "town/town.h"

// Prints one line to standard output for each press of the use key that gets past the first check
// in useAction. It reads game and played with no check of its own, so a caller must already know
// that a game exists.
void App::dumpUseState() const {
  const glm::vec3 p = played->view.position();
  const int level = game->world.town.liftLevel;
  const float cageY = game->lift.cageY;
  // A box around the shaft's axis that moves with the cage: with cageY at -20, a player at y -18.6
  // counts as inside and one at -18.4 does not. This is the log's own test, so changing
  // inLiftCage, which the choice itself uses, leaves this figure as it was.
  const bool cage = level >= 1 && std::fabs(p.x) < 1.95f && std::fabs(p.z) < 1.95f && std::fabs(p.y - cageY) < 1.5f;
  // A circle of 1.4 around (1.25, -3.5), close to ground height only. Standing at x 1.25, z -2.5
  // gives a distance of 1.0 and counts.
  const bool crank = level >= 1 && std::fabs(p.y) < 2.0f && std::hypot(p.x - 1.25f, p.z + 3.5f) < 1.4f;
  // Stays at 99.0 when there are no piles or none is nearer than that, so 99.0 in the log means no
  // drop worth naming.
  float nearestDrop = 99.0f;
  for (const game::Pile& pile : game->world.piles) {
    nearestDrop = std::min(nearestDrop, glm::distance(p + glm::vec3(0.0f, 0.5f, 0.0f), pile.position));
  }
  const std::int32_t animal = animalInFront();
  std::string animalText = "none";
  // Id 0 stands for no animal, so a creature is described only when the id is not 0 and the lookup
  // finds it; otherwise the text stays "none".
  if (const game::Creature* c = game::findCreature(game->world.creatures, animal); c && animal != 0) {
    animalText = std::string(game::speciesInfo(c->species).name) + " " + std::to_string(c->id) + " mode " +
                 std::to_string(c->state) + " led by " + std::to_string(c->leader);
  }
  char line[768];
  // A long prompt or animal text cannot overrun the buffer: snprintf cuts the end of the line, so
  // the last figures are the first to be lost.
  std::snprintf(line, sizeof line,
                "use: E at (%.2f, %.2f, %.2f), the prompt \"%s\"; animal in front: %s; lift level %d at %.2f%s, bell %d, "
                "cage %d, crank %d, hitch %d, nearest drop %.1f m, storehouse %d, door %d",
                p.x, p.y, p.z, platform::printableText(played->hud.prompt()).c_str(), animalText.c_str(), level, cageY,
                game->lift.tipping() ? " (crate tipping)" : "", game->liftStationAt(p, 0.0f), cage ? 1 : 0,
                crank ? 1 : 0, game::whimHitchCount(*game, p), nearestDrop, atTipSpot() ? 1 : 0, doorInReach());
  std::cout << line << "\n";
}

// The facts of what is in reach, in the order the use key tries them; the
// rule (player/use_choice) picks one and this carries it out.
game::UseFacts App::useFacts() const {
  game::UseFacts f;
  const game::Player& me = game->localPlayer();
  const glm::vec3& p = played->view.position();
  f.down = me.down != 0;
  // Player slots and ropes count from 0, so "someone" or "something" is tested with >= 0. Testing
  // for non-zero would miss slot 0 and take -1 for a hit.
  f.carried = me.carriedBy >= 0;
  f.carrying = me.carrying >= 0;
  f.ropeHeld = played->view.heldRope() >= 0;
  // The reach of 1.1 has to match the one under GrabRope in useAction. If this one were larger,
  // the rope could be chosen here and the second search return -1, which holdRope takes as letting
  // go.
  f.ropeInReach = nearestRope(p, ropeList(), 1.1f) >= 0;
  // Stops at the first downed player in reach. The local player, empty slots and players already
  // being carried are passed over, and the Carry case repeats the same tests.
  for (int slot = 0; slot < game::kMaxPlayers && !f.downedInReach; ++slot) {
    const game::Player& other = game->players[static_cast<std::size_t>(slot)];
    if (slot == game->localSlot || !other.inUse || other.carriedBy >= 0) continue;
    f.downedInReach = ui::downedWithinReach(other, p);
  }
  if (const int index = game::nearestPileIndex(game->world.piles, p); index >= 0) {
    const game::Pile& pile = game->world.piles[static_cast<std::size_t>(index)];
    f.pileInReach = true;
    // Ore goes to the led animals only once the player's own pack is full: with a capacity of 20,
    // a load of 19 still means an ordinary pick-up, while 20 lets the animals be considered,
    // provided ledLoadLine has something to say.
    f.pileToLedAnimals = game::isOrePile(pile) && game::storableLoad(me.pack) >= game->packCapacity() &&
                         !game::ledLoadLine(*game, pile).empty();
  }
  f.plankInReach = plankInReach() != 0;
  // The animal in front's offer (unless the lift's line offers the key),
  // then the Corral's bench and trough.
  if (!liftPromptHasUse()) {
    const std::int32_t animal = animalInFront();
    // rfind with position 0 can match only at the very start, so this is a prefix test: "{E}:
    // feed" is an offer for the use key, while a text with {E} further in is not. Passing false
    // asks for the text without acting.
    f.animalAction = animal != 0 && animalStatusText(animal, false).rfind("{E}:", 0) == 0;
  }
  f.corralAction = corralPrompt(false, false).rfind("{E}:", 0) == 0;
  f.atForge = nearBenchOf(static_cast<int>(town::Building::Forge));
  f.atInfirmaryShelf = nearInfirmaryShelf();
  f.atLampMaker = nearBenchOf(static_cast<int>(town::Building::LampMaker));
  f.tipWithSomething = atTipSpot() && !broughtCounts().empty();
  f.atInfirmary = nearBenchOf(static_cast<int>(town::Building::Infirmary));
  f.doorInReach = doorInReach() >= 0;
  f.crateTipping = game->lift.tipping();
  // The distance leaves out height, so this holds at any depth of the shaft. At x 3, z 3 it is
  // about 4.24 and counts; at x 3.5, z 3 it is about 4.61 and does not.
  f.atCageOrShaft = inLiftCage() || std::hypot(p.x, p.z) < 4.5f;
  f.inCageWithLoad = inLiftCage() && game::storableLoad(me.pack) > 0;
  f.giveAtWinch = canGiveAtWinch();
  f.atProjectBoard = nearProjectBoard();
  f.siteInView = siteUnderCrosshair() >= 0;
  f.marking = played->marking.active();
  f.playerInFront = playerInFront() >= 0;
  return f;
}

// The facts mostly say only that a target exists, not which one, so the cases below search again
// for the pile, plank, door or player before sending the request. Both searches must use the same
// filters and reaches, or the key acts on something other than what was chosen.
void App::useAction() {
  if (!game || game->localSlot < 0) return;
  dumpUseState();
  game::UseFacts facts = useFacts();
  game::UseChoice choice = game::chooseUse(facts);
  // useLift may turn the key down. The choice is then made once more with liftDeclined set, so the
  // press can fall through to the next thing in reach. useLift is not tried twice: a second Lift
  // simply returns from the switch.
  if (choice == game::UseChoice::Lift) {
    if (useLift()) return;
    facts.liftDeclined = true;
    choice = game::chooseUse(facts);
  }
  switch (choice) {
    case game::UseChoice::Nothing:
    case game::UseChoice::WaitForTheCrate:
    case game::UseChoice::Lift:
      return;
    case game::UseChoice::GetDown: game->requestGetDown(); return;
    case game::UseChoice::LetGoOfRope: played->view.holdRope(-1); return;
    case game::UseChoice::GrabRope: played->view.holdRope(nearestRope(played->view.position(), ropeList(), 1.1f)); return;
    case game::UseChoice::PutDown: game->requestPutDown(); return;
    // Takes the lowest slot in reach, not the nearest player: with slots 1 and 3 both downed
    // beside the player, slot 1 is carried.
    case game::UseChoice::Carry:
      for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
        const game::Player& p = game->players[static_cast<std::size_t>(slot)];
        if (slot == game->localSlot || !p.inUse || p.carriedBy >= 0) continue;
        if (ui::downedWithinReach(p, played->view.position())) {
          game->requestCarry(slot);
          return;
        }
      }
      return;
    case game::UseChoice::LoadLedAnimals:
    case game::UseChoice::TakePile: {
      const int index = game::nearestPileIndex(game->world.piles, played->view.position());
      if (index < 0) return;
      const game::Pile& pile = game->world.piles[static_cast<std::size_t>(index)];
      if (choice == game::UseChoice::LoadLedAnimals) {
        game->addMessage(game::ledLoadLine(*game, pile));
        game->sendTakeFromPile(static_cast<std::int32_t>(pile.id));
      } else {
        game->sendRecoverPack(static_cast<std::int32_t>(pile.id));
      }
      return;
    }
    case game::UseChoice::TakeUpPlank: game->sendUse46(static_cast<std::int32_t>(plankInReach())); return;
    // The same call that supplied the offer in useFacts, now with true so that it acts. The
    // returned text is not needed here.
    case game::UseChoice::AnimalAction: animalStatusText(animalInFront(), true); return;
    case game::UseChoice::CorralAction: corralPrompt(true, false); return;
    case game::UseChoice::ForgePickaxe: game->requestForgePickaxe(); return;
    case game::UseChoice::BuyRevivePack: game->sendMakeRevivePack(); return;
    case game::UseChoice::OpenCraftMenu: openCraftBoard(); return;
    case game::UseChoice::TipIntoStock: game->sendTipIntoStock(); return;
    case game::UseChoice::Treatment: game->requestTreatment(); return;
    case game::UseChoice::Door: game->requestDoor(doorInReach()); return;
    case game::UseChoice::LoadCrate: game->requestLoadCrate(); return;
    case game::UseChoice::GiveAtWinch: game->sendUse53(town::kLiftProject); return;
    case game::UseChoice::OpenProjectBoard: openBoard(); return;
    case game::UseChoice::GiveToSite: game->sendUse53(siteUnderCrosshair()); return;
    case game::UseChoice::StartLifting:
      game->sendHoldStart(playerInFront());
      played->view.startLiftingTeammate();
      return;
  }
}

// Returns the plank's id, or 0 for none, unlike the index searches in this file, which return -1.
// The ray starts at the eye and ends at the player.reach tuning value, 3.5 by default.
std::uint32_t App::plankInReach() const {
  if (!game || game->world.planks.empty()) return 0;
  return game::plankUnderRay(game->world.grid, game->world.planks, eyePosition(), lookDirection(),
                             tuning->get("player.reach", 3.5f));
}

int App::playerInFront() const { return game ? game::playerInFront(*game, eyePosition(), lookDirection()) : -1; }

bool App::atTipSpot() const { return game && game::atTipSpot(*game, played->view.position()); }

// Before a slot is given, localSlot is negative; the count is then taken for slot 0 instead of
// passing a negative index on.
game::ItemCounts App::broughtCounts() const {
  return game ? game::broughtCounts(*game, std::max(game->localSlot, 0)) : game::ItemCounts{};
}

int App::storehouseSpotInReach() const {
  if (!game) return -1;
  return game::storehouseSpotAt(*game, played->view.position(), eyePosition(), lookDirection(), tuning->get("player.reach", 3.5f));
}

// Gives up silently without a rope in the pack or a spot for it. The pack is not reduced here;
// only the request goes out. The search takes the yaw alone, so looking up or down does not change
// the spot.
void App::placeRope() {
  if (!game || game->localSlot < 0 || game->localPlayer().pack[game::ItemKind::Rope] == 0) return;
  const auto spot = game::findRopeSpot(game->world.grid, played->view.position(), played->view.yaw(), tuning->get("rope.length", 24.0f));
  if (spot) game->requestRope(spot->top, spot->length);
}

void App::placeSupport() {
  if (!game || game->localSlot < 0 || game->localPlayer().pack[game::ItemKind::Support] == 0) return;
  const auto spot = game::findSupportSpot(game->world.grid, eyePosition(), lookDirection(), tuning->get("player.reach", 3.5f));
  if (spot) game->sendPlaceAt(*spot);
}

void App::placePlank() {
  if (!game || game->localSlot < 0 || game->localPlayer().pack[game::ItemKind::Plank] == 0) return;
  // Planks are placed only while standing on the ground with no rope in hand. These refusals are
  // silent; only a failed search for a spot tells the player why.
  if (!played->view.onGround() || played->view.heldRope() >= 0) return;
  const auto spot = game::findPlankSpot(game->world.grid, played->view.position(), played->view.yaw());
  if (!spot) {
    game->addMessage("no room for a plank there: face open ground or a gap");
    return;
  }
  game->sendPlacePlank(spot->position, spot->alongZ);
}

void App::placeTorch() {
  if (!game || game->localSlot < 0) return;
  const game::ItemCounts& pack = game->localPlayer().pack;
  // Set on each path that goes on. A hay torch is used first only if it is the selected item: with
  // two hay torches and one pitch torch, any other selection uses the pitch torch, and hay is the
  // fallback once pitch runs out.
  bool hay;
  if (played->hud.selectedItem() == static_cast<int>(game::ItemKind::HayTorch) && pack[game::ItemKind::HayTorch] > 0) {
    hay = true;
  } else if (pack[game::ItemKind::PitchTorch] > 0) {
    hay = false;
  } else if (pack[game::ItemKind::HayTorch] > 0) {
    hay = true;
  } else {
    return;
  }
  // Refills the view's collider lists before the search below reads the boxes; without it the
  // torch would be tested against whatever the last build left there.
  buildColliders(played->view.colliderBoxes(), played->view.colliderCapsules());
  const auto spot = game::findTorchSpot(game->world.grid, played->view.colliderBoxes(), eyePosition(), lookDirection(),
                                        tuning->get("player.reach", 3.5f));
  if (!spot) {
    game->addMessage("nothing to fix a torch to: face a wall within reach");
    return;
  }
  game->requestLightTorch(spot->point, spot->normal, hay);
}

// ---------------------------------------------------------------------------
// The animals
// ---------------------------------------------------------------------------

std::int32_t App::animalInFront() const {
  return game ? game::animalInFront(*game, played->view.position(), lookDirection()) : 0;
}

// With act true this can change the game although the method is const, since const covers the App
// and not the game it points to. Without a game the text is empty, which useFacts reads as no
// offer.
std::string App::animalStatusText(std::int32_t id, bool act) const {
  std::string out;
  if (game) game::animalStatusText(*game, out, id, act);
  return out;
}

// Works like animalStatusText: acting false only asks for the text, true carries the action out.
// The use key passes false for alternative both when asking and when acting, so the offer and the
// deed agree.
std::string App::corralPrompt(bool acting, bool alternative) const {
  std::string out;
  if (game) game::corralPrompt(*game, played->view.position(), out, acting, alternative);
  return out;
}

bool App::nearTrough() const { return game && game::nearTrough(*game, played->view.position()); }

void App::releaseLedAnimals() {
  if (game) game::releaseLedAnimals(*game);
}
