#include "town/ore_heap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

float totalHeight(const town::OreHeap& heap) {
  return std::accumulate(heap.heights().begin(), heap.heights().end(), 0.0f);
}

TEST(OreHeap, LowbiasHashMatchesThePublishedMixer) {
  // lowbias32 of 0 is 0; of 1 it is 0x9DFBB14C... worked out step by step:
  // 1 ^ 0 = 1; * 0x7FEB352D = 0x7FEB352D; ^ >>15 = 0x7FEB352D ^ 0xFFD6 = 0x7FEBCAFB;
  // * 0x846CA68B (mod 2^32); ^ >>16.
  std::uint32_t x = 1;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  EXPECT_EQ(x, 0x7FEB352Du);
  x ^= x >> 15;
  EXPECT_EQ(x, 0x7FEBCAFBu);
  EXPECT_EQ(town::lowbias32(0), 0u);
  const std::uint32_t y = x * 0x846CA68Bu;
  EXPECT_EQ(town::lowbias32(1), y ^ (y >> 16));
  EXPECT_FLOAT_EQ(town::pieceHash(1), static_cast<float>(town::lowbias32(1) & 0xFFFFFF) / 16777216.0f);
}

TEST(OreHeap, BinsStandBesideTheLift) {
  EXPECT_NEAR(town::binCentreX(0), -3.2667f, 1e-4f);
  EXPECT_NEAR(town::binCentreX(1), -4.2f, 1e-4f);
  EXPECT_NEAR(town::binCentreX(2), -5.1333f, 1e-4f);
  const town::OreHeap heap(1);
  EXPECT_NEAR(heap.cellCentre(0, 0).x, -4.2f - 0.72f, 1e-5f);
  EXPECT_NEAR(heap.cellCentre(0, 0).z, -0.36f, 1e-6f);
  EXPECT_NEAR(heap.cellCentre(18, 43).z, 3.08f, 1e-5f);
  EXPECT_EQ(heap.height(-1, 0), 0.0f);
  EXPECT_EQ(heap.height(0, 44), 0.0f);
}

TEST(OreHeap, TheFirstPieceLandsNearItsDropAndKeepsItsMaterial) {
  town::OreHeap heap(0);
  heap.rebuild(1);
  ASSERT_EQ(heap.count(), 1);
  ASSERT_EQ(heap.pieces().size(), 1u);
  // The drop point of piece 0 of bin 0 (seed 1) and the cell nearest to it.
  const float x = town::binCentreX(0) + (town::pieceHash(1) - 0.5f) * 0.24f;
  const float z = 1.0f + (town::pieceHash(2) - 0.5f) * 0.2f;
  const glm::vec3 first = heap.cellCentre(0, 0);
  const int c = static_cast<int>(std::floor((x - first.x) / 0.08f + 0.5f));
  const int r = static_cast<int>(std::floor((z - first.z) / 0.08f + 0.5f));
  // The material spread from that cell but stays around it.
  float most = 0.0f;
  int mostCell = -1;
  for (int i = 0; i < town::OreHeap::kColumns * town::OreHeap::kRows; ++i) {
    if (heap.heights()[i] > most) most = heap.heights()[i], mostCell = i;
  }
  EXPECT_EQ(mostCell, r * town::OreHeap::kColumns + c);
  // Far from the grid's edge nothing slides off: the whole 0.22 is there.
  EXPECT_NEAR(totalHeight(heap), 0.22f, 1e-5f);
  EXPECT_FALSE(heap.pebbleHidden(0));
  EXPECT_TRUE(heap.pebbleHidden(1));
  EXPECT_TRUE(heap.pebbleHidden(-1));
}

TEST(OreHeap, AHeapOfNPiecesIsTheSameHoweverItGotThere) {
  town::OreHeap direct(2), roundabout(2);
  direct.rebuild(10);
  roundabout.rebuild(10);
  roundabout.rebuild(5);
  EXPECT_EQ(roundabout.count(), 5);
  roundabout.rebuild(10);
  EXPECT_EQ(roundabout.heights(), direct.heights());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(roundabout.pebblePosition(i), direct.pebblePosition(i)) << i;
  }
  roundabout.rebuild(-3);
  EXPECT_EQ(roundabout.count(), 0);
  EXPECT_EQ(totalHeight(roundabout), 0.0f);
}

TEST(OreHeap, AskingForAPieceBeyondTheCountLeavesTheHeapAsItWas) {
  town::OreHeap heap(0), reference(0);
  heap.rebuild(20);
  const auto heights = heap.heights();
  const glm::vec3 far = heap.pebblePosition(300);
  EXPECT_EQ(heap.count(), 20);
  EXPECT_EQ(heap.heights(), heights);
  EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y) && std::isfinite(far.z));
  EXPECT_TRUE(heap.pebbleHidden(300)) << "placed, but not on the heap yet";
  // It is where piece 300 comes to rest once the heap grows that far.
  reference.rebuild(301);
  EXPECT_EQ(far, reference.pebblePosition(300));
  heap.rebuild(301);
  EXPECT_EQ(heap.heights(), reference.heights());
  EXPECT_EQ(heap.pebblePosition(-5), heap.pebblePosition(0));
}

TEST(OreHeap, PlacingABatchOnceMatchesPlacingEachPiece) {
  // The Storehouse asks for a whole batch of targets: one placement must
  // give each piece the place it gets when asked for alone.
  town::OreHeap batch(1), single(1);
  batch.rebuild(50);
  single.rebuild(50);
  batch.placeUpTo(90);
  EXPECT_EQ(batch.count(), 50);
  EXPECT_EQ(batch.heights(), single.heights());
  for (int i = 50; i < 90; ++i) EXPECT_EQ(batch.pebblePosition(i), single.pebblePosition(i)) << i;
}

TEST(OreHeap, PiecesRestOnTheHeapAndAreBuriedByLaterOnes) {
  town::OreHeap heap(1);
  heap.rebuild(400);
  int buried = 0;
  for (int i = 0; i < 400; ++i) {
    const glm::vec3 p = heap.pebblePosition(i);
    EXPECT_GE(p.y, 0.03f);
    if (heap.pebbleHidden(i)) ++buried;
  }
  EXPECT_GT(buried, 0);
  EXPECT_FALSE(heap.pebbleHidden(399)) << "the newest piece lies on top";
  // The heap stays in its bin and keeps its material where it is not lost
  // over the edge.
  EXPECT_LE(totalHeight(heap), 400 * 0.22f + 1e-2f);
  EXPECT_GT(totalHeight(heap), 0.5f * 400 * 0.22f);
}

TEST(Stacks, BalesBundlesAndLogsTakeTheirPlaces) {
  struct Case {
    int slot, n;
    glm::vec3 want;
  };
  const Case cases[] = {
      {4, 0, {-7.2f, 0.22f, -4.6f}},
      {4, 1, {-7.74f, 0.22f, -4.6f}},
      {4, 2, {-7.2f, 0.22f, -3.76f}},
      {4, 4, {-7.2f, 0.66f, -4.6f}},
      {5, 0, {-10.7f, 0.2f, -1.95f}},
      {5, 3, {-10.16f, 0.2f, -2.49f}},
  };
  for (const Case& c : cases) {
    const glm::vec3 p = town::stackSlotPosition(c.slot, c.n);
    EXPECT_NEAR(p.x, c.want.x, 1e-5f) << c.slot << " " << c.n;
    EXPECT_NEAR(p.y, c.want.y, 1e-5f) << c.slot << " " << c.n;
    EXPECT_NEAR(p.z, c.want.z, 1e-5f) << c.slot << " " << c.n;
  }
  EXPECT_EQ(town::stackSlotSize(4), glm::vec3(0.25f, 0.22f, 0.4f));
  EXPECT_EQ(town::stackSlotSize(5), glm::vec3(0.25f, 0.2f, 0.25f));
  // Logs: row 1 is shifted by half a log; the 49th log starts the next block.
  const glm::vec3 log0 = town::woodPiecePosition(0), log7 = town::woodPiecePosition(7), log48 = town::woodPiecePosition(48);
  EXPECT_NEAR(log0.x, -10.9f, 1e-5f);
  EXPECT_NEAR(log0.y, 0.09f, 1e-6f);
  EXPECT_NEAR(log0.z, -4.34f, 1e-5f);
  EXPECT_NEAR(log7.x, -10.9f + 0.189f + 0.09f, 1e-5f);
  EXPECT_NEAR(log7.y, 0.09f + 0.162f, 1e-5f);
  EXPECT_NEAR(log48.x, -10.9f + 1.3f, 1e-5f);
}

}  // namespace
