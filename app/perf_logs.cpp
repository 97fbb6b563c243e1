// The frame-time and performance logs (see perf_logs.h).
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/perf_logs.h"
#include "platform/system_report.h"

// The size is taken even from a frame whose GPU times are not valid, and a width of 0 keeps the
// last known size.
void PerfLogs::GpuTotals::add(const render::FrameStats& stats) {
  if (stats.width != 0) {
    width = stats.width;
    height = stats.height;
  }
  if (!stats.gpuValid) return;
  ++frames;
  gpuMs += stats.gpuFrameMs;
  for (int i = 0; i < render::kTimedRegions; ++i) passMs[i] += stats.regionMs[i];
  // A negative idle time is left out. idleFrames counts the rest, so the idle average has its own
  // divisor and a frame without a reading doesn't pull it down.
  if (stats.gpuIdleMs >= 0.0) {
    ++idleFrames;
    idleMs += stats.gpuIdleMs;
  }
}

std::string PerfLogs::GpuTotals::text() const {
  char piece[64];
  std::snprintf(piece, sizeof piece, "at %ux%u, ", width, height);
  std::string out = piece;
  // With no timed frame there is nothing to divide by, so the text ends before the averages.
  if (frames == 0) return out + "GPU time unknown";
  const double n = frames;
  std::snprintf(piece, sizeof piece, "GPU %.1f ms a frame (", gpuMs / n);
  out += piece;
  for (int i = 0; i < render::kTimedRegions; ++i) {
    std::snprintf(piece, sizeof piece, "%s%s %.1f", i == 0 ? "" : ", ", render::passName(i), passMs[i] / n);
    out += piece;
  }
  out += ")";
  if (idleFrames > 0) {
    std::snprintf(piece, sizeof piece, ", idle %.1f ms between frames", idleMs / idleFrames);
    out += piece;
  }
  return out;
}

// Reads the member `timing` and the renderer's stats as they stand, so both must already describe
// this frame when the call comes.
void PerfLogs::tick(const Frame& frame, const render::Renderer& renderer) {
  const double frameSeconds = frame.seconds, now = frame.now;
  perfNow = now;
  // Power: checked once a second; the first state is only stored.
  if (now - powerCheckAt >= 1.0) {
    powerCheckAt = now;
    std::string power = (powerSource ? powerSource() : platform::powerStatusText());
    if (power != powerText) {
      if (!powerText.empty()) std::cout << "power: " << power << "\n";
      powerText = std::move(power);
    }
  }
  const render::FrameStats& st = renderer.stats;
  if (frame.inWorld) {
    PerfWindow& w = perfWindow;
    // A negative start marks a fresh window. Going back by the frame's length counts its whole
    // interval: a first frame of 0.02 s ending at 10.02 starts the window at 10.00, and the
    // summary is due at 70.00.
    if (w.start < 0.0) w.start = now - frameSeconds;
    ++w.frames;
    w.frameSum += frameSeconds;
    w.frameMax = std::max(w.frameMax, frameSeconds);
    w.add(frame.gatherMs, st, timing);
    w.mostVertices = std::max(w.mostVertices, st.chunkVertices + st.dynamicVertices);
    if (now - w.start >= 60.0) summary(now, frame.visibleChunks, frame.chunkMeshes, renderer);
  } else {
    // Leaving the world drops an unfinished window without a line, so menu time never enters an
    // average.
    perfWindow = PerfWindow{};
  }

  if (frameSeconds >= 0.05) {
    SlowFrames& s = slowFrames;
    // slowFrameReport only sets the count to 0. The old sums stay until the next run's first slow
    // frame clears them here, which must happen before anything is added.
    if (s.count == 0) {
      s = SlowFrames{};
      s.first = now - frameSeconds;
    }
    ++s.count;
    s.last = now;
    s.frameSum += frameSeconds;
    s.frameMax = std::max(s.frameMax, frameSeconds);
    s.game += frame.updateMs;
    s.play += frame.stepMs;
    s.remesh += timing.remeshMs;
    s.draw += frame.drawMs;
    s.add(frame.gatherMs, st, timing);
    // These two maxima are kept apart and may come from different frames, while the one-minute
    // window keeps the largest sum of both within one frame.
    s.mostChunkVertices = std::max(s.mostChunkVertices, st.chunkVertices);
    s.mostOtherVertices = std::max(s.mostOtherVertices, st.dynamicVertices);
    s.mostMeshes = std::max(s.mostMeshes, st.chunksDrawn);
    s.mostLamps = std::max(s.mostLamps, st.pointLightCount);
    s.mostSpots = std::max(s.mostSpots, st.spotLightCount);
    if (frame.seated) {
      s.mostCreatures = std::max(s.mostCreatures, frame.creatures);
      s.mostPlayers = std::max(s.mostPlayers, frame.players);
    }
    s.remeshed += timing.remeshed;
    // The last slow frame decides which place the report names, and the position below is then
    // from that same frame.
    s.inWorld = frame.inWorld;
    if (frame.hasGame) {
      s.drops += frame.pileMs;
      s.mostPebbles = std::max(s.mostPebbles, frame.movingPebbles);
      s.pileSteps += frame.pileSteps;
    }
    if (s.inWorld) s.position = frame.position;
  } else if (slowFrames.count > 0 && now - slowFrames.last > 1.0) {
    // Reached on a fast frame more than a second after the last slow one. Slow frames at 10.0 and
    // 10.8 s therefore make one run, reported on the first fast frame after 11.8 s; fast frames in
    // between are not added to the sums.
    slowFrameReport(renderer);
  }
}

// Only adds up; the reports divide by their own frame counts.
void PerfLogs::FrameParts::add(double sceneMs, const render::FrameStats& stats, const FrameTiming& t) {
  scene += sceneMs;
  fence += stats.fenceWaitMs;
  image += stats.acquireMs;
  record += stats.recordMs;
  submit += stats.submitMs;
  events += t.eventMs;
  net += t.netMs;
  menus += t.menusMs;
  gpu.add(stats);
}

// Prints and restarts the window, whether tick calls it after 60 s or a caller asks earlier. An
// empty window prints nothing, which also keeps the divisions below from dividing by zero.
void PerfLogs::summary(double now, int visibleChunks, std::size_t chunkMeshes, const render::Renderer& renderer) {
  PerfWindow& w = perfWindow;
  if (w.frames == 0) return;
  const double n = w.frames;
  char text[768];
  // The frame sum and maximum are in seconds and need the factor 1000; the parts are already in
  // milliseconds. 3600 frames in 60 s give 60 fps, and the 0.001 floor covers a window of no
  // length.
  std::snprintf(text, sizeof text,
                "perf: %.0f fps over %.0f s, frame %.1f ms (worst %.0f ms); scene %.1f ms, GPU fence %.1f ms, image %.1f ms, "
                "record %.1f ms, submit+present %.1f ms; events %.1f ms, net %.1f ms, menus+sound %.1f ms; %d of %zu chunk "
                "meshes drawn, up to %llu vertices; ",
                n / std::max(now - w.start, 0.001), now - w.start, w.frameSum / n * 1000.0, w.frameMax * 1000.0,
                w.scene / n, w.fence / n, w.image / n, w.record / n, w.submit / n, w.events / n, w.net / n, w.menus / n,
                visibleChunks, chunkMeshes, static_cast<unsigned long long>(w.mostVertices));
  std::cout << text << w.gpu.text() << "; " << renderer.memoryReport() << "\n";
  w = PerfWindow{};
  // The next window begins where this one ended, so its first frame's interval is counted without
  // stepping back.
  w.start = now;
}

void PerfLogs::slowFrameReport(const render::Renderer& renderer) {
  SlowFrames& s = slowFrames;
  if (s.count == 0) return;
  const int n = s.count;
  // The run is closed before the test below, so one too small for a line is dropped instead of
  // being tested again on each later frame.
  s.count = 0;
  // Two frames of 0.1 s stay silent, while three of them, or a single one of 0.3 s, get a line.
  if (n < 3 && s.frameMax < 0.25) return;
  const double frame = s.frameSum / n * 1000.0;
  const double game = s.game / n, play = s.play / n, draw = s.draw / n;
  char text[1024];
  // Time outside is what game, play and draw leave of the average frame: 80 ms less 10, 20 and 35
  // leaves 15, and never below 0. Pile steps a frame is a whole-number division, so 7 steps over 4
  // frames print as 1.
  std::snprintf(text, sizeof text,
                "slow frames: %d over %.1f s (from %.1f s, %.0f fps), worst %.0f ms. A frame: %.0f ms, of it game %.1f ms "
                "(drops %.1f ms, up to %d pebbles moving, %d steps a frame), play %.1f ms (re-meshing %d chunks in all, "
                "%.1f ms a frame), draw %.1f ms (scene %.1f, GPU fence %.1f, image %.1f, record %.1f, submit+present "
                "%.1f), outside them %.1f ms (events %.1f, net %.1f, menus+sound %.1f); up to %d meshes (%llu vertices) "
                "and %llu more, %d lamps, %d spots, %d creatures, %d players; ",
                n, s.last - s.first, s.first, n / std::max(s.last - s.first, 0.001), s.frameMax * 1000.0, frame, game,
                s.drops / n, s.mostPebbles, s.pileSteps / n, play, s.remeshed, s.remesh / n, draw, s.scene / n,
                s.fence / n, s.image / n, s.record / n, s.submit / n, std::max(frame - (game + play + draw), 0.0),
                s.events / n, s.net / n, s.menus / n, s.mostMeshes, static_cast<unsigned long long>(s.mostChunkVertices),
                static_cast<unsigned long long>(s.mostOtherVertices), s.mostLamps, s.mostSpots, s.mostCreatures,
                s.mostPlayers);
  std::string place = "in the menus";
  // The position is read only for a run that ended in a world. Height alone picks the wording:
  // below -2 is the cave, anything else the town.
  if (s.inWorld) {
    char where[96];
    std::snprintf(where, sizeof where, "(%.1f, %.1f, %.1f)", s.position.x, s.position.y, s.position.z);
    place = std::string(s.position.y < -2.0f ? "in the cave at " : "in town at ") + where;
  }
  std::cout << text << place << "; " << s.gpu.text() << "; " << renderer.memoryReport()
            << " power: " << (powerSource ? powerSource() : platform::powerStatusText()) << "\n";
}
