// The local player's aim between the target search and the HUD: what a
// lost target leaves on the bar, the guardian's hit cooldown and the
// pack-full note said once.
#include "player/swing_aim.h"

#include <gtest/gtest.h>

namespace {

TEST(SwingAim, ALostTargetFadesTheBarAndTheHudForgetsWhatWasAimedAt) {
  game::SwingAim aim;
  aim.beginAim();
  aim.aimAtTree(4, 0.8f, {1, 2, 3});
  aim.finishAim(0.1f);
  EXPECT_TRUE(aim.hitting());
  EXPECT_EQ(aim.aimedTree(), 4);
  EXPECT_FLOAT_EQ(aim.hitProgress(), 0.8f);

  aim.beginAim();
  aim.aimAtCell({5, -6, 7}, 0.25f, {5.5f, -5.5f, 7.5f});
  aim.finishAim(0.1f);
  EXPECT_EQ(aim.aimedTree(), -1) << "a cell target is no longer the tree";
  EXPECT_EQ(aim.aimedCell(), glm::ivec3(5, -6, 7));

  aim.beginAim();  // nothing found this frame
  aim.finishAim(0.1f);
  EXPECT_FALSE(aim.hitting());
  EXPECT_EQ(aim.aimedTree(), -1);
  EXPECT_EQ(aim.aimedTussock(), -1);
  EXPECT_FLOAT_EQ(aim.hitProgress(), 0.05f) << "2 a second";
  EXPECT_EQ(aim.aimedCell(), glm::ivec3(5, -6, 7)) << "the last cell stays for the outline";
  aim.finishAim(1.0f);
  EXPECT_EQ(aim.hitProgress(), 0.0f);
}

TEST(SwingAim, TheGuardianTakesAHitOncePerCooldownAndThePackNoteIsSaidOnce) {
  game::SwingAim aim;
  EXPECT_TRUE(aim.takeBossHit(0.6f));
  aim.coolDown(0.5f);
  EXPECT_FALSE(aim.takeBossHit(0.6f));
  aim.coolDown(0.2f);
  EXPECT_TRUE(aim.takeBossHit(0.6f));

  EXPECT_TRUE(aim.notePackFull());
  EXPECT_FALSE(aim.notePackFull());
  aim.packHasRoom();
  EXPECT_TRUE(aim.notePackFull());
}

}  // namespace
