#pragma once
// The game: one world, its players and the host's rules. Until the rules
// core is built this holds the least the application shell drives: a local
// slot once a world is "started", the message log and chat.
#include <glm/vec3.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/tuning.h"

namespace net { class Session; }

namespace game {

struct Message {
  std::string text;
  double time = 0;
};

struct ChatLine {
  int slot = -1;
  std::string name;
  std::string text;
  double time = 0;
};

struct LobbyEntry {
  int slot = 0;
  std::string name;
  std::uint8_t colour = 255;
};

class Game {
public:
  explicit Game(const tuning::Table& table);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  void update(float dt);
  void reset();

  // Starts a world this peer hosts (port 0: solo, no session).
  bool hostWorld(const std::string& localName, std::uint16_t port, std::uint64_t seed,
                 const std::string& path, std::string* error);
  bool saveWorld(std::string* error);
  bool awaitingWorld() const { return false; }

  void addSystemLine(const std::string& text);
  void addMessage(const std::string& text);

  std::function<void(const std::string&)> log;
  const tuning::Table* tuning = nullptr;
  net::Session* session = nullptr;
  bool inLobby = false;
  std::vector<LobbyEntry> lobby;
  bool isHost = false;
  int localSlot = -1;
  std::string playerName;
  std::uint8_t playerColour = 255;
  double clock = 0;
  std::vector<Message> messages;
  std::vector<ChatLine> chat;
  std::optional<glm::vec3> pendingTeleport;
  std::string savePath;
};

}  // namespace game
