// The rows of a view that the mountains can show in: every pixel above the
// first such row must look higher than the ridges reach, and the bound must
// leave out most of the sky where it can.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/mountains.h"
#include "render/skyline.h"

namespace {

struct Camera {
  const char* what;
  float yawDegrees, pitchDegrees, rollDegrees;
};

// The view direction of the pixel's centre, found from the camera's own
// axes rather than from the matrices.
glm::dvec3 directionOf(const Camera& c, double fovY, double aspect, double px, double py, int width, int height) {
  const double yaw = glm::radians(static_cast<double>(c.yawDegrees));
  const double pitch = glm::radians(static_cast<double>(c.pitchDegrees));
  const double roll = glm::radians(static_cast<double>(c.rollDegrees));
  const glm::dvec3 forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
  const glm::dvec3 right0 = glm::normalize(glm::cross(forward, glm::dvec3(0, 1, 0)));
  const glm::dvec3 up0 = glm::cross(right0, forward);
  // Rolled as the matrices below roll it: the picture turns
  // counter-clockwise.
  const glm::dvec3 right = right0 * std::cos(roll) - up0 * std::sin(roll);
  const glm::dvec3 up = up0 * std::cos(roll) + right0 * std::sin(roll);
  const double t = std::tan(fovY / 2.0);
  const double x = ((px + 0.5) / width * 2.0 - 1.0) * t * aspect;
  const double y = -((py + 0.5) / height * 2.0 - 1.0) * t;  // row 0 at the top
  return glm::normalize(forward + right * x + up * y);
}

// The pixel centre's elevation in degrees.
double elevationOf(const Camera& c, double fovY, double aspect, double px, double py, int width, int height) {
  return glm::degrees(std::asin(directionOf(c, fovY, aspect, px, py, width, height).y));
}

// The camera's view and its inverse view-projection as the shaders get it.
glm::mat4 inverseOf(const Camera& c, double fovY, double aspect) {
  const glm::vec3 eye(3.0f, 1.7f, -2.0f);
  const float yaw = glm::radians(c.yawDegrees), pitch = glm::radians(c.pitchDegrees);
  const glm::vec3 forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
  glm::mat4 view = glm::lookAt(eye, eye + forward, glm::vec3(0, 1, 0));
  view = glm::rotate(glm::mat4(1.0f), glm::radians(c.rollDegrees), glm::vec3(0, 0, 1)) * view;
  glm::mat4 proj = glm::perspective(static_cast<float>(fovY), static_cast<float>(aspect), 0.05f, 2000.0f);
  proj[1][1] *= -1.0f;
  return glm::inverse(proj * view);
}

TEST(MountainRows, NoPixelAboveTheFirstRowLooksLowerThanTheReach) {
  const int width = 160, height = 90;
  const double fovY = glm::radians(70.0), aspect = static_cast<double>(width) / height;
  const Camera cameras[] = {{"level", 0, 0, 0},      {"up a little", 40, 12, 0}, {"up steeply", 200, 70, 0},
                            {"down", 90, -35, 0},    {"rolled", 310, 5, 20},     {"rolled the other way", 10, 8, -35},
                            {"near the zenith", 0, 88, 0}};
  for (const Camera& c : cameras) {
    const glm::mat4 inverse = inverseOf(c, fovY, aspect);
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

// A skyline's texels (skylineTexels) of `n` samples, every layer at the
// elevation `at` gives for the sample's azimuth in degrees.
template <typename F>
std::vector<std::uint16_t> texelsOf(std::size_t n, F at) {
  render::Skyline skyline;
  skyline.layers = 1;
  for (std::size_t i = 0; i < n; ++i) {
    skyline.elevations.push_back(at(static_cast<double>(i) * 360.0 / static_cast<double>(n)));
    skyline.extras.push_back(10.0f);
  }
  return render::skylineTexels(skyline);
}

TEST(MountainRows, EachDegreeReachesAsHighAsTheRidgeTheShaderCanFilterThere) {
  // One sample stands high; the shader's filtered value between it and
  // either neighbour can come close to it, so the degrees on both sides of
  // it reach as high, and those further off only as high as the rest.
  struct Case {
    std::size_t samples;
    std::size_t peak;
  };
  for (const Case& c : {Case{360, 90}, Case{720, 181}, Case{100, 25}, Case{1440, 0}}) {
    SCOPED_TRACE("samples " + std::to_string(c.samples) + ", peak at " + std::to_string(c.peak));
    const double step = 360.0 / static_cast<double>(c.samples);
    const double peakAt = static_cast<double>(c.peak) * step;
    const std::vector<float> reach = render::ridgeReachByDegree(
        texelsOf(c.samples, [&](double azimuth) { return std::fabs(azimuth - peakAt) < 1e-9 ? 12.0f : 2.0f; }));
    ASSERT_EQ(reach.size(), 360u);
    for (int degree = 0; degree < 360; ++degree) {
      // How far the degree's start lies past the peak's sample, round the
      // circle; the degree spans [degree, degree + 1).
      const double off = std::fmod(degree - peakAt + 720.0, 360.0);
      const bool beside = off < step || off > 360.0 - step - 1.0;  // some of it within a sample of the peak
      const bool far = off > 2.0 * step && off < 360.0 - 2.0 * step - 1.0;
      if (beside) EXPECT_GE(reach[degree], 12.0f) << "degree " << degree;
      if (far) EXPECT_LT(reach[degree], 2.5f) << "degree " << degree;
      EXPECT_GT(reach[degree], 2.0f) << "above the ridge itself";
    }
  }
  EXPECT_TRUE(render::ridgeReachByDegree({}).empty());
}

TEST(MountainRows, NoPixelAboveItsBandsFirstRowLooksLowerThanTheRidgesAtItsAzimuth) {
  // A skyline low all round but for a high range to the east: a band that
  // looks past the low ridges only starts further down than one that meets
  // the range, and no pixel it leaves out could show a ridge.
  const int width = 320, height = 180;
  const double fovY = glm::radians(70.0), aspect = static_cast<double>(width) / height;
  std::vector<float> reach(360);
  for (int d = 0; d < 360; ++d) reach[d] = d >= 80 && d < 110 ? 14.0f : 1.0f + 0.5f * std::sin(d * 0.3f);
  const Camera cameras[] = {{"level at the range", 95, 0, 0}, {"level past it", 250, 0, 0},
                            {"up at its edge", 60, 12, 0},   {"down", 100, -35, 0},
                            {"rolled", 70, 5, 20},           {"rolled the other way", 120, 8, -35},
                            {"near the zenith", 0, 88, 0},   {"near the nadir", 180, -87, 0}};
  for (const Camera& c : cameras) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> rows;
    const std::uint32_t band = 64;
    render::firstRidgeRows(inverseOf(c, fovY, aspect), width, height, band, reach, rows);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t b = 0; b < rows.size(); ++b) {
      ASSERT_LE(rows[b], static_cast<std::uint32_t>(height));
      for (int py = 0; py < static_cast<int>(rows[b]); ++py) {
        for (int px = static_cast<int>(b * band); px < std::min(width, static_cast<int>((b + 1) * band)); ++px) {
          const glm::dvec3 d = directionOf(c, fovY, aspect, px, py, width, height);
          const double azimuth = std::fmod(glm::degrees(std::atan2(d.x, -d.z)) + 360.0, 360.0);
          const double elevation = glm::degrees(std::asin(d.y));
          ASSERT_GE(elevation, reach[static_cast<std::size_t>(azimuth) % 360])
              << "band " << b << " leaves out pixel (" << px << ", " << py << ") below the ridges";
        }
      }
    }
  }
  // Looking level past the low ridges, every band starts below the rows
  // the high range would need.
  std::vector<std::uint32_t> past, at;
  render::firstRidgeRows(inverseOf(cameras[1], fovY, aspect), width, height, 64, reach, past);
  render::firstRidgeRows(inverseOf(cameras[0], fovY, aspect), width, height, 64, reach, at);
  const std::uint32_t highest = render::firstRidgeRow(inverseOf(cameras[0], fovY, aspect), width, height, 14.0f);
  for (std::uint32_t r : past) EXPECT_GT(r, highest + 16) << "the low ridges need fewer rows";
  EXPECT_LT(*std::min_element(at.begin(), at.end()) + 16, *std::min_element(past.begin(), past.end()))
      << "the bands facing the range start higher";
}

TEST(MountainRows, ABandlessViewOrAMissingReachDrawsNoBands) {
  std::vector<std::uint32_t> rows{7};
  const std::vector<float> reach(360, 3.0f);
  render::firstRidgeRows(glm::mat4(1.0f), 0, 240, 64, reach, rows);
  EXPECT_TRUE(rows.empty());
  render::firstRidgeRows(glm::mat4(1.0f), 320, 240, 64, {}, rows);
  EXPECT_TRUE(rows.empty()) << "no skyline";
  render::firstRidgeRows(glm::mat4(0.0f), 320, 240, 64, reach, rows);
  EXPECT_EQ(rows, std::vector<std::uint32_t>(5, 0u)) << "a matrix without directions draws every band whole";
}

}  // namespace
