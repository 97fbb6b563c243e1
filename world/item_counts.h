#pragma once
// Item kinds and the count record that packs, the town's stock, piles, costs
// and prices all share. Its byte form (14 little-endian u16 in kind order) is
// written by net::Writer::writeItemCounts and read by net::Reader::readItemCounts.
#include <array>
#include <cstdint>

namespace game {

enum class ItemKind : std::uint8_t {
  None = 0,
  Coal = 1,
  Iron = 2,
  AncientGlass = 3,
  Rope = 4,
  Support = 5,
  Wood = 6,
  PitchTorch = 7,
  RevivePack = 8,
  Hay = 9,
  Fleece = 10,
  Poncho = 11,
  Plank = 12,
  HayTorch = 13,
};

inline constexpr int kItemKindCount = 14;
// Packs, the stock and piles never hold more of one kind than this; what
// would go above is lost.
inline constexpr std::uint16_t kMaxItemCount = 60000;

struct ItemCounts {
  // Indexed by ItemKind; entry 0 (none) is carried along but never counted.
  std::array<std::uint16_t, kItemKindCount> count{};

  std::uint16_t& operator[](int kind) { return count[static_cast<std::size_t>(kind)]; }
  std::uint16_t operator[](int kind) const { return count[static_cast<std::size_t>(kind)]; }
  std::uint16_t& operator[](ItemKind kind) { return count[static_cast<std::size_t>(kind)]; }
  std::uint16_t operator[](ItemKind kind) const { return count[static_cast<std::size_t>(kind)]; }

  // Every piece of every real kind (entry 0 left out).
  std::uint32_t total() const {
    std::uint32_t sum = 0;
    for (int k = 1; k < kItemKindCount; ++k) sum += count[static_cast<std::size_t>(k)];
    return sum;
  }
  bool empty() const { return total() == 0; }

  // Adds pieces of one kind, saturating at kMaxItemCount. Kind 0 and kinds
  // outside the table are ignored.
  void add(int kind, std::uint32_t pieces) {
    if (kind <= 0 || kind >= kItemKindCount) return;
    std::uint16_t& c = count[static_cast<std::size_t>(kind)];
    const std::uint32_t sum = static_cast<std::uint32_t>(c) + pieces;
    c = static_cast<std::uint16_t>(sum > kMaxItemCount || sum < pieces ? kMaxItemCount : sum);
  }
  void add(ItemKind kind, std::uint32_t pieces) { add(static_cast<int>(kind), pieces); }
  // Adds every kind of other, each saturating.
  void add(const ItemCounts& other) {
    for (int k = 1; k < kItemKindCount; ++k) add(k, other[k]);
  }

  bool operator==(const ItemCounts&) const = default;
};

}  // namespace game
