// The ways into a world: solo, hosting directly, a lobby, and joining as a
// client; loading or generating the world and applying it.
#include <chrono>
#include <filesystem>
#include <optional>

#include "core/worker_pool.h"
#include "game/game.h"
#include "platform/crash.h"
#include "platform/files.h"
#include "platform/log.h"
#include "world/cave_generation.h"
#include "world/world_hash.h"
#include "world/world_list.h"

namespace game {
namespace {

std::unique_ptr<net::Session> makeHostSession(std::uint16_t port, std::string* error) {
  auto owned = std::make_unique<net::Session>(net::SessionConfig{});
  std::string why;
  if (!owned->host(port, why)) {
    if (error) *error = why;
    return nullptr;
  }
  return owned;
}

}  // namespace

bool Game::start(net::Session* sessionInUse, const std::string& localName, std::uint64_t seed,
                 const std::string& path, std::string* error, std::vector<net::SessionEvent> events) {
  reset();
  isHost = true;
  savePath = path;
  session = sessionInUse;
  appPumpsSession = sessionInUse != nullptr;
  const bool ok = loadWorldNow(localName, seed, path, error);
  queuedEvents = std::move(events);
  return ok;
}

bool Game::hostWorld(const std::string& localName, std::uint16_t port, std::uint64_t seed, const std::string& path,
                     std::string* error) {
  reset();
  isHost = true;
  savePath = path;
  if (port != 0) {
    ownedSession = makeHostSession(port, error);
    if (!ownedSession) {
      dropSession();
      return false;
    }
    session = ownedSession.get();
    appPumpsSession = false;
  }
  return loadWorldNow(localName, seed, path, error);
}

bool Game::loadWorldNow(const std::string& localName, std::uint64_t seed, const std::string& path,
                        std::string* error) {
  startTimes = {};
  startTimes.requested = std::chrono::steady_clock::now();
  std::string message;
  if (!path.empty() && !checkSaveVersion(path, &message)) {
    isHost = false;
    if (error) *error = message;
    return false;
  }
  applyWorldLoad(localName, loadOrCreateWorld(path, seed, worldName));
  return true;
}

Game::WorldLoad Game::loadOrCreateWorld(const std::string& path, std::uint64_t seed, const std::string& newName) {
  WorldLoad load;
  // A world that cannot be written back runs without a save path: it is
  // played, and the log and the screen say it will not be kept.
  auto refuseSaving = [&](const std::string& line) {
    load.saveRefused = true;
    load.log.push_back(line);
    load.notices.push_back(line);
  };
  const std::string shownPath = platform::printableText(path);
  std::error_code ec;
  const auto status = path.empty() ? std::filesystem::file_status{} : std::filesystem::status(path, ec);
  const bool present = !path.empty() && std::filesystem::exists(status);
  const std::string writeProblem = present ? platform::fileWriteProblem(path) : std::string();
  // A folder that cannot take the file is found now, not at the final save.
  std::string folderProblem;
  if (!path.empty() && writeProblem.empty()) {
    std::string folder;
    const std::string problem = platform::folderWriteProblem(path, &folder);
    if (!problem.empty()) folderProblem = "the save folder " + platform::printableText(folder) + " " + problem;
  }
  bool saveRead = false;
  if (present && std::filesystem::is_regular_file(status)) {
    saveRead = true;
    std::string reason;
    const auto reading = std::chrono::steady_clock::now();
    if (loadSave(path, load.world, &reason)) {
      load.caveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - reading).count();
      load.caveKey = caveKey(load.world.seed, load.world.caveVersion);
      load.log.push_back("loaded " + shownPath + " (expedition " + std::to_string(load.world.expedition) + ")");
      if (!writeProblem.empty()) refuseSaving(shownPath + " " + writeProblem + ": this world will not be saved");
      if (!folderProblem.empty()) refuseSaving(folderProblem + ": this world will not be saved");
      load.log.push_back("world hash " + hashText(cellsHash(load.world.grid)));
      load.finished = std::chrono::steady_clock::now();
      return load;
    }
    load.log.push_back("could not load " + shownPath + ": " + platform::printableText(reason) +
                       "; starting a new world");
    if (!writeProblem.empty()) {
      refuseSaving(shownPath + " " + writeProblem + ": the new world will not be saved");
    } else if (!folderProblem.empty()) {
      refuseSaving(folderProblem + ": the new world will not be saved");
    } else {
      // The new world is saved under the same path, so the file is copied
      // aside first, under a name no earlier copy holds; when that fails the
      // file is never written over.
      std::string kept, why;
      if (platform::copyFileAside(path, ".damaged", kMaxSaveBytes, &kept, &why)) {
        load.log.push_back("the damaged file is kept as " + platform::printableText(kept));
      } else {
        refuseSaving("could not keep a copy of " + shownPath + ": " + platform::printableText(why) +
                     "; the new world will not be saved");
      }
    }
  } else if (present) {
    // A folder, a FIFO, a device: nothing to load, and nothing to write over.
    refuseSaving("could not load " + shownPath + ": it " + writeProblem +
                 "; the new world will not be saved");
  } else if (ec && ec != std::errc::no_such_file_or_directory) {
    refuseSaving("could not load " + shownPath + ": " + ec.message() + "; the new world will not be saved");
  } else if (!folderProblem.empty()) {
    refuseSaving(folderProblem + ": the new world will not be saved");
  }
  // A save that failed part way may have left some of itself in the record;
  // otherwise it is still the fresh one it was made as (its grid alone is
  // 40 MiB, not made twice for nothing).
  if (saveRead) load.world = WorldState{};
  load.world.name = newName.empty() ? std::filesystem::path(path).stem().string() : newName;
  load.world.seed = seed;
  load.world.caveVersion = kCaveVersion;
  const auto started = std::chrono::steady_clock::now();
  buildCave(load.world.grid, seed);
  const auto generated = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(generated - started);
  load.caveMs = std::chrono::duration<double, std::milli>(generated - started).count();
  load.log.push_back("cave generated in " + std::to_string(ms.count()) + " ms");
  load.caveKey = caveKey(seed, kCaveVersion);
  // A new world hangs one rope from the surface down the broken lift's shaft.
  Rope rope;
  rope.id = load.world.takeId();
  rope.top = glm::vec3(0.0f, 0.15f, 1.55f);
  rope.length = 14.03f;
  load.world.ropes.push_back(rope);
  load.log.push_back("world hash " + hashText(cellsHash(load.world.grid)));
  load.log.push_back("new world, seed " + std::to_string(seed));
  load.finished = std::chrono::steady_clock::now();
  return load;
}

void Game::applyWorldLoad(const std::string& localName, WorldLoad&& load) {
  startTimes.caveMs = load.caveMs;
  startTimes.built = load.finished;
  world = std::move(load.world);
  cachedCaveKey = load.caveKey;
  if (load.saveRefused) savePath.clear();
  for (const std::string& line : load.log) log(line);
  if (world.guardianDead) world.town.heartInTown = true;
  // Every world has its Storehouse and Whim House sites by the lift; an old
  // or damaged one that lost them gets them back.
  world.town.placeFixedSites();
  guardian = std::make_unique<Guardian>();
  Guardian::reset(*guardian, world.guardianDead);
  localSlot = 0;
  playerName = localName;
  Player& host = players[0];
  host = Player{};
  host.inUse = 1;
  host.name = localName;
  host.colour = playerColour;
  host.position = spawnPoint(0);
  host.shownPosition = host.position;
  host.health = tuning->get("player.health", 100.0f);
  host.lampFuel = lampFuelSeconds();
  restoreRemembered(host);
  helloTaken[0] = true;
  // A broken winch leaves the cage standing at station 1.
  if (world.town.liftLevel <= 0) {
    lift.cageY = lift.targetY = town::stationStopY(1);
  } else {
    lift.cageY = lift.targetY = 0.0f;
  }
  hour = tuning->get("town.hours", 16.2f);
  dayMinutes = std::max(tuning->get("town.day_minutes", 0.0f), 0.0f);
  doors.assign(world.town.sites.size(), 0);
  pendingTeleport = host.position;
  for (const std::string& line : load.notices) addSystemLine(line);
  if (isHost) creaturesWorldStart();
  startTimes.entered = std::chrono::steady_clock::now();
}

void Game::joinSession(net::Session* sessionInUse, const std::string& localName) {
  reset();
  isHost = false;
  playerName = localName;
  session = sessionInUse;
  appPumpsSession = sessionInUse != nullptr;
  guardian = std::make_unique<Guardian>();
}

bool Game::joinGame(const std::string& localName, const std::string& target, std::string* error) {
  reset();
  isHost = false;
  playerName = localName;
  ownedSession = std::make_unique<net::Session>(net::SessionConfig{});
  session = ownedSession.get();
  appPumpsSession = false;
  std::string why;
  if (!ownedSession->join(target, 27031, why)) {
    dropSession();
    if (error) *error = why;
    return false;
  }
  guardian = std::make_unique<Guardian>();
  return true;
}

bool Game::openLobby(net::Session* sessionInUse, const std::string& localName) {
  reset();
  isHost = true;
  inLobby = true;
  session = sessionInUse;
  appPumpsSession = sessionInUse != nullptr;
  playerName = localName;
  lobby.push_back({0, localName, playerColour});
  helloTaken[0] = true;
  return true;
}

bool Game::hostLobby(const std::string& localName, std::uint16_t port, std::string* error) {
  reset();
  std::unique_ptr<net::Session> owned = makeHostSession(port, error);
  if (!owned) return false;
  openLobby(nullptr, localName);
  ownedSession = std::move(owned);
  session = ownedSession.get();
  appPumpsSession = false;
  return true;
}

bool Game::startWorld(std::uint64_t seed, const std::string& path, std::string* error) {
  if (!isHost || !inLobby || pendingWorld.valid()) {
    if (error) *error = "not in a lobby";
    return false;
  }
  if (!path.empty() && !checkSaveVersion(path, error)) return false;
  savePath = path;
  worldStartFailure.clear();
  // The load runs on the game's pool; the lobby takes its result on the main
  // thread once it is ready, so the window keeps drawing meanwhile.
  startTimes = {};
  startTimes.requested = std::chrono::steady_clock::now();
  pendingWorld = gamePool().submit([path, seed, name = worldName] { return loadOrCreateWorld(path, seed, name); });
  broadcastLobby(true);
  return true;
}

void Game::takeLobbyWorld() {
  std::optional<WorldLoad> load;
  try {
    load.emplace(pendingWorld.get());
  } catch (const std::exception& e) {
    // Generation ran out of memory or failed: the lobby stays open, and
    // the failure waits for the shell to show it.
    worldStartFailure = std::string("could not start the world: ") + e.what();
    log(worldStartFailure);
    broadcastLobby(false);
    return;
  }
  inLobby = false;
  const std::vector<LobbyEntry> gathered = lobby;
  applyWorldLoad(playerName, std::move(*load));
  for (const LobbyEntry& entry : gathered) {
    if (entry.slot >= 1 && entry.slot < kMaxPlayers) playerJoined(entry.slot, entry.name, entry.colour);
  }
  lobby.clear();
  startTimes.entered = std::chrono::steady_clock::now();
}

bool Game::checkSaveVersion(const std::string& path, std::string* message) const {
  return game::checkSaveVersion(path, message, log);
}

bool Game::saveWorld(std::string* error) {
  if (!isHost || savePath.empty()) return false;
  // A save still being written behind the game lands first, never over
  // this newer one.
  finishSaves();
  // The file carries everyone present, so they come back as they are.
  for (const Player& p : players) rememberDeparted(p);
  return writeSave(savePath, world, error);
}

bool Game::saveWorldBehind(bool saySaved) {
  if (!isHost || savePath.empty()) return false;
  for (const Player& p : players) rememberDeparted(p);
  saves.write(savePath, makeSaveImage(world), saySaved);
  return true;
}

void Game::finishSaves() {
  saves.finish();
  reportSaves();
}

void Game::reportSaves() {
  for (const SaveWriter::Result& r : saves.takeResults()) {
    if (!log) continue;
    if (!r.ok) {
      log("save failed: " + platform::printableText(r.error));
    } else if (r.saySaved) {
      log("saved " + platform::printableText(r.path));
    }
  }
}

}  // namespace game
