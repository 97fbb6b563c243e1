/*
 * Checks that item counts stop at 60000 per kind and that kinds 0 and 14 leave the total alone.
 */
#include "world/item_counts.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemCounts, TotalSkipsNoneAndAddsSaturate) {
  game::ItemCounts c;
  c[0] = 50;
  c.add(game::ItemKind::Coal, 59990);
  // 59990 + 20 would be 60010, so Coal stops at 60000.
  c.add(game::ItemKind::Coal, 20);
  c.add(0, 5);
  c.add(14, 5);
  EXPECT_EQ(c[game::ItemKind::Coal], 60000);
  EXPECT_EQ(c.total(), 60000u);
  game::ItemCounts more;
  more[game::ItemKind::Coal] = 9;
  more[game::ItemKind::Wood] = 4;
  c.add(more);
  EXPECT_EQ(c[game::ItemKind::Coal], 60000);
  EXPECT_EQ(c[game::ItemKind::Wood], 4);
  c.add(game::ItemKind::Hay, 0xFFFFFFFFu);
  EXPECT_EQ(c[game::ItemKind::Hay], 60000);
}

}  // namespace
