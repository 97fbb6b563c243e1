// The renderer's copy of the world being played (see world_meshes.h).
#include "scene/world_meshes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>

#include "core/worker_pool.h"
#include <glm/geometric.hpp>
#include "render/renderer.h"
#include "world/cell_grid.h"

namespace render {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A world's first full mesh begins with this many chunks, the nearest to
// the player, so that the first frame in the world shows what is around
// them; the rest follow in the next frame.
constexpr std::size_t kFirstMeshNearChunks = 64;

// The chunks of a list in order of their centres' distance from `eye`,
// nearest first; chunks as far as each other keep their order.
void sortNearestFirst(std::vector<glm::ivec3>& chunks, const glm::vec3& eye) {
  const float side = game::kChunkSize * game::kCellSize;
  const glm::vec3 low(game::kGridMinX * game::kCellSize, game::kGridMinY * game::kCellSize,
                      game::kGridMinZ * game::kCellSize);
  auto distance = [&](const glm::ivec3& c) {
    const glm::vec3 d = low + (glm::vec3(c) + 0.5f) * side - eye;
    return glm::dot(d, d);
  };
  std::stable_sort(chunks.begin(), chunks.end(),
                   [&](const glm::ivec3& a, const glm::ivec3& b) { return distance(a) < distance(b); });
}

// The squared distance from `eye` to the box from `low` to `high`.
float awayFrom(const glm::vec3& eye, const glm::vec3& low, const glm::vec3& high) {
  const glm::vec3 d = glm::max(glm::max(low - eye, eye - high), glm::vec3(0.0f));
  return glm::dot(d, d);
}

// The low corner of a chunk's cube, in metres.
glm::vec3 chunkLow(const glm::ivec3& chunk) {
  const glm::vec3 gridLow(game::kGridMinX * game::kCellSize, game::kGridMinY * game::kCellSize,
                          game::kGridMinZ * game::kCellSize);
  return gridLow + glm::vec3(chunk) * (game::kChunkSize * game::kCellSize);
}

glm::ivec3 chunkOfKey(int key) {
  return {key % game::kChunksX, key / (game::kChunksX * game::kChunksZ), (key / game::kChunksX) % game::kChunksZ};
}

}  // namespace

void WorldMeshes::groupRock(const glm::ivec3& chunk, std::vector<ChunkBox>& boxes, std::vector<ChunkBox>& scratch,
                            RockParts& parts) {
  const glm::vec3 low = chunkLow(chunk);
  const float chunkMetres = game::kChunkSize * game::kCellSize;
  auto partOf = [&](const ChunkBox& box) {
    const glm::ivec3 at = glm::clamp(glm::ivec3((0.5f * (box.min + box.max) - low) * (kRockSplit / chunkMetres)),
                                     glm::ivec3(0), glm::ivec3(kRockSplit - 1));
    return (at.z * kRockSplit + at.y) * kRockSplit + at.x;
  };
  // Counted out by part, keeping the boxes' order within each.
  parts.start.fill(0);
  for (int part = 0; part < kRockParts; ++part) {
    parts.bounds[static_cast<std::size_t>(part)] = {glm::vec3(std::numeric_limits<float>::infinity()),
                                                    glm::vec3(-std::numeric_limits<float>::infinity())};
  }
  for (const ChunkBox& box : boxes) {
    const int part = partOf(box);
    ++parts.start[static_cast<std::size_t>(part) + 1];
    ChunkBox& bounds = parts.bounds[static_cast<std::size_t>(part)];
    bounds.min = glm::min(bounds.min, box.min);
    bounds.max = glm::max(bounds.max, box.max);
  }
  for (int part = 0; part < kRockParts; ++part) parts.start[part + 1] += parts.start[part];
  std::array<std::uint32_t, kRockParts> fill;
  std::copy(parts.start.begin(), parts.start.end() - 1, fill.begin());
  scratch.resize(boxes.size());
  for (const ChunkBox& box : boxes) scratch[fill[static_cast<std::size_t>(partOf(box))]++] = box;
  boxes.swap(scratch);
}

void WorldMeshes::fileRock(int key, std::vector<ChunkBox>& boxes) {
  if (rockParts.size() != static_cast<std::size_t>(game::kChunkCount)) rockParts.resize(game::kChunkCount);
  if (groupScratch.empty()) groupScratch.resize(1);
  groupRock(chunkOfKey(key), boxes, groupScratch[0], rockParts[static_cast<std::size_t>(key)]);
  meshes.rock[static_cast<std::size_t>(key)].swap(boxes);
}

bool WorldMeshes::sync(game::CellGrid& grid, std::uint64_t seed, Renderer& renderer, double& meshingMs,
                       const glm::vec3& eye) {
  ChunkMeshes& cm = meshes;
  game::WorkerPool& pool = game::gamePool();
  const bool firstCall = !cm.meshesReady;

  if (firstCall) {
    firstMeshStart = Clock::now();
    firstMeshMs = 0.0;
    firstUploadMs = 0.0;
    firstMeshFrames = 0;
    // The full occupancy volume is uploaded after this call's meshing (see
    // below); it holds every change made so far.
    grid.takeChangedCells();
    for (const auto& [key, slot] : cm.slots) renderer.removeMesh(slot);
    cm.slots.clear();
    cm.boxes.clear();
    cm.passages.fill(0);
    for (auto& rock : cm.rock) rock.clear();
    rockParts.assign(game::kChunkCount, RockParts{});
    openingsDirty = true;
    grid.markAllChunksDirty();
    if (cm.farGroundSlot < 0) cm.farGroundSlot = renderer.addMesh(farGroundVertices());
    cm.meshesReady = true;
    firstMeshLeft = game::kChunkCount;
    firstUploadMs += msSince(firstMeshStart);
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
  // The first full mesh: the chunks nearest the player now, the rest in the
  // next frame.
  if (firstCall) {
    sortNearestFirst(chunkWork, eye);
    if (chunkWork.size() > kFirstMeshNearChunks) {
      cm.pendingChunks.assign(chunkWork.begin() + kFirstMeshNearChunks, chunkWork.end());
      chunkWork.resize(kFirstMeshNearChunks);
    }
  }
  if (chunkWork.empty()) return false;
  cm.meshedChunks += static_cast<int>(chunkWork.size());

  // On the pool: each chunk's mesh, then its bounds and, for a device, its
  // triangles turned and sorted for the upload (the chunk jobs share the
  // vertices already; the rock keeps the winding it was extracted with).
  const auto start = Clock::now();
  meshChunks(grid, chunkWork, seed, cm.takenLumps, chunkResults, pool);
  if (prepared.size() < chunkWork.size()) prepared.resize(chunkWork.size());
  if (chunkBoxes.size() < chunkWork.size()) chunkBoxes.resize(chunkWork.size());
  if (resultParts.size() < chunkWork.size()) resultParts.resize(chunkWork.size());
  if (groupScratch.size() < chunkWork.size()) groupScratch.resize(chunkWork.size());
  if (rockParts.size() != static_cast<std::size_t>(game::kChunkCount)) rockParts.resize(game::kChunkCount);
  const bool device = renderer.initialised();
  pool.parallelFor(chunkWork.size(), [&](std::size_t i) {
    ChunkResult& r = chunkResults[i];
    chunkBoxes[i].second = vertexBounds(r.vertices, chunkBoxes[i].first);
    groupRock(chunkWork[i], r.rock, groupScratch[i], resultParts[i]);
    PreparedMesh& mesh = prepared[i];
    if (device && !r.indices.empty()) {
      prepareMesh(r.vertices, r.indices, mesh, MeshWinding::RockOut);
    } else {
      clearPreparedMesh(r.indices.size(), mesh);
    }
  });
  const auto meshed = Clock::now();
  if (copies.size() < chunkWork.size()) copies.resize(chunkWork.size());
  if (firstCall) {
    // The volume's texels go straight into the upload's memory, written by
    // the pool's threads (without a device there is nothing to write). The
    // renderer waits for the frames it is drawing before it replaces the
    // volume, so this comes after the meshing, by which time they are done.
    const int size[3] = {256, 320, 256}, origin[3] = {-128, -320, -128};
    if (std::uint8_t* texels = renderer.beginOccupancy(size, origin, 0.5f)) {
      buildOccupancy(grid, texels, pool);
      renderer.finishOccupancy();
    }
  }
  for (std::size_t i = 0; i < chunkWork.size(); ++i) {
    const int key = chunkKey(chunkWork[i]);
    ChunkResult& r = chunkResults[i];
    cm.passages[static_cast<std::size_t>(key)] = r.passages;
    cm.rock[static_cast<std::size_t>(key)].swap(r.rock);
    rockParts[static_cast<std::size_t>(key)] = resultParts[i];
    if (r.colliders.empty()) {
      cm.colliders.erase(key);
    } else {
      cm.colliders[key].swap(r.colliders);
    }
    if (chunkBoxes[i].second) {
      cm.boxes[key] = chunkBoxes[i].first;
    } else {
      cm.boxes.erase(key);
    }
    const auto slot = cm.slots.find(key);
    if (slot != cm.slots.end()) {
      copies[i] = renderer.stagePreparedMesh(slot->second, prepared[i]);
    } else if (prepared[i].corners > 0) {
      cm.slots[key] = renderer.addStagedMesh(prepared[i], copies[i]);
    } else {
      copies[i] = {};
    }
  }
  // The meshes' bytes go into their uploads on the pool.
  pool.parallelFor(chunkWork.size(), [&](std::size_t i) { copyPreparedMesh(copies[i]); });
  const double ms = msSince(start);
  meshingMs = ms;
  if (firstMeshLeft > 0) {
    firstMeshMs += std::chrono::duration<double, std::milli>(meshed - start).count();
    firstUploadMs += msSince(meshed);
    ++firstMeshFrames;
    if (firstCall) {
      firstFrameMesh = msSince(firstMeshStart);
      firstFrameUploads = firstUploadMs;
    }
    firstMeshLeft -= static_cast<int>(std::min<std::size_t>(chunkWork.size(), static_cast<std::size_t>(firstMeshLeft)));
    if (firstMeshLeft == 0) {
      // Through std::cout, which the log file copies; printf would reach
      // only the console.
      char line[200];
      std::snprintf(line, sizeof line,
                    "first mesh: %d chunks in %.1f ms (%.1f ms meshing, %.1f ms uploads, %d frames, %u threads), %zu with geometry\n",
                    game::kChunkCount, msSince(firstMeshStart), firstMeshMs, firstUploadMs, firstMeshFrames,
                    pool.concurrency(), cm.slots.size());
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
    // The view's sides that cut through the cube: a box inside the cube is
    // inside every other side already.
    glm::vec4 cutting[6];
    int cuts = 0;
    for (const glm::vec4& p : planes) {
      const glm::vec3 near(p.x >= 0.0f ? low.x : high.x, p.y >= 0.0f ? low.y : high.y, p.z >= 0.0f ? low.z : high.z);
      if (p.x * near.x + p.y * near.y + p.z * near.z + p.w < 0.0f) cutting[cuts++] = p;
    }
    auto boxInView = [&](const glm::vec3& boxLow, const glm::vec3& boxHigh) {
      for (int c = 0; c < cuts; ++c) {
        const glm::vec4& p = cutting[c];
        const glm::vec3 far(p.x >= 0.0f ? boxHigh.x : boxLow.x, p.y >= 0.0f ? boxHigh.y : boxLow.y,
                            p.z >= 0.0f ? boxHigh.z : boxLow.z);
        if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
      }
      return true;
    };
    // Its boxes in view by the part of the cube their centre lies in (as
    // filed), nearest part first and nearest box first in each: a part
    // whose boxes in view lie behind the rock laid in so far holds none that
    // would lay in anything either, and a part beside the view none in view.
    const RockParts* filed = static_cast<std::size_t>(key) < rockParts.size() ? &rockParts[static_cast<std::size_t>(key)] : nullptr;
    if (!filed || filed->start[kRockParts] != rock.size()) {
      // Rock set down without fileRock: its parts are found now.
      if (rockParts.size() != static_cast<std::size_t>(game::kChunkCount)) rockParts.resize(game::kChunkCount);
      if (groupScratch.empty()) groupScratch.resize(1);
      std::vector<ChunkBox>& unfiled = meshes.rock[static_cast<std::size_t>(key)];
      groupRock(chunkOfKey(key), unfiled, groupScratch[0], rockParts[static_cast<std::size_t>(key)]);
      filed = &rockParts[static_cast<std::size_t>(key)];
    }
    glm::vec3 partLow[kRockParts], partHigh[kRockParts];
    std::pair<float, int> parts[kRockParts];
    std::uint32_t partFirst[kRockParts], partEnd[kRockParts];  // in boxOrder
    int partCount = 0;
    boxOrder.clear();
    for (int part = 0; part < kRockParts; ++part) {
      const std::uint32_t first = filed->start[part], end = filed->start[part + 1];
      if (first == end) continue;
      const ChunkBox& bounds = filed->bounds[static_cast<std::size_t>(part)];
      if (!boxInView(bounds.min, bounds.max)) continue;
      const auto from = static_cast<std::uint32_t>(boxOrder.size());
      glm::vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
      for (std::uint32_t i = first; i < end; ++i) {
        const ChunkBox& box = rock[i];
        if (!boxInView(box.min, box.max)) continue;
        lo = glm::min(lo, box.min);
        hi = glm::max(hi, box.max);
        // Put in order of distance as it comes (a part holds a few).
        const RockOrder o{awayFrom(eye, box.min, box.max), static_cast<int>(i)};
        boxOrder.push_back(o);
        std::size_t j = boxOrder.size() - 1;
        for (; j > from && o.away < boxOrder[j - 1].away; --j) boxOrder[j] = boxOrder[j - 1];
        boxOrder[j] = o;
      }
      if (boxOrder.size() == from) continue;
      partLow[part] = lo;
      partHigh[part] = hi;
      partFirst[part] = from;
      partEnd[part] = static_cast<std::uint32_t>(boxOrder.size());
      parts[partCount++] = {awayFrom(eye, lo, hi), part};
    }
    std::sort(parts, parts + partCount);
    for (int p = 0; p < partCount; ++p) {
      const int part = parts[p].second;
      if (occlusionMap.hidden(partLow[part], partHigh[part])) continue;
      rockInView.clear();
      for (std::uint32_t i = partFirst[part]; i < partEnd[part]; ++i) {
        const ChunkBox& box = rock[static_cast<std::size_t>(boxOrder[i].box)];
        rockInView.push_back({box.min, box.max});
      }
      occlusionMap.addOccluders(rockInView);
    }
  }
  return occlusionMap;
}

void WorldMeshes::release(Renderer& renderer) const {
  for (const auto& [key, slot] : meshes.slots) renderer.removeMesh(slot);
  renderer.removeMesh(meshes.farGroundSlot);
}

}  // namespace render
