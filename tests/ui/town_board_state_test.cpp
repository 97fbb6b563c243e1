// What the console is told of the town: only news lines that arrived since
// the last frame, and only doors that turned.
#include "ui/town_board_state.h"

#include <gtest/gtest.h>

namespace {

TEST(TownBoardState, OnlyNewsThatArrivedSinceTheLastFrameIsTold) {
  ui::TownBoardState s;
  std::vector<std::string> notes = {"a", "b"};
  EXPECT_EQ(s.newsFrom(notes), 2u) << "what was there on entering is not told";
  EXPECT_EQ(s.newsFrom(notes), 2u);
  notes.push_back("c");
  notes.push_back("d");
  EXPECT_EQ(s.newsFrom(notes), 2u) << "c and d";
  notes = {"x", "y"};  // the line told last is gone from the list
  EXPECT_EQ(s.newsFrom(notes), 0u);
  EXPECT_EQ(s.lastNews(), "y");

  ui::TownBoardState fresh;
  EXPECT_EQ(fresh.newsFrom({}), 0u);
  EXPECT_TRUE(fresh.newsPrimed());
  EXPECT_EQ(fresh.newsFrom({"first"}), 0u) << "primed on an empty list: the first line is news";
}

TEST(TownBoardState, ADoorIsToldWhenItTurnsAndTheBoardHoldsItsClosingClick) {
  ui::TownBoardState s;
  s.countSites(2);
  EXPECT_FALSE(s.doorTurned(0, false));
  EXPECT_TRUE(s.doorTurned(1, true));
  EXPECT_FALSE(s.doorTurned(1, true));
  EXPECT_TRUE(s.doorTurned(1, false));
  EXPECT_FALSE(s.doorTurned(5, true)) << "no such site";

  s.closeBoard();
  s.releaseHeldClick(true);
  EXPECT_TRUE(s.clickHeldAfterBoard());
  s.releaseHeldClick(false);
  EXPECT_FALSE(s.clickHeldAfterBoard());
}

}  // namespace
