// The CPU side of drawing the town's moving list each frame, its buildings,
// trees and hay seen from the shaft head: indexed whole as every frame once
// did it, against kept in parts (render/list_cache.h) while only the
// Corral's spinning wheel turns from one frame to the next, with or without
// leaving out the far sides of closed shapes ("triangles": those drawn).
// The goal: the kept list a small share of what indexing it whole costs.
// Finding a part's closed shapes, which a part pays once when it has
// stopped changing, is timed on its own, and so is keeping the parts with
// and without the stamp the trees and hay come with.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "render/list_cache.h"
#include "render/mesh_index.h"
#include "scene/frame_gatherer.h"
#include "scene/town_scenery.h"
#include "bench/developer_town.h"

namespace {

struct TownLists {
  town::Town town = bench::developerTown();
  std::vector<std::int32_t> treesCut = {-1, 3, -1, 4}, hayCut = {4, -1, 4};
  std::vector<float> doors = {1.2f, 0.0f};
  render::VertexList lit[2];                 // two frames apart
  std::vector<std::uint32_t> starts[2];
  std::vector<std::uint64_t> stamps[2];  // the trees and hay's, as the scenery gives it
  glm::vec3 eye{0.0f, 1.6f, 6.0f};
  std::array<glm::vec4, 4> sides{};
  TownLists() {
    render::TownSceneryInput in;
    in.eye = eye;
    in.town = &town;
    in.treesCut = &treesCut;
    in.hayCut = &hayCut;
    in.expedition = 5;
    in.doorAngles = &doors;
    in.costTotals.fill(40);
    render::FrameGatherer parts;
    in.parts = &parts;
    for (int f = 0; f < 2; ++f) {
      in.time = 10.0f + static_cast<float>(f) / 60.0f;
      render::VertexList glow;
      std::vector<render::Light> lights;
      parts.beginDynamic();
      parts.markParts(0, 0);
      render::drawTownScenery(in, lit[f], glow, lights);
      // The list as drawn, the trees and hay (held where their drawing is
      // kept) in their place.
      render::VertexList drawn;
      render::joinHeld(lit[f].data(), lit[f].size(), parts.litHeld(), drawn);
      lit[f].swap(drawn);
      starts[f] = parts.litParts();
      stamps[f] = parts.litPartStamps();
    }
    glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(70.0f), 16.0f / 9.0f, 0.04f, 900.0f);
    proj[1][1] = -proj[1][1];
    sides = render::viewSides(proj * glm::lookAt(eye, eye + glm::vec3(0.0f, -0.1f, -1.0f), glm::vec3(0, 1, 0)));
  }
};

const TownLists& lists() {
  static const TownLists t;
  return t;
}

void BM_ListIndexedWhole(benchmark::State& state) {
  const TownLists& t = lists();
  std::vector<render::StaticVertex> inView(t.lit[0].size());
  render::IndexedMesh mesh;
  std::vector<std::uint32_t> table, depth;
  int frame = 0;
  for (auto _ : state) {
    const render::VertexList& list = t.lit[frame++ & 1];
    const std::size_t n = render::copyTrianglesInView(list.data(), list.size(), t.sides, inView.data());
    render::indexTriangleList(inView.data(), n, mesh, table);
    render::trianglesWorthLayingDown(mesh, t.eye, 0.1f, depth);
    benchmark::DoNotOptimize(render::meshHolds(mesh.vertices));
  }
  state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
  state.counters["corners"] = static_cast<double>(t.lit[0].size());
}
BENCHMARK(BM_ListIndexedWhole)->Unit(benchmark::kMicrosecond);

void BM_ListKept(benchmark::State& state) {
  const TownLists& t = lists();
  const bool drop = state.range(0) != 0;
  // Without the stamps every part's vertices are compared with the last
  // frame's.
  const bool stamped = state.range(1) != 0;
  static const std::vector<std::uint64_t> none;
  render::ListCache cache;
  render::ListSelection chosen;
  for (int f = 0; f < 4; ++f) {
    cache.update(t.lit[f & 1].data(), t.lit[f & 1].size(), t.starts[f & 1], stamped ? t.stamps[f & 1] : none);
  }
  int frame = 0;
  std::size_t indexed = 0;
  for (auto _ : state) {
    const int f = frame++ & 1;
    indexed += cache.update(t.lit[f].data(), t.lit[f].size(), t.starts[f], stamped ? t.stamps[f] : none);
    render::selectListRuns(cache, t.sides, nullptr, true, t.eye, 0.1f, false, chosen, drop);
  }
  state.counters["triangles"] = static_cast<double>(chosen.indices.size() / 3);
  state.counters["parts"] = static_cast<double>(cache.parts().size());
  state.counters["indexed"] = benchmark::Counter(static_cast<double>(indexed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ListKept)->ArgNames({"drop_far_sides", "stamped"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The frame's keeping alone, without picking the runs in view: what the
// stamps save.
void BM_ListKeptUpdate(benchmark::State& state) {
  const TownLists& t = lists();
  const bool stamped = state.range(0) != 0;
  static const std::vector<std::uint64_t> none;
  render::ListCache cache;
  for (int f = 0; f < 4; ++f) {
    cache.update(t.lit[f & 1].data(), t.lit[f & 1].size(), t.starts[f & 1], stamped ? t.stamps[f & 1] : none);
  }
  int frame = 0;
  for (auto _ : state) {
    const int f = frame++ & 1;
    benchmark::DoNotOptimize(cache.update(t.lit[f].data(), t.lit[f].size(), t.starts[f], stamped ? t.stamps[f] : none));
  }
}
BENCHMARK(BM_ListKeptUpdate)->ArgName("stamped")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FindShapes(benchmark::State& state) {
  const TownLists& t = lists();
  render::ListCache cache;
  cache.update(t.lit[0].data(), t.lit[0].size(), t.starts[0]);
  // The largest part: the trees and hay.
  std::size_t largest = 0;
  for (std::size_t i = 0; i < cache.parts().size(); ++i) {
    if (cache.parts()[i].source.size() > cache.parts()[largest].source.size()) largest = i;
  }
  render::ListPart part = cache.parts()[largest];
  // Its working memory kept, as the cache keeps it from one part to the next.
  render::ShapeFinding scratch;
  for (auto _ : state) {
    render::ListCache::findShapes(part, scratch);
    benchmark::DoNotOptimize(part.shapes.data());
  }
  state.counters["triangles"] = static_cast<double>(part.mesh.indices.size() / 3);
  state.counters["shapes"] = static_cast<double>(part.shapes.size());
}
BENCHMARK(BM_FindShapes)->Unit(benchmark::kMillisecond);

}  // namespace
