// The message log, chat and town news: where each kind of text goes.
#include "game/game.h"

namespace game {

void Game::addMessage(const std::string& text) {
  messages.push_back({text, clock});
  // The HUD shows only the newest lines; a long session must not grow the
  // log without end.
  if (messages.size() > kMaxMessages) messages.erase(messages.begin(), messages.end() - kMaxMessages);
}

void Game::addSystemLine(const std::string& text) { chat.push_back({-1, {}, text, clock}); }

void Game::publishTown() {
  auto& notes = world.town.notes;
  if (notes.size() > kMaxTownNews) notes.erase(notes.begin(), notes.end() - kMaxTownNews);
  sendTown();
}

void Game::logRemote(int slot, const std::string& line) {
  if (remoteLines.admit(std::to_string(slot >= 0 && slot < kMaxPlayers ? slot : -1), clock) && log) log(line);
}

void Game::logRefusal(const net::SessionEvent& event) {
  // Anyone can knock as often as they like; the refusals share one budget.
  logRemote(-1, std::string("refused a player: ") + net::reasonText(event.reason));
}

}  // namespace game
