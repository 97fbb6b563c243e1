#pragma once
// The run's own values that no subsystem owns: where and with what seed a
// world starts, the join-code server, the host token, the lobby countdown,
// the view's feel from the tuning, and the frame count.
#include <cstdint>
#include <string>

struct RunState {
  std::uint64_t hostToken = 0;
  bool worldStartPending = false;
  float lobbySeconds = 0.0f;
  std::string savePath;
  std::string rendezvousAddress = "join.orvane.net:1200";
  std::uint64_t seed = 0;
  // What settings.txt said of the display, for a run whose options change it.
  bool fullscreenStored = true;
  int monitorStored = 0;
  float fieldOfView = 75.0f;
  float kickScale = 1.0f;
  float quakeScale = 1.0f;
  float pebbleSize = 1.0f;  // drawn ore pieces' size, the PEBBLE SIZE setting
  // The developer page's switches of the blows' effects, copied into each
  // world's dig feedback.
  bool hitFlashOn = true, hitSparksOn = true, hitDustOn = true, hitChipsOn = true;
  int frameCount = 0;
  bool stopSignalSeen = false;
};
