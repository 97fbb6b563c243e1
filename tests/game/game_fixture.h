#pragma once
// Games for the rules tests: a host with its world applied and players in
// chosen slots, a client that received a world, and helpers that build the
// bytes peers send. Log lines are collected instead of printed.
#include <string>
#include <vector>

#include "core/tuning.h"
#include "game/game.h"

namespace game_test {

struct LogLines {
  std::vector<std::string> lines;
  int count(const std::string& needle) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }
};

// The rules tests' tuning: the defaults, except that a new world gets no
// wild herds, so each test's animals are the ones it makes.
inline tuning::Table& testTuning() {
  static tuning::Table table = [] {
    tuning::Table t;
    t.parse("guanaco.herd_size = 0\nguanaco.lone_males = 0\n", nullptr);
    return t;
  }();
  return table;
}

// A solo host (slot 0, "HOST") with the given extra slots joined by hello.
struct HostGame {
  game::Game game{testTuning()};
  LogLines log;
  explicit HostGame(std::vector<int> remoteSlots = {}) {
    game.log = [this](const std::string& line) { log.lines.push_back(line); };
    // An empty world (no cave generated) keeps the rules tests quick.
    game.isHost = true;
    game.applyWorldLoad("HOST", game::Game::WorldLoad{});
    for (int slot : remoteSlots) hello(slot, "MINER " + std::to_string(slot));
  }
  void hello(int slot, const std::string& name, std::uint8_t colour = 255) {
    net::Writer w;
    w.putU8(1);
    w.writeString(name);
    w.putU8(colour);
    game.handleMessage(slot, w.bytes);
  }
  void fromSlot(int slot, const net::Writer& message) { game.handleMessage(slot, message.bytes); }
  game::Player& player(int slot) { return game.players[static_cast<std::size_t>(slot)]; }
};

// A client that has applied the world the host would send to `slot`.
struct ClientGame {
  game::Game game{testTuning()};
  LogLines log;
  ClientGame() {
    game.log = [this](const std::string& line) { log.lines.push_back(line); };
    // The host's test world (seed 1, nothing generated) is taken to be the
    // cave this client already has, so receiving it generates nothing.
    game.world.grid.generated = game.world.grid.cells;
    game.cachedCaveKey = game::caveKey(1);
  }
  bool receive(const net::Writer& message) {
    game.handleMessage(0, message.bytes);
    return game.localSlot >= 0;
  }
};

inline net::Writer bytesOf(std::initializer_list<int> values) {
  net::Writer w;
  for (int v : values) w.putU8(static_cast<std::uint8_t>(v));
  return w;
}

}  // namespace game_test
