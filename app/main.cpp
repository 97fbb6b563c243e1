// The program entry: the three tool modes, or the game.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/app.h"
#include "asset_formats/model.h"
#include "audio/engine.h"
#include "platform/crash.h"
#include "platform/gfx/graphics_report.h"
#include "platform/log.h"
#include "platform/program_folder.h"
#include "core/settings.h"
#include "platform/stop_signals.h"
#include "platform/system_report.h"
#include "scene/minecart_model.h"
#include "update/updater.h"

namespace {

// Tool modes run before logging: they print nothing of their own.
int runToolMode(const std::vector<std::string>& args, bool* handled) {
  *handled = true;
  const std::string& tool = args[0];
  if (tool == "--update-test") {
    if (args.size() < 3) return 2;
    // The key updates must be signed with is a setting of this copy.
    app::Settings settings;
    app::readSettingsFile((platform::exeDir() / "settings.txt").string(), settings, nullptr);
    return update::selfTest(args[1], args[2], "0.9.0", settings.updateKey);
  }
  if (tool == "--decode-sound") {
    if (args.size() < 3) return 2;
    audio::Sound sound;
    if (!audio::loadSound(args[1], sound, nullptr)) return 2;
    return audio::writeWav(args[2], sound, 48000) ? 0 : 3;
  }
  if (tool == "--export-minecart") {
    if (args.size() < 2) return 2;
    std::string error;
    if (!assets::writeModel(args[1], render::buildMinecartModel(), &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 3;
    }
    return 0;
  }
  *handled = false;
  return 0;
}

// Message boxes only for a person at a screen: not for scripted runs
// (--frames) and not without a display.
bool interactiveRun(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--frames") return false;
  }
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    bool handled = false;
    const int code = runToolMode(args, &handled);
    if (handled) return code;
  }

  platform::setMessageBoxesAllowed(interactiveRun(args));
  platform::initLogging({"Orvane", "0.9.0", "Orvane"});
  platform::printSystemReport(args, platform::queryGraphicsReport());
  platform::installStopSignals();
  int code = 1;
  try {
    App app;
    code = app.run(args);
  } catch (const std::exception& e) {
    platform::fatalError(e.what());
    code = 1;
  }
  platform::endLogging();
  return code;
}
