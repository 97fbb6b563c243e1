// The bytes one client receives each second of play: a host with six
// players and 40 animals sending its periodic state at 20 Hz over a real
// session on 127.0.0.1, counted by ENet on the client (UDP payloads, ENet's
// own headers included). Once with the animals standing, once with every
// animal walking. Goal: under 8 KB/s per client.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/tuning.h"
#include "game/game.h"

namespace {

constexpr int kClients = 5;  // with the host, six players
constexpr int kAnimals = 40;
constexpr int kTicksPerSecond = 20;

struct Table {
  tuning::Table table;
};

struct Setup {
  Table tuning;
  std::unique_ptr<net::Session> hostSession = std::make_unique<net::Session>(net::SessionConfig{});
  std::vector<std::unique_ptr<net::Session>> clients;
  std::unique_ptr<game::Game> host = std::make_unique<game::Game>(tuning.table);

  void pollClients() {
    std::vector<net::SessionEvent> events;
    for (auto& c : clients) c->poll(events);
  }

  Setup() {
    host->log = [](const std::string&) {};
    std::string error;
    if (!hostSession->host(0, error)) throw std::runtime_error(error);
    const std::string target = hostSession->targetText();  // "port N"
    const auto port = static_cast<std::uint16_t>(std::stoi(target.substr(target.find(' ') + 1)));
    host->isHost = true;
    host->session = hostSession.get();
    host->applyWorldLoad("HOST", game::Game::WorldLoad{});
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<net::Session>(net::SessionConfig{}));
      if (!clients.back()->join("127.0.0.1:" + std::to_string(port), port, error)) throw std::runtime_error(error);
    }
    for (int i = 0; i < kAnimals; ++i) {
      game::Creature c;
      c.id = static_cast<std::int32_t>(host->world.takeId());
      c.position = {static_cast<float>(i % 8) * 3.0f, 0.0f, static_cast<float>(i / 8) * 3.0f};
      host->world.creatures.push_back(c);
    }
    // Connect everyone and let each say hello, so six slots are in use.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host->session->peerCount() < kClients && std::chrono::steady_clock::now() < until) {
      host->update(0.0f);
      pollClients();
    }
    net::Writer hello;
    hello.putU8(1);
    hello.writeString("MINER");
    hello.putU8(255);
    for (auto& c : clients) c->sendToHost(hello.bytes, true);
    for (int i = 0; i < 200; ++i) {
      host->update(0.0f);
      pollClients();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

void runSecond(Setup& s, bool walking, int second) {
  for (int tick = 0; tick < kTicksPerSecond; ++tick) {
    if (walking) {
      for (game::Creature& c : s.host->world.creatures) {
        c.position.x += 0.07f;
        c.yaw = static_cast<float>(second * kTicksPerSecond + tick) * 0.01f;
        c.gait = 1.4f;
      }
    }
    s.host->update(1.0f / kTicksPerSecond);
    s.pollClients();
  }
}

void BM_StateBytesPerClient(benchmark::State& state) {
  const bool walking = state.range(0) != 0;
  Setup s;
  int players = 0;
  for (const auto& p : s.host->players) players += p.inUse;
  s.clients[0]->takeTraffic();
  double seconds = 0;
  std::uint64_t received = 0;
  int second = 0;
  for (auto _ : state) {
    runSecond(s, walking, second++);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    s.pollClients();
    received += s.clients[0]->takeTraffic().bytesReceived;
    seconds += 1.0;
  }
  state.counters["players"] = players;
  state.counters["animals"] = kAnimals;
  state.counters["client_B_per_s"] = static_cast<double>(received) / seconds;
  state.counters["message_B"] = static_cast<double>(s.host->buildTickState().bytes.size());
}
BENCHMARK(BM_StateBytesPerClient)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building one periodic state message on the host.
void BM_BuildTickState(benchmark::State& state) {
  Table t;
  game::Game host(t.table);
  host.log = [](const std::string&) {};
  host.isHost = true;
  host.applyWorldLoad("HOST", game::Game::WorldLoad{});
  for (int i = 0; i < kAnimals; ++i) {
    game::Creature c;
    c.id = i + 1;
    host.world.creatures.push_back(c);
  }
  for (auto _ : state) benchmark::DoNotOptimize(host.buildTickState());
}
BENCHMARK(BM_BuildTickState);

}  // namespace
