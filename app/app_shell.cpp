// App: the session pump and the keys: who gets a key (the fullscreen toggle,
// the menus, the chat line, the board) and the game keys of the local player.
#include "app/app.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include <glm/geometric.hpp>

#include "game/use_targets.h"
#include "platform/gfx/key_names.h"
#include "platform/program_folder.h"
#include "player/items.h"

// Hands session events and keyboard input to the part of the game that should get them. Each
// session event goes to sessionBinding first and then to the game, if the game runs on that
// session. A key is offered in a fixed order, to the fullscreen toggle, open menus, the chat line,
// the board and last gameKey, and the first taker ends the search. Typed characters take a shorter
// path through onChar, to the menus or the chat line.
void App::pumpSession() {
  if (!session) return;
  std::vector<net::SessionEvent> events;
  session->poll(events);
  for (const net::SessionEvent& e : events) {
    if (e.kind == net::SessionEventKind::JoinCode) std::cout << "join code: " << e.text << "\n";
    if (e.kind == net::SessionEventKind::JoinCodeServerLost) {
      std::cout << "join-code server lost: " << net::reasonText(e.reason) << "\n";
    }
    sessionBinding.onEvent(e);
    // The binding may have just made the game a client of this session.
    if (game && game->session == session.get()) game->queueSessionEvent(e);
  }
}

void App::onKey(int key, int scancode, int action, int mods) {
  (void)scancode;
  const bool press = action == GLFW_PRESS;
  // With captureId at 0 or above, F11 is not taken here and goes on to the checks below like other
  // keys.
  if (press && key == GLFW_KEY_F11 && menus.captureId < 0) {
    toggleFullscreen();
    return;
  }
  // Stands before the release check, so open menus get key releases as well as presses and
  // repeats.
  if (menus.isOpen()) {
    onMenuKey(key, action, mods);
    return;
  }
  // Repeats still pass: a held Backspace keeps erasing in the chat and the board gets repeated
  // keys, while gameKey is called for the first press only.
  if (action == GLFW_RELEASE) return;
  if (mode == 1) {
    if (press && key == GLFW_KEY_ESCAPE) leaveWorld();
    return;
  }
  if (mode != 2) return;
  if (press && key == GLFW_KEY_F12) {
    requestScreenshot();
    return;
  }
  if (!game) return;
  if (played->hud.chatOpen()) {
    if (key == GLFW_KEY_BACKSPACE) played->hud.eraseChatCharacter();
    if (press && (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER)) {
      const std::string& line = played->hud.chatLine();
      // A line that runChatCommand accepts is not sent as chat, and neither is an empty one or one
      // of spaces only.
      if (!runChatCommand(line) && line.find_first_not_of(' ') != std::string::npos) game->sendChat(line);
    }
    // Closing comes after the line has been used. Enter closes the chat even if nothing was sent;
    // Escape closes it without sending.
    if (press && (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER || key == GLFW_KEY_ESCAPE)) played->hud.closeChat();
    // Other keys stop here too, so typing a "b" into the chat does not start marking out.
    return;
  }
  if (played->board.board().isOpen()) {
    boardKey(key);
    return;
  }
  if (press) gameKey(key);
}

// Runs one game key for the local player. While a building is being marked out, B, R, X, Escape
// and the digits act on the marking instead of doing their usual work.
void App::gameKey(int key) {
  const game::Player& me = game->localPlayer();
  const bool marking = played->marking.active();
  const bool shift = window.isKeyDown(GLFW_KEY_LEFT_SHIFT) || window.isKeyDown(GLFW_KEY_RIGHT_SHIFT);
  switch (key) {
    case GLFW_KEY_B:
      if (marking) played->marking.stop();
      else if (played->view.position().y >= -2.0f) beginMarkOut(played->marking.kind());
      return;
    case GLFW_KEY_C: placeTorch(); return;
    case GLFW_KEY_E: useAction(); return;
    case GLFW_KEY_F:
      if (game->world.town.lampTier >= 1 || me.lightCheat) toggleLocalLamp();
      return;
    case GLFW_KEY_G:
      if (me.pack[played->hud.selectedItem()] >= 1) game->requestDrop(played->hud.selectedItem());
      return;
    case GLFW_KEY_H: {
      const int slot = nearestPlayerInReach();
      if (slot < 0) return;
      if (me.pack[game::ItemKind::RevivePack] >= 1) game->sendRevive(slot);
      else game->addMessage("no revive pack: the Infirmary's shelf sells them");
      return;
    }
    case GLFW_KEY_I:
      if (!me.down && me.carriedBy < 0) openCraftBoard();
      return;
    case GLFW_KEY_L:
      if (countLed() > 0) releaseLedAnimals();
      return;
    case GLFW_KEY_Q:
    case GLFW_KEY_TAB: played->hud.selectNextItem(); return;
    case GLFW_KEY_R:
      // Marking takes R first. Otherwise pressR decides what the key means here, and a rope is
      // placed only when it answers Rope.
      if (marking) {
        played->marking.turn(shift);
      } else if (game::pressR(*game, played->shows.liftHold(), played->view.position(), GLFW_KEY_R) == game::RPress::Rope) {
        placeRope();
      }
      return;
    case GLFW_KEY_T: placeSupport(); return;
    case GLFW_KEY_V:
      played->view.setAutoPickup(!played->view.autoPickup());
      game->requestAutoPickup(played->view.autoPickup());
      game->addMessage(played->view.autoPickup() ? "Auto pick-up on" : "Auto pick-up off");
      settings.autoPickup = played->view.autoPickup();
      writeSettings();
      return;
    case GLFW_KEY_X:
      if (!me.down) xAction();
      return;
    case GLFW_KEY_Z:
      if (me.down) return;
      if (nearBenchOf(static_cast<int>(town::Building::CarpentersShed))) {
        // An empty refusal means the plank may be made; otherwise the text is shown to the player.
        // Away from the bench the same key places a plank.
        const std::string refusal = game::carpenterRefusal(*game, game->localSlot, town::Recipe::Plank);
        if (refusal.empty()) game->requestMakePlank();
        else game->addMessage(refusal);
      } else {
        placePlank();
      }
      return;
    case GLFW_KEY_ESCAPE:
      // The first Escape only ends the marking; it takes another to reach the menus.
      if (marking) {
        played->marking.stop();
        return;
      }
      // The mouse is freed first, so the pause page and the desktop get it.
      window.setMouseCaptured(false);
      menus.onEscape();
      menus.swallowInput();
      return;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: played->hud.openChat(); return;
    case GLFW_KEY_F1: played->hud.toggleHelp(); return;
    // Without devEnabled and cheats the whole expression is false, so F2 can then turn free flight
    // off but not on.
    case GLFW_KEY_F2: played->view.setFreeFlight(menus.devEnabled && settings.cheats && !played->view.freeFlight()); return;
    case GLFW_KEY_F3:
      if (menus.devEnabled && settings.cheats) openCheatMenu();
      return;
    case GLFW_KEY_F5: played->view.setThirdPerson(!played->view.thirdPerson()); return;
    default: break;
  }
  // GLFW numbers the digit keys in a row, so the difference is the digit itself: GLFW_KEY_7 -
  // GLFW_KEY_0 = 7. The 0 key is left out.
  if (key >= GLFW_KEY_1 && key <= GLFW_KEY_9) {
    const int digit = key - GLFW_KEY_0;
    if (!marking) {
      played->hud.selectItem(digit);
    } else {
      played->marking.chooseByDigit(digit);
    }
  }
}

// Tries the uses of X in order, namely marking, the carpenter's bench, the storehouse, the lift's
// crate and the corral, and stops at the first that applies.
void App::xAction() {
  const game::Player& me = game->localPlayer();
  if (played->marking.active()) {
    // Cancelling a site: at once when it was given nothing, else a second X
    // on the same site within 4 s of game time.
    const int index = siteUnderCrosshair();
    if (index < 0) return;
    const town::Site& site = game->world.town.sites[static_cast<std::size_t>(index)];
    // A site of either of these two buildings cannot be cancelled with this key.
    if (site.building == static_cast<std::uint8_t>(town::Building::Storehouse) ||
        site.building == static_cast<std::uint8_t>(town::Building::WhimHouse)) {
      return;
    }
    if (played->marking.askCancel(index, site.plotX, site.plotZ, site.delivered.total() != 0, game->clock)) {
      game->requestCancelSite(index);
    }
    // Returns whether or not a cancel was sent, so X while marking never reaches the bench or the
    // crate.
    return;
  }
  if (nearBenchOf(static_cast<int>(town::Building::CarpentersShed))) {
    const std::string refusal = game::carpenterRefusal(*game, game->localSlot, town::Recipe::Support);
    if (refusal.empty()) game->sendBuildSupport();
    else game->addMessage(refusal);
    return;
  }
  if (const int spot = storehouseSpotInReach(); spot >= 0) {
    const int kind = game::storableKind(spot);
    if (game->world.town.stock[kind] == 0) {
      // The two refusals are checked before asking for anything: no stock of this kind, then a
      // pack at capacity. With room for 20, a load of 19 still takes and 20 does not.
      game->addMessage(std::string("Stock: no ") + game::itemName(kind));
    } else if (game::storableLoad(me.pack) >= game->packCapacity()) {
      game->addMessage("Pack full");
    } else {
      game->sendTakeFromStock(kind, false);
      played->view.startStockTake();
    }
    return;
  }
  // The crate: take out, the selected kind first.
  if (inLiftCage()) {
    // While the cage tips, X does nothing at all. With an empty crate it falls through to the
    // corral below.
    if (game->lift.tipping()) return;
    if (game->world.town.crate.total() > 0) {
      if (game::storableLoad(me.pack) < game->packCapacity()) game->sendTakeFromCrate(played->hud.selectedItem());
      else game->addMessage("Pack full");
      return;
    }
  }
  corralPrompt(true);
}

void App::onChar(unsigned int codePoint) {
  if (menus.isOpen()) {
    menus.onChar(codePoint);
    return;
  }
  // Text for the chat comes in only here; onKey handles just its Backspace, Enter and Escape.
  if (played->hud.chatOpen()) played->hud.typeChat(codePoint);
}

// Before :: the name window can only mean the namespace, so the App's member of the same name does
// not get in the way.
std::string App::expandKeyNames(const std::string& text) const { return window::expandKeyNames(text); }

