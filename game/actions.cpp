// Action requests: the table of codes, the host's entry gate that every
// request passes, and the three small requests the gate answers itself.
//
// [SECTION] The table
// [SECTION] Submitting a request
// [SECTION] The gate
// [SECTION] Chat and cheat flags
#include <cstdio>

#include "game/action_table.h"
#include "game/game.h"

namespace game {

// ---------------------------------------------------------------------------
// [SECTION] The table
// ---------------------------------------------------------------------------

namespace {

using F = ActionFamily;

// The position in the table is the action code, so entries must stay in code order, and a retired
// code keeps its "no request" row to hold the later ones in place. The array size makes extra rows
// a compile error, but a missing last row would be filled with a null request name and family
// None.
constexpr ActionInfo kActions[kLastActionCode + 1] = {
    {"no request", F::None},                    // 0
    {"dig", F::Digging},                         // 1
    {"support", F::Digging},                     // 2
    {"rope", F::Digging},                        // 3
    {"pick-up", F::Piles},                       // 4
    {"drop", F::Piles},                          // 5
    {"fall", F::Carrying},                       // 6
    {"carry", F::Carrying},                      // 7
    {"put-down", F::Carrying},                   // 8
    {"bell", F::Lift},                           // 9
    {"no request", F::None},                    // 10
    {"mark-out", F::Town},                       // 11
    {"delivery", F::Town},                       // 12
    {"project choice", F::Town},                 // 13
    {"guardian blow", F::Digging},               // 14
    {"no request", F::None},                    // 15
    {"chat", F::Gate},                           // 16
    {"door", F::Town},                           // 17
    {"pickaxe forging", F::Town},                // 18
    {"treatment", F::Town},                      // 19
    {"tip into the stock", F::Piles},            // 20
    {"torch", F::Digging},                       // 21
    {"chop", F::Digging},                        // 22
    {"pitch torches", F::Town},                  // 23
    {"revive pack", F::Town},                    // 24
    {"revive", F::Carrying},                     // 25
    {"get-up", F::Carrying},                     // 26
    {"crate loading", F::Piles},                 // 27
    {"lead", F::Creatures},                      // 28
    {"let-go", F::Creatures},                    // 29
    {"feeding", F::Creatures},                   // 30
    {"shearing", F::Creatures},                  // 31
    {"rope spinning", F::Creatures},             // 32
    {"poncho weaving", F::Creatures},            // 33
    {"trough filling", F::Creatures},            // 34
    {"hay cutting", F::Creatures},               // 35
    {"alpaca purchase", F::Creatures},           // 36
    {"site cancelling", F::Town},                // 37
    {"support making", F::Town},                 // 38
    {"lift start", F::Carrying},                 // 39
    {"lift stop", F::Carrying},                  // 40
    {"get-down", F::Carrying},                   // 41
    {"lenses", F::Town},                         // 42
    {"take from the crate", F::Piles},           // 43
    {"plank making", F::Town},                   // 44
    {"plank", F::Digging},                       // 45
    {"plank take-up", F::Digging},               // 46
    {"Lamp-maker product", F::Town},             // 47
    {"pack-animal loading", F::Creatures},       // 48
    {"cheat flags", F::Gate},                    // 49
    {"auto pick-up", F::Gate},                   // 50
    {"swing", F::Digging},                       // 51
    {"take from the stock", F::Piles},           // 52
    {"gift to a project", F::Town},              // 53
    {"lift job", F::Lift},                       // 54
    {"whim hitching", F::Creatures},             // 55
    {"blow", F::Creatures},                      // 56
    {"back to town", F::Carrying},               // 57
};

}  // namespace

// Codes outside the table fall back to entry 0, so callers can read the family and the request
// name without a range check: 58 and -1 both give "no request". The reference is to a static table
// and stays valid.
const ActionInfo& actionInfo(int code) {
  return code >= 0 && code <= kLastActionCode ? kActions[code] : kActions[0];
}

// ---------------------------------------------------------------------------
// [SECTION] Submitting a request
// ---------------------------------------------------------------------------

void Game::submitAction(const net::Writer& message) {
  // Without a local slot there is nobody to act for. The empty test also protects the arithmetic
  // below, where size() - 1 would wrap around to a huge length.
  if (localSlot < 0 || message.bytes.empty()) return;
  if (isHost) {
    // The host skips the leading byte, so the reader starts at the action code, which is what
    // handleAction reads first. The request is complete when this call returns.
    net::Reader reader(message.bytes.data() + 1, message.bytes.size() - 1);
    handleAction(localSlot, reader);
    return;
  }
  // A client without a session drops the request silently.
  if (session) session->sendToHost(message.bytes, true);
}

// ---------------------------------------------------------------------------
// [SECTION] The gate
// ---------------------------------------------------------------------------

void Game::handleAction(int slot, net::Reader& reader) {
  // The slot comes from the caller and not from the message, so the bytes of a request cannot name
  // another player as the one acting. It is checked before it indexes players.
  if (!validSlot(slot) || !players[slot].inUse) return;
  Player& p = players[slot];
  const std::uint8_t code = reader.readU8();  // 0 and a failed reader when nothing is left

  // Asked for by anyone in use, even a downed or carried player.
  if (code == static_cast<std::uint8_t>(ActionCode::CheatFlags)) {
    handleCheatFlags(slot, reader);
    return;
  }
  if (code == static_cast<std::uint8_t>(ActionCode::AutoPickup)) {
    const std::uint8_t on = reader.readU8();
    // A message cut short leaves the old setting alone; any non-zero byte counts as on and is
    // stored as 1.
    if (reader.ok) p.autoPickup = on != 0 ? 1 : 0;
    return;
  }

  // Reach and eye, worked out once for the handlers.
  requestReach.reach = (tuning ? tuning->get("player.reach", 3.5f) : 3.5f) + 1.5f;
  // With the default tuning the reach is 3.5 + 1.5 = 5.0, and the eye is 1.55 above the player's
  // position. Both describe the current request's sender and are overwritten by the next request,
  // so they should not be kept.
  requestReach.eye = p.position + glm::vec3(0.0f, 1.55f, 0.0f);

  // A downed player may still report a landing or ask to get up. Everything else that gets this
  // far is dropped without a message, chat included.
  if (p.down && code != static_cast<std::uint8_t>(ActionCode::FallLanded) &&
      code != static_cast<std::uint8_t>(ActionCode::GetUp)) {
    return;
  }
  // A carried player may chat, get up or get down. The tests add up: for someone both downed and
  // carried, GetUp alone passes, since FallLanded stops here and Chat stopped above.
  if (p.carriedBy >= 0 && code != static_cast<std::uint8_t>(ActionCode::NoRequest10) &&
      code != static_cast<std::uint8_t>(ActionCode::Chat) && code != static_cast<std::uint8_t>(ActionCode::GetUp) &&
      code != static_cast<std::uint8_t>(ActionCode::GetDown)) {
    return;
  }

  // Blows on beings and weak points keep a swing's pace whoever handles them.
  if (!blowPaceAllows(code, slot)) return;

  const ActionInfo& info = actionInfo(code);
  // Codes from 58 to 255 share entry 0 of the table, so they are sorted out here by number.
  // handleCreatureAction finds no creature family for them and returns false without reading or
  // changing anything.
  if (code > kLastActionCode) {
    handleCreatureAction(code, slot, reader);
    return;
  }
  switch (info.family) {
    case ActionFamily::Gate:
      // The other two codes of this family have already been answered near the top, so chat is
      // what is left.
      if (code == static_cast<std::uint8_t>(ActionCode::Chat)) handleChat(slot, reader);
      break;
    // Retired codes take the creatures' route too, and are turned away there by the family test.
    case ActionFamily::None:
    case ActionFamily::Creatures: handleCreatureAction(code, slot, reader); break;
    case ActionFamily::Lift:
      if (code == static_cast<std::uint8_t>(ActionCode::RingBell)) {
        handleRingBell(slot, reader);
      } else {
        handleLiftControl(slot, reader);
      }
      break;
    case ActionFamily::Piles:
      // The second handler runs when the first returns false, so a handler has to return true for
      // a code it owns even when it refuses the request. Both share one reader: bytes the first
      // has read are gone for the second.
      if (!handlePileAction(code, slot, reader)) handleStockAction(code, slot, reader);
      break;
    case ActionFamily::Carrying: handleCarryingAction(code, slot, reader); break;
    case ActionFamily::Digging:
      if (!handleDiggingAction(code, slot, reader)) handleFixtureAction(code, slot, reader);
      break;
    case ActionFamily::Town:
      handleTownAction(code, slot, reader);
      break;
  }
}

// Indexes players directly, so callers must pass a valid slot. snprintf cuts the line at 199
// characters, so a long name shortens the text instead of overrunning the buffer.
void Game::refuseAction(int slot, std::uint8_t code, const char* why) {
  char line[200];
  std::snprintf(line, sizeof line, "host: %s's %s refused: %s", players[slot].name.c_str(), actionInfo(code).request,
                why);
  logRemote(slot, line);
}

// Logs where the player stood and the lift's height beside the refusal, so a disagreement about
// distance can be worked out from the log.
void Game::logLiftRefusal(int slot, const std::string& what) {
  if (!validSlot(slot)) return;
  const Player& p = players[slot];
  char line[200];
  std::snprintf(line, sizeof line, "host: %s's %s refused: at (%.2f, %.2f, %.2f), the lift at %.2f", p.name.c_str(),
                what.c_str(), p.position.x, p.position.y, p.position.z, lift.cageY);
  logRemote(slot, line);
}

// ---------------------------------------------------------------------------
// [SECTION] Chat and cheat flags
// ---------------------------------------------------------------------------

void Game::handleChat(int slot, net::Reader& reader) {
  std::string text = reader.readString();
  if (!reader.ok) return;
  // Asked after the read check and before the text is cleaned: a broken message does not count
  // against the slot's allowance, but a blank line does.
  if (!chatLines.admit(std::to_string(slot), clock)) return;
  // The host applies the length limit itself, although sendChat has already cut the text, because
  // the message may come from another machine.
  if (text.size() > kMaxChatBytes) text.resize(kMaxChatBytes);
  std::string cleaned;
  for (char c : text) {
    // The cast matters where char is signed: a byte such as 0xE9 would be -23, below 32, and
    // accented or other non-ASCII text would be dropped with the control characters.
    if (static_cast<unsigned char>(c) >= 32) cleaned += c;
  }
  if (cleaned.find_first_not_of(' ') == std::string::npos) return;
  // The speaker's slot is written by the host from its own argument, so a client cannot choose
  // whose name a line appears under.
  net::Writer w = eventMessage(EventCode::Chat);
  w.putU8(static_cast<std::uint8_t>(slot));
  w.writeString(cleaned);
  broadcastEvent(w);
}

void Game::handleCheatFlags(int slot, net::Reader& reader) {
  const std::uint8_t flags = reader.readU8();
  if (!reader.ok) return;
  // Clearing flags is always allowed; setting them from another machine only
  // when this host runs with cheats on itself.
  if ((flags & 3) != 0 && slot != localSlot && !cheatsAllowed) {
    // The refusal covers the whole request: if one flag is being set, a flag cleared by the same
    // byte stays as it was.
    refuseAction(slot, static_cast<std::uint8_t>(ActionCode::CheatFlags), "cheats are off on this host");
    return;
  }
  // Bit 0 is invincibility and bit 1 the light. Both are overwritten each time, so 2 turns the
  // light on and invincibility off.
  players[slot].invincible = flags & 1;
  players[slot].lightCheat = (flags >> 1) & 1;
}

void Game::sendChat(const std::string& text) {
  net::Writer w = actionMessage(ActionCode::Chat);
  w.writeString(text.size() > kMaxChatBytes ? text.substr(0, kMaxChatBytes) : text);
  submitAction(w);
}

// Sets the local copy at once and sends both flags together, because handleCheatFlags replaces
// both. On the host the request then writes the same two values again.
void Game::sendCheatFlags(bool invincibleOn, bool alwaysLit) {
  if (localSlot < 0) return;
  players[localSlot].invincible = invincibleOn ? 1 : 0;
  players[localSlot].lightCheat = alwaysLit ? 1 : 0;
  net::Writer w = actionMessage(ActionCode::CheatFlags);
  w.putU8(static_cast<std::uint8_t>((invincibleOn ? 1 : 0) | (alwaysLit ? 2 : 0)));
  submitAction(w);
}

// The local player's setting changes immediately; the request carries it to the host's copy, which
// the gate accepts even from a downed or carried player.
void Game::requestAutoPickup(bool on) {
  if (localSlot < 0) return;
  players[localSlot].autoPickup = on ? 1 : 0;
  net::Writer w = actionMessage(ActionCode::AutoPickup);
  w.putU8(on ? 1 : 0);
  submitAction(w);
}

}  // namespace game
