#pragma once
// Triangle lists as indexed meshes: every vertex that several triangles
// share exactly (all nine floats, bit for bit) is stored once and the
// triangles refer to it. The cave's smooth surface shares each vertex among
// about six triangles, so a device runs its vertex stage a sixth as often
// and the buffer shrinks; the triangles, their order and their vertices'
// values stay exactly those of the list. Plain data, no GPU.
#include <cstdint>
#include <vector>

#include "render/static_vertex.h"

namespace render {

struct IndexedMesh {
  std::vector<StaticVertex> vertices;  // in the order of first use
  std::vector<std::uint32_t> indices;  // one per corner of the list
  // Whether every index fits 16 bits.
  bool fitsShortIndices() const { return vertices.size() <= 65536; }
};

// Fills `out` from a triangle list (three vertices a triangle). `out`'s
// vectors are reused.
void indexTriangleList(const std::vector<StaticVertex>& list, IndexedMesh& out);

// Turns each triangle of an indexed mesh so that it runs counter-clockwise
// seen from the side its vertices' normals point to (their sum; the length
// of a normal marks its kind and does not matter), so that it can be drawn
// one-sided. A triangle whose normals give no side is left as it is.
void faceTrianglesAlongNormals(IndexedMesh& mesh);

}  // namespace render
