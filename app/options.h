#pragma once
// The play and developer options of the command line. Reading them only
// stores values; start-up, the frame step and world entry act on them.
#include <glm/vec3.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

struct StartOptions {
  int frameLimit = -1;
  std::string shotPath;
  std::string startMode;  // "solo", "host", "join" or empty
  std::string joinTarget;
  std::string displayName;
  std::string rendezvousOverride = "-";  // "-": not given
  std::string updateServer;
  float lobbySeconds = 0.0f;
  bool pauseAtStart = false, windowed = false, justUpdated = false, forceRelay = false,
       savePathGiven = false;
  bool seedGiven = false;
  std::uint64_t seed = 0;
  std::string savePath;
  float walkSeconds = 0.0f;
  bool autoDig = false, mute = false, noVsync = false, noMouse = false, openBoardAtStart = false,
       openCraftAtStart = false, thirdPerson = false, showColliders = false, debugTrader = false,
       debugAnimals = false, debugWhim = false, debugFullPack = false, debugTown = false;
  int monitorOverride = -1;
  int lampTierOverride = -1, pickaxeTierOverride = -1;
  float hourOverride = -1.0f;
  glm::vec3 startPosition{0.0f};
  bool startPositionGiven = false;
  double caveInStart = -1.0;
  std::uint8_t gotoOre = 0;  // a game::Material: 4 coal, 5 iron, 7 ancient glass
  float startYaw = 0.0f, startPitch = -0.1f;
};

// A numeric option whose value is missing, unreadable or not finite; its
// text names the option and what it wants ("option --lamp wants a whole
// number, not \"x\"", "option --hour wants a finite number, not \"inf\"").
struct BadOption : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Visits the arguments in order. Throws BadOption for a numeric option with
// a missing or unreadable value, and for a NaN or an infinity among the
// numbers of any option (--pos and --look included).
void parseStartOptions(const std::vector<std::string>& args, StartOptions& o);

}  // namespace app
