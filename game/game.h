#pragma once
// The game: one world, its six player slots, the lobby that gathers before a
// world, the lift, the clocks, the message log and chat, and the short-lived
// lists that effects, sounds and the HUD drain.
//
// The host's Game is the only one that changes the world. Its rules answer
// action requests (type 3) with events (type 11), which it applies to itself
// through the same code the clients use and then sends to every client.
//
// [SECTION] Construction and lifecycle (game.cpp, world_start.cpp)
// [SECTION] Update and message dispatch (game_update.cpp)
// [SECTION] State messages: hello, player state, world, periodic state, lobby (state_messages.cpp)
// [SECTION] Events (events.cpp)
// [SECTION] Players joining, leaving and remembered (players.cpp)
// [SECTION] Message log, chat and town news (message_log.cpp)
// [SECTION] Action requests (actions.cpp)
#include <glm/vec3.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/tuning.h"
#include "creatures/animals_state.h"
#include "creatures/herds.h"
#include "game/codes.h"
#include "game/game_records.h"
#include "creatures/guardian.h"
#include "creatures/trader.h"
#include "net/byte_io.h"
#include "net/line_limiter.h"
#include "net/session.h"
#include "player/digging.h"
#include "player/cave_in.h"
#include "player/player.h"
#include "player/pebbles.h"
#include "town/lift.h"
#include "world/save_writer.h"
#include "world/world_save.h"

namespace game {

// Chat keeps this many lines, the message log this many messages.
inline constexpr std::size_t kMaxChatLines = 200;
inline constexpr std::size_t kMaxMessages = 200;
inline constexpr std::size_t kMaxImpacts = 32;
inline constexpr std::size_t kMaxHitMarks = 64;
inline constexpr std::size_t kMaxSwings = 32;
inline constexpr std::size_t kMaxNotices = 64;
inline constexpr std::size_t kMaxBurntTorches = 64;
inline constexpr std::size_t kMaxBlows = 64;
inline constexpr std::size_t kMaxTownNews = 8;
// Chat lines travel cut to this many bytes.
inline constexpr std::size_t kMaxChatBytes = 100;

// Cell key of the wear tables: the low 16 bits of x, y and z.
inline std::uint64_t cellKey(int x, int y, int z) {
  return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(x)) << 32) |
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(y)) << 16) |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(z));
}

// A world message read and its cave built, ready to enter (state_messages.cpp).
struct ReceivedWorld;

class Game {
public:
  // A world loaded from a save, generated from a seed, ready to apply.
  struct WorldLoad {
    WorldState world;
    std::uint64_t caveKey = 0;
    std::vector<std::string> log;
    // The path can't take this world (a folder, read-only, no copy of a
    // damaged file): it runs without a save path, and these lines, also in
    // the log, are shown to the player.
    bool saveRefused = false;
    std::vector<std::string> notices;
    // How long the cave took (read from the save or generated), and when
    // the load was done, for the log's account of the world's start.
    double caveMs = 0.0;
    std::chrono::steady_clock::time_point finished{};
  };

  // The world's start as the log tells it: when the world was asked for
  // (the lobby's start, or the host's world message arriving), how long its
  // cave took, and when the game entered it. Filled as the world comes in;
  // `entered` stays unset until it does.
  struct WorldStartTimes {
    std::chrono::steady_clock::time_point requested{}, built{}, entered{};
    double caveMs = 0.0;
  };
  WorldStartTimes startTimes;

  explicit Game(const tuning::Table& table);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // --- [SECTION] Construction and lifecycle --------------------------------
  void reset();
  bool awaitingWorld() const;
  // Waits at most `limit` for a world the pool is building (a lobby's load
  // or the host's world message) to be ready, and returns at once when there
  // is none. The shell calls it between frames while a world is on its way:
  // the world is taken the moment it is built, and the frames drawn
  // meanwhile take less of the machine from the build.
  void awaitPendingWorld(std::chrono::milliseconds limit) const;
  // The HUD's network line, from the state of the session in use.
  std::string networkStatus() const;
  void networkStatus(std::string& out) const;  // the same into out's room, for the HUD
  // Solo from the menus: no session, the world loaded before it returns.
  bool start(net::Session* sessionInUse, const std::string& localName, std::uint64_t seed,
             const std::string& path, std::string* error, std::vector<net::SessionEvent> events = {});
  // Hosts a world directly; port 0 plays alone.
  bool hostWorld(const std::string& localName, std::uint16_t port, std::uint64_t seed, const std::string& path,
                 std::string* error);
  bool loadWorldNow(const std::string& localName, std::uint64_t seed, const std::string& path,
                    std::string* error);
  static WorldLoad loadOrCreateWorld(const std::string& path, std::uint64_t seed, const std::string& newName);
  void applyWorldLoad(const std::string& localName, WorldLoad&& load);
  // A client of the application's session, awaiting the host's world.
  void joinSession(net::Session* sessionInUse, const std::string& localName);
  // A client on a session of its own, joining `target` (default port 27031).
  bool joinGame(const std::string& localName, const std::string& target, std::string* error);
  bool openLobby(net::Session* sessionInUse, const std::string& localName);
  bool hostLobby(const std::string& localName, std::uint16_t port, std::string* error);
  bool startWorld(std::uint64_t seed, const std::string& path, std::string* error);
  void takeLobbyWorld();
  void dropSession();
  void queueSessionEvent(const net::SessionEvent& event);
  // The host's save, written before it returns (leaving a world, quitting).
  bool saveWorld(std::string* error);
  // The host's save while play goes on: the world's bytes are taken now and
  // the file is written behind the game (SaveWriter). The log gets "save
  // failed: " and the reason when the write ends, and "saved " and the path
  // too when saySaved. False, and nothing written, where saveWorld would.
  bool saveWorldBehind(bool saySaved);
  // Waits for the saves still being written and logs how they ended.
  void finishSaves();
  // Whether a world file may be loaded: false only for a version this game
  // knows it cannot read, with the player's message and a line to the log.
  bool checkSaveVersion(const std::string& path, std::string* message) const;
  // Whether this host honours cheat flags from remote players (--dev and the
  // cheats setting); the App tells it.
  void setCheatsAllowed(bool allowed) { cheatsAllowed = allowed; }

  // --- [SECTION] Update and message dispatch -------------------------------
  void update(float dt);
  // One received message, type byte first; slot is the sender's (host).
  void handleMessage(int slot, const std::uint8_t* data, std::size_t size);
  void handleMessage(int slot, const std::vector<std::uint8_t>& bytes) {
    handleMessage(slot, bytes.data(), bytes.size());
  }

  // --- [SECTION] State messages --------------------------------------------
  void sendHello();
  void sendPlayerState();
  void sendTickState();
  void sendWorld(int slot);
  void broadcastLobby(bool starting);
  // The periodic state, with every animal's motion.
  net::Writer buildTickState() const;
  net::Writer buildWorldMessage(int slot) const;
  net::Writer buildPlayerState() const;
  bool applyTickState(net::Reader& reader);
  bool applyWorldMessage(net::Reader& reader);
  bool applyLobbyList(net::Reader& reader);
  // Reads a world message (after its type byte), building the cave it names
  // into `grid` unless the cached key says it is there already. Touches no
  // game state, so it runs on the pool.
  static std::shared_ptr<ReceivedWorld> readWorldMessage(net::Reader& reader, CellGrid&& grid,
                                                         std::uint64_t cachedKey);
  bool enterReceivedWorld(ReceivedWorld& received);
  // A client's world message, type byte first, read on the game's pool.
  void beginReceivedWorld(std::vector<std::uint8_t> message);
  void lobbyUpdate();

  // --- [SECTION] Events -----------------------------------------------------
  void applyEvent(net::Reader& reader);
  void broadcastEvent(const net::Writer& message);
  void sendMessageTo(int slot, const std::string& text);
  void announce(const std::string& text);
  void sendTown();
  void sendPileAdded(const Pile& pile);
  void sendPlayerPack(int slot);
  void sendAnimal(const Creature& creature, bool isNew);
  void broadcastEvent23(int id);
  void broadcastEvent37(int slot, int kind, int count);
  void broadcastEvent39(int slot, std::int32_t animalId, int kind, int count);
  void broadcastTraderState(const Trader& trader);
  // Event 28 for the rope down the shaft, once a gift has raised the lift
  // from level 0 (previousLevel: the level before the gift).
  void removeLiftRope(int previousLevel);
  // A site's door flag; false for an index outside the list.
  bool doorOpen(int site) const;

  // --- Town projects and workshops (town_actions.cpp) ----------------------
  // Actions 11 to 13, 17 to 19, 23, 24, 37, 38, 42, 44, 47 and 53; false for
  // a code that is not theirs.
  bool handleTownAction(std::uint8_t code, int slot, net::Reader& reader);
  // The Lamp-maker's products for a player (recipes 0..5; hay torches by
  // hand anywhere, the rest at the Lamp-maker's bench).
  void useLampMaker(int slot, int recipe);

  // --- [SECTION] Players ----------------------------------------------------
  void playerJoined(int slot, const std::string& name, std::uint8_t colour);
  void rememberDeparted(const Player& player);
  bool restoreRemembered(Player& player);
  void playerLeft(int slot);
  Player& localPlayer() { return players[localSlot >= 0 ? localSlot : 0]; }
  const Player& localPlayer() const { return players[localSlot >= 0 ? localSlot : 0]; }
  int lampTier(int slot) const;
  float lampFuelSeconds() const;
  // The cold of a place at the game clock's hour, and of a player (a poncho
  // in the pack keeps it out).
  bool isColdAt(const glm::vec3& position) const;
  bool playerInCold(int slot) const;
  // The lamp key: the local player's lamp on or off, while the crew has
  // lamps or the player has the light cheat.
  void toggleLocalLamp();
  float remoteSlack(int slot) const { return slot == localSlot ? 0.0f : 0.6f; }
  int packCapacity() const;
  int packRoom(int slot) const;
  float cellDamage(const glm::ivec3& cell) const;
  // Position tests on the world: the floor under a point, and whether a point
  // is at the winch or in the lift's column. Both need a mended lift (lift
  // level above 0); the column follows the cage as it moves.
  glm::vec3 groundBelow(const glm::vec3& position) const;
  bool nearWinch(const glm::vec3& position, float margin) const;
  bool inShaftColumn(const glm::vec3& position, float margin) const;

  // --- [SECTION] The lift (lift.cpp) ----------------------------------------
  float stationStopY(int station) const { return town::stationStopY(station); }
  // "the top", "station N" or "there" for a cage height.
  std::string stationName(float height) const;
  // The station at whose bell post a position stands, -1 none.
  int liftStationAt(const glm::vec3& position, float tolerance) const;
  bool liftMoving() const { return lift.moving(); }
  bool liftIsMoving() const { return lift.inMotion(); }
  // Host: the speed the winding allows this update; clears the jobs of
  // players who left their place and walks the whim's animals.
  float liftDriveSpeed(float dt);
  // Every peer: moves the cage toward its target.
  void liftStep(float dt);
  int crateCapacity() const;
  // The length of a tip of the crate, and how far it is (-1 not tipping).
  float storehouseTipSeconds() const;
  float tipProgress() const;
  void handleRingBell(int slot, net::Reader& reader);
  void handleLiftControl(int slot, net::Reader& reader);
  float carryProgress(int slot) const;
  void setLocalPose(const glm::vec3& position, float yawValue, float pitchValue, std::int32_t ropeId);
  void setLocalFlag(bool crouching);
  void setLocalTarget(int kind, int plotX, int plotZ, int turns);

  // --- Host player upkeep, down, rescue and revival (player_upkeep.cpp,
  //     carrying_actions.cpp) ------------------------------------------------
  // The host's pass over the players once an update: carried positions,
  // visited blocks, lamps, the rescue and revive timers, lifting, the pack
  // vacuum, the crate's wait, torches, and the start and end of expeditions.
  void tickPlayers(float dt);
  // Brings a player back to town: a pack left below as a labelled pile, the
  // carry links cut, a quarter of full health at the town start, some of the
  // stock's coal paid; announced as the name followed by `text`.
  void rescuePlayer(int slot, const std::string& text);
  // Seconds a downed player lies on the surface before getting up.
  float reviveSeconds() const;
  // Host, expeditions: begun when someone stands up below, over when nobody does.
  void beginExpedition();
  void endExpedition();

  // --- [SECTION] Message log, chat and town news ---------------------------
  void addMessage(const std::string& text);
  void addSystemLine(const std::string& text);
  void publishTown();
  // Host: the developer's town (--town): the workshops, a finished
  // Storehouse and Whim House, a stocked town and the lift to the second
  // layer, a torch at station 1 (host_setups.cpp).
  void debugSetUpTown();

  // --- [SECTION] Action requests --------------------------------------------
  void submitAction(const net::Writer& message);
  void sendChat(const std::string& text);
  void sendCheatFlags(bool invincibleOn, bool alwaysLit);
  void requestAutoPickup(bool on);
  bool handleCreatureAction(std::uint8_t code, int slot, net::Reader& reader);

  // --- Digging (digging.cpp) ----------------------------------------------
  // One swing's length, dig.swing_seconds at least 0.1; the host's pace
  // checks allow 0.7 of it between two blows of a player.
  float digSwingSeconds() const;
  // A material's hardness, at least 0.01 (2.5 when its key is missing).
  float hardness(std::uint8_t material) const;
  float toolPower() const;
  float chopPower() const;
  // Host: one accepted blow of `slot` on `cell` at `hit` (clamped to the
  // cell), from `eye`: wear, removal, events 29 and 1, ore drops, cave-in check.
  void dig(int slot, const glm::ivec3& cell, const glm::vec3& hit, const glm::vec3& eye);
  // Host: event 1 for a cell becoming air; with `check`, the cave-in check.
  void removeDugCell(const glm::ivec3& cell, bool check);
  // Host: the piles for `pieces` broken pieces of `kind` (see digging.cpp).
  void dropChunks(int kind, int pieces, const glm::vec3& point, const glm::vec3& eye, int slot,
                  const glm::ivec3& cell);
  // How many pieces a dug ore cell yields, by its place in the vein.
  void pebbleRange(const glm::ivec3& cell, int& min, int& max) const;
  int chunkCountMin(int kind) const;
  int chunkYieldMax(int kind) const;
  // The chunks a worked tree or tussock sheds at this blow (advances chunkAt).
  int chunksBrokenOff(WearEntry& entry, int kind, float limit, int extra);
  // The host's rule stream: one splitmix64 draw, and a fraction in [0, 1).
  std::uint64_t nextRandom();
  float nextRandomFraction();
  // Host: the lit lamps the guardian's weak points can be seen by, one
  // point 1.1 m above each player whose lamp burns, in slot order.
  std::vector<glm::vec3> lampLights() const;
  // Host: the guardian's last weak point broke (once per world).
  void onGuardianBeaten();
  // Host: a blow on a tree (action 22) and on a hay tussock (action 35).
  void handleChopTree(int slot, net::Reader& reader);
  void handleCutHay(int slot, net::Reader& reader);
  bool workBlowAllowed(int slot, const glm::vec3& target);
  void finishWorkBlow(int slot, int kind, int index, std::unordered_map<std::int32_t, WearEntry>& wear, float added,
                      float hardness, const glm::vec3& hit);
  // Event 29 to every peer: target kind 0 a cell, 1 a tree, 2 a tussock.
  void broadcastHitProgress(int slot, const glm::ivec3& target, int kind, const glm::vec3& hit, std::uint8_t material,
                            bool gave, float progress, int pieces);
  // Actions 1, 14, 22 and 51; false for a code that is not theirs.
  bool handleDiggingAction(std::uint8_t code, int slot, net::Reader& reader);
  // Actions 14 and 56 are held to their pace per player; false when refused.
  bool blowPaceAllows(std::uint8_t code, int slot);

  // --- Cave-ins (player/cave_in.cpp) ----------------------------------------
  // Host: the check after a dig blow that removed at least one cell, with the
  // struck cell; the dig calls it once a blow. Tells what it found.
  CaveInCheck checkCaveIn(const glm::ivec3& cell);
  // Some support stands closer than cavein.support_radius to the point.
  bool supportNear(const glm::vec3& point) const;
  // Host: one tremor of the spot for every peer, and the next one planned.
  void startTremor(UnstableSpot& spot);
  // Host tick: the unstable spots' upkeep, then the rock that has landed.
  void caveInTick();
  // Host, developer: below strength 1 a tremor at the point, from 1 up the
  // roof round it comes down. Nothing on a client.
  void debugCaveIn(const glm::vec3& point, float strength);
  // Host: the roof over the ceiling cells comes down round the blow's cell.
  void collapseCaveIn(const glm::ivec3& cell, const glm::vec3& centre, std::vector<glm::ivec3> ceiling, float dugM3,
                      float limitM3);
  // Host: heaps one landed slab's rubble, a cell at a time.
  void placeRubble(const LandingRock& rock, std::uint8_t fill);
  // The cell height at which a piece dropped into column (x, z) near height
  // y comes to rest; kNoRest for none.
  static constexpr int kNoRest = std::numeric_limits<int>::min();
  int columnRestY(int x, int y, int z) const;
  // Host: event 1 setting a cell to material + 256 * fill on every peer.
  void broadcastCell(const glm::ivec3& cell, std::uint8_t material, std::uint8_t fill);

  // --- Expeditions and the day turn (expeditions.cpp) -----------------------
  // Host: a new day, once the clock has passed midnight.
  void dayTurn();
  // --- The animals on the host (creatures_tick.cpp, animal_actions.cpp) -----
  // The animals' and the trader's tick: the day turn at midnight, the cage
  // ride, leaders lost, every animal's step, the herds' drift.
  void creaturesTick(float dt);
  const ObstacleList& townObstacles();
  float creatureFloorHeight(const glm::vec3& from, float px, float pz) const;
  // A world applied on the host: the herds filled, the traders gone.
  void creaturesWorldStart();
  // After the expedition count was raised: fleece, then the herds refilled.
  void creaturesExpeditionEnd();
  // After the cave's changes: animals left in rock stand on free floor.
  void recoverFallenCreatures();
  void sendAnimalList(const AnimalDayResult& result);
  std::int32_t nextId();
  int countLed(int slot) const;
  // The tame pack animal nearest the player within 15 m that wears no
  // lantern; one the player leads counts 100 m nearer.
  Creature* nearestAnimal(int slot);
  // The developer scenes of --animals (the led guanaco at `point`) and --whim.
  void debugSetUpScene(const glm::vec3& point);
  void debugSetUpWhim();

  // --- The trader's visits and combat (trader_visits.cpp, combat_actions.cpp)
  // A trader arrives now with its alpacas, coming down the road or already
  // waiting by the lift (--trader). Host only.
  void debugTraderArrives(bool atLift);
  // The day turn's roll: true when a trader comes. No draw is made while
  // the last visit is fewer than trader.every_days ago.
  static bool rollTraderVisit(std::uint32_t day, std::uint32_t lastVisitDay, const tuning::Table& tuning,
                              std::uint64_t& random);
  // The end of the creatures tick: a due trader's arrival, the panic of
  // struck beings, the traders' walks and the departure of those gone.
  void visitorsTick(float dt);
  // Action 36: slot buys the alpaca with that id from its trader.
  void buyAlpaca(int slot, std::int32_t animalId);
  // Action 56: slot's blow at an animal (kind 0), the trader (1, or any
  // other kind) or a player (2, id = slot + 1).
  void handleBlow(int slot, std::uint8_t kind, std::int32_t id);
  // Event 40 for a blow that landed.
  void broadcastBlow(std::uint8_t kind, std::int32_t id, std::uint8_t attacker, std::uint8_t level, bool killed,
                     const glm::vec3& point);
  // Every panicking animal and trader takes its step.
  void panicTick(float dt);
  // One panic step of one being: it flees its attacker or, fighting back,
  // charges and strikes within reach. True when it moved or faced it.
  bool panicStep(glm::vec3& position, float& yaw, float& gait, float& panicSeconds, std::uint8_t& attacker,
                 bool fightsBack, float& strikeCooldown, float speed, float radius, float damage,
                 const std::string& name, float dt);

  // --- Piles (piles.cpp) ----------------------------------------------------
  // Every peer, once per update: pebbles, ball falls, rest positions.
  void stepPiles(float dt);
  // Host, at the start of the player tick / per slot after the carry step.
  void joinPiles();
  void vacuumPiles(int slot);
  // Inside events 5 and 33: reads the recipient and starts the flights.
  void readPileEvent(const Pile* pile, const ItemCounts& newContents, net::Reader& reader);
  // Wakes what lies near a changed cell (event 1).
  void wakePilesNear(const glm::ivec3& cell);
  void sendPebblesAtRest(const Pile& pile);
  // Actions 4 and 5; false when the code is not a pile action.
  bool handlePileAction(std::uint8_t code, int slot, net::Reader& reader);
  Pile* findPile(std::uint32_t id);

  // --- Packs, the stock and the crate (stock.cpp) ---------------------------
  // Actions 20, 27, 43 and 52; false when the code is none of them.
  bool handleStockAction(std::uint8_t code, int slot, net::Reader& reader);
  // storehouse.take rounded, at least 1.
  int storehouseTake() const;
  // Host: lets `transfer` change the pack of each animal `slot` leads within
  // 8 m whose pack holds anything. `change` (cleared first) gets what left
  // the packs, ledPackChanges one record for each animal whose pack changed,
  // and each such animal goes out as changed.
  ItemCounts& forLedAnimalPacks(ItemCounts& change, int slot, const std::function<void(ItemCounts&)>& transfer);
  std::vector<LedPackChange> ledPackChanges;

  // --- Ropes, supports, torches and planks (fixtures.cpp) -------------------
  // Actions 2, 3, 21, 45 and 46; false when the code is none of them.
  bool handleFixtureAction(std::uint8_t code, int slot, net::Reader& reader);
  // The host's console line for a refused lift request: who, what, where
  // the player stood and where the cage was (held to a few a second).
  void logLiftRefusal(int slot, const std::string& what);
  // The senders of the other requests, one per code, in code order; each
  // builds exactly the bytes of its row of the action table.
  void sendDigHit(const glm::ivec3& cell, const glm::vec3& hitPoint);
  void sendPlaceAt(const glm::vec3& position);
  void requestRope(const glm::vec3& top, float length);
  void sendRecoverPack(std::int32_t pileId);
  void requestDrop(int kind);
  // Sends a landing after a fall; a height that is not finite or negative is
  // never sent.
  void reportFall(float height);
  // The host's health setter: clamped to 0..player.health, never lowered for
  // an invincible player; at 0 the player goes down, lets go of whoever
  // they carry, and it is announced.
  void setPlayerHealth(int slot, float health);
  void requestCarry(int slot);
  void requestPutDown();
  void sendRingBell(int bell);
  void sendMarkOutSite(int building, std::int32_t plotX, std::int32_t plotZ, int turns);
  void requestBuild();
  void requestChooseProject(int project);
  void sendBossHit(int point, const glm::vec3& hitPoint);
  void requestDoor(int site);
  void requestForgePickaxe();
  void requestTreatment();
  void sendTipIntoStock();
  void requestLightTorch(const glm::vec3& point, const glm::vec3& normal, bool hay);
  void sendChopTree(int tree);
  void requestPitchTorches();
  void sendMakeRevivePack();
  void sendRevive(int slot);
  void requestRescue();
  void requestLoadCrate();
  void requestLeadAnimal(std::int32_t animalId);
  void sendReleaseAnimal(std::int32_t animalId);
  void sendFeedHay(std::int32_t animalId);
  void sendShear(std::int32_t animalId);
  void requestWeaveRope();
  void requestWeavePoncho();
  void requestFillTrough();
  void requestCutHay(int patch);
  void requestBuyAlpaca(std::int32_t animalId);
  void requestCancelSite(int site);
  void sendBuildSupport();
  void sendHoldStart(int slot);
  void sendHoldEnd();
  void requestGetDown();
  void requestLenses();
  void sendTakeFromCrate(int kind);
  void requestMakePlank();
  void sendPlacePlank(const glm::vec3& position, int flag);
  void sendUse46(std::int32_t plankId);
  void requestLampProduct(int recipe);
  void sendTakeFromPile(std::int32_t pileId);
  void sendSwing();
  void sendTakeFromStock(int kind, bool fill);
  void sendUse53(int project);
  void sendLiftControl(int job, int direction);
  void sendHitchWhim();
  void sendBlow(int part, std::int32_t creatureId);
  void requestBackToTown();

  // --- members, in the order the game keeps them ---------------------------
  std::function<void(const std::string&)> log;
  std::vector<UnstableSpot> unstableSpots;
  std::vector<CaveInCooldown> caveInCooldowns;
  // Host: the slabs of collapses on their way down, and the last time
  // falling rock hurt each slot.
  std::vector<LandingRock> landingRocks;
  std::array<double, kMaxPlayers> lastRockHit{};
  std::unordered_map<std::uint64_t, float> cellWear;
  std::unordered_map<std::int32_t, float> treeWear;
  std::unordered_map<std::int32_t, float> hayWear;
  // Host: the wear of every cell blows have worn but not dug out; emptied
  // when an expedition ends.
  std::unordered_map<std::uint64_t, WearEntry> digWear;
  // What the gate works out once per request for the handlers: the host's
  // reach (player.reach + 1.5 m) and the requesting player's eye.
  struct RequestReach {
    float reach = 5.0f;
    glm::vec3 eye{0.0f};
  } requestReach;
  std::vector<SpreadCell> spreadScratch;
  // Host: the wear of the trees and tussocks being worked, by index.
  std::unordered_map<std::int32_t, WearEntry> treeChopWear;
  std::unordered_map<std::int32_t, WearEntry> hayCutWear;
  std::uint64_t random = 0x0a79c9a415d20ac7ull;
  std::vector<FallingRock> fallingRocks;
  std::vector<Impact> impacts;
  // The sound cues events queue by name ("dug", "pickup", "rope",
  // "support", "door_open", "door_close"); the audio plays and clears them
  // each frame. Held to
  // kMaxSoundCues so a game nobody listens to keeps no growing list.
  static constexpr std::size_t kMaxSoundCues = 64;
  std::vector<const char*> soundCues;
  void queueSoundCue(const char* name) {
    if (soundCues.size() < kMaxSoundCues) soundCues.push_back(name);
  }
  std::vector<HitMark> hitMarks;
  std::vector<int> swings;
  const tuning::Table* tuning = nullptr;
  std::unique_ptr<net::Session> ownedSession;
  net::Session* session = nullptr;
  bool appPumpsSession = false;
  std::future<WorldLoad> pendingWorld;
  // Why the last world the lobby started could not be built (empty while
  // none failed): the shell takes it to the menus, where the player is.
  std::string worldStartFailure;
  bool inLobby = false;
  bool lobbyStarting = false;
  std::vector<LobbyEntry> lobby;
  std::vector<net::SessionEvent> queuedEvents;
  // The host's world while the pool builds it, and the events that came
  // after it, handled in order once it is entered.
  std::future<std::shared_ptr<ReceivedWorld>> pendingReceivedWorld;
  std::vector<net::SessionEvent> heldEvents;
  bool isHost = false;
  int localSlot = -1;
  std::string playerName;
  std::uint8_t playerColour = 255;
  std::array<Player, kMaxPlayers> players{};
  WorldState world;
  // The piles' working state (pebble bodies, falls) lives in world.piles, so
  // it goes with the world; this is the stepping's scratch and its record.
  PebbleWorld pebbleWorld;
  std::vector<FlyingPebble> flyingPebbles;
  int pebblesAwake = 0;
  int pebbleSteps = 0;
  int pebblesPulledTotal = 0;
  int pebblesFallenTotal = 0;
  std::uint32_t lastPulledPile = 0;
  glm::vec3 lastPulledPosition{0.0f};
  double pileStepMs = 0.0;
  std::vector<Torch> burntTorches;
  double clock = 0;
  double pebbleLogTime = -100;
  float tickPeriod = 0.05f;
  float tickTimer = 0.0f;
  std::vector<net::SessionEvent> currentEvents;
  std::vector<Message> messages;
  std::vector<ChatLine> chat;
  std::vector<std::uint8_t> doors;
  std::vector<ItemNotice> itemNotices;
  std::optional<glm::vec3> pendingTeleport;
  bool expeditionRunning = false;
  float hour = 16.2f;
  float dayMinutes = 0.0f;
  town::Lift lift;
  std::vector<CrateNotice> crateNotices;
  std::unique_ptr<Guardian> guardian;
  std::vector<Trader> traders;
  std::vector<Blow> blows;
  std::uint64_t cachedCaveKey = 0;
  // A trader has been scheduled by the last day turn.
  std::uint8_t traderComing = 0;
  // The hour the animals' tick saw last; below 0 before its first tick.
  float creaturesHour = -1.0f;
  AnimalsState animals;
  std::string worldName;
  std::string savePath;
  SaveWriter saves;
  bool cheatsAllowed = false;
  // One hello per connection: set when a slot's hello was taken, cleared
  // when its peer leaves.
  std::array<bool, kMaxPlayers> helloTaken{};
  // Lines a remote player can cause in the log, a few a second per player
  // (key: the slot; -1 for no player), the rest counted in one line.
  net::LineLimiter remoteLines{[this](const std::string&, int count) {
    if (log) log(net::LineLimiter::suppressedText(count));
  }};
  // Chat the host passes on, held to the same rate per player: a client
  // cannot make the host send every peer unlimited reliable chat.
  net::LineLimiter chatLines{[this](const std::string& slot, int count) {
    if (log) log("host: dropped " + std::to_string(count) + " chat lines of slot " + slot + " (over 5 a second)");
  }};

private:
  // Logs the saves written behind the game that have ended.
  void reportSaves();
  void handleHostMessage(int slot, net::MsgType type, net::Reader& reader);
  void handleClientMessage(net::MsgType type, net::Reader& reader);
  void takeHello(int slot, net::Reader& reader);
  void takePlayerState(int slot, net::Reader& reader);
  void pumpSession();
  void landRocks();
  void stepCrateTip(float dt);
  void stepCrateWait(float dt);
  void stepStateTick(float dt);
  void interpolateRemotePlayers();
  void smoothCreatures(float dt);
  void smoothRemoteEntities(float dt);
  void handleAction(int slot, net::Reader& reader);
  void refuseAction(int slot, std::uint8_t code, const char* why);
  void handleChat(int slot, net::Reader& reader);
  void handleCheatFlags(int slot, net::Reader& reader);
  void handleFallLanded(int slot, net::Reader& reader);
  // The requests about players' bodies (falls, carrying, reviving, getting
  // up, lifting, getting down, back to town).
  void handleCarryingAction(std::uint8_t code, int slot, net::Reader& reader);
  void handleCarry(int slot, net::Reader& reader);
  void handlePutDown(int slot);
  void handleRevive(int slot, net::Reader& reader);
  void handleGetUp(int slot);
  void handleHoldStart(int slot, net::Reader& reader);
  void handleGetDown(int slot);
  void handleBackToTown(int slot);
  // Event 11 for a player put somewhere by the host.
  void placePlayer(int slot, const glm::vec3& position);
  // Up again at the slot's town start with a quarter of full health.
  void upWeakInTown(int slot);
  // A non-empty pack left where the player lies, as a pile labelled with
  // their name; the pack is then empty (and sent, unless the caller sends it
  // later). False when there was nothing to leave.
  bool leavePackBehind(int slot, bool sendPack = true);
  // Every link another record holds to a slot (carried by, carrying, lift
  // target, led animals, pile owners, flights), cut before the slot is
  // freed or taken again.
  void releaseSlot(int slot);
  // The steps of the player tick.
  void upkeepLamp(int slot, float maxFuel, float dt);
  bool stepRescueTimer(int slot, float dt);
  void stepReviveTimer(int slot, float dt);
  void stepLifting(float dt);
  void burnTorches(float dt);
  void stepGuardian(float dt);
  // Lines a remote peer can cause, held to a few a second (slot -1: no player).
  void logRemote(int slot, const std::string& line);
  void logRefusal(const net::SessionEvent& event);
  void applyCellChanged(net::Reader& reader);
  void applyTownRecord(net::Reader& reader);
  void applyDoor(net::Reader& reader);
  void applySiteRemoved(net::Reader& reader);
  void applyTremor(net::Reader& reader);
  void applyHitProgress(net::Reader& reader);
  // The animal requests (animal_actions.cpp), arguments read.
  void leadAnimal(int slot, std::int32_t id);
  void releaseAnimal(int slot, std::int32_t id);
  void feedAnimal(int slot, std::int32_t id);
  void shearAnimal(int slot, std::int32_t id);
  void loadLedAnimals(int slot, std::int32_t pileId);
  void hitchToWhim(int slot);
  void corralCraft(int slot, bool poncho);
  void fillTrough(int slot);
  void sendEventToSlot(int slot, const net::Writer& message);

  friend struct GameTestAccess;
};

// The name and colour a hello asks for, as the host takes them: the name
// cleaned by the display-name rule ("Miner N" when nothing is left), the
// colour 255 unless 0..9. False when the name could not be read.
bool readHello(net::Reader& reader, int slot, std::string& name, std::uint8_t& colour);

// The end of events 5 and 33: the selector's low byte (a player slot), and
// for -2 the count and the first 255 ids (the animals whose packs took).
void putIdList(net::Writer& w, std::int32_t selector, const std::vector<std::int32_t>& ids);

// Builds the action and event message heads: [3, code] and [11, code].
net::Writer actionMessage(ActionCode code);
net::Writer eventMessage(EventCode code);
// Event 40: a blow that landed on a being (combat_actions.cpp).
net::Writer blowEvent(std::uint8_t kind, std::int32_t id, std::uint8_t attacker, std::uint8_t level, bool killed,
                      const glm::vec3& point);

}  // namespace game
