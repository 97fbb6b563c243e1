#include "app/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>

#include "core/numbers.h"

namespace app {
namespace {

// A numeric option's value, read with the conversion it names; a value that
// is missing or does not read ends the start with a text that names the
// option and what it wants, since that is all the player sees of it.
template <typename Parse>
auto optionNumber(const std::string& option, const std::string& value, bool given, const char* wants,
                  Parse parse) {
  if (!given) throw BadOption("option " + option + " wants " + wants + " after it");
  try {
    return parse(value);
  } catch (const std::out_of_range&) {
    throw BadOption("option " + option + " wants " + wants + ": \"" + value + "\" is out of range");
  } catch (const std::invalid_argument&) {
    throw BadOption("option " + option + " wants " + wants + ", not \"" + value + "\"");
  }
}

// A float option's value must be finite: a NaN or an infinity would pass
// into the player's view or the clocks and never leave them, and the world
// would no longer save.
float finiteNumber(const std::string& option, const std::string& value, bool given) {
  const float v = optionNumber(option, value, given, "a number", parseStof);
  if (!std::isfinite(v)) throw BadOption("option " + option + " wants a finite number, not \"" + value + "\"");
  return v;
}

// The numbers of --pos and --look that were read must all be finite.
void refuseNonFinite(const std::string& option, const std::string& value, const char* wants,
                     std::initializer_list<float> read) {
  for (const float v : read) {
    if (!std::isfinite(v)) throw BadOption("option " + option + " wants " + wants + ", not \"" + value + "\"");
  }
}

}  // namespace

void parseStartOptions(const std::vector<std::string>& args, StartOptions& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option's value is the next argument, whatever it looks like; when
    // there is none the value is empty and the visit ends after this option.
    bool given = true;
    auto value = [&]() -> std::string {
      if (i + 1 < args.size()) return args[++i];
      i = args.size();
      given = false;
      return {};
    };
    auto wholeNumber = [&]() {
      const std::string v = value();
      return optionNumber(a, v, given, "a whole number", parseStoi);
    };
    auto number = [&]() {
      const std::string v = value();
      return finiteNumber(a, v, given);
    };
    if (a == "--frames") {
      o.frameLimit = wholeNumber();
    } else if (a == "--no-validation") {
    } else if (a == "--shot") {
      o.shotPath = value();
    } else if (a == "--solo") {
      o.startMode = "solo";
    } else if (a == "--host") {
      o.startMode = "host";
    } else if (a == "--lobby") {
      o.lobbySeconds = std::max(number(), 0.01f);
    } else if (a == "--join") {
      o.startMode = "join";
      o.joinTarget = value();
    } else if (a == "--name") {
      o.displayName = value();
    } else if (a == "--rendezvous") {
      o.rendezvousOverride = value();
    } else if (a == "--pause") {
      o.pauseAtStart = true;
    } else if (a == "--force-relay") {
      o.forceRelay = true;
    } else if (a == "--seed") {
      const std::string v = value();
      o.seed = optionNumber(a, v, given, "a whole number from 0 to 18446744073709551615", parseStoull);
      o.seedGiven = true;
    } else if (a == "--save") {
      o.savePath = value();
      o.savePathGiven = true;
    } else if (a == "--walk") {
      o.walkSeconds = number();
    } else if (a == "--dig") {
      o.autoDig = true;
    } else if (a == "--monitor") {
      o.monitorOverride = wholeNumber();
    } else if (a == "--no-mouse") {
      o.noMouse = true;
    } else if (a == "--no-vsync") {
      o.noVsync = true;
    } else if (a == "--mute") {
      o.mute = true;
    } else if (a == "--windowed") {
      o.windowed = true;
    } else if (a == "--update-server") {
      o.updateServer = value();
    } else if (a == "--just-updated") {
      o.justUpdated = true;
    } else if (a == "--board") {
      o.openBoardAtStart = true;
    } else if (a == "--craft") {
      o.openCraftAtStart = true;
    } else if (a == "--lamp") {
      o.lampTierOverride = wholeNumber();
    } else if (a == "--third-person") {
      o.thirdPerson = true;
    } else if (a == "--colliders") {
      o.showColliders = true;
    } else if (a == "--trader") {
      o.debugTrader = true;
    } else if (a == "--animals") {
      o.debugAnimals = true;
    } else if (a == "--whim") {
      o.debugWhim = true;
    } else if (a == "--full-pack") {
      o.debugFullPack = true;
    } else if (a == "--hour") {
      o.hourOverride = number();
    } else if (a == "--pickaxe") {
      o.pickaxeTierOverride = wholeNumber();
    } else if (a == "--town") {
      o.debugTown = true;
    } else if (a == "--pos") {
      const std::string v = value();
      float x, y, z;
      if (std::sscanf(v.c_str(), "%f,%f,%f", &x, &y, &z) == 3) {
        refuseNonFinite(a, v, "three finite numbers joined by commas", {x, y, z});
        o.startPosition = {x, y, z};
        o.startPositionGiven = true;
      }
    } else if (a == "--cave-in") {
      o.caveInStart = 0.0;
    } else if (a == "--goto-ore") {
      const std::string v = value();
      o.gotoOre = v == "coal" ? 4 : v == "iron" ? 5 : v == "glass" ? 7 : 0;
    } else if (a == "--look") {
      const std::string v = value();
      // A number that is not read keeps its default; one read is used.
      float yaw = o.startYaw, pitch = o.startPitch;
      std::sscanf(v.c_str(), "%f,%f", &yaw, &pitch);
      refuseNonFinite(a, v, "two finite numbers joined by a comma", {yaw, pitch});
      o.startYaw = yaw;
      o.startPitch = pitch;
    }
  }
}

}  // namespace app
