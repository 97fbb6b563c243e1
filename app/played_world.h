#pragma once
// The world being played, as the shell keeps it: made when a world is
// entered and dropped when it is left, so nothing of one world carries into
// the next. Each part belongs to its subsystem's folder; between worlds App
// holds an empty one, which the menus' frames leave alone.
#include "audio/game_sounds.h"
#include "player/local_view.h"
#include "player/marking_state.h"
#include "player/swing_aim.h"
#include "scene/frame_gatherer.h"
#include "scene/world_meshes.h"
#include "scene/world_shows.h"
#include "ui/hud_state.h"
#include "ui/town_board_state.h"

struct PlayedWorld {
  game::LocalView view;          // the eye, the body and the held keys
  game::SwingAim aim;            // the swing and its target
  game::MarkingState marking;    // placing and marking out
  ui::HudState hud;              // chat, board, help, prompt and the HUD's texts
  render::WorldShows shows;      // dig feedback, cave effects, lift and crate shows
  render::WorldMeshes meshes;    // the chunk meshes and the mesh synchronisation's lists
  render::FrameGatherer frame;   // the frame's gathering, its scene and lists
  audio::WorldSounds sounds;     // calls, guardian strikes, bells, the lift's voices
  ui::TownBoardState board;      // the project board and the craft menu, and the town's console lines
  // The world's start, for its line in the log once the first frame is drawn.
  // The wait for a terrain built for this world, and its upload.
  double terrainMs = 0.0, terrainUploadMs = 0.0;
  bool startReported = false;
};
