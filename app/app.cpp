// App: start-up and shut-down of a run.
#include "app/app.h"

#include <chrono>
#include <iostream>

#include "core/display_name.h"
#include "asset_formats/asset_path.h"
#include "platform/gfx/vulkan_drivers.h"
#include "platform/program_folder.h"

App::App() : tuning(&tuning::Table::instance()) {}

App::~App() = default;

int App::run(std::vector<std::string>& args) {
  // 1. Default save path and a fresh seed from the clock, counted in 100-ns
  //    units whatever the clock's own tick is.
  runState.savePath = (platform::exeDir() / "saves" / "world.sav").string();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto units = std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(since);
  runState.seed = static_cast<std::uint64_t>(units.count()) % 1000000007ull;

  // 2. The command line: values only, nothing starts yet.
  app::parseStartOptions(args, options);
  if (options.seedGiven) runState.seed = options.seed;
  if (options.savePathGiven) runState.savePath = options.savePath;
  runState.lobbySeconds = options.lobbySeconds;

  // 3-4. Tuning.
  const std::string tuningPath = assets::assetPath("tuning.txt");
  std::vector<std::string> problems;
  if (!tuning->load(tuningPath, &problems)) {
    for (const auto& p : problems) std::cerr << "tuning.txt: " << p << "\n";
  }
  std::cout << "tuning: " << tuning->size() << " values from " << tuningPath << "\n";
  runState.fieldOfView = tuning->get("view.fov", 75.0f);
  runState.kickScale = tuning->get("feel.kick", 1.0f);
  runState.quakeScale = tuning->get("feel.quake", 1.0f);

  // 5-6. Settings, then the display options over them.
  readSettings();
  if (options.windowed) menus.settings.fullscreen = false;
  if (options.monitorOverride >= 0) menus.settings.monitor = options.monitorOverride;

  // 7. Developer flag, looked for among all arguments.
  std::vector<const char*> argv{"Orvane"};
  for (const auto& a : args) argv.push_back(a.c_str());
  menus.devEnabled = ui::hasDevArg(static_cast<int>(argv.size()), argv.data());

  // 8. The window.
  openWindow();
  menus.window = &window;

  // 9. Vertical sync.
  const bool vsyncWanted = settings.vsync && !options.noVsync;
  if (vsyncWanted != renderer.vsync) {
    renderer.vsync = vsyncWanted;
    renderer.rebuildRequested = true;
  }

  // 10. The renderer, with key names put into drawn text.
  renderer.init(window, (platform::exeDir() / "shaders").string(), assets::uiFontPath(), false,
                assets::assetPath("skyline.txt"));
  renderer.textFilter = [this](const std::string& t) { return expandKeyNames(t); };
  // The drivers stay mapped to the end, so the leak checker of a sanitizer
  // build still sees who holds their blocks.
  platform::keepVulkanDriversLoaded();

  // 11. Audio and the tool and prop models.
  startAudio();
  loadToolModels();

  // 12. The game. The terrain of a new world's town (its fixed sites only)
  // is built on the pool while the menus run, so that a new world finds it
  // ready; a town laid out otherwise gets its own when it is entered.
  game = std::make_unique<game::Game>(*tuning);
  {
    town::Town fresh;
    fresh.placeFixedSites();
    startTerrain(fresh);
  }

  // 13-15. Name, join-code server and volume.
  if (!options.displayName.empty()) menus.settings.name = cleanDisplayName(options.displayName);
  if (options.rendezvousOverride != "-") runState.rendezvousAddress = options.rendezvousOverride;
  const float volume = options.mute ? 0.0f : menus.settings.masterVolume * tuning->get("audio.master", 0.84f);
  if (audio) audio->setMasterVolume(volume);

  // 16-18. Menus, updater and input.
  setupMenus();
  menus.openMain();
  startUpdater(options.updateServer);
  window.onKey = [this](int key, int scancode, int action, int mods) { onKey(key, scancode, action, mods); };
  window.onChar = [this](unsigned int c) { onChar(c); };

  // 19. A game the command line asks for.
  startGameFromOptions();

  // 20. The main loop.
  window::LoopConfig loop;
  loop.maxFrameTime = 0.1f;
  loop.keepTicking = [] { return true; };
  loop.backgroundRate = 60.0;
  window.run([this](const window::Frame& f) { frameStep(f); }, loop);

  // A world that could not be saved at the end is a failed run for the
  // script or operator that started it.
  return shutdown() ? 0 : 1;
}

void App::openWindow() {
  window::WindowConfig config;
  config.title = "Orvane";
  config.width = 1600;
  config.height = 900;
  config.fullscreen = menus.settings.fullscreen;
  config.monitor = menus.settings.monitor;
  config.resizable = true;
  config.centre = true;
  config.maximised = false;
  config.stickyKeys = false;
  config.startHidden = true;
  config.takeFocus = !options.noMouse;
  window.create(config);
}

void App::startGameFromOptions() {
  const std::string& mode = options.startMode;
  if (mode == "solo") {
    menus.hooks.playSolo();
  } else if (mode == "host") {
    menus.hooks.hostPressed();
    if (runState.lobbySeconds > 0.0f) {
      menus.push(9004, -1);
    } else if (menus.hooks.hostPlay) {
      menus.hooks.hostPlay();
    }
  } else if (mode == "join") {
    menus.settings.lastJoin = options.joinTarget;
    menus.hooks.joinSubmit(options.joinTarget);
  }
}

bool App::shutdown() {
  // 1. Save a hosted world before anything is destroyed.
  // A world without a save path is one that is never saved: nothing failed.
  const bool saved = saveHostedWorld(nullptr);
  // 2. Frame-time reports.
  perf.slowFrameReport(renderer);
  perf.summary(perf.lastNow(), played->frame.visibleChunks(), played->meshes.chunkMeshes().slots.size(), renderer);
  // 3-8. Stop the owners of other threads in order.
  game.reset();
  updater.reset();
  if (session) session->close();
  if (audio) {
    audio->stopAll();
    audio->shutdown();
  }
  renderer.shutdown();
  window.destroy();
  std::cout << "closed cleanly after " << runState.frameCount << " frames\n";
  std::cout.flush();
  return saved;
}
