#include "game/game.h"

#include <iostream>

namespace game {

Game::Game(const tuning::Table& table) : tuning(&table) {
  log = [](const std::string& text) { std::cout << text << "\n"; };
}

Game::~Game() { reset(); }

void Game::update(float dt) { clock += dt; }

void Game::reset() {
  isHost = false;
  localSlot = -1;
  inLobby = false;
  lobby.clear();
}

bool Game::hostWorld(const std::string& localName, std::uint16_t port, std::uint64_t seed,
                     const std::string& path, std::string* error) {
  (void)port;
  (void)seed;
  (void)error;
  reset();
  isHost = true;
  playerName = localName;
  savePath = path;
  localSlot = 0;
  return true;
}

bool Game::saveWorld(std::string* error) {
  if (error) *error = "saving worlds is not built yet";
  return false;
}

void Game::addSystemLine(const std::string& text) {
  chat.push_back({-1, {}, text, clock});
  log(text);
}

void Game::addMessage(const std::string& text) {
  messages.push_back({text, clock});
  log(text);
}

}  // namespace game
