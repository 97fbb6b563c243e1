// What the lobby overlay says.
#include <gtest/gtest.h>

#include "scene/menu_overlays.h"

namespace {

TEST(MenuOverlays, HostNameAndStatus) {
  EXPECT_EQ(render::lobbyHostName({}), "THE HOST");
  EXPECT_EQ(render::lobbyHostName({{2, "ANA", 255}, {3, "BO", 1}}), "THE HOST");
  // Two entries carry number 0 and the later one gives the name, so a lookup that stopped at the
  // first match would return FIRST and fail here.
  EXPECT_EQ(render::lobbyHostName({{0, "FIRST", 255}, {1, "ANA", 255}, {0, "LATER", 3}}), "LATER");
  EXPECT_EQ(render::lobbyStatusText("ROSA", false, 3.2f), "WAITING FOR ROSA TO START");
  const struct {
    float time;
    const char* text;
  } loading[] = {{0.0f, "ROSA IS LOADING THE WORLD..."},
                 {0.49f, "ROSA IS LOADING THE WORLD..."},
                 {0.5f, "ROSA IS LOADING THE WORLD"},
                 {12.25f, "ROSA IS LOADING THE WORLD..."},
                 {12.75f, "ROSA IS LOADING THE WORLD"}};
  // The samples fit dots shown in the first half of each second and dropped in the other: 12.25
  // has fraction 0.25 and keeps them, 12.75 has 0.75 and loses them.
  for (const auto& c : loading) EXPECT_EQ(render::lobbyStatusText("ROSA", true, c.time), c.text) << c.time;
  EXPECT_EQ(render::lobbyRowText({0, "ROSA", 255}), "ROSA  (HOST)");
  EXPECT_EQ(render::lobbyRowText({4, "ANA", 255}), "ANA");
}

}  // namespace
