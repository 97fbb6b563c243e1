#pragma once
// The renderer's copy of the world being played, kept in step with the grid:
// the occupancy texels the world shaders read, the chunk meshes made on the
// game's worker pool with their bounds and lump colliders, the far ground
// ring, and the culling of the chunks a frame can see. One lives for one
// world; release() gives its meshes back to the renderer.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/mesh_index.h"
#include "render/occlusion_map.h"
#include "scene/chunk_meshes.h"

namespace game {
class CellGrid;
}

namespace render {

class Renderer;

class WorldMeshes {
public:
  // Brings the renderer's copy up to the grid's changes: the whole world
  // the first time (over two frames, the chunks nearest `eye` in the
  // first), then the changed cells and dirty chunks. True when chunks were
  // meshed, with the meshing's time.
  bool sync(game::CellGrid& grid, std::uint64_t seed, Renderer& renderer, double& meshingMs,
            const glm::vec3& eye = glm::vec3(0.0f));
  // Whether the world's first full mesh is done.
  bool firstMeshDone() const { return meshes.meshesReady && firstMeshLeft == 0; }
  // The first frame's part of the first mesh, from the first call to the
  // end of its uploads, and the uploads' share of it, in milliseconds.
  double firstFrameMeshMs() const { return firstFrameMesh; }
  double firstFrameUploadMs() const { return firstFrameUploads; }
  // The far ground's slot, then the slot of every chunk with geometry that
  // the view can see (in the frustum, over an opening when seen from above,
  // and, once the whole world is meshed, on a line of sight through the
  // cave), appended to `slots`; returns the number of chunks.
  int visibleSlots(const game::CellGrid& grid, const FrustumPlanes& planes, const glm::vec3& eye,
                   std::vector<std::int32_t>& slots);
  // The solid rock of the chunks the last visibleSlots found on a line of
  // sight, laid into a map for the camera of `view` and `proj` (an empty map
  // when the lines of sight were not searched).
  const OcclusionMap& occlusion(const glm::mat4& view, const glm::mat4& proj, const FrustumPlanes& planes);
  // The top layer's openings as the last visibleSlots found them.
  const std::vector<std::int32_t>& openings() const { return surfaceOpenings; }
  // Files a chunk's solid rock (ChunkMeshes::rock; `boxes` is swapped in),
  // its boxes put in order of the part of the chunk their centre lies in
  // for occlusion, as the meshing files each chunk's.
  void fileRock(int key, std::vector<ChunkBox>& boxes);
  // Gives every mesh of this world back to the renderer.
  void release(Renderer& renderer) const;
  // A new frame: nothing meshed in it yet.
  void newFrame() { meshes.meshedChunks = 0; }

  // The meshes' slots, bounds, colliders and the lumps taken from the walls,
  // which the dig feedback and the collision read and fill.
  ChunkMeshes& chunkMeshes() { return meshes; }
  const ChunkMeshes& chunkMeshes() const { return meshes; }

private:
  ChunkMeshes meshes;
  std::vector<ChunkResult> chunkResults;  // the chunk jobs' lists, reused
  std::vector<PreparedMesh> prepared;     // and their uploads
  std::vector<MeshCopy> copies;
  std::vector<std::pair<ChunkBox, bool>> chunkBoxes;  // and their bounds, if any
  std::vector<glm::ivec3> chunkWork;
  std::vector<std::uint8_t> occupancyTexels;
  std::vector<std::int32_t> surfaceOpenings;  // summed-area table, 257 x 257
  bool openingsDirty = false;
  std::array<bool, game::kChunkCount> seenChunks{};  // the last visibleSlots' lines of sight
  bool throughCave = false;
  OcclusionMap occlusionMap;
  std::vector<OcclusionMap::Box> rockInView;             // reused from frame to frame
  std::vector<std::pair<float, int>> seenByDistance;     // (squared distance, chunk key)
  // A chunk's rock is taken in parts, a cube of kRockSplit x kRockSplit x
  // kRockSplit of them to the chunk, each holding the boxes whose centre
  // lies in it. The chunk's boxes are filed part by part (fileRock), each
  // part's from `start[part]` with bounds round them all.
  static constexpr int kRockSplit = 4;
  static constexpr int kRockParts = kRockSplit * kRockSplit * kRockSplit;
  struct RockParts {
    std::array<std::uint32_t, kRockParts + 1> start{};
    std::array<ChunkBox, kRockParts> bounds{};
  };
  // Puts `boxes`, of the chunk at `chunk`, in order of their parts.
  static void groupRock(const glm::ivec3& chunk, std::vector<ChunkBox>& boxes, std::vector<ChunkBox>& scratch,
                        RockParts& parts);
  std::vector<RockParts> rockParts;  // per chunk key, once any is filed
  std::vector<RockParts> resultParts;  // per chunk job, reused
  std::vector<std::vector<ChunkBox>> groupScratch;  // per chunk job, reused
  struct RockOrder {
    float away;  // its squared distance from the eye
    int box;     // in the chunk's rock
  };
  std::vector<RockOrder> boxOrder;  // reused from frame to frame
  int firstMeshLeft = 0;  // chunks of the world's first full mesh still to do
  double firstMeshMs = 0.0;    // on the pool
  double firstUploadMs = 0.0;  // on this thread: the occupancy and the meshes' uploads
  int firstMeshFrames = 0;
  double firstFrameMesh = 0.0;
  double firstFrameUploads = 0.0;
  std::chrono::steady_clock::time_point firstMeshStart{};
};

}  // namespace render
