#pragma once
// The frame-time logs: every frame played in a world is added to a
// one-minute window, summarised in one "perf: " line; runs of slow frames
// (50 ms or more) are reported once they are over; a change of the
// machine's power state gets its own line. The frame step fills in the
// frame's timing record; the logs keep the rest to themselves.
#include <glm/vec3.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "render/renderer.h"

class PerfLogs {
public:
  // The frame's timing record: the frame step's parts outside the draw and
  // the mesh synchronisation's re-meshing.
  struct FrameTiming {
    double eventMs = 0, netMs = 0, menusMs = 0, remeshMs = 0;
    int remeshed = 0;
    std::chrono::steady_clock::time_point lastFrameEnd{};
    bool haveLastFrameEnd = false;
  };
  FrameTiming timing;

  // What one measured frame tells the logs besides its timing record.
  struct Frame {
    double seconds = 0, now = 0;                   // the frame's interval and the window clock
    double updateMs = 0, stepMs = 0, drawMs = 0;   // the game update, the game step, the drawing
    double gatherMs = 0;                           // the scene gathering inside the drawing
    bool inWorld = false;                          // in a world (not the menus)
    bool seated = false;                           // the game has a local player
    int creatures = 0, players = 0;
    glm::vec3 position{0.0f};                      // the local player's feet
    bool hasGame = false;                          // a game exists (seated or not)
    double pileMs = 0;                             // the game's pebble-pile stepping this frame
    int movingPebbles = 0, pileSteps = 0;          // its pebbles awake and the steps it took
    int visibleChunks = 0;
    std::size_t chunkMeshes = 0;                   // the chunk meshes with geometry
  };
  void tick(const Frame& frame, const render::Renderer& renderer);
  // The window's "perf: " line now (at the end of the run, say).
  void summary(double now, int visibleChunks, std::size_t chunkMeshes, const render::Renderer& renderer);
  // The current run of slow frames, when it is one worth a line.
  void slowFrameReport(const render::Renderer& renderer);
  // The window clock of the latest measured frame.
  double lastNow() const { return perfNow; }
  // Where the power state comes from (the platform's when empty; a test's
  // own for a machine that unplugs on cue).
  std::function<std::string()> powerSource;

private:
  // GPU times summed over frames.
  struct GpuTotals {
    int frames = 0, idleFrames = 0;
    double gpuMs = 0, idleMs = 0;
    double passMs[render::kTimedRegions] = {};
    std::uint32_t width = 0, height = 0;
    void add(const render::FrameStats& stats);
    std::string text() const;
  };
  // The parts of a frame both logs sum (ms): the scene gathering, the
  // renderer's waits and work, and what runs outside the draw.
  struct FrameParts {
    double scene = 0, fence = 0, image = 0, record = 0, submit = 0, events = 0, net = 0, menus = 0;
    GpuTotals gpu;
    void add(double sceneMs, const render::FrameStats& stats, const FrameTiming& timing);
  };
  struct PerfWindow : FrameParts {
    int frames = 0;
    double start = -1.0;
    double frameSum = 0, frameMax = 0;
    std::uint64_t mostVertices = 0;
  } perfWindow;
  struct SlowFrames : FrameParts {
    int count = 0;
    double first = 0, last = 0, frameSum = 0, frameMax = 0;
    double game = 0, drops = 0, play = 0, remesh = 0, draw = 0;
    std::uint64_t mostChunkVertices = 0, mostOtherVertices = 0;
    int mostMeshes = 0, mostLamps = 0, mostSpots = 0, mostCreatures = 0, mostPlayers = 0, mostPebbles = 0;
    int pileSteps = 0, remeshed = 0;
    glm::vec3 position{0.0f};
    bool inWorld = false;
  } slowFrames;
  std::string powerText;
  double powerCheckAt = 0.0;
  double perfNow = 0.0;
};
