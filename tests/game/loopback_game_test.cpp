// A host game and client games over real sessions on 127.0.0.1: the hello,
// the world, the periodic state and the lobby list travel; a client's action
// reaches the host's rules and its event lands on every peer alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "game_fixture.h"
#include "support/loopback_net.h"
#include "player/local_movement.h"
#include "tests/player/block_world.h"

#include <glm/geometric.hpp>
#include "core/random.h"
#include "world/world_hash.h"

namespace {

using test_support::LoopbackNet;

// One game and the log lines it wrote. The logging callback keeps a pointer to this object, so a
// Peer has to stay where it was built: the host is a plain fixture member and the clients sit
// behind unique_ptr, which lets their vector grow without moving them.
struct Peer {
  std::unique_ptr<game::Game> game = std::make_unique<game::Game>(game_test::testTuning());
  game_test::LogLines log;
  Peer() {
    game->log = [this](const std::string& line) { log.lines.push_back(line); };
  }
};

// The shared state every peer must agree on after the host's events.
std::string sharedState(const game::Game& g) {
  // Writes a game's state as text, one line per slot, so two peers compare with a plain string
  // equality and a mismatch shows up readable in the failure output. Positions, piles and
  // creatures are left out; tests that care about those compare them separately.
  std::ostringstream out;
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = g.players[static_cast<std::size_t>(slot)];
    // The casts make byte-sized fields print as numbers; as characters, a 0 or 1 would be
    // invisible in a failure message.
    out << slot << ':' << int(p.inUse) << ':' << p.name << ':' << int(p.colour) << ':' << p.health << ':';
    for (int k = 0; k < game::kItemKindCount; ++k) out << p.pack[k] << ',';
    out << '\n';
  }
  // Chat and notes go in by list order, so peers that hold the same lines in a different order
  // count as different.
  for (const auto& line : g.chat) out << "chat " << line.slot << ' ' << line.name << ": " << line.text << '\n';
  for (const auto& m : g.world.town.notes) out << "news " << m << '\n';
  // For ropes just the number is compared, not where they hang.
  out << "ropes " << g.world.ropes.size() << " expedition " << g.world.expedition << '\n';
  return out.str();
}

// Counts the messages a session received whose first byte is 10, the type of the world message.
// The empty check comes first because m[0] may not be read on an empty message.
int worldMessagesSeen(test_support::PolledSession& side) {
  int n = 0;
  for (const auto& m : side.messages()) n += !m.empty() && m[0] == 10 ? 1 : 0;
  return n;
}

// The fixture runs the host and its clients in one thread over one LoopbackNet. A test adds
// clients, then pumps until a condition on some peer's state holds. Nothing arrives between pumps,
// so a state read right after a send is still the old one.
class LoopbackGame : public ::testing::Test {
protected:
  // The settings are kept as well as handed to the net, because clients are added later and have
  // to use the same ones as the host's end.
  explicit LoopbackGame(const net::SessionConfig& links = test_support::loopbackConfig())
      : links_(links), net(links) {}

  net::SessionConfig links_;
  LoopbackNet net;
  Peer host;
  std::vector<std::unique_ptr<Peer>> clients;

  // Seats the host in slot 0 under the name HOST. Role and session are set before the world load,
  // so the world starts out as a hosted one, and the event forwarding is in place before any
  // client can connect.
  void SetUp() override {
    // The host plays an empty test world over the harness's session.
    game::Game& h = *host.game;
    h.isHost = true;
    h.session = &net.host();
    h.appPumpsSession = true;
    h.applyWorldLoad("HOST", game::Game::WorldLoad{});
    // Session events are queued here and not acted on at once; the game gets to them in its own
    // update. Tests that want to play the host by hand set this callback to null.
    net.hostSide().forward = [&h](const net::SessionEvent& e) { h.queueSessionEvent(e); };
    // One pump is a hundredth of a second of game time for every peer, however long it takes on
    // the wall clock. The client list is read anew in each round, so clients added after SetUp are
    // updated too.
    net.addPump([this] {
      host.game->update(0.01f);
      for (auto& c : clients) c->game->update(0.01f);
    });
  }

  // Starts a client and returns its index, which serves both the net and the `clients` vector; the
  // two stay in step because this is the one place that adds to either. The client is not seated
  // on return: pump until its localSlot is 0 or more before using its slot.
  int addClient(const std::string& name) {
    const int index = net.addClient(links_);
    auto peer = std::make_unique<Peer>();
    game::Game& g = *peer->game;
    g.joinSession(&net.client(index), name);
    g.world.grid.generated = g.world.grid.cells;  // the host's test cave, already here
    // The key names the cave that the cells above stand for. With key and cells both in place the
    // client can take the world without building a cave first, which keeps these tests short.
    g.cachedCaveKey = game::caveKey(1);
    // The reference stays good after the Peer moves into the vector, since the Game itself lives
    // on the heap.
    net.clientSide(index).forward = [&g](const net::SessionEvent& e) { g.queueSessionEvent(e); };
    clients.push_back(std::move(peer));
    return index;
  }

  game::Game& client(int i) { return *clients.at(static_cast<std::size_t>(i))->game; }

  // Two clients seated: the first walks forward on a flat floor with the
  // movement rules for `seconds`, the second watches.
  struct Walk {
    // All three are -1 until seatAWalker has filled them in.
    int walker = -1, watcher = -1, slot = -1;
    testworld::BlockWorld floor = testworld::flatFloor();
    game::LocalMovement mover;
  };
  // The assertion inside a helper leaves just the helper, not the test. Callers therefore wrap
  // this in ASSERT_NO_FATAL_FAILURE, or they would go on with a slot of -1 and index players with
  // it.
  void seatAWalker(Walk& w, float seconds) {
    w.walker = addClient("ana");
    w.watcher = addClient("bruno");
    ASSERT_TRUE(net.pumpUntil([&] { return client(w.walker).localSlot >= 0 && client(w.watcher).localSlot >= 0; }));
    // A slot number means the same player on every peer, so the walker's own slot also finds it in
    // the host's and the watcher's player lists.
    w.slot = client(w.walker).localSlot;
    w.mover.place({0.0f, 0.0f, 0.0f});
    w.mover.walkTimer = seconds;
  }
  // One step of the walk; the walker's game is told its pose.
  void stepWalker(Walk& w, float dt, float yaw) {
    // The yaw goes to the game alone and not to the movement step, so a test can turn the view
    // without bending the path.
    game::MoveContext c;
    c.world = &w.floor;
    c.tuning = &game_test::testTuning();
    c.dt = dt;
    w.mover.step(c);
    client(w.walker).setLocalPose(w.mover.body.position, yaw, 0.0f, 0);
  }
};

// Starting a world builds three caves at once; under a sanitizer on a busy
// machine that holds a pump up for longer than the short test links last, so
// these links keep the game's own time-outs.
class LoopbackWorldStart : public LoopbackGame {
protected:
  // gameLinks is static because it runs before the base class, and so this object, has been built.
  LoopbackWorldStart() : LoopbackGame(gameLinks()) {}
  static net::SessionConfig gameLinks() {
    net::SessionConfig links = test_support::loopbackConfig();
    // A default SessionConfig carries the game's own time-outs; those two values are copied and
    // the rest stays as the loopback tests have it.
    const net::SessionConfig game;
    links.timeoutMinimumMs = game.timeoutMinimumMs;
    links.timeoutMaximumMs = game.timeoutMaximumMs;
    return links;
  }
};

// Joining in sequence: the host seats both, sends each the world, and tells the earlier client
// about the later one. The state is compared after that last step has arrived.
TEST_F(LoopbackGame, JoiningPlayersGetTheWorldAndEveryoneAgrees) {
  const int a = addClient("ana");
  const int b = addClient("bruno");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0 && client(b).localSlot >= 0; }));
  // Slot 0 is the host's, so the clients get 1 and 2 in the order they joined, and names are
  // turned to capitals on the way in.
  EXPECT_EQ(host.game->players[1].name, "ANA");
  EXPECT_EQ(host.game->players[2].name, "BRUNO");
  // The second client learns of the first from the world, the first of the
  // second from its join event.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).players[2].inUse != 0; }));
  EXPECT_EQ(sharedState(client(a)), sharedState(*host.game));
  EXPECT_EQ(sharedState(client(b)), sharedState(*host.game));
  EXPECT_EQ(client(a).awaitingWorld(), false);
  // Exactly one such line shows that the host seated the player once.
  EXPECT_EQ(host.log.count("ANA joined as player 1"), 1);
}

// Both directions at once: the host's player is changed in place and travels in the periodic
// state, while the client's pose goes in through setLocalPose and travels as its player state.
TEST_F(LoopbackGame, PeriodicStateAndPlayerStatesFlowBothWays) {
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  host.game->players[0].position = {2.0f, 0.05f, -4.0f};
  host.game->players[0].health = 55.0f;
  client(a).setLocalPose({-1.0f, 0.05f, 3.0f}, 0.5f, 0.1f, 0);
  // The comparison is exact, so it also demands that positions cross the wire as full floats; a
  // rounded or packed coordinate would keep this waiting until it times out.
  ASSERT_TRUE(net.pumpUntil([&] {
    return client(a).players[0].position == glm::vec3(2.0f, 0.05f, -4.0f) &&
           host.game->players[1].position == glm::vec3(-1.0f, 0.05f, 3.0f);
  }));
  // Read without another wait, so health has to arrive no later than the position it was set with.
  EXPECT_EQ(client(a).players[0].health, 55.0f);
  EXPECT_FALSE(host.game->players[1].snapshots.empty());
}

// The full round of an action: the client sends a request, the host's rules apply it, and the
// resulting event changes each peer, the sender included.
TEST_F(LoopbackGame, AClientsActionReachesTheHostAndItsEventEveryPeer) {
  const int a = addClient("ana");
  const int b = addClient("bruno");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0 && client(b).localSlot >= 0; }));
  // A seat comes with the world, which may have been sent before BRUNO joined. Without this second
  // wait the final comparison could meet a client that has not heard of slot 2.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).players[2].inUse != 0; }));
  client(a).sendChat("coal at the second bend");
  EXPECT_TRUE(client(a).chat.empty()) << "a client changes nothing until the host answers";
  ASSERT_TRUE(net.pumpUntil([&] { return !client(a).chat.empty() && !client(b).chat.empty(); }));
  ASSERT_EQ(host.game->chat.size(), 1u);
  // The request's bytes hold just the text, so the slot can come from nowhere but the connection
  // it arrived on; a client cannot speak for someone else.
  EXPECT_EQ(host.game->chat[0].slot, 1) << "the host took the request as the sender's slot";
  EXPECT_EQ(host.log.count("ANA: coal at the second bend"), 1);
  EXPECT_EQ(sharedState(client(a)), sharedState(*host.game));
  EXPECT_EQ(sharedState(client(b)), sharedState(*host.game));
}

TEST_F(LoopbackGame, ADownedClientIsCarriedPutDownAndRescuedAlikeOnEveryPeer) {
  const int a = addClient("ana");
  const int b = addClient("bruno");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0 && client(b).localSlot >= 0; }));
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).players[2].inUse != 0; }));
  game::Game& h = *host.game;
  const int slotA = client(a).localSlot, slotB = client(b).localSlot;
  client(a).setLocalPose({4.0f, -10.0f, 4.0f}, 0.0f, 0.0f, 0);
  client(b).setLocalPose({4.5f, -10.0f, 4.0f}, 1.0f, 0.0f, 0);
  // The host judges reach and depth by its own copy of the positions, so the requests below must
  // not go out before it has these.
  ASSERT_TRUE(net.pumpUntil([&] { return h.players[slotA].position.y == -10.0f && h.players[slotB].position.y == -10.0f; }));

  // A 20 m fall puts ANA down; every peer hears it and sees her down.
  client(a).reportFall(20.0f);
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).players[slotA].down && client(b).players[slotA].down; }));
  // Exactly zero, so the damage of the fall stops at the bottom and does not leave a negative
  // health.
  EXPECT_EQ(h.players[slotA].health, 0.0f);

  // BRUNO carries her: she rides on his back on her own screen too.
  client(b).requestCarry(slotA);
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).players[slotA].carriedBy == slotB; }));
  // The carried player rides 0.3 m behind the carrier and 0.25 m up. With BRUNO at (4.5, -10, 4)
  // and yaw 1 that is (4.5 + 0.252, -9.75, 4 + 0.162), about (4.752, -9.75, 4.162). The comparison
  // leaves room for rounding of the sine and cosine.
  const glm::vec3 back = h.players[slotB].position + glm::vec3(0.3f * std::sin(1.0f), 0.25f, 0.3f * std::cos(1.0f));
  ASSERT_TRUE(net.pumpUntil([&] { return glm::length(client(a).players[slotA].position - back) < 1e-4f; }));

  // Put down, she is placed on every peer, her own game taking the move.
  client(b).requestPutDown();
  // The host moves her, but a client owns its own pose. The new place therefore reaches her game
  // as a pending teleport for her movement to take up; otherwise her next player state would
  // report the old place again.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).players[slotA].carriedBy < 0 && client(a).pendingTeleport; }));
  EXPECT_EQ(client(b).players[slotB].carrying, -1);

  // Giving up below brings her to town; the line is the same everywhere.
  client(a).pendingTeleport.reset();
  client(a).requestRescue();
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).pendingTeleport && !client(a).players[slotA].down; }));
  EXPECT_EQ(*client(a).pendingTeleport, game::spawnPoint(slotA));
  // The wait before looked at ANA's game alone; BRUNO's may still lack the event.
  ASSERT_TRUE(net.pumpUntil([&] { return !client(b).messages.empty() && client(b).messages.back().text == "ANA rescued"; }));
  // The filtered lines are compared as a whole list, so a line that is missing, doubled or out of
  // order on one peer fails. Lines without ANA, such as BRUNO's joining, drop out.
  for (const game::Game* g : {&h, &client(a), &client(b)}) {
    std::vector<std::string> lines;
    for (const game::Message& m : g->messages) {
      if (m.text.find("ANA") != std::string::npos) lines.push_back(m.text);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"ANA joined", "ANA is down!", "BRUNO carries ANA", "ANA rescued"}));
  }
}

// A second hello from a seated client must change nothing: it neither brings another world nor
// renames the player.
TEST_F(LoopbackGame, ARepeatedHelloDoesNotResendTheWorld) {
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  // The hello is put together by hand because the client's game sends its own just once: type 1,
  // the name, one more byte.
  net::Writer hello;
  hello.putU8(1);
  hello.writeString("mallory");
  hello.putU8(3);
  net.client(a).sendToHost(hello.bytes, true);
  // There is no event to wait for when nothing should happen, so this pumps for a fixed time, long
  // enough for a wrong answer to come back.
  net.pumpFor(std::chrono::milliseconds(200));
  // The one is the world from the proper join.
  EXPECT_EQ(worldMessagesSeen(net.clientSide(a)), 1);
  EXPECT_EQ(host.game->players[1].name, "ANA");
}

// A world the client cannot read has to end its session tidily: no session, no slot, no longer
// waiting, and a message that gives the cause.
TEST_F(LoopbackGame, ABadWorldFromTheHostEndsTheClientsGame) {
  const int a = addClient("ana");
  game::Game& h = *host.game;
  // With its events cut off the host game does not answer the hello, so the damaged world below is
  // the first one the client gets.
  net.hostSide().forward = nullptr;  // the host game stays out of it
  ASSERT_TRUE(net.pumpUntil([&] { return net.connected(a); }));
  net.pumpFor(std::chrono::milliseconds(50));
  // Makes sure the list is not empty, as the check further down reads its last entry.
  ASSERT_FALSE(client(a).messages.empty());
  net::Writer world = h.buildWorldMessage(1);
  // Byte 0 is the message type and stays 10, so the client still takes this for a world message;
  // the byte after it is what makes the reading fail.
  world.bytes[1] = 7;
  net.host().sendTo(1, world.bytes, true);
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).session == nullptr; }));
  EXPECT_EQ(client(a).localSlot, -1);
  // rfind with position 0 looks at the very start of the text, so this asks whether the message
  // begins so, whatever detail follows the colon.
  EXPECT_EQ(client(a).messages.back().text.rfind("bad world from host: ", 0), 0u);
  EXPECT_FALSE(client(a).awaitingWorld());
}

TEST_F(LoopbackGame, AClientSendsItsStateOnlyOnceItHasASlot) {
  const int a = addClient("ana");
  game::Game& h = *host.game;
  net.hostSide().forward = nullptr;  // the host game stays out of it
  ASSERT_TRUE(net.pumpUntil([&] { return net.connected(a); }));
  // Counts from the beginning of the session at each call, since the harness keeps the messages it
  // has received. Both a wait for the first message and a check for exactly one can use it.
  auto typesSeen = [&](std::uint8_t type) {
    int n = 0;
    for (const auto& m : net.hostSide().messages()) n += !m.empty() && m[0] == type ? 1 : 0;
    return n;
  };
  // Twenty hundredths of quiet would show a state sent too early, because seated clients send
  // theirs periodically.
  net.pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(typesSeen(1), 1) << "one hello";
  EXPECT_EQ(typesSeen(2), 0) << "no player state without a slot";
  // The host game did not see the hello, so slot 1 is marked taken by hand before the world is
  // built; that world then seats the client there.
  h.players[1].inUse = 1;
  net.host().sendTo(1, h.buildWorldMessage(1).bytes, true);
  ASSERT_TRUE(net.pumpUntil([&] { return typesSeen(2) > 0; }));
  EXPECT_EQ(client(a).localSlot, 1);
}

// In a lobby clients are listed but have no world yet: the list arrives while awaitingWorld stays
// true.
TEST_F(LoopbackGame, TheLobbyListTravelsWhileALobbyGathers) {
  game::Game& h = *host.game;
  h.openLobby(&net.host(), "HOST");
  const int a = addClient("ana");
  const int b = addClient("");
  // Three entries are the host and two clients.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).lobby.size() == 3 && client(b).lobby.size() == 3; }));
  EXPECT_EQ(client(a).lobby[0].name, "HOST");
  // A client without a name is called after its place counted from one, so slot 2 becomes Miner 3.
  EXPECT_EQ(client(b).lobby[2].name, "Miner 3");
  EXPECT_FALSE(client(a).lobbyStarting);
  EXPECT_TRUE(client(a).awaitingWorld());
}

TEST_F(LoopbackGame, AClientWhoLeavesIsRememberedAndFreedEverywhere) {
  const int a = addClient("ana");
  const int b = addClient("bruno");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0 && client(b).localSlot >= 0; }));
  // Changed on the host alone and not sent out. The remembered pack must therefore come from the
  // host's record, not from what the leaving client believed it had.
  host.game->players[2].pack[1] = 6;
  net.client(b).close();
  // The leaving shows on ANA's side last, after the host has noticed the closed link and told her,
  // so the host's own state can be checked straight away.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).players[2].inUse == 0; }));
  EXPECT_FALSE(host.game->players[2].inUse);
  ASSERT_EQ(host.game->world.rememberedPlayers.size(), 1u);
  EXPECT_EQ(host.game->world.rememberedPlayers[0].name, "BRUNO");
  EXPECT_EQ(host.game->world.rememberedPlayers[0].pack[1], 6);
  EXPECT_EQ(client(a).messages.back().text, "BRUNO left");
}

}  // namespace

namespace {

// The whole way from lobby to game. The clients build the cave from the seed themselves, unlike in
// the other tests, where it is put in place for them.
TEST_F(LoopbackWorldStart, ALobbyStartsItsWorldAndTakesEveryoneIn) {
  game::Game& h = *host.game;
  h.openLobby(&net.host(), "HOST");
  const int a = addClient("ana");
  const int b = addClient("bruno");
  // As connections may finish in either order, the rest of this test asks each client for its slot
  // and does not assume 1 and 2.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).lobby.size() == 3 && client(b).lobby.size() == 3; }));
  // Seated by slot, whatever order the hellos came in.
  for (const game::Game* g : {host.game.get(), &client(a), &client(b)}) {
    // A fatal check, because the loop below indexes three entries.
    ASSERT_EQ(g->lobby.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(g->lobby[i].slot, static_cast<int>(i));
  }
  // The slot number is left off the text since it may be 1 or 2; the count matches part of a line.
  EXPECT_EQ(host.log.count("ANA joined the lobby as player "), 1);
  EXPECT_EQ(host.log.count("BRUNO joined the lobby as player "), 1);
  std::string error;
  // Starting is the host's right; a client that tries is refused with a reason and its state is
  // untouched.
  EXPECT_FALSE(client(a).startWorld(3, "", &error));
  EXPECT_EQ(error, "not in a lobby");
  // The first argument is the seed, found again in each client's world further down.
  ASSERT_TRUE(h.startWorld(3, "", &error)) << error;
  EXPECT_FALSE(h.startWorld(3, "", &error)) << "one world load at a time";
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).lobbyStarting; }));
  // Both clients build the host's cave on the pool while the pumps go on.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0 && client(b).localSlot >= 0; },
                            std::chrono::seconds(120)));
  EXPECT_FALSE(h.inLobby);
  EXPECT_TRUE(h.lobby.empty()) << "the list is emptied once the game runs";
  // Looked up from the client's slot into the host's list, which proves that both sides agree on
  // who sits where.
  EXPECT_EQ(h.players[static_cast<std::size_t>(client(a).localSlot)].name, "ANA");
  EXPECT_EQ(h.players[static_cast<std::size_t>(client(b).localSlot)].name, "BRUNO");
  for (const game::Game* g : {&client(a), &client(b)}) {
    EXPECT_EQ(g->world.seed, 3u);
    EXPECT_EQ(g->world.ropes.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure prints the short text and not the cells of two
    // whole caves.
    EXPECT_TRUE(g->world.grid.cells == h.world.grid.cells) << "every peer has the host's cave";
  }
  EXPECT_EQ(host.log.count("new world, seed 3"), 1);
  EXPECT_EQ(clients[0]->log.count("world arrived from HOST at " + net.address() + " as player"), 1);
  // The expected line is worked out from the host's final cells. Finding it once in each log shows
  // that the peers came to the same hash from cells they built on their own.
  const std::string hash = "world hash " + game::hashText(game::cellsHash(h.world.grid));
  EXPECT_EQ(host.log.count(hash), 1);
  EXPECT_EQ(clients[0]->log.count(hash), 1);
  EXPECT_EQ(clients[1]->log.count(hash), 1);
}

// The setting starts as on, so it is turned off first and that is waited for. Turning it on at
// once would prove nothing, as the host's value would already be 1.
TEST_F(LoopbackGame, TheAutoPickUpSettingReachesTheHost) {
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  // Taken once, while seated, and used to index the host's list.
  const auto slot = static_cast<std::size_t>(client(a).localSlot);
  ASSERT_EQ(host.game->players[slot].autoPickup, 1);
  client(a).requestAutoPickup(false);
  ASSERT_TRUE(net.pumpUntil([&] { return host.game->players[slot].autoPickup == 0; }));
  client(a).requestAutoPickup(true);
  ASSERT_TRUE(net.pumpUntil([&] { return host.game->players[slot].autoPickup == 1; }));
}

TEST_F(LoopbackGame, TheNetworkLineFollowsTheSession) {
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  addClient("bruno");
  ASSERT_TRUE(net.pumpUntil([&] { return host.game->players[2].inUse != 0; }));
  // Three counts the host itself along with the two clients.
  EXPECT_EQ(host.game->networkStatus(), "hosting on port 27031, 3 player(s)");
  // The ping varies from run to run, so just the start and the end of the line are fixed.
  EXPECT_EQ(client(a).networkStatus().rfind("connected, ping ", 0), 0u) << client(a).networkStatus();
  EXPECT_EQ(client(a).networkStatus().substr(client(a).networkStatus().size() - 3), " ms");
  // The line changes with the session's state at once, without a pump, and reads the same after
  // the game lets go of the closed session. A host without a session is alone, not offline.
  net.client(a).close();
  EXPECT_EQ(client(a).networkStatus(), "offline");
  client(a).dropSession();
  EXPECT_EQ(client(a).networkStatus(), "offline");
  net.host().close();
  EXPECT_EQ(host.game->networkStatus(), "alone");
}

}  // namespace

namespace {

// Every request a client can send, each row the bytes of the request table
// written out: [3, code, payload], little-endian, floats as their IEEE bits
// (1.0 = 00 00 80 3F). Codes 10 and 15 are no request and have no sender.
TEST_F(LoopbackGame, SendersPutExactlyTheirRowsBytesOnTheWire) {
  // One seated client is enough; the bytes are read as they reach the host's end of the link,
  // before any rule has looked at them.
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  using Bytes = std::vector<std::uint8_t>;
  // A row pairs a call with the bytes it must produce; the name is there for failure messages, and
  // some senders have more than one row to cover their edge cases.
  struct Row {
    const char* sender;
    std::function<void(game::Game&)> send;
    Bytes bytes;
  };
  // A chat line is cut to 100 bytes: a u16 count of 100, then the letters.
  Bytes chat100 = {3, 16, 0x64, 0x00};
  // With the four bytes before them the hundred letters make a message of 104 bytes, although the
  // row sends 150 letters.
  chat100.insert(chat100.end(), 100, 'z');
  // Widths differ by field, which is what the odd values are for. An int32 of -2 is FE FF FF FF,
  // but the int16 in requestChooseProject is FE FF. Tree 109 takes two bytes, 6D 00, and animal 77
  // takes four, 4D 00 00 00. Turns are masked, so 6 (binary 110) goes out as 2, and a plank axis
  // of 2 goes out as 0.
  const std::vector<Row> rows = {
      {"sendDigHit", [](game::Game& g) { g.sendDigHit({1, -2, 3}, {0.5f, -0.75f, 1.5f}); },
       {3, 1, 0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0,  // cell 1, -2, 3
        0, 0, 0, 0x3F, 0, 0, 0x40, 0xBF, 0, 0, 0xC0, 0x3F}},         // 0.5, -0.75, 1.5
      {"sendPlaceAt", [](game::Game& g) { g.sendPlaceAt({1.0f, 2.0f, -1.0f}); },
       {3, 2, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x80, 0xBF}},
      {"requestRope", [](game::Game& g) { g.requestRope({0.5f, 0.25f, -2.0f}, 12.5f); },
       {3, 3, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0, 0xC0, 0, 0, 0x48, 0x41}},
      {"sendRecoverPack", [](game::Game& g) { g.sendRecoverPack(0x01020304); }, {3, 4, 0x04, 0x03, 0x02, 0x01}},
      {"requestDrop", [](game::Game& g) { g.requestDrop(9); }, {3, 5, 9}},
      {"reportFall", [](game::Game& g) { g.reportFall(4.0f); }, {3, 6, 0, 0, 0x80, 0x40}},
      {"requestCarry", [](game::Game& g) { g.requestCarry(5); }, {3, 7, 5}},
      {"requestPutDown", [](game::Game& g) { g.requestPutDown(); }, {3, 8}},
      {"sendRingBell", [](game::Game& g) { g.sendRingBell(3); }, {3, 9, 3}},
      {"sendMarkOutSite", [](game::Game& g) { g.sendMarkOutSite(4, -2, 7, 3); },
       {3, 11, 4, 0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0, 3}},
      {"sendMarkOutSite, turns kept to their two bits", [](game::Game& g) { g.sendMarkOutSite(4, -2, 7, 6); },
       {3, 11, 4, 0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0, 2}},
      {"requestBuild", [](game::Game& g) { g.requestBuild(); }, {3, 12}},
      {"requestChooseProject", [](game::Game& g) { g.requestChooseProject(-2); }, {3, 13, 0xFE, 0xFF}},
      {"sendBossHit", [](game::Game& g) { g.sendBossHit(2, {1.0f, 2.0f, 3.0f}); },
       {3, 14, 2, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}},
      {"sendChat", [](game::Game& g) { g.sendChat("hi"); }, {3, 16, 0x02, 0x00, 'h', 'i'}},
      {"sendChat, cut", [](game::Game& g) { g.sendChat(std::string(150, 'z')); }, chat100},
      {"requestDoor", [](game::Game& g) { g.requestDoor(2); }, {3, 17, 2}},
      {"requestForgePickaxe", [](game::Game& g) { g.requestForgePickaxe(); }, {3, 18}},
      {"requestTreatment", [](game::Game& g) { g.requestTreatment(); }, {3, 19}},
      {"sendTipIntoStock", [](game::Game& g) { g.sendTipIntoStock(); }, {3, 20}},
      {"requestLightTorch, pitch", [](game::Game& g) { g.requestLightTorch({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, false); },
       {3, 21, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0}},
      {"requestLightTorch, hay", [](game::Game& g) { g.requestLightTorch({0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, true); },
       {3, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"sendChopTree", [](game::Game& g) { g.sendChopTree(109); }, {3, 22, 0x6D, 0x00}},
      {"requestPitchTorches", [](game::Game& g) { g.requestPitchTorches(); }, {3, 23}},
      {"sendMakeRevivePack", [](game::Game& g) { g.sendMakeRevivePack(); }, {3, 24}},
      {"sendRevive", [](game::Game& g) { g.sendRevive(4); }, {3, 25, 4}},
      {"requestRescue", [](game::Game& g) { g.requestRescue(); }, {3, 26}},
      {"requestLoadCrate", [](game::Game& g) { g.requestLoadCrate(); }, {3, 27}},
      {"requestLeadAnimal", [](game::Game& g) { g.requestLeadAnimal(77); }, {3, 28, 0x4D, 0, 0, 0}},
      {"sendReleaseAnimal", [](game::Game& g) { g.sendReleaseAnimal(-1); }, {3, 29, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"sendFeedHay", [](game::Game& g) { g.sendFeedHay(0x7FFFFFFF); }, {3, 30, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"sendShear", [](game::Game& g) { g.sendShear(256); }, {3, 31, 0x00, 0x01, 0x00, 0x00}},
      {"requestWeaveRope", [](game::Game& g) { g.requestWeaveRope(); }, {3, 32}},
      {"requestWeavePoncho", [](game::Game& g) { g.requestWeavePoncho(); }, {3, 33}},
      {"requestFillTrough", [](game::Game& g) { g.requestFillTrough(); }, {3, 34}},
      {"requestCutHay", [](game::Game& g) { g.requestCutHay(139); }, {3, 35, 0x8B, 0x00}},
      {"requestBuyAlpaca", [](game::Game& g) { g.requestBuyAlpaca(0x10203040); }, {3, 36, 0x40, 0x30, 0x20, 0x10}},
      {"requestCancelSite", [](game::Game& g) { g.requestCancelSite(3); }, {3, 37, 0x03, 0x00}},
      {"sendBuildSupport", [](game::Game& g) { g.sendBuildSupport(); }, {3, 38}},
      {"sendHoldStart", [](game::Game& g) { g.sendHoldStart(2); }, {3, 39, 2}},
      {"sendHoldEnd", [](game::Game& g) { g.sendHoldEnd(); }, {3, 40}},
      {"requestGetDown", [](game::Game& g) { g.requestGetDown(); }, {3, 41}},
      {"requestLenses", [](game::Game& g) { g.requestLenses(); }, {3, 42}},
      {"sendTakeFromCrate", [](game::Game& g) { g.sendTakeFromCrate(4); }, {3, 43, 4}},
      {"requestMakePlank", [](game::Game& g) { g.requestMakePlank(); }, {3, 44}},
      {"sendPlacePlank", [](game::Game& g) { g.sendPlacePlank({1.0f, 0.0f, -1.0f}, 1); },
       {3, 45, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0xBF, 1}},
      {"sendPlacePlank, the axis kept to its bit", [](game::Game& g) { g.sendPlacePlank({1.0f, 0.0f, -1.0f}, 2); },
       {3, 45, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0xBF, 0}},
      {"sendUse46", [](game::Game& g) { g.sendUse46(0x0A0B0C0D); }, {3, 46, 0x0D, 0x0C, 0x0B, 0x0A}},
      {"requestLampProduct", [](game::Game& g) { g.requestLampProduct(5); }, {3, 47, 5}},
      {"sendTakeFromPile", [](game::Game& g) { g.sendTakeFromPile(43); }, {3, 48, 0x2B, 0, 0, 0}},
      {"sendCheatFlags, invincible", [](game::Game& g) { g.sendCheatFlags(true, false); }, {3, 49, 1}},
      {"sendCheatFlags, always lit", [](game::Game& g) { g.sendCheatFlags(false, true); }, {3, 49, 2}},
      {"requestAutoPickup, off", [](game::Game& g) { g.requestAutoPickup(false); }, {3, 50, 0}},
      {"requestAutoPickup, on", [](game::Game& g) { g.requestAutoPickup(true); }, {3, 50, 1}},
      {"sendSwing", [](game::Game& g) { g.sendSwing(); }, {3, 51}},
      {"sendTakeFromStock", [](game::Game& g) { g.sendTakeFromStock(9, true); }, {3, 52, 9, 1}},
      {"sendUse53", [](game::Game& g) { g.sendUse53(-2); }, {3, 53, 0xFE, 0xFF}},
      {"sendLiftControl", [](game::Game& g) { g.sendLiftControl(2, -1); }, {3, 54, 2, 0xFF}},
      {"sendHitchWhim", [](game::Game& g) { g.sendHitchWhim(); }, {3, 55}},
      {"sendBlow", [](game::Game& g) { g.sendBlow(2, 77); }, {3, 56, 2, 0x4D, 0, 0, 0}},
      {"requestBackToTown", [](game::Game& g) { g.requestBackToTown(); }, {3, 57}},
  };
  // The table holds every request that has a sender.
  std::set<int> codes;
  // A set, so a sender with two rows counts once.
  for (const Row& row : rows) codes.insert(row.bytes.at(1));
  // A new request raises kLastActionCode, and this loop then fails until the table has a row for
  // it. It also fails if a row appears for 10 or 15.
  for (int code = 1; code <= game::kLastActionCode; ++code) {
    EXPECT_EQ(codes.count(code), code == 10 || code == 15 ? 0u : 1u) << "request " << code;
  }

  // Keeps just the requests, type 3, because the client's hello and periodic player states arrive
  // in between.
  auto actions = [&] {
    std::vector<Bytes> seen;
    for (const auto& m : net.hostSide().messages()) {
      if (!m.empty() && m[0] == 3) seen.push_back(m);
    }
    return seen;
  };
  // The client stands in an empty world with nothing to dig, carry or shear, so this also requires
  // that senders send without first asking whether the request can succeed; that is for the host
  // to decide.
  for (const Row& row : rows) row.send(client(a));
  // The wait stops at enough messages, and the size check after it catches a sender that sent
  // twice. The rows are matched by index, so requests must arrive in the order they were sent.
  ASSERT_TRUE(net.pumpUntil([&] { return actions().size() >= rows.size(); }));
  const std::vector<Bytes> seen = actions();
  ASSERT_EQ(seen.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(seen[i], rows[i].bytes) << rows[i].sender;
}

// A client walks with the movement rules; the host and a third peer see its
// player where it is (within what the walk covers in a few state messages),
// and exactly there once it stops.
TEST_F(LoopbackGame, AWalkingClientIsSeenWhereItIsByTheHostAndAThirdPeer) {
  // The pump below holds references to this and the other locals, so pumping has to end with the
  // test body.
  Walk w;
  ASSERT_NO_FATAL_FAILURE(seatAWalker(w, 1.0f));
  const game::LocalMovement& walker = w.mover;
  const int slot = w.slot;
  float worstLag = 0.0f;
  int steps = 0;
  net.addPump([&] {
    stepWalker(w, 0.01f, 0.0f);
    ++steps;
    // The first 30 steps, 0.3 s, are left out: by then the walker is up to speed and its first
    // states have reached the others.
    if (walker.walkTimer > 0.0f && steps > 30) {
      for (game::Game* seer : {host.game.get(), &client(w.watcher)}) {
        // Measures the raw position each peer holds, not the smoothed one it draws; the next test
        // looks at that.
        worstLag = std::max(worstLag, glm::length(seer->players[slot].position - walker.body.position));
      }
    }
  });
  ASSERT_TRUE(net.pumpUntil([&] {
    // While the walk lasts the answer is no, even if the positions happen to meet; what counts is
    // that both peers settle on the final place.
    if (walker.walkTimer > 0.0f) return false;
    const glm::vec3 at = walker.body.position;
    return glm::length(host.game->players[slot].position - at) < 1e-4f &&
           glm::length(client(w.watcher).players[slot].position - at) < 1e-4f;
  }));
  // Guards the test itself: a walker that hardly moved would pass the lag limit without proving
  // anything.
  EXPECT_LT(walker.body.position.z, -3.5f);
  EXPECT_LT(worstLag, 1.0f) << "a quarter of a second of walking at the most";
  EXPECT_FALSE(host.game->players[slot].snapshots.empty());
}

// The same walk, turning across the back (yaw +-pi) as it goes: the host and
// a third peer draw the walker 0.1 s behind where it was (plus at most one
// state message on each hop), moving on smoothly, and the turn goes the
// short way. The rounds keep to the game clock's pace, so a datagram a
// millisecond late is not a tenth of a second of game time late.
TEST_F(LoopbackGame, OthersDrawAWalkingClientATenthOfASecondBehindAndSmoothly) {
  Walk w;
  ASSERT_NO_FATAL_FAILURE(seatAWalker(w, 1.5f));
  const game::LocalMovement& walker = w.mover;
  const int slot = w.slot;
  constexpr float kDt = 0.01f;
  // The index is the round, so index times kDt is the game time at which the walker stood there.
  // That lets a drawn position be turned back into a moment.
  std::vector<float> pathZ;  // the walker's z after each round
  // What one watching peer drew, gathered over the walk and judged at the end, so a failure names
  // the peer and not one round.
  struct Seen {
    game::Game* game;
    float worstLateBy;  // what one hop's state messages may add to the 0.1 s
    float lastZ = 0.0f, lastYaw = 0.0f, longestStep = 0.0f, mostTurn = 0.0f;
    // The first starts huge and the second at zero, so the first measured round replaces both.
    float fewestLag = 1e9f, mostLag = 0.0f;
    bool wentBack = false, nearFront = false;
  };
  // A client's state reaches the host in one hop, and the third peer in a second hop from there,
  // so its allowance is twice as large.
  std::vector<Seen> seers{{host.game.get(), 0.05f}, {&client(w.watcher), 0.10f}};
  float longestWalkStep = 0.0f;
  net.addPump([&] {
    // Taken before the step, so the difference afterwards is the length of this one step.
    const float before = walker.body.position.z;
    // Looking round from 3.0 to 3.45 rad over the walk: across pi to -2.83.
    const float t = static_cast<float>(pathZ.size()) * kDt;
    // The remainder brings the yaw into -pi to pi. Half a second in, 3.0 + 0.15 = 3.15 becomes
    // about -3.133, so the number jumps by a full turn while the view moves a hair.
    stepWalker(w, kDt, std::remainder(3.0f + 0.3f * std::min(t, 1.5f), 6.2831853f));
    pathZ.push_back(walker.body.position.z);
    if (pathZ.size() < 40 || walker.walkTimer <= 0.0f) return;  // up to speed, and still walking
    longestWalkStep = std::max(longestWalkStep, before - walker.body.position.z);
    for (Seen& seen : seers) {
      const game::Player& p = seen.game->players[static_cast<std::size_t>(slot)];
      const float z = p.shownPosition.z;
      // Round 40 just stores where the walker was drawn; there is no earlier value to compare with
      // until round 41.
      if (pathZ.size() > 40) {
        // The walk goes towards smaller z, so a larger z than last time is a step back. The small
        // margin is for float rounding.
        seen.wentBack = seen.wentBack || z > seen.lastZ + 1e-5f;
        seen.longestStep = std::max(seen.longestStep, seen.lastZ - z);
        // The difference is wrapped as well: from 3.14 to -3.14 counts as about 0.003 rad, not
        // 6.28.
        seen.mostTurn = std::max(seen.mostTurn, std::fabs(std::remainder(p.shownYaw - seen.lastYaw, 6.2831853f)));
      }
      // True when the drawn yaw is more than 60 degrees away from pi. The walker's own yaw stays
      // within 0.31 rad of it, so this happens only if the blend runs from +pi down through 0.
      seen.nearFront = seen.nearFront || std::cos(p.shownYaw) > -0.5f;
      seen.lastZ = z;
      seen.lastYaw = p.shownYaw;
      // When was the walker where it is drawn? Its z falls as it walks.
      std::size_t k = pathZ.size() - 1;
      while (k > 0 && pathZ[k - 1] <= z) --k;
      // After the loop k is the first round in which the walker had come as far as the drawn z.
      float when = static_cast<float>(k);
      // Goes back from round k by the part of the step not yet covered. If the walker went from
      // -1.00 to -1.04 and is drawn at -1.01, that is 0.03 / 0.04, so the moment is k - 0.75. The
      // test for a falling z keeps the division away from zero.
      if (k > 0 && pathZ[k - 1] > pathZ[k]) when -= (z - pathZ[k]) / (pathZ[k - 1] - pathZ[k]);
      // Rounds since that moment, as time: with 99 as the newest index and a moment of 88.25, the
      // lag is 10.75 rounds or 0.1075 s.
      const float lag = (static_cast<float>(pathZ.size() - 1) - when) * kDt;
      seen.fewestLag = std::min(seen.fewestLag, lag);
      seen.mostLag = std::max(seen.mostLag, lag);
    }
    // Together with the round's own work this comes near the 10 ms of game time that a round
    // stands for.
    std::this_thread::sleep_for(std::chrono::milliseconds(9));
  });
  ASSERT_TRUE(net.pumpUntil([&] { return walker.walkTimer <= 0.0f; }, std::chrono::seconds(60)));
  // Also proves that rounds were measured at all; without any, the upper limits below would hold
  // for want of data.
  ASSERT_GT(longestWalkStep, 0.03f);
  for (const Seen& seen : seers) {
    const char* who = seen.game == host.game.get() ? "the host" : "the third peer";
    // One round of slack on the lower side. The upper limit comes to 0.18 s for the host and 0.23
    // s for the third peer.
    EXPECT_GE(seen.fewestLag, 0.1f - kDt) << who;
    EXPECT_LE(seen.mostLag, 0.1f + seen.worstLateBy + 3 * kDt) << who;
    EXPECT_FALSE(seen.wentBack) << who << " drew the walker stepping back";
    // Twice the longest real step leaves room for uneven arrival, yet a snap to a newer position
    // would exceed it.
    EXPECT_LE(seen.longestStep, 2.0f * longestWalkStep) << who << " drew a jump";
    // The walker turns 0.003 rad in a round, so the limit is generous for smoothing but far below
    // a turn the wrong way.
    EXPECT_LE(seen.mostTurn, 0.05f) << who << " turned the long way round";
    EXPECT_FALSE(seen.nearFront) << who << " swung the view round through the front";
  }
}

}  // namespace

namespace {

// The same made-up rock on a peer: a wall at z < 0 with a coal cell in it.
void carveDigWall(game::Game& g) {
  // Writes the cells directly, which sends nothing, so it has to be called for each peer. Call it
  // after the client is seated, or the arriving world would replace the wall.
  for (int y = -14; y <= -1; ++y)
    for (int z = -8; z <= -1; ++z)
      for (int x = -8; x <= 8; ++x) {
        g.world.grid.cells[game::CellGrid::cellIndex({x, y, z})] = game::makeCell(game::Material::Rock, 255);
      }
  // After the loops, since they would otherwise fill this cell with rock again.
  g.world.grid.cells[game::CellGrid::cellIndex({0, -7, -1})] = game::makeCell(game::Material::Coal, 255);
}

// Folds the cells into one number by xor and multiply, in the manner of FNV-1a. The result depends
// on the order of the walk as well as on the cells. The region reaches to z = 8, past the face of
// the wall, so a cell changed in front of it shows too.
std::uint64_t regionHash(const game::Game& g) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = -14; y <= -1; ++y)
    for (int z = -8; z <= 8; ++z)
      for (int x = -8; x <= 8; ++x) h = (h ^ g.world.grid.cellAt(x, y, z)) * 1099511628211ull;
  return h;
}

}  // namespace

TEST_F(LoopbackGame, AClientsBlowsChangeTheSameCellsOnEveryPeer) {
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  carveDigWall(*host.game);
  carveDigWall(client(a));
  // Checks the starting point, so that a later difference can come only from the blows.
  ASSERT_EQ(regionHash(*host.game), regionHash(client(a)));
  const glm::vec3 feet(0.25f, -5.0f, 2.0f);
  client(a).setLocalPose(feet, 0.0f, 0.0f, 0);
  // The host measures the digger's reach from its own copy of the pose.
  ASSERT_TRUE(net.pumpUntil([&] { return host.game->players[1].position == feet; }));

  const glm::ivec3 coal(0, -7, -1);
  bool sawCrack = false;
  // Stops as soon as the coal is gone; twelve is a bound so that a cell which will not break fails
  // the test and does not hang it.
  for (int blow = 0; blow < 12 && host.game->world.grid.cellAt(coal) != 0; ++blow) {
    // The mark count is the sign that this blow's answer has come. Waiting on it means the damage
    // read below belongs to this blow.
    const std::size_t marks = client(a).hitMarks.size();
    client(a).sendDigHit(coal, {0.25f, -3.25f, 0.0f});
    ASSERT_TRUE(net.pumpUntil([&] { return client(a).hitMarks.size() > marks; })) << "blow " << blow;
    // Strictly between untouched and broken, so a cell that goes in a single blow would not count
    // as a visible crack.
    sawCrack = sawCrack || (client(a).cellDamage(coal) > 0.0f && client(a).cellDamage(coal) < 1.0f);
    // Moves the host's clock on by hand, since the host decides by it whether the next swing comes
    // too soon; this saves pumping thirty rounds.
    host.game->clock += 0.3;  // the next swing
  }
  EXPECT_TRUE(sawCrack) << "the client saw the crack grow";
  ASSERT_EQ(host.game->world.grid.cellAt(coal), 0) << "the coal gave way";
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).world.grid.cellAt(coal) == 0; }));
  EXPECT_EQ(regionHash(*host.game), regionHash(client(a)));
  EXPECT_TRUE(client(a).hitMarks.back().finished);
  EXPECT_EQ(client(a).hitMarks.back().pieces, 1);
  // The ore flew: the same piles on both, thrown to the digger's pack.
  ASSERT_FALSE(host.game->world.piles.empty());
  // The pile may already have been drawn into the pack by the time the client is looked at, so
  // either sight of the coal will do.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).world.piles.size() >= 1 || client(a).localPlayer().pack[1] > 0; }));
  EXPECT_EQ(host.game->world.piles.front().ownerSlot, 1);
}

TEST_F(LoopbackGame, ABlowsEventsReachAClientInTheirOrder) {
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  carveDigWall(*host.game);
  carveDigWall(client(a));
  // A pickaxe blow on rock between two coal cells takes all three (and
  // nothing else its spread reaches gives way).
  const glm::ivec3 struck(0, -7, -1);
  // Replaces the coal cell from carveDigWall and its four neighbours, in both games alike, as the
  // hashes are compared at the end.
  for (game::Game* g : {host.game.get(), &client(a)}) {
    g->world.grid.cells[game::CellGrid::cellIndex(struck)] = game::makeCell(game::Material::Rock, 255);
    for (int dx : {-1, 1}) {
      g->world.grid.cells[game::CellGrid::cellIndex(struck + glm::ivec3(dx, 0, 0))] =
          game::makeCell(game::Material::Coal, 255);
    }
    // Above and below, stone no blow wears.
    for (int dy : {-1, 1}) {
      g->world.grid.cells[game::CellGrid::cellIndex(struck + glm::ivec3(0, dy, 0))] =
          game::makeCell(game::Material::AncientStone, 255);
    }
  }
  // Set on the host alone, whose rules work out the blow; the client just applies the events.
  host.game->world.town.pickaxeTier = 1;
  const glm::vec3 feet(0.25f, -5.0f, 2.0f);
  client(a).setLocalPose(feet, 0.0f, 0.0f, 0);
  ASSERT_TRUE(net.pumpUntil([&] { return host.game->players[1].position == feet; }));
  // Where this blow's messages begin, so that events from joining are not counted.
  const std::size_t before = net.clientSide(a).messages().size();
  client(a).sendDigHit(struck, {0.25f, -3.25f, 0.0f});
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).world.grid.cellAt(struck) == 0; }));
  // The struck cell need not be the last of the three to arrive, so the rest get a little more
  // time.
  net.pumpFor(std::chrono::milliseconds(100));
  std::vector<int> codes;
  const auto messages = net.clientSide(a).messages();
  for (std::size_t i = before; i < messages.size(); ++i) {
    const auto& m = messages[i];
    // Type 11 is an event and the byte after it says which: 29 the progress of a blow, 4 a drop, 1
    // a cell. Other events are passed over; their place in the stream is not what is tested.
    if (m.size() >= 2 && m[0] == 11 && (m[1] == 29 || m[1] == 4 || m[1] == 1)) codes.push_back(m[1]);
  }
  // The progress (gave way, 2 pieces), the two drops while the cells still
  // stand, then the three cells.
  EXPECT_EQ(codes, (std::vector<int>{29, 4, 4, 1, 1, 1}));
  const game::HitMark& mark = client(a).hitMarks.back();
  EXPECT_TRUE(mark.finished);
  // The two coal cells count as pieces, while the rock between them gives none.
  EXPECT_EQ(mark.pieces, 2);
  EXPECT_FLOAT_EQ(mark.progress, 1.0f);
  EXPECT_EQ(regionHash(*host.game), regionHash(client(a)));
}

namespace {

TEST_F(LoopbackGame, HostAndClientRideTheCageDownTogether) {
  game::Game& h = *host.game;
  // Set before the client joins, so it travels inside the world and needs no event.
  h.world.town.liftLevel = 1;  // a mended winch, the cage at the top, before anyone joins
  h.lift.cageY = h.lift.targetY = 0.0f;
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  game::Game& c = client(a);
  EXPECT_EQ(c.world.town.liftLevel, 1);
  EXPECT_EQ(c.lift.cageY, 0.0f);

  // Both stand on the cage and stay on it as it goes (the movement's part).
  float widest = 0.0f;
  bool riding = false;
  // Each player is placed by the cage height its own game holds, as the real movement would do;
  // otherwise the cage would leave them behind and the winding would stop.
  net.addPump([&] {
    h.setLocalPose({-0.5f, h.lift.cageY, 0.5f}, 0.0f, 0.0f, 0);
    c.setLocalPose({0.5f, c.lift.cageY, 0.5f}, 0.0f, 0.0f, 0);
    // Measured only once the cage moves, as the run before that would add nothing but zeros.
    if (riding) widest = std::max(widest, std::fabs(h.lift.cageY - c.lift.cageY));
  });
  const int slot = c.localSlot;
  // The host must see the client on the cage before it accepts its hand on the line.
  ASSERT_TRUE(net.pumpUntil([&] { return h.players[static_cast<std::size_t>(slot)].position.x == 0.5f; }));

  // Each pulls the hand line, down.
  h.sendLiftControl(2, -1);
  c.sendLiftControl(2, -1);
  ASSERT_TRUE(net.pumpUntil([&] { return h.players[static_cast<std::size_t>(slot)].windMode == 2 && h.lift.inMotion(); }));
  riding = true;
  EXPECT_EQ(h.lift.targetY, -13.68f);
  // Exact equality is right here: the cage has to come to rest on the target height itself, on
  // both peers, not merely close to it.
  ASSERT_TRUE(net.pumpUntil([&] { return h.lift.cageY == -13.68f && c.lift.cageY == -13.68f; }, std::chrono::seconds(60)));
  EXPECT_EQ(h.lift.speed, 0.0f);
  EXPECT_EQ(c.lift.speed, 0.0f);
  // All the way down both saw the cage at nearly the same height: the
  // client moves it by the same rule between the host's corrections.
  EXPECT_LT(widest, 0.1f);
  EXPECT_EQ(c.players[0].windMode, 2) << "the client sees the host's job too";
}


// The bytes of every animal's record, in list order.
std::vector<std::uint8_t> creatureRecords(const game::Game& g) {
  // Comparing the written bytes covers each field that travels without naming it here, and a field
  // added to the record later is covered as well.
  net::Writer w;
  for (const game::Creature& c : g.world.creatures) c.write(w);
  return w.bytes;
}

TEST_F(LoopbackGame, AClientTamesLeadsAndPensAGuanacoAndBothHoldTheSameRecords) {
  game::Game& h = *host.game;
  town::Site corral;
  corral.building = static_cast<std::uint8_t>(town::Building::Corral);
  corral.plotX = 2;
  corral.finished = true;
  h.world.town.sites.push_back(corral);
  game::Creature wild;
  // The id comes from the host's counter, so it cannot clash with one the host gives out later.
  wild.id = h.nextId();
  wild.species = 1;
  wild.state = static_cast<std::uint8_t>(game::CreatureState::Wild);
  wild.traderId = 1;
  // Goal and home equal its position, so it has no reason to walk off before it is fed.
  wild.position = wild.goal = wild.home = {30.0f, 0.0f, 20.0f};
  wild.timer = 1e6f;  // it stands and grazes
  h.world.creatures.push_back(wild);

  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0 && client(a).world.creatures.size() == 1; }));
  game::Game& c = client(a);
  const int slot = c.localSlot;
  c.setLocalPose({30.0f, 0.05f, 18.5f}, 3.14159f, 0.0f, 0);
  h.players[static_cast<std::size_t>(slot)].pack[game::ItemKind::Hay] = 6;
  // The pack was changed behind the rules' back, so the client has to be told; otherwise its own
  // count of hay would stay at nothing.
  h.sendPlayerPack(slot);
  ASSERT_TRUE(net.pumpUntil([&] {
    return c.localPlayer().pack[game::ItemKind::Hay] == 6 && h.players[static_cast<std::size_t>(slot)].position.z == 18.5f;
  }));

  // Four feeds an hour apart tame it; it follows ANA.
  for (int feed = 1; feed <= 4; ++feed) {
    // The feeds fall at 9.5, 11, 12.5 and 14 o'clock, each a comfortable step past the hour that
    // has to lie between them.
    h.hour = 8.0f + 1.5f * static_cast<float>(feed);
    c.sendFeedHay(wild.id);
    // The hay goes 5, 4, 3, 2. A feed that was refused would leave the count as it is and be named
    // by its number.
    ASSERT_TRUE(net.pumpUntil([&] { return c.localPlayer().pack[game::ItemKind::Hay] == 6 - feed; })) << feed;
  }
  ASSERT_TRUE(net.pumpUntil([&] { return c.world.creatures[0].is(game::CreatureState::Led); }));
  EXPECT_EQ(c.world.creatures[0].leader, slot);
  ASSERT_TRUE(net.pumpUntil([&] { return !c.messages.empty() && c.messages.back().text == "ANA tamed a guanaco: it follows them"; }));

  // ANA walks into the Corral; her guanaco catches up and is let go there.
  c.setLocalPose({15.0f, 0.05f, 3.0f}, 0.0f, 0.0f, 0);
  ASSERT_TRUE(net.pumpUntil([&] {
    return game::distanceXZ(h.world.creatures[0].position, glm::vec3(15.0f, 0.0f, 3.0f)) < 3.0f;
  }));
  c.sendReleaseAnimal(wild.id);
  ASSERT_TRUE(net.pumpUntil([&] { return c.world.creatures[0].is(game::CreatureState::Penned); }));
  EXPECT_TRUE(h.world.creatures[0].is(game::CreatureState::Penned));
  EXPECT_EQ(h.world.creatures[0].position.y, 0.0f);
  // It stands its two seconds; by then the client holds the host's bytes.
  ASSERT_TRUE(net.pumpUntil([&] { return creatureRecords(c) == creatureRecords(h); }));
  // One record's worth of bytes also rules out that the two lists were equal because both were
  // empty.
  EXPECT_EQ(creatureRecords(c).size(), game::Creature::kBytes);
}

}  // namespace

namespace {

TEST_F(LoopbackGame, AClientsBlowAtAnAnimalIsSeenAlikeOnEveryPeer) {
  // Two town animals by the steppe road, in the world the clients receive:
  // a guanaco, and an alpaca already badly hurt that carries coal.
  game::Game& h = *host.game;
  game::Creature guanaco;
  guanaco.id = h.nextId();
  guanaco.species = 1;
  guanaco.position = guanaco.home = guanaco.goal = {20.0f, 0.0f, 21.0f};
  game::Creature alpaca;
  alpaca.id = h.nextId();
  alpaca.position = alpaca.home = alpaca.goal = {21.0f, 0.0f, 20.0f};
  alpaca.injury = 250;
  alpaca.pack[game::ItemKind::Coal] = 5;
  // Put in before anyone joins, so that the animals come with the world.
  h.world.creatures = {guanaco, alpaca};
  const int a = addClient("ana");
  const int b = addClient("bruno");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0 && client(b).localSlot >= 0; }));
  ASSERT_EQ(client(b).world.creatures.size(), 2u);
  const int slotA = client(a).localSlot;
  // One metre from either animal, so both blows can be struck from the same place.
  client(a).setLocalPose({20.0f, 0.0f, 20.0f}, 0.0f, 0.0f, 0);
  ASSERT_TRUE(net.pumpUntil([&] { return h.players[slotA].position == glm::vec3(20.0f, 0.0f, 20.0f); }));

  // Gives -1 for an animal that is no longer there, so one function serves to wait for an injury
  // and for a death.
  auto injuryOf = [](const game::Game& g, std::int32_t id) {
    const game::Creature* c = game::findCreature(g.world.creatures, id);
    return c ? int(c->injury) : -1;
  };
  // The first argument is the kind of target; 0 stands for an animal, as the recorded blow shows
  // again below.
  client(a).sendBlow(0, guanaco.id);
  // An exact number, worked out once by the host and taken over by the clients.
  ASSERT_TRUE(net.pumpUntil([&] { return injuryOf(client(a), guanaco.id) == 73 && injuryOf(client(b), guanaco.id) == 73; }));
  EXPECT_EQ(injuryOf(h, guanaco.id), 73);
  for (game::Game* g : {&h, &client(a), &client(b)}) {
    ASSERT_EQ(g->blows.size(), 1u);
    EXPECT_EQ(g->blows[0].targetType, 0u);
    EXPECT_EQ(g->blows[0].targetId, static_cast<std::uint32_t>(guanaco.id));
    EXPECT_EQ(g->blows[0].value, slotA) << "the attacker";
    EXPECT_FALSE(g->blows[0].flag);
    // The clients must show the blow where the host placed it, not where they would have put it
    // themselves.
    EXPECT_EQ(g->blows[0].position, h.blows[0].position);
  }

  // A swing later the alpaca falls: gone everywhere, its coal on the ground.
  const double after = h.clock + 0.3;
  ASSERT_TRUE(net.pumpUntil([&] { return h.clock > after; }));
  client(a).sendBlow(0, alpaca.id);
  ASSERT_TRUE(net.pumpUntil([&] { return injuryOf(client(a), alpaca.id) < 0 && injuryOf(client(b), alpaca.id) < 0; }));
  // Its coal falls beside ANA, whose pack draws it in, alike everywhere.
  auto coalOf = [&](const game::Game& g) {
    // Pack and piles together, so the total stays 5 whether or not the coal has been picked up
    // yet.
    int n = g.players[static_cast<std::size_t>(slotA)].pack[game::ItemKind::Coal];
    for (const game::Pile& p : g.world.piles) n += p.contents[game::ItemKind::Coal];
    return n;
  };
  // sharedState covers the packs but not the piles, so the number of piles is compared beside it;
  // until both match, a pick-up may still be on its way.
  ASSERT_TRUE(net.pumpUntil([&] {
    return sharedState(client(a)) == sharedState(h) && sharedState(client(b)) == sharedState(h) &&
           client(a).world.piles.size() == h.world.piles.size() && client(b).world.piles.size() == h.world.piles.size();
  }));
  for (game::Game* g : {&h, &client(a), &client(b)}) {
    EXPECT_EQ(g->world.creatures.size(), 1u);
    EXPECT_EQ(coalOf(*g), 5);
    // The flag marks a blow that killed; on the guanaco's it was false.
    EXPECT_TRUE(g->blows.back().flag);
    bool told = false;
    // Searched for anywhere in the list, as later lines may have followed it.
    for (const game::Message& m : g->messages) told = told || m.text == "ANA killed a alpaca";
    EXPECT_TRUE(told);
  }
}

}  // namespace
// The town over the wire: a client marks out a Forge and pays it from its
// pack, and every peer, a late joiner too, holds the same town record byte
// for byte, with the door the client opened open.
TEST_F(LoopbackGame, AClientBuildsAForgeAndEveryPeerHoldsTheSameTown) {
  tuning::Table prices;
  ASSERT_TRUE(prices.parse("cost.forge.coal = 4\ncost.forge.iron = 2\n", nullptr));
  game::Game& h = *host.game;
  // The host alone gets these prices, and it charges by them; the clients keep the common test
  // table. The game holds a pointer, so the table must outlive the pumping.
  h.tuning = &prices;
  const int a = addClient("ana");
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).localSlot >= 0; }));
  const int slotA = client(a).localSlot;
  client(a).setLocalPose({20.0f, 0.05f, 16.0f}, 0.0f, 0.0f, 0);
  h.players[static_cast<std::size_t>(slotA)].pack[game::ItemKind::Coal] = 6;
  h.players[static_cast<std::size_t>(slotA)].pack[game::ItemKind::Iron] = 2;
  h.sendPlayerPack(slotA);
  ASSERT_TRUE(net.pumpUntil([&] {
    // Two things are in flight in opposite directions, the pose to the host and the pack to the
    // client, and both have to land first.
    return h.players[static_cast<std::size_t>(slotA)].position.z == 16.0f &&
           client(a).players[static_cast<std::size_t>(slotA)].pack[game::ItemKind::Iron] == 2;
  }));

  client(a).sendMarkOutSite(static_cast<int>(town::Building::Forge), 3, 3, 0);
  // The town began with two sites, so the new one is the third and its index is 2; the requests
  // below name it by that.
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).world.town.sites.size() == 3; }));
  client(a).sendUse53(2);
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).world.town.hasBuilt(0); }));
  EXPECT_EQ(h.world.town.notes.back(), "ANA gave 4 coal, 2 iron to the Forge. Forge is finished!");
  // Six carried less the four of the price.
  EXPECT_EQ(client(a).players[static_cast<std::size_t>(slotA)].pack[game::ItemKind::Coal], 2);

  // The client opens the Forge's door from its doorway.
  client(a).setLocalPose({21.0f, 0.05f, 24.0f}, 0.0f, 0.0f, 0);
  // The host checks the distance to the door against its own copy of the pose, so the request
  // waits for it.
  ASSERT_TRUE(net.pumpUntil([&] { return h.players[static_cast<std::size_t>(slotA)].position.z == 24.0f; }));
  client(a).requestDoor(2);
  ASSERT_TRUE(net.pumpUntil([&] { return client(a).doorOpen(2); }));
  EXPECT_TRUE(h.doorOpen(2));

  // The town as it would be sent, so that any field in the record that differs between peers is
  // noticed.
  auto townBytes = [](const game::Game& g) {
    net::Writer w;
    g.world.town.write(w);
    return w.bytes;
  };
  EXPECT_EQ(townBytes(client(a)), townBytes(h));

  const int b = addClient("bruno");
  ASSERT_TRUE(net.pumpUntil([&] { return client(b).localSlot >= 0; }));
  EXPECT_EQ(townBytes(client(b)), townBytes(h)) << "a late joiner gets the town whole";
  EXPECT_TRUE(client(b).doorOpen(2)) << "and sees the open door open";
  // A door nobody touched stays shut, which shows that the newcomer learned which door is open and
  // not merely that one is.
  EXPECT_FALSE(client(b).doorOpen(0));
}
