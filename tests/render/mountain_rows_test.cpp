// The rows of a view that the mountains can show in: every pixel above the
// first such row must look higher than the ridges reach, and the bound must
// leave out most of the sky where it can.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "render/mountains.h"

namespace {

struct Camera {
  const char* what;
  float yawDegrees, pitchDegrees, rollDegrees;
};

// The elevation, in degrees, of the pixel's centre, found from the camera's
// own axes rather than from the matrices.
double elevationOf(const Camera& c, double fovY, double aspect, double px, double py, int width, int height) {
  const double yaw = glm::radians(static_cast<double>(c.yawDegrees));
  const double pitch = glm::radians(static_cast<double>(c.pitchDegrees));
  const double roll = glm::radians(static_cast<double>(c.rollDegrees));
  const glm::dvec3 forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
  const glm::dvec3 right0 = glm::normalize(glm::cross(forward, glm::dvec3(0, 1, 0)));
  const glm::dvec3 up0 = glm::cross(right0, forward);
  // Rolled counter-clockwise as seen by the viewer.
  const glm::dvec3 right = right0 * std::cos(roll) + up0 * std::sin(roll);
  const glm::dvec3 up = up0 * std::cos(roll) - right0 * std::sin(roll);
  const double t = std::tan(fovY / 2.0);
  const double x = ((px + 0.5) / width * 2.0 - 1.0) * t * aspect;
  const double y = -((py + 0.5) / height * 2.0 - 1.0) * t;  // row 0 at the top
  const glm::dvec3 d = glm::normalize(forward + right * x + up * y);
  return glm::degrees(std::asin(d.y));
}

TEST(MountainRows, NoPixelAboveTheFirstRowLooksLowerThanTheReach) {
  const int width = 160, height = 90;
  const double fovY = glm::radians(70.0), aspect = static_cast<double>(width) / height;
  const Camera cameras[] = {{"level", 0, 0, 0},      {"up a little", 40, 12, 0}, {"up steeply", 200, 70, 0},
                            {"down", 90, -35, 0},    {"rolled", 310, 5, 20},     {"rolled the other way", 10, 8, -35},
                            {"near the zenith", 0, 88, 0}};
  for (const Camera& c : cameras) {
    const glm::vec3 eye(3.0f, 1.7f, -2.0f);
    const float yaw = glm::radians(c.yawDegrees), pitch = glm::radians(c.pitchDegrees);
    const glm::vec3 forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
    glm::mat4 view = glm::lookAt(eye, eye + forward, glm::vec3(0, 1, 0));
    view = glm::rotate(glm::mat4(1.0f), glm::radians(c.rollDegrees), glm::vec3(0, 0, 1)) * view;
    glm::mat4 proj = glm::perspective(static_cast<float>(fovY), static_cast<float>(aspect), 0.05f, 2000.0f);
    proj[1][1] *= -1.0f;
    const glm::mat4 inverse = glm::inverse(proj * view);
    for (const float reach : {-10.0f, 0.0f, 4.2f, 11.0f, 30.0f}) {
      SCOPED_TRACE(std::string(c.what) + ", reach " + std::to_string(reach));
      const std::uint32_t first = render::firstRidgeRow(inverse, width, height, reach);
      ASSERT_LE(first, static_cast<std::uint32_t>(height));
      int topmost = height;  // the first row with a pixel lower than the reach
      for (int py = 0; py < height && topmost == height; ++py) {
        for (int px = 0; px < width; ++px) {
          if (elevationOf(c, fovY, aspect, px, py, width, height) < reach) {
            topmost = py;
            break;
          }
        }
      }
      EXPECT_LE(first, static_cast<std::uint32_t>(topmost)) << "a row left out holds a pixel below the reach";
      // Left out as far as a small margin allows.
      if (topmost == height) {
        EXPECT_EQ(first, static_cast<std::uint32_t>(height)) << "no row can show a ridge";
      } else {
        EXPECT_GE(static_cast<int>(first), topmost - 16);
      }
    }
  }
}

TEST(MountainRows, AViewWithoutDirectionsOrRowsIsDrawnWhole) {
  EXPECT_EQ(render::firstRidgeRow(glm::mat4(0.0f), 320, 240, 5.0f), 0u);
  EXPECT_EQ(render::firstRidgeRow(glm::mat4(1.0f), 0, 240, 5.0f), 0u);
  EXPECT_EQ(render::firstRidgeRow(glm::mat4(1.0f), 320, 0, 5.0f), 0u);
  EXPECT_EQ(render::firstRidgeRow(glm::mat4(1.0f), 320, 240, 90.0f), 0u) << "a reach at the zenith";
}

}  // namespace
