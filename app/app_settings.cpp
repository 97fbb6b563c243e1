// App: reading and writing settings.txt.
#include <iostream>

#include "app/app.h"
#include "core/display_name.h"
#include "platform/program_folder.h"

// Carries the player's settings between settings.txt, the settings record and the two places that
// hold them during play, the menus and runState. A read fills the record and then copies outward.
// A write copies inward first, so the menus' and runState's values replace the record's before it
// is saved. A field outside that copying, such as autoPickup, is saved as the record holds it.
std::string App::settingsPath() const { return (platform::exeDir() / "settings.txt").string(); }

void App::syncSettingsToMenus() {
  menus.settings.name = settings.name;
  menus.settings.masterVolume = settings.masterVolume;
  menus.settings.mouseSensitivity = settings.mouseSensitivity;
  menus.settings.fullscreen = settings.fullscreen;
  menus.settings.monitor = settings.monitor;
  menus.settings.lastJoin = settings.lastJoin;
  // Keeps the stored display choice apart from the menus' copy, which toggleFullscreen changes;
  // writeSettings hands both to displayChoiceToWrite.
  runState.fullscreenStored = settings.fullscreen;
  runState.monitorStored = settings.monitor;
  runState.rendezvousAddress = settings.rendezvousAddress;
  runState.hostToken = settings.hostToken;
}

void App::syncSettingsFromMenus() {
  settings.name = menus.settings.name;
  settings.masterVolume = menus.settings.masterVolume;
  settings.mouseSensitivity = menus.settings.mouseSensitivity;
  settings.fullscreen = menus.settings.fullscreen;
  settings.monitor = menus.settings.monitor;
  settings.lastJoin = menus.settings.lastJoin;
  settings.rendezvousAddress = runState.rendezvousAddress;
  settings.hostToken = runState.hostToken;
}

void App::readSettings() {
  // Set before the read because syncSettingsToMenus copies this field back to runState afterwards.
  settings.rendezvousAddress = runState.rendezvousAddress;
  std::vector<std::string> problems;
  app::readSettingsFile(settingsPath(), settings, &app::cleanDisplayName, &problems);
  for (const std::string& p : problems) std::cerr << "settings.txt: " << p << "\n";
  syncSettingsToMenus();
}

void App::writeSettings() {
  syncSettingsFromMenus();
  // A --windowed or --monitor run writes back the stored choice, not its own.
  const app::DisplayChoice written = app::displayChoiceToWrite(
      {menus.settings.fullscreen, menus.settings.monitor}, {runState.fullscreenStored, runState.monitorStored},
      options.windowed, options.monitorOverride);
  settings.monitor = written.monitor;
  std::string error;
  if (!app::writeSettingsFile(settingsPath(), settings, written.fullscreen, &error)) {
    std::cerr << "settings.txt not written: " << error << "\n";
  }
}

void App::toggleFullscreen() {
  window.setFullscreen(!window.isFullscreen(), menus.settings.monitor);
  // Takes the state the window reports after the switch, not the one asked for, so a switch that
  // did not happen is not saved.
  menus.settings.fullscreen = window.isFullscreen();
  writeSettings();
}

// The app:: qualifier picks the free function; without it this method would call itself.
std::string App::cleanDisplayName(const std::string& text) { return app::cleanDisplayName(text); }

std::string App::playerName() const {
  return menus.settings.name.empty() ? std::string("MINER") : menus.settings.name;
}
