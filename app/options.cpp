#include "app/options.h"

#include <algorithm>
#include <cstdio>

#include "core/numbers.h"

namespace app {

void parseStartOptions(const std::vector<std::string>& args, StartOptions& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option's value is the next argument, whatever it looks like; when
    // there is none the value is empty and the visit ends after this option.
    auto value = [&]() -> std::string {
      if (i + 1 < args.size()) return args[++i];
      i = args.size();
      return {};
    };
    if (a == "--frames") {
      o.frameLimit = parseStoi(value());
    } else if (a == "--no-validation") {
    } else if (a == "--shot") {
      o.shotPath = value();
    } else if (a == "--solo") {
      o.startMode = "solo";
    } else if (a == "--host") {
      o.startMode = "host";
    } else if (a == "--lobby") {
      o.lobbySeconds = std::max(parseStof(value()), 0.01f);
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
      o.seed = parseStoull(value());
      o.seedGiven = true;
    } else if (a == "--save") {
      o.savePath = value();
      o.savePathGiven = true;
    } else if (a == "--walk") {
      o.walkSeconds = parseStof(value());
    } else if (a == "--dig") {
      o.autoDig = true;
    } else if (a == "--monitor") {
      o.monitorOverride = parseStoi(value());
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
      o.lampTierOverride = parseStoi(value());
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
      o.hourOverride = parseStof(value());
    } else if (a == "--pickaxe") {
      o.pickaxeTierOverride = parseStoi(value());
    } else if (a == "--town") {
      o.debugTown = true;
    } else if (a == "--pos") {
      const std::string v = value();
      float x, y, z;
      if (std::sscanf(v.c_str(), "%f,%f,%f", &x, &y, &z) == 3) {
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
      std::sscanf(v.c_str(), "%f,%f", &o.startYaw, &o.startPitch);
    }
  }
}

}  // namespace app
