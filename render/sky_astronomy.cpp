/*
 * Works out where the sun, the moon and six planets stand for a date, hour and latitude, and what
 * colours and light the sky takes from that. Positions start in ecliptic coordinates, become right
 * ascension and declination, and are then turned by HorizonTransform into world directions with y
 * up. computeSky runs that chain into a SkyState. skyLighting needs that state first: it takes the
 * sun and moon directions and the moon's lit fraction from it, and makes a SkyLight with the
 * colours of SkyLightParams. Altitudes are handled as direction.y, the sine of the altitude, so
 * limits such as 0.35 are sines; the brightness tables convert to degrees.
 */
#include "render/sky_astronomy.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>

namespace render {
namespace {

// The sky without a year uses the first obliquity. The dated sun, moon and planets all use the
// second, which keeps them in one frame with each other.
constexpr double kObliquity = 0.40910517666747087;      // the game's sky, radians
constexpr double kObliquityJ2000 = 0.4090926102968565;  // the planets' J2000 frame, radians

double sinDeg(double d) { return std::sin(d * kDegToRad); }
double cosDeg(double d) { return std::cos(d * kDegToRad); }

// Keplerian elements for approximate positions of the major planets, from
// E. M. Standish, JPL Solar System Dynamics, "Keplerian Elements for
// Approximate Positions of the Major Planets", table 1 (valid 1800-2050,
// J2000 ecliptic and equinox). Per row: a (AU), e, I, L, longitude of
// perihelion, longitude of the ascending node (degrees), each followed by
// its rate per Julian century.
struct Elements {
  double a, aRate, e, eRate, i, iRate, l, lRate, peri, periRate, node, nodeRate;
};
// The row order is a contract: rows 0 to 5 match kColourIndex, the magnitude cases in planets()
// and its output slots, and row 6 is the Earth that planets() subtracts.
constexpr Elements kElements[7] = {
    // Mercury
    {0.38709927, 0.00000037, 0.20563593, 0.00001906, 7.00497902, -0.00594749, 252.25032350, 149472.67411175,
     77.45779628, 0.16047689, 48.33076593, -0.12534081},
    // Venus
    {0.72333566, 0.00000390, 0.00677672, -0.00004107, 3.39467605, -0.00078890, 181.97909950, 58517.81538729,
     131.60246718, 0.00268329, 76.67984255, -0.27769418},
    // Mars
    {1.52371034, 0.00001847, 0.09339410, 0.00007882, 1.84969142, -0.00813131, -4.55343205, 19140.30268499,
     -23.94362959, 0.44441088, 49.55953891, -0.29257343},
    // Jupiter
    {5.20288700, -0.00011607, 0.04838624, -0.00013253, 1.30439695, -0.00183714, 34.39644051, 3034.74612775,
     14.72847983, 0.21252668, 100.47390909, 0.20469106},
    // Saturn
    {9.53667594, -0.00125060, 0.05386179, -0.00050991, 2.48599187, 0.00193609, 49.95424423, 1222.49362201,
     92.59887831, -0.41897216, 113.66242448, -0.28867794},
    // Uranus
    {19.18916464, -0.00196176, 0.04725744, -0.00004397, 0.77263783, -0.00242939, 313.23810451, 428.48202785,
     170.95427630, 0.40805281, 74.01692503, 0.04240589},
    // Earth-Moon barycentre
    {1.00000261, 0.00000562, 0.01671123, -0.00004392, -0.00001531, -0.01294668, 100.46457166, 35999.37244981,
     102.93768193, 0.32327364, 0.0, 0.0},
};

constexpr float kColourIndex[6] = {0.93f, 0.82f, 1.36f, 0.83f, 1.04f, 0.56f};

// Rounding can push a quotient such as z / length just past 1, where asin and acos return NaN.
double clampUnit(double x) { return std::clamp(x, -1.0, 1.0); }

double degreesOf(double radians) { return radians / kDegToRad; }

// Adds a single turn, which is enough for the -180 to 180 that atan2 gives.
double positiveDegrees(double d) { return d < 0.0 ? d + 360.0 : d; }

// The vector need not be of unit length, as z is divided by the length, but it must not be zero.
Equatorial fromEquatorialVector(const glm::dvec3& v) {
  const double len = glm::length(v);
  return {positiveDegrees(degreesOf(std::atan2(v.y, v.x))), degreesOf(std::asin(clampUnit(v.z / len)))};
}

// Ecliptic longitude and latitude (degrees) to equatorial, obliquity in radians.
Equatorial eclipticToEquatorialWith(double longitude, double latitude, double obliquity) {
  const double l = longitude * kDegToRad, b = latitude * kDegToRad;
  const glm::dvec3 ecl(std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b));
  const double ce = std::cos(obliquity), se = std::sin(obliquity);
  // A turn about the x axis, which points to the equinox and so stays put. Longitude 90, latitude
  // 0 is (0, 1, 0) and becomes (0, ce, se): right ascension 90, declination equal to the
  // obliquity.
  return fromEquatorialVector({ecl.x, ce * ecl.y - se * ecl.z, se * ecl.y + ce * ecl.z});
}

glm::vec3 lerp3(const glm::vec3& x, const glm::vec3& target, float f) { return x + (target - x) * f; }

// Night colour towards day colour by the sky's brightness b (per channel).
glm::vec3 brightnessBlend(const glm::vec3& night, const glm::vec3& day, float b) {
  glm::vec3 out;
  // A geometric mix, so equal steps of b multiply the colour by equal factors, as magnitudes do:
  // night 0.004 and day 0.16 at b = 0.5 give about 0.025. The floor of 1e-6 matters for a black
  // night channel, which would otherwise hold the product at zero for every b below 1.
  for (int c = 0; c < 3; ++c) out[c] = std::pow(std::max(1e-6f, night[c]), 1.0f - b) * std::pow(day[c], b);
  return out;
}

}  // namespace

// Sets only the night colours and the moon's colour; the other parameters keep their defaults.
SkyLightParams SkyLightParams::neutralNight() {
  SkyLightParams p;
  p.nightZenith = {0.004f, 0.005f, 0.009f};
  p.nightHorizon = {0.011f, 0.014f, 0.019f};
  p.nightAmbient = {0.011f, 0.014f, 0.02f};
  p.nightHaze = {0.007f, 0.009f, 0.012f};
  p.moonColor = {0.4f, 0.45f, 0.56f};
  return p;
}

glm::dvec3 HorizonTransform::apply(const glm::dvec3& v) const {
  // Only the horizontal part of north counts. If there is next to none, -Z stands in, since
  // normalising a zero vector would give NaN.
  glm::dvec3 n(north.x, 0.0, north.z);
  n = glm::length(n) > 1e-9 ? glm::normalize(n) : glm::dvec3(0.0, 0.0, -1.0);
  const glm::dvec3 up(0.0, 1.0, 0.0);
  const glm::dvec3 east = glm::cross(n, up);
  const double s = sidereal, p = latitude * kDegToRad;
  // f is the part of v towards the point where the meridian crosses the equator, w the part
  // towards the east. Tilting f and v.z by the latitude then gives the height h and the part along
  // north. At latitude 90 the pole (0, 0, 1) gives h = 1, straight up. sidereal is in radians,
  // latitude in degrees.
  const double f = std::sin(s) * v.y + std::cos(s) * v.x;
  const double w = std::cos(s) * v.y - std::sin(s) * v.x;
  const double h = std::cos(p) * f + std::sin(p) * v.z;
  const double along = std::cos(p) * v.z - std::sin(p) * f;
  return glm::normalize(along * n + w * east + h * up);
}

double solarLongitude(double day) {
  // Longitude 0 falls on day 79. The first 186 days cover 180 degrees and the remaining 179.2422
  // the other 180, so both halves meet without a jump. Day 172 gives a = 93 and longitude 90; day
  // 10 gives a = -69, wrapped to 296.2422, and about 290.7.
  double a = std::fmod(day - 79.0, 365.2422);
  if (a < 0.0) a += 365.2422;
  return a <= 186.0 ? a * 180.0 / 186.0 : 180.0 + (a - 186.0) * 180.0 / 179.2422;
}

// The shorter form for latitude 0. Right ascension is not wrapped here and can be negative
// (longitude 270 gives -90), which does no harm where only its sine and cosine are taken.
Equatorial eclipticToEquatorial(double longitude) {
  const double l = longitude * kDegToRad, e = kObliquity;
  return {degreesOf(std::atan2(std::cos(e) * std::sin(l), std::cos(l))), degreesOf(std::asin(std::sin(e) * std::sin(l)))};
}

glm::dvec3 equatorialDirection(double ra, double dec) {
  return {cosDeg(ra) * cosDeg(dec), sinDeg(ra) * cosDeg(dec), sinDeg(dec)};
}

glm::vec3 equatorialDirectionRadians(float ra, float dec) {
  return {std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec)};
}

double julianDay(int year) {
  // Midnight at the start of 1 January, so the day added to it counts from 0: for 2000 it is
  // 734000 - 3500 + 31 + 1721013.5 = 2451544.5. The floor term makes every fourth year a leap
  // year, with no exception for centuries.
  return 367.0 * year - std::floor(7.0 * year * 0.25) + 30.0 + 1.0 + 1721013.5;
}

glm::dvec3 planetPosition(int index, double t) {
  const Elements& el = kElements[std::clamp(index, 0, 6)];
  const double a = el.a + el.aRate * t, e = el.e + el.eRate * t, inc = el.i + el.iRate * t;
  const double l = el.l + el.lRate * t, peri = el.peri + el.periRate * t, node = el.node + el.nodeRate * t;
  // Reduced to within half a turn of perihelion, so that the solver below starts near its root.
  const double m = std::remainder(l - peri, 360.0) * kDegToRad;
  double ecc = m + e * std::sin(m);
  // Newton's method on Kepler's equation, ecc - e sin(ecc) = m. The divisor is at least 1 - e,
  // which stays above zero for these orbits.
  for (int k = 0; k < 8; ++k) ecc = ecc - (ecc - e * std::sin(ecc) - m) / (1.0 - e * std::cos(ecc));
  // Position in the plane of the orbit, with the sun at the origin and x1 towards perihelion: at
  // ecc = 0 Mercury is 0.387 * (1 - 0.206), about 0.307 AU away.
  const double x1 = a * (std::cos(ecc) - e);
  const double y1 = a * std::sqrt(1.0 - e * e) * std::sin(ecc);
  const double o = (peri - node) * kDegToRad, w = node * kDegToRad, i = inc * kDegToRad;
  const double co = std::cos(o), so = std::sin(o), cw = std::cos(w), sw = std::sin(w), ci = std::cos(i), si = std::sin(i);
  return {(co * cw - so * sw * ci) * x1 + (-so * cw - co * sw * ci) * y1,
          (co * sw + so * cw * ci) * x1 + (-so * sw + co * cw * ci) * y1, (so * si) * x1 + (co * si) * y1};
}

void planets(int year, double day, double hour, PlanetRecord out[6]) {
  // Julian centuries from J2000, the unit of the rates in kElements.
  const double t = (julianDay(year) + day + hour / 24.0 - 2451545.0) / 36525.0;
  const glm::dvec3 earth = planetPosition(6, t);
  const double rEarth = glm::length(earth);
  const double ce = std::cos(kObliquityJ2000), se = std::sin(kObliquityJ2000);
  const glm::dvec3 ringPole = equatorialDirection(degreesOf(0.7084116900919784), degreesOf(1.457995697238503));
  for (int k = 0; k < 6; ++k) {
    const glm::dvec3 p = planetPosition(k, t);
    const double r = glm::length(p);
    const glm::dvec3 d = p - earth;
    const double delta = glm::length(d);
    // Ecliptic to equatorial as above, but keeping the length, so delta still divides q correctly
    // below.
    const glm::dvec3 q(d.x, ce * d.y - se * d.z, ce * d.z + se * d.y);
    const double ra = positiveDegrees(degreesOf(std::atan2(q.y, q.x)));
    const double dec = degreesOf(std::asin(clampUnit(q.z / delta)));
    // The phase angle, between sun and earth as seen from the planet, by the law of cosines on the
    // three distances.
    const double i = degreesOf(std::acos(clampUnit((r * r + delta * delta - rEarth * rEarth) / (2.0 * r * delta))));
    double v = 5.0 * std::log10(r * delta);
    switch (k) {
      case 0: v += -0.42 + 0.038 * i - 0.000273 * i * i + 0.000002 * i * i * i; break;
      case 1: v += -4.40 + 0.0009 * i + 0.000239 * i * i - 0.00000065 * i * i * i; break;
      case 2: v += -1.52 + 0.016 * i; break;
      case 3: v += -9.40 + 0.005 * i; break;
      case 4: {
        // Sine of the tilt of Saturn's rings towards the earth. Open rings lower the magnitude,
        // that is, brighten the planet: at sinB = 0.4 the two terms add -1.04 + 0.2 = -0.84.
        const double sinB = glm::dot(ringPole, -q / delta);
        v += -8.88 + 0.044 * i - 2.6 * std::fabs(sinB) + 1.25 * sinB * sinB;
        break;
      }
      default: v += -7.19; break;
    }
    out[k] = {static_cast<float>(ra), static_cast<float>(dec), static_cast<float>(v), kColourIndex[k]};
  }
}

// The almanac formulas give longitudes of the equinox of date; the stars and
// planets are drawn for J2000, so the sun and moon are moved back by the
// general precession in longitude.
double precessionToJ2000(double days) { return -1.396971 * days / 36525.0; }

Equatorial sunOnDate(double jd) {
  const double n = jd - 2451545.0;
  const double l = 280.460 + 0.9856474 * n, g = 357.528 + 0.9856003 * n;
  const double lambda = l + 1.915 * sinDeg(g) + 0.020 * sinDeg(2.0 * g) + precessionToJ2000(n);
  return eclipticToEquatorialWith(lambda, 0.0, kObliquityJ2000);
}

Equatorial moonOnDate(double jd, double* elongation) {
  const double n = jd - 2451545.0, t = n / 36525.0;
  const double lambda = 218.32 + 481267.881 * t + 6.29 * sinDeg(135.0 + 477198.87 * t) -
                        1.27 * sinDeg(259.3 - 413335.36 * t) + 0.66 * sinDeg(235.7 + 890534.22 * t) +
                        0.21 * sinDeg(269.9 + 954397.74 * t) - 0.19 * sinDeg(357.5 + 35999.05 * t) -
                        0.11 * sinDeg(186.5 + 966404.03 * t);
  // The four terms sum to at most 5.86, so the moon stays within six degrees of the ecliptic.
  const double beta = 5.13 * sinDeg(93.3 + 483202.02 * t) + 0.28 * sinDeg(228.2 + 960400.89 * t) -
                      0.28 * sinDeg(318.3 + 6003.15 * t) - 0.17 * sinDeg(217.6 - 407332.21 * t);
  const Equatorial moon = eclipticToEquatorialWith(lambda + precessionToJ2000(n), beta, kObliquityJ2000);
  // The caller may pass null. The angle runs from 0 to 180 and does not tell waxing from waning.
  if (elongation) {
    const Equatorial sun = sunOnDate(jd);
    const double c = glm::dot(equatorialDirection(moon.rightAscension, moon.declination),
                              equatorialDirection(sun.rightAscension, sun.declination));
    *elongation = degreesOf(std::acos(clampUnit(c)));
  }
  return moon;
}

SkyState computeSky(const SkyInput& q, double t) {
  SkyState s;
  // A sky with a date has the sun and the moon where they really are; one
  // without keeps the even year and the moon of a fixed age.
  Equatorial sun, moon;
  double lit = 0.0;
  if (q.year > 0) {
    const double jd = julianDay(q.year) + q.dayOfYear + t / 24.0;
    sun = sunOnDate(jd);
    double elongation = 0.0;
    moon = moonOnDate(jd, &elongation);
    lit = (1.0 - cosDeg(elongation)) / 2.0;
  } else {
    const double l = solarLongitude(q.dayOfYear);
    sun = eclipticToEquatorial(l);
    // One full turn from the sun in 29.53 days: age 14.765 at hour 0 gives 180 degrees, hence lit
    // = 1.
    const double elongation = (q.moonAge + t / 24.0) * 360.0 / 29.53;
    moon = eclipticToEquatorial(elongation + l);
    lit = (1.0 - cosDeg(elongation)) / 2.0;
  }

  HorizonTransform h;
  // Puts the sun on the meridian at t = 12 in either kind of sky, so t is local solar time; each
  // hour turns the sky by 15 degrees.
  h.sidereal = ((t - 12.0) * 15.0 + sun.rightAscension) * kDegToRad;
  h.latitude = q.latitude;
  h.north = glm::dvec3(q.northX, 0.0, q.northZ);
  // The images of the three axes are the columns of the matrix, so skyRotation times an equatorial
  // direction gives the world direction.
  for (int c = 0; c < 3; ++c) {
    glm::dvec3 axis(0.0);
    axis[c] = 1.0;
    s.skyRotation[c] = glm::vec3(h.apply(axis));
  }
  s.poleDirection = glm::vec3(h.apply({0.0, 0.0, 1.0}));
  s.sunDirection = glm::vec3(h.apply(equatorialDirection(sun.rightAscension, sun.declination)));
  s.moonDirection = glm::vec3(h.apply(equatorialDirection(moon.rightAscension, moon.declination)));
  s.moonLit = static_cast<float>(lit);
  // Without a year the planets stay as SkyState was constructed.
  if (q.year > 0) planets(q.year, q.dayOfYear, t, s.planets);
  return s;
}

float smoothstep01(float x) {
  const float t = std::clamp(x, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// a and b must differ; with a above b the ramp runs downwards.
float smoothstepRange(float a, float b, float x) { return smoothstep01((x - a) / (b - a)); }

float moonUp(float y) { return smoothstep01((y + 0.03f) / 0.06f); }

// Rebuilds the phase angle from the lit fraction and dims by magnitudes. A full moon gives 1, but
// a half moon has i = 90, is 2.6 magnitudes fainter and gives only about 0.09.
float moonPhaseBrightness(float lit) {
  const double c = std::clamp(1.0 - 2.0 * static_cast<double>(lit), -1.0, 1.0);
  const double i = 180.0 - std::acos(c) * 180.0 / 3.14159265358979;
  return static_cast<float>(std::pow(10.0, -0.4 * (0.026 * i + 4e-9 * i * i * i * i)));
}

// Takes the sine of the altitude and interpolates linearly over knots in degrees, which must
// ascend. Outside them the end values hold. In skyMagnitudeTable, -5 degrees lies midway between
// 8.5 and 11 and gives 9.75.
float tableByAltitude(float y, const float* knots, const float* values, int count) {
  const float h = static_cast<float>(degreesOf(std::asin(std::clamp(static_cast<double>(y), -1.0, 1.0))));
  if (h <= knots[0]) return values[0];
  for (int k = 1; k < count; ++k) {
    if (knots[k] > h) {
      const float f = (h - knots[k - 1]) / (knots[k] - knots[k - 1]);
      return values[k - 1] + (values[k] - values[k - 1]) * f;
    }
  }
  return values[count - 1];
}

float skyMagnitudeTable(float y) {
  static const float knots[] = {-18, -16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -4, -2, 0};
  static const float values[] = {0, 0.15f, 0.45f, 0.9f, 1.45f, 2.15f, 2.9f, 3.8f, 4.8f, 5.9f, 7.15f, 8.5f, 11.0f, 13.0f, 14.5f};
  return tableByAltitude(y, knots, values, 15);
}

float twilightMagnitude(float y) {
  static const float knots[] = {-18, -16, -15, -14, -13, -12, -10, -8, -6, -4, -2, 0};
  static const float values[] = {0, 0.5f, 0.8f, 1.3f, 1.9f, 2.6f, 5.2f, 7.2f, 9.0f, 11.1f, 12.9f, 14.3f};
  return tableByAltitude(y, knots, values, 12);
}

float skyBrightness(float y, float moonlight) {
  const float h = static_cast<float>(degreesOf(std::asin(std::clamp(static_cast<double>(y), -1.0, 1.0))));
  const float d = h <= -18.0f ? 0.0f : skyMagnitudeTable(y);
  // Magnitudes are added as light, not as numbers. A dark moonless sky gives log10(1) = 0, and
  // moonlight of 1 alone gives 2.5 * log10(26), about 3.5.
  return 2.5f * std::log10(std::pow(10.0f, 0.4f * d) + std::max(moonlight, 0.0f) * 25.0f);
}

// Stars dim with the sky's brightness, to a tenth at m = 2.5, and the second factor takes them to
// exactly zero by 4.5.
float starFade(float m) { return std::pow(10.0f, -0.4f * std::max(0.0f, m)) * (1.0f - smoothstep01(m - 3.5f)); }

float faintestShift(float m) { return 0.45f * m; }

float azimuthOf(const glm::vec3& north, const glm::vec3& d) {
  glm::vec2 n(north.x, north.z);
  const float len = glm::length(n);
  n = len > 0.0f ? n / len : glm::vec2(0.0f, -1.0f);
  // Degrees from north through east: with north at -Z, +X gives 90. A vertical direction gives 0.
  float a = std::atan2(n.x * d.z - n.y * d.x, n.x * d.x + n.y * d.z) / 0.017453292f;
  if (a < 0.0f) a += 360.0f;
  return a;
}

SkyLight skyLighting(const SkyState& S, const SkyLightParams& P) {
  SkyLight L;
  const float s = S.sunDirection.y, o = S.moonDirection.y;
  L.sunDirection = S.sunDirection;
  L.moonDirection = S.moonDirection;
  const float dayF = smoothstep01((s + 0.1f) / 0.35f);
  const float twi = 1.0f - smoothstep01(std::fabs(s) / 0.35f);
  const float up = smoothstep01((o + 0.03f) / 0.06f);
  L.moonVisible = smoothstep01((o + 0.04f) / 0.01f);
  const float ph = moonPhaseBrightness(S.moonLit);
  const float high = smoothstep01(s / 0.4f), low = smoothstep01(s / 0.08f);
  L.sunVisible = smoothstep01((s + 0.045f) / 0.010000002f);

  const float m = P.nightScale * P.moonIntensity * up * ph;
  const glm::vec3 moonLight = P.moonColor * m;
  // The light has one source at a time. With the moon down, up is 0 and the night light is black
  // whatever its direction; the sun's colour also starts from black, as low is 0 at the horizon.
  if (s < 0.0f) {
    L.lightDirection = S.moonDirection;
    L.lightColor = moonLight;
    L.dayFactor = P.nightDayFactor;
    L.nightFactor = P.nightNightFactor;
  } else {
    L.lightDirection = S.sunDirection;
    // Green and blue grow with height, from orange at the horizon to nearly white once s reaches
    // 0.4.
    L.lightColor = low * P.sunIntensity * glm::vec3(1.0f, 0.42f + 0.48f * high, 0.12f + 0.63f * high);
    L.dayFactor = 1.0f;
    L.nightFactor = 0.0f;
  }

  // The sky's blend counts the moon, while tw leaves it out: ambient adds moonLight itself and
  // would otherwise count it twice.
  const float b = skyBrightness(s, ph * up) / 18.8f;
  const float tw = twilightMagnitude(s) / 18.8f;
  // The dusk tint is zero at s = -0.2, full at the horizon and gone again at 0.35.
  const float dusk = smoothstep01((s + 0.2f) / 0.2f) * twi;
  const float n = P.nightScale * P.nightSkyScale;

  const glm::vec3 dayZenith(0.16f, 0.32f, 0.62f);
  // Below s = -0.1 dayF is 0 and the brightness blend stands alone; from 0.25 up the day colour
  // replaces it. The dusk tint goes on last so that neither hides it.
  L.zenith = lerp3(brightnessBlend(n * P.nightZenith, dayZenith, b), dayZenith, dayF);
  L.zenith = lerp3(L.zenith, glm::vec3(0.07f, 0.12f, 0.34f), dusk * 0.35f);

  const glm::vec3 dayHorizon(0.55f, 0.66f, 0.76f);
  L.horizon = lerp3(brightnessBlend(n * P.nightHorizon, dayHorizon, b), dayHorizon, dayF);
  L.horizon = lerp3(L.horizon, glm::vec3(0.62f, 0.5f, 0.5f), dusk * 0.3f);

  const glm::vec3 dayAmbient(0.2f, 0.27f, 0.3f);
  const glm::vec3 a = brightnessBlend(P.nightScale * P.nightAmbient, dayAmbient, tw) + moonLight * P.moonAmbient;
  L.ambient = lerp3(a, dayAmbient, dayF);
  L.ambient = lerp3(L.ambient, glm::vec3(0.22f, 0.16f, 0.14f), twi * 0.4f * dayF);

  const glm::vec3 dayHaze(0.07f, 0.11f, 0.11f);
  const glm::vec3 h = brightnessBlend(P.nightScale * P.nightHazeScale * P.nightHaze, dayHaze, tw);
  L.haze = lerp3(h, dayHaze, dayF) + twi * dayF * glm::vec3(0.06f, 0.03f, 0.0f);

  // Stars are in full until the sun is about 2 degrees below the horizon, and gone when it reaches
  // it.
  L.starVisible = 1.0f - smoothstep01((s + 0.035f) / 0.035f);
  return L;
}

}  // namespace render
