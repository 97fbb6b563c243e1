// What the walking body collides with on an App in a solo world with no
// window: the town's tree trunks, standing or felled.
#include <gtest/gtest.h>

#include "app/app.h"
#include "tests/support/windowless_app.h"
#include "town/trees.h"

namespace {

bool trunkAt(const std::vector<game::ColliderBox>& boxes, const glm::vec3& p) {
  for (const game::ColliderBox& b : boxes) {
    if (p.x >= b.min.x && p.x <= b.max.x && p.z >= b.min.z && p.z <= b.max.z && b.min.y <= p.y + 0.01f &&
        b.max.y > p.y + 1.0f)
      return true;
  }
  return false;
}

TEST(AppColliders, ATreeTrunkStandsInTheWayUntilItIsFelled) {
  ASSERT_FALSE(town::trees().empty());
  const town::Tree& tree = town::trees().front();
  App app;
  test_support::enterSoloTestWorld(app);
  app.played->view.placeAt(tree.position + glm::vec3(1.0f, 0.0f, 0.0f));
  std::vector<game::ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  app.buildColliders(boxes, capsules);
  EXPECT_TRUE(trunkAt(boxes, tree.position)) << "a standing tree within reach";

  // Felled this expedition: nothing to walk into until it grows back.
  app.game->world.treesCut.assign(town::trees().size(), -1);
  app.game->world.treesCut[0] = static_cast<std::int32_t>(app.game->world.expedition);
  boxes.clear();
  capsules.clear();
  app.buildColliders(boxes, capsules);
  EXPECT_FALSE(trunkAt(boxes, tree.position));

  // Far from every tree, none is listed.
  app.game->world.treesCut.clear();
  app.played->view.placeAt({0.0f, -40.0f, 0.0f});
  boxes.clear();
  app.buildColliders(boxes, capsules);
  EXPECT_FALSE(trunkAt(boxes, tree.position));
}

}  // namespace
