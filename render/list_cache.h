#pragma once
// The frame's moving lists (lit, glow, guardian) kept indexed from frame to
// frame. The scene builds each list anew every frame, but most of it, the
// town's buildings, trees and hay, the lift and the placed objects, comes
// out the same bit for bit while nothing in it moves. The list arrives cut
// into parts (where each of its sources began); a part whose vertices are
// those it was last indexed from keeps its shared vertices, indices and the
// bounds of its runs of triangles, and only a part that changed is indexed
// again. Each frame then only picks the runs in view. Plain data, no GPU.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/ext/vector_double3.hpp>
#include <glm/vec4.hpp>

#include "render/mesh_index.h"
#include "render/static_vertex.h"

namespace render {

class OcclusionMap;

// Triangles a run: a run lies wholly beside the view, or behind the rock,
// or it is drawn.
inline constexpr std::size_t kListRunTriangles = 32;

struct ListRun {
  glm::vec3 low{0.0f}, high{0.0f};  // the bounds of its corners
  int holds = 0;                    // what its corners can show (meshHolds)
  bool whole = true;                // three corners to each triangle (a list's ragged tail is not)
};

struct ListPart {
  std::vector<StaticVertex> source;  // the vertices it was indexed from
  IndexedMesh mesh;
  std::vector<ListRun> runs;  // kListRunTriangles a run, in the mesh's indices
  // Once the part has stayed the same for a frame: its closed shapes. A
  // triangle of a closed shape whose normals point out of it cannot show
  // from outside the shape when it faces away from the eye, for the shape's
  // own near side lies in front of it.
  bool shapesFound = false;
  std::vector<glm::vec4> faces;      // per triangle: the side its normals face (xyz) and that times a corner (w)
  std::vector<std::int32_t> shapeOf;  // per triangle: its closed shape, or -1
  struct Shape {
    glm::vec3 low{0.0f}, high{0.0f};
  };
  std::vector<Shape> shapes;
  // New with each indexing (unique within its cache), so a buffer that
  // holds a copy of the shared vertices can tell whether it still fits.
  std::uint64_t version = 0;
  // The stamp its source gave the vertices (newPartStamp), or 0.
  std::uint64_t stamp = 0;
};

// A stamp no drawing of this run has had: a source that keeps a drawing
// and copies it into a list frame after frame takes a new one each time it
// draws it anew, and gives it with the part (Scene::litStamps). Counted for
// the whole run, so that no two drawings, of any world or thread, share one.
std::uint64_t newPartStamp();

// The working memory of finding a part's closed shapes, kept from one
// finding to the next so that a cache that has seen parts of a size finds
// the shapes of the next such part without allocating.
struct ShapeFinding {
  struct Edge {
    std::uint32_t from, to;  // places, the smaller first
    std::int32_t way;        // +1 when the triangle runs from `from` to `to`
    std::uint32_t triangle;
  };
  struct Found {
    bool open = false;
    glm::dvec3 origin{0.0};
    double volume = 0.0;
    glm::vec3 low{0.0f}, high{0.0f};
  };
  std::vector<std::uint32_t> table;       // open addressing over the corners' places
  std::vector<std::uint32_t> placeOf;     // per shared vertex: its place
  std::vector<glm::vec3> unitNormal;      // per shared vertex
  std::vector<std::uint32_t> counts;      // per place: where its edges begin
  std::vector<Edge> edges, sorted;        // three a triangle
  std::vector<std::uint8_t> sided, open;  // per triangle
  std::vector<std::uint32_t> parent;      // per triangle: a triangle of its shape
  std::vector<std::uint32_t> component;   // per triangle: its shape among all found
  std::vector<Found> found;               // per shape among all found
  std::vector<std::int32_t> shapeIndex;   // per shape among all found: its closed shape, or -1
};

// The list as drawn: the `count` vertices at `list` with the held runs in
// their places (a run out of order where the one before it went, one beyond
// the list at its end). `out` is refilled.
void joinHeld(const StaticVertex* list, std::size_t count, const std::vector<HeldVertices>& held,
              std::vector<StaticVertex>& out);

class ListCache {
public:
  // Brings the parts in step with a list of `count` vertices whose parts
  // begin at `starts` (ascending, within the list; the list's start is
  // implied). A part boundary that would split a triangle, or starts out of
  // order, make the list one part. Returns how many parts were indexed
  // anew; the others are kept as they were. With `stamps` (one for each
  // start, or empty), a part whose stamp is that of a kept part of its
  // length is that part, without its vertices compared. With `held`, the
  // list is the `count` vertices at `list` with those runs in their places
  // (HeldVertices), and `starts` count them in; a part that is a held run
  // is read where the run is, and only when it is indexed anew.
  std::size_t update(const StaticVertex* list, std::size_t count, const std::vector<std::uint32_t>& starts,
                     const std::vector<std::uint64_t>& stamps = {}, const std::vector<HeldVertices>& held = {});
  const std::vector<ListPart>& parts() const { return kept; }
  // The shared vertices of all parts together.
  std::size_t vertexCount() const;
  void clear();

  // Finds a part's closed shapes (ListPart::shapes); on a part the cache
  // holds, once it is seen unchanged, so a part that changes every frame
  // never pays for it.
  static void findShapes(ListPart& part, ShapeFinding& scratch);

private:
  void prepare(ListPart& part, const StaticVertex* from, std::size_t n);
  std::vector<ListPart> kept;
  std::vector<ListPart> fresh;  // scratch of update, swapped with kept
  std::vector<std::uint8_t> taken, found;
  std::vector<std::uint32_t> bounds;  // scratch: each part's first vertex, then the end
  std::vector<std::uint64_t> partStamps;  // scratch: each part's stamp
  std::vector<const StaticVertex*> partFrom;  // scratch: where each part's vertices are
  std::vector<StaticVertex> joined;           // scratch: a list whose held runs do not fit its parts, made whole
  std::vector<std::uint32_t> table;   // the indexing's lookup
  ShapeFinding finding;
  std::uint64_t nextVersion = 1;
};

// What a frame draws of a cache's parts, laid end to end: the parts' shared
// vertices one after another, and indices into them.
struct ListSelection {
  std::vector<std::uint32_t> indices;  // the runs in view, in the list's order
  std::vector<std::uint32_t> depth;    // those of their triangles worth laying down first
  int holds = 0;                       // what the runs in view can show
  std::vector<std::uint8_t> shapeShut;  // scratch: per closed shape, whether the eye is well outside it
};

// The runs of the parts that can show: with `cull`, a run wholly beyond one
// of `sides` (with a margin of 5 cm) or hidden by `rock` (when given) is left
// out, and with `dropHiddenFaces` so is each triangle of a closed shape that
// faces away from `eye` while the eye stands well outside the shape's
// bounds. Of the triangles kept, those worth laying down in a depth
// pre-pass (trianglesWorthLayingDown's rule) go to `depth` too, or every
// one of them with `wholeInDepth`. `out` is refilled.
void selectListRuns(const ListCache& cache, const std::array<glm::vec4, 4>& sides, const OcclusionMap* rock, bool cull,
                    const glm::vec3& eye, float sizeOverDistance, bool wholeInDepth, ListSelection& out,
                    bool dropHiddenFaces = false);

}  // namespace render
