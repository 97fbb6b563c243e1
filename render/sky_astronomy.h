#pragma once
// Where the sun, the moon, six planets and the starry sphere stand in the
// town's sky, how bright the sky is and what light follows from it. Plain
// functions without state, worked out on the CPU each frame.
//
// World directions: +Y up, north a parameter (the game passes (0, 0, -1)),
// east = north x up. Equatorial coordinates: x towards right ascension 0 on
// the equator, y towards 90 degrees, z towards the celestial north pole.
// Angles are degrees unless a name says otherwise.
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

namespace render {

constexpr double kDegToRad = 0.017453292519943295;

struct SkyInput {
  float latitude = -49.33f;  // degrees, south negative
  float dayOfYear = 171.0f;  // days after 0 h on January 1
  float moonAge = 11.0f;     // days at hour 0, for a sky without a date
  float northX = 0.0f, northY = 0.0f, northZ = -1.0f;  // northY is ignored
  std::int32_t year = 2026;  // 0 or below: no date, no planets
};

struct PlanetRecord {
  float rightAscension = 0.0f;  // degrees 0..360
  float declination = 0.0f;     // degrees
  float magnitude = 99.0f;
  float colorIndex = 0.8f;      // B-V
};

struct SkyState {
  glm::vec3 sunDirection{0.0f, 1.0f, 0.0f};
  glm::vec3 moonDirection{0.0f, -1.0f, 0.0f};
  float moonLit = 0.0f;
  glm::vec3 skyRotation[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // world directions of the equatorial axes
  glm::vec3 poleDirection{0.0f, 0.0f, 1.0f};
  PlanetRecord planets[6];
};
static_assert(sizeof(SkyState) == 172);

struct SkyLightParams {
  float sunIntensity = 1.25f;
  float moonIntensity = 0.16f;
  float nightScale = 0.8f;
  float nightSkyScale = 0.5f;
  float nightHazeScale = 0.25f;
  float nightDayFactor = 0.25f;
  float nightNightFactor = 0.4f;
  glm::vec3 nightZenith{0.003f, 0.005f, 0.014f};
  glm::vec3 nightHorizon{0.01f, 0.014f, 0.028f};
  glm::vec3 nightAmbient{0.01f, 0.014f, 0.03f};
  glm::vec3 nightHaze{0.006f, 0.009f, 0.016f};
  glm::vec3 moonColor{0.35f, 0.45f, 0.7f};
  float moonAmbient = 0.12f;

  // The greyer night the game uses when its neutral-night setting is on.
  static SkyLightParams neutralNight();
};
static_assert(sizeof(SkyLightParams) == 23 * 4);

struct SkyLight {
  glm::vec3 sunDirection{0.0f};
  glm::vec3 moonDirection{0.0f};
  glm::vec3 lightDirection{0.0f};
  glm::vec3 lightColor{0.0f};
  glm::vec3 ambient{0.0f};
  glm::vec3 haze{0.0f};
  glm::vec3 zenith{0.0f};
  glm::vec3 horizon{0.0f};
  float sunVisible = 0.0f;
  float moonVisible = 0.0f;
  float starVisible = 0.0f;
  float nightFactor = 0.0f;
  float dayFactor = 1.0f;
};
static_assert(sizeof(SkyLight) == 116);

struct Equatorial {
  double rightAscension = 0;  // degrees
  double declination = 0;     // degrees
};

struct HorizonTransform {
  double sidereal = 0;  // radians
  double latitude = 0;  // degrees
  glm::dvec3 north{0.0, 0.0, -1.0};
  glm::dvec3 apply(const glm::dvec3& equatorial) const;
};

// Hour t runs 12..36 through the night as the frame passes it.
SkyState computeSky(const SkyInput& input, double hour);
SkyLight skyLighting(const SkyState& state, const SkyLightParams& params);

double solarLongitude(double day);
Equatorial eclipticToEquatorial(double longitude);
glm::dvec3 equatorialDirection(double rightAscensionDeg, double declinationDeg);
glm::vec3 equatorialDirectionRadians(float rightAscension, float declination);
double julianDay(int year);
glm::dvec3 planetPosition(int index, double centuries);
void planets(int year, double day, double hour, PlanetRecord out[6]);

// The sun and the moon for a real date (Julian day), geocentric, referred to
// the J2000 equinox like the stars and planets, from the low-precision
// formulas of the astronomical almanacs (about 0.01 degree for the sun, 0.3
// for the moon). The moon's elongation from the sun is given in degrees.
Equatorial sunOnDate(double julianDate);
Equatorial moonOnDate(double julianDate, double* elongation);

float moonPhaseBrightness(float lit);
float skyBrightness(float sunY, float moonlight);
float twilightMagnitude(float sunY);
float skyMagnitudeTable(float sunY);
float starFade(float magnitude);
float faintestShift(float magnitude);
float tableByAltitude(float y, const float* knots, const float* values, int count);
float smoothstep01(float x);
float smoothstepRange(float a, float b, float x);
float moonUp(float moonY);
float azimuthOf(const glm::vec3& north, const glm::vec3& direction);

}  // namespace render
