// The Storehouse's heaps and stacks (see ore_heap.h).
#include "town/ore_heap.h"

#include <algorithm>
#include <cmath>

namespace town {
namespace {

// Neighbour steps in (column, row), in the order the heap looks at them.
constexpr int kStepC[8] = {1, -1, 0, 0, 1, 1, -1, -1};
// Pairs with kStepC by index. Entries 0 to 3 are the straight steps and 4 to 7 the diagonals;
// settle tells them apart by d < 4.
constexpr int kStepR[8] = {0, 0, 1, -1, 1, -1, 1, -1};
// Material stands this steep before it slides: per cell across, per
// diagonal step it may stand 1.4142 times that.
constexpr float kSlope = 0.0624f;
constexpr float kPieceHeight = 0.22f;
constexpr int kSettleLimit = 400000;
// Up to 20 moves the roll's hash keys, from s + 10 and s + 30 on, stay clear of each other and of
// the jitter's s + 50.
constexpr int kMaxRollMoves = 14;

float rnd(std::uint32_t k) { return pieceHash(k); }

}  // namespace

std::uint32_t lowbias32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// A float holds 24 bits exactly, so the largest result is 16777215 / 16777216 and doesn't round up
// to 1.
float pieceHash(std::uint32_t x) { return static_cast<float>(lowbias32(x) & 0xFFFFFFu) * (1.0f / 16777216.0f); }

float binCentreX(int bin) { return -2.8f - (static_cast<float>(bin) + 0.5f) * 0.93333334f; }

OreHeap::OreHeap(int bin) : bin_(bin) {}

float OreHeap::height(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return 0.0f;
  return heights_[static_cast<std::size_t>(row * kColumns + column)];
}

glm::vec3 OreHeap::cellCentre(int column, int row) const {
  // Column 9 lies on the bin's centre line, since 9 + 0.5 - 9.5 = 0.
  return {binCentreX(bin_) + (static_cast<float>(column) + 0.5f - 9.5f) * kCell, 0.0f,
          (static_cast<float>(row) + 0.5f) * kCell - 0.4f};
}

void OreHeap::rebuild(int target) {
  target = std::max(target, 0);
  // Slides can't be undone, so shrinking replays from nothing. The records in pieces_ stay, and
  // count_ may be less than their number but not more.
  if (target < count_) {
    heights_.fill(0.0f);
    count_ = 0;
  }
  while (count_ < target) {
    ++count_;
    addPiece(count_ - 1);
  }
}

void OreHeap::placeUpTo(int end) {
  if (end <= static_cast<int>(pieces_.size())) return;
  // Here end is above count_, so rebuild grows the heap and doesn't clear it.
  const std::array<float, kColumns * kRows> kept = heights_;
  const int keptCount = count_;
  // Growing from the count rewrites the records already there with the same
  // values and adds the rest; the heights then go back as they were.
  rebuild(end);
  heights_ = kept;
  count_ = keptCount;
}

glm::vec3 OreHeap::pebblePosition(int index) {
  index = std::max(index, 0);
  placeUpTo(index + 1);
  const Piece& p = pieces_[static_cast<std::size_t>(index)];
  const glm::vec3 centre = cellCentre(p.cell % kColumns, p.cell / kColumns);
  return centre + glm::vec3(p.jitterX, p.height + 0.03f, p.jitterZ);
}

bool OreHeap::pebbleHidden(int index) const {
  if (index < 0 || index >= count_ || index >= static_cast<int>(pieces_.size())) return true;
  const Piece& p = pieces_[static_cast<std::size_t>(index)];
  // A cell that has since slid lower gives a negative difference, and its piece counts as visible.
  return heights_[static_cast<std::size_t>(p.cell)] - p.height > 0.05f;
}

void OreHeap::addPiece(int n) {
  // Unsigned arithmetic wraps, so large numbers still give a defined key.
  const std::uint32_t s = static_cast<std::uint32_t>(bin_) * 906844735u + static_cast<std::uint32_t>(n) * 2654435761u + 1u;
  // Where it drops: near the middle of the bin, a little toward the front.
  const float x = binCentreX(bin_) + (rnd(s) - 0.5f) * 0.24f;
  const float z = 1.0f + (rnd(s + 1) - 0.5f) * 0.2f;
  const glm::vec3 first = cellCentre(0, 0);
  // Rounds to the nearest cell centre: z = 1.0 with row 0 at -0.36 gives 1.36 / 0.08 = 17.
  int c = static_cast<int>(std::floor((x - first.x) / kCell + 0.5f));
  int r = static_cast<int>(std::floor((z - first.z) / kCell + 0.5f));
  c = std::clamp(c, 0, kColumns - 1);
  r = std::clamp(r, 0, kRows - 1);
  // The height goes in and settles first because the roll below reads the settled slope. The roll
  // moves the piece's record and leaves the heights alone.
  heights_[static_cast<std::size_t>(r * kColumns + c)] += kPieceHeight;
  settle(r * kColumns + c, s);

  // The piece itself rolls down over the settled heap.
  std::uint32_t m = s + 30;
  for (int moves = 0; moves < kMaxRollMoves; ++moves) {
    if (rnd(m - 20) < 0.22f) break;
    const float here = height(c, r);
    int lower[8];
    int found = 0;
    for (int d = 0; d < 8; ++d) {
      const int nc = c + kStepC[d], nr = r + kStepR[d];
      if (nc < 0 || nc >= kColumns || nr < 0 || nr >= kRows) continue;
      if (height(nc, nr) < here - 0.01f) lower[found++] = d;
    }
    if (found == 0) break;
    const int d = lower[lowbias32(m) % static_cast<std::uint32_t>(found)];
    c += kStepC[d];
    r += kStepR[d];
    ++m;
  }

  Piece piece;
  piece.cell = r * kColumns + c;
  piece.height = height(c, r);
  piece.jitterX = (rnd(s + 50) - 0.5f) * 0.064f;
  piece.jitterZ = (rnd(s + 51) - 0.5f) * 0.064f;
  // A replayed piece overwrites its own record, which keeps the index equal to the piece number.
  if (n < static_cast<int>(pieces_.size())) {
    pieces_[static_cast<std::size_t>(n)] = piece;
  } else {
    pieces_.push_back(piece);
  }
}

// Works through a stack of cells that may be too steep. The step limit ends the loop even if some
// slope is still uneven.
void OreHeap::settle(int cell, std::uint32_t seed) {
  std::vector<int> stack{cell};
  for (int i = 0; !stack.empty() && i < kSettleLimit; ++i) {
    const int at = stack.back();
    stack.pop_back();
    const int c = at % kColumns, r = at / kColumns;
    // A hashed starting direction keeps the slides from favouring the first entries of the step
    // table.
    const std::uint32_t h = lowbias32(static_cast<std::uint32_t>(i) + seed) & 7u;
    float& here = heights_[static_cast<std::size_t>(at)];
    for (std::uint32_t j = 0; j < 8; ++j) {
      const int d = static_cast<int>((h + j) & 7u);
      const int nc = c + kStepC[d], nr = r + kStepR[d];
      const bool inside = nc >= 0 && nc < kColumns && nr >= 0 && nr < kRows;
      // Beyond the grid the ground counts as 0, and what slides over the edge leaves the heap.
      const float neighbour = inside ? heights_[static_cast<std::size_t>(nr * kColumns + nc)] : 0.0f;
      const float excess = here - neighbour - (d < 4 ? 1.0f : 1.4142f) * kSlope;
      if (!(excess > 0.0001f)) continue;
      // Moving half the excess brings the pair exactly to the limit: 0.22 beside an empty straight
      // neighbour has 0.1576 too much, moves 0.0788 and leaves 0.1412 against 0.0788, which is
      // 0.0624 apart.
      here -= excess / 2.0f;
      if (inside) {
        heights_[static_cast<std::size_t>(nr * kColumns + nc)] += excess / 2.0f;
        stack.push_back(nr * kColumns + nc);
      }
      // Both cells may now be too steep for their other neighbours, so both are looked at again,
      // this one first.
      stack.push_back(at);
      break;
    }
  }
}

glm::vec3 stackSlotSize(int slot) {
  return slot == kFleeceSlot ? glm::vec3(0.25f, 0.2f, 0.25f) : glm::vec3(0.25f, 0.22f, 0.4f);
}

glm::vec3 stackSlotPosition(int slot, int n) {
  n = std::max(n, 0);
  const glm::vec3 half = stackSlotSize(slot);
  // Four to a layer, two across and two deep. Bale 6 is in layer 1, left and back: y = 0.44 + 0.22
  // = 0.66 and g = 0.84.
  const float y = static_cast<float>(n / 4) * 2.0f * half.y + half.y;
  const float e = 0.54f * static_cast<float>(n % 2);
  const float g = (2.0f * half.z + 0.04f) * static_cast<float>((n / 2) % 2);
  if (slot == kFleeceSlot) return {e - 10.7f, y, -1.7f - half.z - g};
  return {-7.2f - e, y, half.z - 5.0f + g};
}

glm::vec3 woodPiecePosition(int n) {
  n = std::max(n, 0);
  // Log 55 is number 7 of the second block: row 1, column 1, so x = 0.189 + 1.3 - 10.9 + 0.09 =
  // -9.321, with the last 0.09 shifting odd rows.
  const int row = (n % 48) / 6;
  float x = static_cast<float>(n % 6) * 0.09f * 2.1f + static_cast<float>(n / 48) * 1.3f - 10.9f;
  if (row % 2 == 1) x += 0.09f;
  const float y = static_cast<float>(row) * 0.09f * 1.8f + 0.09f;
  // Staggers the log ends by -0.04 to 0.04 in a pattern that repeats after five logs.
  const float z = static_cast<float>((7 * n) % 5 - 2) * 0.02f - 4.3f;
  return {x, y, z};
}

}  // namespace town
