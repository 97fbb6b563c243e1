#pragma once
// The distance field the natural caves and the mine are drawn into before any
// cell exists: per cell a signed distance to carved space (negative inside)
// and a roughness that scales the wall noise of the cell conversion.
//
// Shapes are unions: each lowers a visited cell's distance to its own signed
// distance when that is smaller. The field is 2 x 80 MiB and lives only while
// generateCave runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

namespace game {

struct IronSeam;
class WorkerPool;

// Leaves new elements uninitialised, so that the field's 160 MiB can be
// filled by the pool's threads instead of once more on the caller's.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using FieldArray = std::vector<float, UninitialisedAllocator<float>>;

// The visited cells of a bounding box in metres: [x0, x1) x [y0, y1) x
// [z0, z1), with 3 m of margin below and 4 m above each bound, clipped to the
// grid (y to below the surface).
struct CellRange {
  std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1 || z0 >= z1; }
};
CellRange cellRange(const glm::vec3& min, const glm::vec3& max);

// Signed distances in metres (negative inside).
float sdCapsule(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, float radius);
float sdEllipsoid(const glm::vec3& p, const glm::vec3& centre, const glm::vec3& radii);
float sdBox(const glm::vec3& p, const glm::vec3& centre, const glm::vec3& half);
// A walkable passage whose floor follows a-b: flat floor and roof from the
// floor to floor + height, halfWidth to each side, edges rounded by 0.55 m.
float sdPassage(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, float halfWidth,
                float height);
// The 4 m square column of the lift, open from -14 m to the top.
float sdEntryShaft(const glm::vec3& p);
// An ellipsoid cut flat at floorY.
float sdRoom(const glm::vec3& p, const glm::vec3& centre, const glm::vec3& radii, float floorY);

// The centre of cell (x, y, z) in metres.
glm::vec3 cellCentre(std::int32_t x, std::int32_t y, std::int32_t z);

class CaveField {
public:
  // Every distance 1e9, every roughness 1. Throws std::bad_alloc when the
  // 160 MiB cannot be had.
  CaveField();
  // A field for the pool: its arrays are filled and its shapes drawn only by
  // drawDeferred, layer by layer on the pool's threads. Every shape lowers
  // cells to the smaller value, which gives the same field in any order, and
  // nothing reads the field before the conversion; so the result is the
  // field the shapes would give drawn one after the other.
  static CaveField deferred();
  // Fills the field and draws every recorded shape; returns at once when
  // the field is not deferred. Only the stretches some shape reaches are
  // filled (about a fifth of the cave): the rest of the memory is never
  // touched and reads through untouched() as never carved.
  void drawDeferred(WorkerPool& pool);
  bool isDeferred() const { return deferred_; }

  // The field in stretches of four rows of 256 cells (one 4 KiB page of
  // each array), indexed by cell index / 1024.
  static constexpr std::size_t kStretchCells = 1024;
  // Whether the stretch holding cell index i was never reached by a shape:
  // its distance is 1e9 and its roughness 1, whatever its memory holds.
  bool untouched(std::size_t i) const {
    return !touched_.empty() && touched_[i / kStretchCells] == 0;
  }

  void carveCapsule(const glm::vec3& a, const glm::vec3& b, float radius);
  void carveRoom(const glm::vec3& centre, const glm::vec3& radii, float floorY);
  void carveEntryShaft();
  // The smoothing shapes: within 3 m of the shape the roughness falls
  // linearly to k at the wall, so worked rock stays smooth.
  void carveBox(const glm::vec3& min, const glm::vec3& max, float k, const glm::vec3& centre,
                const glm::vec3& half);
  void carveOrientedBox(const IronSeam& seam, const glm::vec3& localCentre, const glm::vec3& half,
                        float k);
  void carvePassageSegment(const glm::vec3& min, const glm::vec3& max, float k, const glm::vec3& a,
                           const glm::vec3& b, float halfWidth, float height);

  FieldArray distance;
  FieldArray roughness;

private:
  struct Uninitialised {};
  explicit CaveField(Uninitialised);

  template <class Shape>
  void draw(const CellRange& range, const Shape& shape);
  template <class Shape>
  void drawSmoothing(const CellRange& range, float k, const Shape& shape);
  template <class Shape>
  void drawLayer(const CellRange& range, std::int32_t y, const Shape& shape);
  template <class Shape>
  void drawSmoothingLayer(const CellRange& range, std::int32_t y, float k, const Shape& shape);

  // A recorded shape: its cells, and how to draw one layer of them.
  struct Recorded {
    CellRange range;
    std::function<void(CaveField&, std::int32_t)> drawLayer;
  };
  bool deferred_ = false;
  std::vector<Recorded> recorded_;
  std::vector<std::uint8_t> touched_;  // per stretch; empty: all are real
};

}  // namespace game
