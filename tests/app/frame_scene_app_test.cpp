// The world branch of the frame's scene on an App with no window: the
// camera from the eye, and the sky's share, the cave's ambient light and
// its fog by the depth of the eye.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "tests/support/windowless_app.h"

namespace {

struct FrameScene : ::testing::Test {
  App app;
  void SetUp() override {
    test_support::enterSoloTestWorld(app);
    app.models.toolMaterialTier = app.game->world.town.pickaxeTier;
  }
  // Renders a frame with the eye at height y (the feet placed under it).
  const render::Scene& frameWithEyeAt(float y) {
    app.played->view.placeAt(glm::vec3(3.0f, 0.0f, -2.0f));
    const float offset = app.eyePosition().y - app.played->view.position().y;
    app.played->view.placeAt(glm::vec3(3.0f, y - offset, -2.0f));
    app.renderFrame();
    return app.played->frame.scene();
  }
};

TEST_F(FrameScene, TheSkysShareTheCavesLightAndFogByDepth) {
  const float a = 0.004f, d = 0.045f;
  const glm::vec3 plain(0.8f * a, 0.9f * a, 1.2f * a), deep(0.6f * a, 1.2f * a, 1.1f * a);
  struct Case {
    float eyeY, aboveGround;
    glm::vec3 ambient, fogColour;
    float fogDensity;
  };
  const Case cases[] = {
      {5.0f, 1.0f, plain, {0.004f, 0.005f, 0.007f}, d},
      {-1.0f, 1.0f, plain, (1 + 1.0f / 150) * glm::vec3(0.004f, 0.005f, 0.007f), d * (1 + 0.6f / 150)},
      {-6.5f, 0.5f, plain, (1 + 6.5f / 150) * glm::vec3(0.004f, 0.005f, 0.007f), d * (1 + 0.6f * 6.5f / 150)},
      {-12.0f, 0.0f, plain, (1 + 12.0f / 150) * glm::vec3(0.004f, 0.005f, 0.007f), d * (1 + 0.6f * 12 / 150)},
      {-72.0f, 0.0f, plain, (1 + 72.0f / 150) * glm::vec3(0.004f, 0.005f, 0.007f), d * (1 + 0.6f * 72 / 150)},
      {-72.01f, 0.0f, deep, (1 + 72.01f / 150) * glm::vec3(0.004f, 0.005f, 0.007f), d * (1 + 0.6f * 72.01f / 150)},
      {-150.0f, 0.0f, deep, {0.008f, 0.010f, 0.014f}, 1.6f * d},
      {-155.0f, 0.0f, deep, {0.008f, 0.010f, 0.014f}, 1.6f * d},
  };
  for (const Case& c : cases) {
    const render::Scene& s = frameWithEyeAt(c.eyeY);
    ASSERT_NEAR(s.eye.y, c.eyeY, 1e-4f);
    EXPECT_NEAR(s.aboveGround, c.aboveGround, 1e-5f) << c.eyeY;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(s.caveAmbient[i], c.ambient[i], 1e-7f) << c.eyeY;
      EXPECT_NEAR(s.fogColor[i], c.fogColour[i], 1e-6f) << c.eyeY;
    }
    EXPECT_NEAR(s.fogDensity, c.fogDensity, 1e-6f) << c.eyeY;
  }
}

TEST_F(FrameScene, TheCameraLooksFromTheEyeAlongTheView) {
  app.played->view.setLook(0.7f, -0.2f);
  const render::Scene& s = frameWithEyeAt(-20.0f);
  EXPECT_EQ(s.eye, app.cameraPosition());
  const glm::mat4 view = glm::lookAt(s.eye, s.eye + app.lookDirection(), glm::vec3(0, 1, 0));
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(s.view[c][r], view[c][r], 1e-5f);
  // The projection's y is flipped and its depth runs 0 to 1 from 0.04 m to 900 m.
  EXPECT_LT(s.proj[1][1], 0.0f);
  const glm::vec4 nearPoint = s.proj * glm::vec4(0, 0, -0.04f, 1), farPoint = s.proj * glm::vec4(0, 0, -900.0f, 1);
  EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-5f);
  EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

}  // namespace
