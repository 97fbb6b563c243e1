// The renderer's copy of the world being played (see world_meshes.h).
#include "scene/world_meshes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "core/worker_pool.h"
#include "render/renderer.h"
#include "world/cell_grid.h"

namespace render {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// While a world's first full mesh is under way, a frame meshes at most this
// many chunks, so the window keeps drawing while the cave appears.
constexpr std::size_t kFirstMeshChunksPerFrame = 160;

}  // namespace

bool WorldMeshes::sync(game::CellGrid& grid, std::uint64_t seed, Renderer& renderer, double& meshingMs) {
  ChunkMeshes& cm = meshes;

  if (!cm.meshesReady) {
    firstMeshStart = Clock::now();
    buildOccupancy(grid, occupancyTexels);
    const int size[3] = {256, 320, 256}, origin[3] = {-128, -320, -128};
    renderer.resetOccupancy(size, origin, occupancyTexels, 0.5f);
    grid.takeChangedCells();
    for (const auto& [key, slot] : cm.slots) renderer.removeMesh(slot);
    cm.slots.clear();
    cm.boxes.clear();
    cm.passages.fill(0);
    for (auto& rock : cm.rock) rock.clear();
    openingsDirty = true;
    grid.markAllChunksDirty();
    if (cm.farGroundSlot < 0) cm.farGroundSlot = renderer.addMesh(farGroundVertices());
    cm.meshesReady = true;
    firstMeshLeft = game::kChunkCount;
    firstMeshMs = 0.0;
  }

  for (const glm::ivec3& c : grid.takeChangedCells()) {
    const std::array<std::uint8_t, 2> texel = occupancyTexel(grid, c);
    const int cell[3] = {c.x, c.y, c.z};
    renderer.queueOccupancyTexel(cell, texel[0], texel[1]);
    if (c.y == -1) openingsDirty = true;
  }

  chunkWork = grid.takeDirtyChunks();
  for (const glm::ivec3& c : cm.pendingChunks) {
    if (std::find(chunkWork.begin(), chunkWork.end(), c) == chunkWork.end()) chunkWork.push_back(c);
  }
  cm.pendingChunks.clear();
  // During the first full mesh the rest waits for the next frames.
  if (firstMeshLeft > 0 && chunkWork.size() > kFirstMeshChunksPerFrame) {
    cm.pendingChunks.assign(chunkWork.begin() + kFirstMeshChunksPerFrame, chunkWork.end());
    chunkWork.resize(kFirstMeshChunksPerFrame);
  }
  if (chunkWork.empty()) return false;
  cm.meshedChunks += static_cast<int>(chunkWork.size());

  const auto start = Clock::now();
  meshChunks(grid, chunkWork, seed, cm.takenLumps, chunkResults, game::gamePool());
  for (std::size_t i = 0; i < chunkWork.size(); ++i) {
    const int key = chunkKey(chunkWork[i]);
    ChunkResult& r = chunkResults[i];
    cm.passages[static_cast<std::size_t>(key)] = r.passages;
    cm.rock[static_cast<std::size_t>(key)].swap(r.rock);
    if (r.colliders.empty()) {
      cm.colliders.erase(key);
    } else {
      cm.colliders[key] = r.colliders;
    }
    ChunkBox box;
    if (vertexBounds(r.vertices, box)) {
      cm.boxes[key] = box;
    } else {
      cm.boxes.erase(key);
    }
    const auto slot = cm.slots.find(key);
    if (slot != cm.slots.end()) {
      renderer.updateMesh(slot->second, r.vertices);
    } else if (!r.vertices.empty()) {
      cm.slots[key] = renderer.addMesh(r.vertices);
    }
  }
  const double ms = msSince(start);
  meshingMs = ms;
  if (firstMeshLeft > 0) {
    firstMeshMs += ms;
    firstMeshLeft -= static_cast<int>(std::min<std::size_t>(chunkWork.size(), static_cast<std::size_t>(firstMeshLeft)));
    if (firstMeshLeft == 0) {
      // Through std::cout, which the log file copies; printf would reach
      // only the console.
      char line[160];
      std::snprintf(line, sizeof line, "first mesh: %d chunks in %.1f ms (%.1f ms meshing, %u threads), %zu with geometry\n",
                    game::kChunkCount, msSince(firstMeshStart), firstMeshMs, game::gamePool().concurrency(),
                    cm.slots.size());
      std::cout << line << std::flush;
    }
  }
  return true;
}

int WorldMeshes::visibleSlots(const game::CellGrid& grid, const FrustumPlanes& planes, const glm::vec3& eye,
                              std::vector<std::int32_t>& slots) {
  slots.push_back(meshes.farGroundSlot);
  if (openingsDirty) {
    const int open = buildSurfaceOpenings(grid, surfaceOpenings);
    openingsDirty = false;
    std::cout << surfaceOpeningsLine(open);
  }
  // Rock hides most of the cave: once every chunk knows its openings, only
  // the chunks a line of sight can reach through them are drawn.
  std::array<bool, game::kChunkCount>& seen = seenChunks;
  throughCave = meshes.meshesReady && firstMeshLeft == 0 && chunksSeenThroughCave(meshes.passages, planes, eye, seen);
  int visible = 0;
  for (const auto& [key, slot] : meshes.slots) {
    const auto box = meshes.boxes.find(key);
    if (box != meshes.boxes.end() && !chunkVisible(box->second, planes, eye, surfaceOpenings)) continue;
    if (box != meshes.boxes.end() && throughCave && !seen[static_cast<std::size_t>(key)]) continue;
    slots.push_back(slot);
    ++visible;
  }
  return visible;
}

const OcclusionMap& WorldMeshes::occlusion(const glm::mat4& view, const glm::mat4& proj, const FrustumPlanes& planes) {
  occlusionMap.begin(view, proj);
  rockInView.clear();
  if (!throughCave) return occlusionMap;
  // The rock of the chunks a line of sight reaches: what lies between the
  // eye and anything it can see is in them. Nearest chunks first, so that
  // most rock further off is found already hidden and costs little.
  const glm::vec3& eye = occlusionMap.eyePosition();
  const float chunkMetres = game::kChunkSize * game::kCellSize;
  const glm::vec3 gridLow(game::kGridMinX * game::kCellSize, game::kGridMinY * game::kCellSize,
                          game::kGridMinZ * game::kCellSize);
  seenByDistance.clear();
  for (int key = 0; key < game::kChunkCount; ++key) {
    if (!seenChunks[static_cast<std::size_t>(key)]) continue;
    const glm::vec3 centre =
        gridLow + (glm::vec3(key % game::kChunksX, key / (game::kChunksX * game::kChunksZ), (key / game::kChunksX) % game::kChunksZ) +
                   0.5f) * chunkMetres;
    const glm::vec3 d = centre - eye;
    seenByDistance.push_back({glm::dot(d, d), key});
  }
  std::sort(seenByDistance.begin(), seenByDistance.end());
  auto inView = [&](const glm::vec3& low, const glm::vec3& high) {
    for (const glm::vec4& p : planes) {
      const glm::vec3 far(p.x >= 0.0f ? high.x : low.x, p.y >= 0.0f ? high.y : low.y, p.z >= 0.0f ? high.z : low.z);
      if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
    }
    return true;
  };
  for (const auto& [distance, key] : seenByDistance) {
    const std::vector<ChunkBox>& rock = meshes.rock[static_cast<std::size_t>(key)];
    if (rock.empty()) continue;
    // A chunk whose whole cube is beside the view, or behind the rock laid
    // in so far, holds no box that would lay in anything: each of its boxes
    // lies inside the cube, and the map only grows.
    const glm::vec3 low = gridLow + glm::vec3(key % game::kChunksX, key / (game::kChunksX * game::kChunksZ),
                                              (key / game::kChunksX) % game::kChunksZ) * chunkMetres;
    const glm::vec3 high = low + glm::vec3(chunkMetres);
    if (!inView(low, high) || occlusionMap.hidden(low, high)) continue;
    rockInView.clear();
    for (const ChunkBox& box : rock)
      if (inView(box.min, box.max)) rockInView.push_back({box.min, box.max});
    occlusionMap.addOccluders(rockInView);
  }
  return occlusionMap;
}

void WorldMeshes::release(Renderer& renderer) const {
  for (const auto& [key, slot] : meshes.slots) renderer.removeMesh(slot);
  renderer.removeMesh(meshes.farGroundSlot);
}

}  // namespace render
