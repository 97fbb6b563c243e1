// The cave's chunk meshes as the game builds them (rock surface, ore veins
// and lumps): the first full mesh of all 640 chunks of seed 7 on one thread
// and on the pool, and the re-mesh of the chunks one dig dirties. Goals: the
// full mesh on the pool within 1.5x of VTK's flying edges on the same
// densities at the same thread count (bench/mesh_vs_vtk.sh runs
// bench/vtk_peer.py beside this), a dig's re-mesh under 5 ms.
//
// With ORVANE_DENSITY_DUMP set to a path, the grid's densities (one float a
// cell, x fastest, then z, then y, 256 x 256 x 320) are written there first
// for the peer script.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

#include "core/worker_pool.h"
#include "render/mesh_index.h"
#include "scene/cave_mesher.h"
#include "scene/chunk_meshes.h"
#include "world/cave_generation.h"
#include "world/cave_surface.h"

namespace {

constexpr std::uint64_t kSeed = 7;

game::CellGrid& cave() {
  static std::unique_ptr<game::CellGrid> grid = [] {
    auto g = std::make_unique<game::CellGrid>();
    game::generateCave(*g, kSeed);
    if (const char* path = std::getenv("ORVANE_DENSITY_DUMP")) {
      std::vector<float> density(g->cells.size());
      for (std::size_t i = 0; i < density.size(); ++i) density[i] = game::cellDensity(g->cells[i]);
      if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(density.data(), sizeof(float), density.size(), f);
        std::fclose(f);
      }
    }
    g->takeChangedCells();
    g->takeDirtyChunks();
    return g;
  }();
  return *grid;
}

// FNV-1a over the bytes of a list.
template <typename T>
std::uint32_t digestOf(const std::vector<T>& items, std::uint32_t digest) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(items.data());
  for (std::size_t i = 0; i < items.size() * sizeof(T); ++i) digest = (digest ^ bytes[i]) * 16777619u;
  return digest;
}

// Digests of every triangle's vertices as drawn (through the indices), of
// every collider sphere and of the chunks' passages and rock boxes, so runs
// of different builds can be compared bit for bit.
std::string resultDigests(const std::vector<render::ChunkResult>& results) {
  std::uint32_t vertices = 2166136261u, colliders = 2166136261u, rock = 2166136261u;
  std::size_t spheres = 0, boxes = 0;
  std::vector<render::StaticVertex> drawn;
  for (const auto& r : results) {
    drawn.clear();
    render::appendTriangleList(r.vertices, r.indices, drawn);
    vertices = digestOf(drawn, vertices);
    colliders = digestOf(r.colliders, colliders);
    spheres += r.colliders.size();
    rock = digestOf(std::vector<std::uint16_t>{r.passages}, rock);
    rock = digestOf(r.rock, rock);
    boxes += r.rock.size();
  }
  return "digest " + std::to_string(vertices) + " colliders " + std::to_string(spheres) + " digest " +
         std::to_string(colliders) + " rock " + std::to_string(boxes) + " digest " + std::to_string(rock);
}

std::vector<glm::ivec3> allChunks() {
  std::vector<glm::ivec3> out;
  for (int key = 0; key < game::kChunkCount; ++key) out.push_back({key % 8, key / 64, (key / 8) % 8});
  return out;
}

// range(0): threads; 0 for the game's own pool, a thread a core, as many
// as the peer is given.
void BM_FirstFullMesh(benchmark::State& state) {
  game::CellGrid& g = cave();
  game::WorkerPool pool(static_cast<unsigned>(state.range(0)));
  const std::vector<glm::ivec3> chunks = allChunks();
  std::vector<render::ChunkResult> results;
  std::size_t corners = 0, stored = 0, bytes = 0;
  for (auto _ : state) {
    render::meshChunks(g, chunks, kSeed, {}, results, pool);
    corners = stored = bytes = 0;
    for (const auto& r : results) {
      corners += r.indices.size();
      stored += r.vertices.size();
      bytes += r.vertices.size() * sizeof(render::StaticVertex) + r.indices.size() * sizeof(std::uint32_t);
    }
  }
  state.counters["threads"] = pool.concurrency();
  // The triangles' corners, the vertices the results store, and their
  // bytes with the indices.
  state.counters["vertices"] = static_cast<double>(corners);
  state.counters["stored"] = static_cast<double>(stored);
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.SetLabel(resultDigests(results));
}
BENCHMARK(BM_FirstFullMesh)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rest of the first mesh's work on the pool before its uploads: each
// chunk's bounds and its mesh made ready for a slot (triangles turned and
// clustered), as the world's meshes do it after the chunk jobs. range(0) 1:
// from the jobs' shared vertices, as the game does; 0: from the same
// triangles as a plain list, whose vertices must first be found shared by
// their bits (as every chunk's were before the jobs shared them). Counters:
// the vertices the slots store, and their bytes with their indices.
void BM_FirstMeshPrepare(benchmark::State& state) {
  game::CellGrid& g = cave();
  game::WorkerPool& pool = game::gamePool();
  const std::vector<glm::ivec3> chunks = allChunks();
  std::vector<render::ChunkResult> results;
  render::meshChunks(g, chunks, kSeed, {}, results, pool);
  const bool shared = state.range(0) != 0;
  std::vector<std::vector<render::StaticVertex>> lists(shared ? 0 : chunks.size());
  for (std::size_t i = 0; i < lists.size(); ++i) render::appendTriangleList(results[i].vertices, results[i].indices, lists[i]);
  std::vector<render::PreparedMesh> prepared(chunks.size());
  std::vector<render::ChunkBox> boxes(chunks.size());
  for (auto _ : state) {
    pool.parallelFor(chunks.size(), [&](std::size_t i) {
      const render::ChunkResult& r = results[i];
      render::vertexBounds(r.vertices, boxes[i]);
      if (r.indices.empty()) return;
      if (shared) {
        render::prepareMesh(r.vertices, r.indices, prepared[i], render::MeshWinding::RockOut);
      } else {
        render::prepareMesh(lists[i], prepared[i], render::MeshWinding::RockOut);
      }
    });
  }
  std::size_t stored = 0, bytes = 0;
  for (const render::PreparedMesh& m : prepared) {
    stored += m.mesh.vertices.size();
    bytes += m.mesh.vertices.size() * sizeof(render::StaticVertex) + m.mesh.indices.size() * (m.mesh.fitsShortIndices() ? 2 : 4);
  }
  state.counters["threads"] = pool.concurrency();
  state.counters["stored"] = static_cast<double>(stored);
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FirstMeshPrepare)->ArgName("shared")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each chunk job of the full mesh timed alone on one thread, as the pool
// runs it: the pool's full mesh ends no sooner than its heaviest job (begun
// first) nor than all jobs shared evenly. Counters: the heaviest job, the
// ten heaviest, and all jobs, in milliseconds; the heaviest one's chunk key
// and its three parts (rock surface, ore veins and lumps, passages).
void BM_ChunkJobCosts(benchmark::State& state) {
  game::CellGrid& g = cave();
  const std::vector<glm::ivec3> chunks = allChunks();
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::vector<double> jobs(chunks.size(), 1e30);
  std::vector<std::array<double, 3>> parts(chunks.size(), {1e30, 1e30, 1e30});
  std::vector<render::StaticVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<render::ColliderSphere> colliders;
  std::vector<render::ChunkBox> rock;
  std::vector<std::uint64_t> open;
  for (auto _ : state) {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      vertices.clear();
      indices.clear();
      colliders.clear();
      const glm::ivec3 c = chunks[i];
      const glm::ivec3 lo(32 * c.x - 128, 32 * c.y - 320, 32 * c.z - 128);
      const auto t0 = Clock::now();
      g.buildTriangles(lo, lo + glm::ivec3(32), &vertices, nullptr, &open, &indices);
      const auto t1 = Clock::now();
      render::meshChunk(g, c, kSeed, vertices, indices, {}, colliders);
      const auto t2 = Clock::now();
      render::chunkPassages(g, c, open, &rock);
      const auto t3 = Clock::now();
      // The least of the runs, as the least disturbed by other work.
      if (ms(t3 - t0) < jobs[i]) {
        jobs[i] = ms(t3 - t0);
        parts[i] = {ms(t1 - t0), ms(t2 - t1), ms(t3 - t2)};
      }
    }
  }
  std::vector<std::size_t> order(chunks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return jobs[a] > jobs[b]; });
  double ten = 0.0, all = 0.0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k < 10) ten += jobs[order[k]];
    all += jobs[order[k]];
  }
  state.counters["heaviest"] = jobs[order[0]];
  state.counters["key"] = static_cast<double>(order[0]);
  state.counters["ten"] = ten;
  state.counters["all"] = all;
  state.counters["rock"] = parts[order[0]][0];
  state.counters["ore"] = parts[order[0]][1];
  state.counters["passages"] = parts[order[0]][2];
}
BENCHMARK(BM_ChunkJobCosts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rock surface alone (no ore veins or lumps) on one thread, to show
// what the ore adds to the full mesh.
void BM_RockSurfaceOnly(benchmark::State& state) {
  game::CellGrid& g = cave();
  const std::vector<glm::ivec3> chunks = allChunks();
  std::vector<render::StaticVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const glm::ivec3& c : chunks) {
      vertices.clear();
      indices.clear();
      const glm::ivec3 lo(32 * c.x - 128, 32 * c.y - 320, 32 * c.z - 128);
      g.buildTriangles(lo, lo + glm::ivec3(32), &vertices, nullptr, nullptr, &indices);
      total += indices.size();
    }
  }
  state.counters["vertices"] = static_cast<double>(total);
}
BENCHMARK(BM_RockSurfaceOnly)->Unit(benchmark::kMillisecond);

// One dig in a passage wall of the first level (and its undoing, in turn):
// from the cell change to every dirtied chunk's new vertices.
void BM_RemeshAfterDig(benchmark::State& state) {
  game::CellGrid& g = cave();
  // A rock cell beside air near the shaft's first level.
  glm::ivec3 cell(0);
  for (int x = 4; x < 60 && cell == glm::ivec3(0); ++x) {
    const glm::ivec3 c(x, -24, 0);
    if (g.isSolid(c) && !g.isSolid(c + glm::ivec3(-1, 0, 0))) cell = c;
  }
  const std::uint16_t before = g.cellAt(cell);
  std::vector<render::ChunkResult> results;
  std::size_t dirtied = 0;
  bool dug = false;
  for (auto _ : state) {
    g.setCell(cell, dug ? before : game::makeCell(game::Material::Air, 0));
    dug = !dug;
    g.takeChangedCells();
    const std::vector<glm::ivec3> chunks = g.takeDirtyChunks();
    render::meshChunks(g, chunks, kSeed, {}, results, game::gamePool());
    dirtied = chunks.size();
  }
  if (dug) g.setCell(cell, before);
  state.counters["chunks"] = static_cast<double>(dirtied);
}
BENCHMARK(BM_RemeshAfterDig)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
