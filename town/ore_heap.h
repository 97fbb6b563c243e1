#pragma once
// The Storehouse's goods where they lie: the three ore heaps in their bins,
// the logs on the wood rack, the hay bales and the fleece bundles. An ore
// heap is a small height field on which pieces are dropped one at a time and
// slide until they rest; a piece's drop, slide and roll depend only on its
// bin and its number, so a heap of n pieces is the same on every machine
// however it got there.
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace town {

// The lowbias32 hash, and its low 24 bits as a fraction in [0, 1): the
// jitter of every piece in the heaps, the crate and the racks.
std::uint32_t lowbias32(std::uint32_t x);
float pieceHash(std::uint32_t x);

// The x of ore bin b's centre line (bins 0..2: coal, iron, ancient glass).
float binCentreX(int bin);

class OreHeap {
public:
  static constexpr int kColumns = 19;
  static constexpr int kRows = 44;
  static constexpr float kCell = 0.08f;

  struct Piece {
    std::int32_t cell = 0;
    float height = 0.0f;  // where it came to rest
    float jitterX = 0.0f;
    float jitterZ = 0.0f;
  };

  explicit OreHeap(int bin = 0);

  int bin() const { return bin_; }
  int count() const { return count_; }
  // The cell's height, 0 outside the grid.
  float height(int column, int row) const;
  glm::vec3 cellCentre(int column, int row) const;
  const std::array<float, kColumns * kRows>& heights() const { return heights_; }
  const std::vector<Piece>& pieces() const { return pieces_; }

  // Makes the heap hold exactly `target` pieces (negative counts as 0):
  // growing adds the new pieces one by one, shrinking starts again from an
  // empty bin.
  void rebuild(int target);
  // Places the pieces up to (not including) `end` without changing what the
  // heap holds now: the records beyond the count are written, the heights
  // put back. One call covers every piece of a batch.
  void placeUpTo(int end);
  // Where piece `index` rests (negative counts as 0), placing it first when
  // it never was.
  glm::vec3 pebblePosition(int index);
  // True when the piece is not on the heap now, or lies buried under more
  // than 0.05 m of what came after it.
  bool pebbleHidden(int index) const;

private:
  void addPiece(int n);
  void settle(int cell, std::uint32_t seed);

  int bin_ = 0;
  int count_ = 0;
  std::array<float, kColumns * kRows> heights_{};
  std::vector<Piece> pieces_;
};

// Storable slots: 0..2 the ore bins, 3 wood, 4 hay, 5 fleece.
inline constexpr int kHaySlot = 4;
inline constexpr int kFleeceSlot = 5;
// Bale n of the hay stack (slot 4) or bundle n of the fleece stack (slot 5):
// its centre, and the half sizes of one.
glm::vec3 stackSlotPosition(int slot, int n);
glm::vec3 stackSlotSize(int slot);
// Log n on the wood rack: 48 to a block of 6 columns and 8 rows.
glm::vec3 woodPiecePosition(int n);

}  // namespace town
