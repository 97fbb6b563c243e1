#pragma once
// Triangle lists as indexed meshes: every vertex that several triangles
// share exactly (all nine floats, bit for bit) is stored once and the
// triangles refer to it. The cave's smooth surface shares each vertex among
// about six triangles, so a device runs its vertex stage a sixth as often
// and the buffer shrinks; the triangles, their order and their vertices'
// values stay exactly those of the list. Plain data, no GPU.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "render/static_vertex.h"

namespace render {

// FNV-style mixing over the bits of `words` 32-bit words (a vertex, a
// place), then a final avalanche so the low bits (a table's slot) depend on
// every word: what the vertex and place tables are keyed by.
template <std::size_t words, class T>
std::uint64_t bitsHash(const T& value) {
  static_assert(sizeof(T) >= words * 4);
  std::uint32_t w[words];
  std::memcpy(w, &value, sizeof w);
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint32_t x : w) h = (h ^ x) * 0x100000001b3ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

class OcclusionMap;

struct IndexedMesh {
  std::vector<StaticVertex> vertices;  // in the order of first use
  std::vector<std::uint32_t> indices;  // one per corner of the list
  // Whether every index fits 16 bits.
  bool fitsShortIndices() const { return vertices.size() <= 65536; }
};

// Fills `out` from a triangle list (three vertices a triangle). `out`'s
// vectors are reused; so is `table`, the lookup's, in the second form.
void indexTriangleList(const std::vector<StaticVertex>& list, IndexedMesh& out);
void indexTriangleList(const StaticVertex* list, std::size_t count, IndexedMesh& out, std::vector<std::uint32_t>& table);

// Turns each triangle of an indexed mesh so that it runs counter-clockwise
// seen from the side its vertices' normals point to (their sum; the length
// of a normal marks its kind and does not matter), so that it can be drawn
// one-sided. A triangle whose normals give no side is left as it is.
void faceTrianglesAlongNormals(IndexedMesh& mesh);

// What a mesh's vertices can show besides plain rock and snow: ground that
// the town's ground map colours (a vertex above -0.8 m: the map colours what
// lies above -0.75 m) and ore (a normal longer than 2: ore's are 5 and 9,
// rock's 1). The world shader has copies without the code for either.
inline constexpr int kMeshGround = 1, kMeshOre = 2, kMeshAnything = kMeshGround | kMeshOre;
int meshHolds(const std::vector<StaticVertex>& vertices);

// A run of a mesh's triangles that lie in one part of the mesh and face
// about one way. A frame leaves out a run whose every triangle faces away
// from the eye or lies beyond a side of the view: the device would cull or
// clip each of them anyway, but only after shading their corners, and on a
// CPU device that per-triangle work is most of a cave frame.
struct TriangleCluster {
  std::uint32_t firstIndex = 0;  // into the mesh's indices
  std::uint32_t indexCount = 0;
  glm::vec3 low{0.0f}, high{0.0f};  // the bounds of its corners
  glm::vec3 axis{0.0f};             // the middle of its faces' directions
  // The sine of the widest angle between a face's direction and the axis;
  // above 1 when the faces do not all lie within 90 degrees of it, or when
  // a face is too thin to have a direction one can trust.
  float spread = 2.0f;
};

// Sorts the triangles of a mesh whose triangles face their normals (as
// faceTrianglesAlongNormals leaves them) into clusters: by the cell of the
// mesh's bounds their middle lies in (cells of at most 8 m a side, so a chunk
// has 2 x 2 x 2 and the snow many), then by the direction they face (the
// faces of a cube, each in 3 x 3). Triangles keep their order within a
// cluster. `clusters` is refilled.
void clusterTriangles(IndexedMesh& mesh, std::vector<TriangleCluster>& clusters);

// How a mesh's triangles are wound when it reaches the upload. Most meshes
// (props, buildings, snow, figures) come in either winding and are turned to
// face their normals. A chunk's rock comes wound out of the rock: its smooth
// triangles (rock's normals, not all three alike) keep that winding, since
// on a few of them the smooth normals sum to a side that points into the
// rock and turning them by it would cull them from the air. Its
// flat-shaded triangles (ancient stone's cube faces, wound either way, and
// dug rock, whose flat normal follows its winding) and its ore are turned
// to face their normals as ever.
enum class MeshWinding { Either, RockOut };

// A triangle list made ready for a mesh slot: its shared vertices, its
// triangles turned to face their normals (as `winding` says) and sorted into
// clusters, and the list's own length (the corners a slot draws). Plain
// data, so the chunk jobs make it on the worker pool and the renderer only
// copies it out.
struct PreparedMesh {
  IndexedMesh mesh;
  std::vector<TriangleCluster> clusters;
  std::size_t corners = 0;
  int holds = kMeshAnything;  // meshHolds of the shared vertices
};
// Refills `out` (its vectors are reused) from a triangle list.
void prepareMesh(const std::vector<StaticVertex>& list, PreparedMesh& out,
                 MeshWinding winding = MeshWinding::Either);
// The same from triangles already indexed (three indices a triangle into
// `vertices`, every vertex used): the vertices are kept as they are shared.
void prepareMesh(const std::vector<StaticVertex>& vertices, const std::vector<std::uint32_t>& indices,
                 PreparedMesh& out, MeshWinding winding = MeshWinding::Either);
// Empties `out` to a count of corners alone, for a slot with nothing to draw
// or no device to draw it on.
void clearPreparedMesh(std::size_t corners, PreparedMesh& out);

// Where the renderer wants a prepared mesh's bytes (Renderer::stagePreparedMesh):
// its shared vertices into an upload, its indices, 16 bits each when
// shortIndices, into the slot's layout.
struct MeshCopy {
  const PreparedMesh* from = nullptr;  // nothing to copy when null
  void* vertices = nullptr;
  std::uint8_t* indices = nullptr;
  bool shortIndices = true;
};
// Copies them; on any thread, as the copies touch nothing else.
void copyPreparedMesh(const MeshCopy& copy);

// The four side planes of a view (left, right, bottom, top) from its
// projection times view, each scaled to a unit normal: a point p is inside
// when dot(xyz, p) + w >= 0.
std::array<glm::vec4, 4> viewSides(const glm::mat4& viewProj);

// False only when nothing of the cluster can show from `eye`: it lies
// wholly beyond one of the view's sides, or every one of its triangles
// faces away from the eye (with a margin, so that no triangle the device
// would draw is ever left out).
bool clusterMayShow(const TriangleCluster& cluster, const glm::vec3& eye, const std::array<glm::vec4, 4>& sides);

// Copies a triangle list (the frame's moving lists) to `out`, leaving out
// each run of 32 triangles that lies wholly beyond one of the view's sides,
// which the device would clip away, or that the rock of `rock` (when given)
// hides; the rest keep their order. Returns the number of vertices written
// (at most `count`; a tail of fewer than three is copied as it is).
std::size_t copyTrianglesInView(const StaticVertex* list, std::size_t count, const std::array<glm::vec4, 4>& sides,
                                StaticVertex* out, const OcclusionMap* rock = nullptr);

// The triangles of an indexed list worth laying down in a depth pre-pass:
// those whose longest edge is at least `sizeOverDistance` times their
// middle's distance from `eye`. Smaller ones hide a few pixels each yet cost
// the device as much to set up as a large one. Their indices are written to
// `out` (refilled) in the mesh's order.
// The same test for one triangle a, b, c, with the square of the share.
bool worthLayingDown(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& eye,
                     float sizeOverDistance2);
void trianglesWorthLayingDown(const IndexedMesh& mesh, const glm::vec3& eye, float sizeOverDistance,
                              std::vector<std::uint32_t>& out);

}  // namespace render
