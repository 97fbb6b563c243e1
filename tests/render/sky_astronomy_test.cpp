// The sky's astronomy: the small functions at their edges, the horizon's
// geometry, the light that follows from the sun's height, and the sun, moon
// and planets against an independent ephemeris (Debian's python3-ephem) at
// several dates and latitudes.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/sky_astronomy.h"

namespace {

using render::kDegToRad;

double separationDeg(double ra1, double dec1, double ra2, double dec2) {
  const glm::dvec3 a = render::equatorialDirection(ra1, dec1), b = render::equatorialDirection(ra2, dec2);
  return std::acos(std::clamp(glm::dot(a, b), -1.0, 1.0)) / kDegToRad;
}

TEST(SkyAstronomy, SolarLongitudeMoonAndTablesAtTheirEdges) {
  EXPECT_NEAR(render::solarLongitude(79.0), 0.0, 1e-9);
  EXPECT_NEAR(render::solarLongitude(265.0), 180.0, 1e-9);
  EXPECT_NEAR(render::solarLongitude(78.0), 358.996, 1e-3);

  // A sky without a date: moon age 11 at t = 12 is 140.196 degrees from the sun.
  render::SkyInput q;
  q.year = 0;
  const render::SkyState s = render::computeSky(q, 12.0);
  EXPECT_NEAR(s.moonLit, 0.884, 1e-3);
  for (const auto& p : s.planets) EXPECT_EQ(p.magnitude, 99.0f) << "no planets without a year";

  const float flat = 0.0f, deep = std::sin(-20.0f * static_cast<float>(kDegToRad));
  EXPECT_FLOAT_EQ(render::twilightMagnitude(flat), 14.3f);
  EXPECT_FLOAT_EQ(render::skyMagnitudeTable(flat), 14.5f);
  EXPECT_FLOAT_EQ(render::twilightMagnitude(deep), 0.0f);
  EXPECT_FLOAT_EQ(render::skyMagnitudeTable(deep), 0.0f);
  EXPECT_NEAR(render::skyBrightness(deep, 0.0f), 0.0f, 1e-6) << "no sun, no moon: a dark sky";
  EXPECT_NEAR(render::skyBrightness(deep, 1.0f), 2.5f * std::log10(26.0f), 1e-5) << "moonlight alone";
  // Between knots: -5 degrees lies half-way between 8.5 (-6) and 11.0 (-4).
  EXPECT_NEAR(render::skyMagnitudeTable(std::sin(-5.0f * static_cast<float>(kDegToRad))), 9.75f, 1e-3);
  EXPECT_NEAR(render::moonPhaseBrightness(1.0f), 1.0f, 1e-6) << "full moon";
  EXPECT_LT(render::moonPhaseBrightness(0.5f), 0.2f);
  EXPECT_NEAR(render::starFade(0.0f), 1.0f, 1e-6);
  EXPECT_NEAR(render::starFade(5.0f), 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(render::faintestShift(2.0f), 0.9f);
}

TEST(SkyAstronomy, JulianDaysAndTheHorizon) {
  EXPECT_DOUBLE_EQ(render::julianDay(2000), 2451544.5);
  EXPECT_DOUBLE_EQ(render::julianDay(2026), 2461041.5);

  // The celestial pole stands at the latitude's height, due north in the
  // north and due south below the equator; a north of zero length means -z.
  for (float lat : {-49.33f, 0.0f, 51.5f}) {
    render::SkyInput q;
    q.latitude = lat;
    q.northX = 0.0f;
    q.northZ = 0.0f;
    const render::SkyState s = render::computeSky(q, 20.0);
    EXPECT_NEAR(std::asin(s.poleDirection.y) / kDegToRad, lat, 1e-3) << lat;
    EXPECT_NEAR(s.poleDirection.x, 0.0f, 1e-5) << lat;
    if (lat != 0.0f) {
      EXPECT_LT(s.poleDirection.z, 0.0f) << "the pole lies towards -z, north";
    }
    // The rotation's columns are an orthonormal frame.
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) EXPECT_NEAR(glm::dot(s.skyRotation[a], s.skyRotation[b]), a == b ? 1.0f : 0.0f, 1e-5);
    }
  }
  // At noon the sun stands in the meridian, 90 - |latitude - declination| high.
  render::SkyInput q;
  q.latitude = -49.33f;
  q.year = 0;
  q.dayOfYear = 171.0f;  // near the June solstice
  const render::SkyState noon = render::computeSky(q, 12.0);
  const double dec = render::eclipticToEquatorial(render::solarLongitude(171.0)).declination;
  EXPECT_NEAR(std::asin(noon.sunDirection.y) / kDegToRad, 90.0 - std::fabs(-49.33 - dec), 1e-3);
  EXPECT_NEAR(render::azimuthOf({0, 0, -1}, noon.sunDirection), 0.0f, 0.01f) << "due north at a southern noon";
  EXPECT_NEAR(render::azimuthOf({0, 0, -1}, glm::vec3(1, 0, 0)), 90.0f, 1e-4) << "east";
}

TEST(SkyAstronomy, LightFromDayThroughDuskToNight) {
  auto lightAt = [](float sunAltitudeDeg, bool neutral) {
    render::SkyState s;
    const float a = sunAltitudeDeg * static_cast<float>(kDegToRad);
    s.sunDirection = glm::vec3(0.0f, std::sin(a), -std::cos(a));
    s.moonDirection = -s.sunDirection;
    s.moonLit = 1.0f;
    return render::skyLighting(s, neutral ? render::SkyLightParams::neutralNight() : render::SkyLightParams{});
  };
  const render::SkyLight day = lightAt(40.0f, false), dusk = lightAt(-3.0f, false), night = lightAt(-30.0f, true);
  EXPECT_EQ(day.dayFactor, 1.0f);
  EXPECT_EQ(day.nightFactor, 0.0f);
  EXPECT_EQ(day.lightDirection, day.sunDirection);
  EXPECT_NEAR(day.zenith.b, 0.62f, 1e-4) << "the day's blue overhead";
  EXPECT_EQ(day.starVisible, 0.0f);
  EXPECT_EQ(day.sunVisible, 1.0f);
  EXPECT_EQ(dusk.lightDirection, dusk.moonDirection) << "below the horizon the moon lights the land";
  EXPECT_EQ(dusk.dayFactor, 0.25f);
  EXPECT_EQ(dusk.nightFactor, 0.4f);
  EXPECT_GT(dusk.starVisible, 0.5f);
  EXPECT_EQ(night.starVisible, 1.0f);
  EXPECT_EQ(night.sunVisible, 0.0f);
  EXPECT_EQ(night.moonVisible, 1.0f);
  EXPECT_LT(night.zenith.b, 0.05f);
  EXPECT_GT(night.lightColor.b, night.lightColor.r) << "moonlight is bluish";
}

// ---------------------------------------------------------------------------
// Against python3-ephem.
// ---------------------------------------------------------------------------

const char* kPython = "/usr/bin/python3";

bool ephemAvailable() {
  if (!std::filesystem::exists(kPython)) return false;
  return std::system((std::string(kPython) + " -c 'import ephem' 2>/dev/null").c_str()) == 0;
}

// Runs the script with one case a line on its input and returns its lines.
std::vector<std::vector<double>> runEphem(const std::string& script, const std::vector<std::string>& cases) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string scriptPath = (dir / ("sky_ephem_" + std::to_string(::getpid()) + ".py")).string();
  const std::string inputPath = scriptPath + ".in";
  std::ofstream(scriptPath) << script;
  {
    std::ofstream in(inputPath);
    for (const auto& c : cases) in << c << "\n";
  }
  std::vector<std::vector<double>> rows;
  FILE* p = ::popen((std::string(kPython) + " " + scriptPath + " < " + inputPath).c_str(), "r");
  if (!p) return rows;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    rows.push_back(row);
  }
  ::pclose(p);
  std::filesystem::remove(scriptPath);
  std::filesystem::remove(inputPath);
  return rows;
}

struct When {
  int year;
  float day, hour, latitude;
};
// Solstices, equinoxes, the town's midwinter, far north and near the equator,
// across the years the planet elements hold for.
const When kDates[] = {{2026, 171.0f, 14.5f, -49.33f}, {2026, 79.0f, 23.0f, -49.33f}, {2026, 265.0f, 30.0f, 51.5f},
                       {2000, 0.0f, 12.0f, 0.0f},      {1985, 300.0f, 20.0f, 35.0f},  {2049, 45.0f, 33.0f, -33.9f},
                       {2012, 354.0f, 27.0f, 64.1f}};

TEST(SkyAgainstEphemeris, SunMoonAndPlanetsWithinHalfADegree) {
  if (!ephemAvailable()) GTEST_SKIP() << "python3-ephem is not installed (tools/setup.sh installs it)";
  // Geocentric astrometric positions (J2000), the frame the sky is drawn in.
  const std::string script = R"(import ephem, sys
for line in sys.stdin:
    d = ephem.Date(float(line) - 2415020.0)
    out = []
    for b in (ephem.Sun(), ephem.Moon(), ephem.Mercury(), ephem.Venus(), ephem.Mars(), ephem.Jupiter(), ephem.Saturn(), ephem.Uranus()):
        b.compute(d)
        out += [float(b.a_ra) * 57.29577951308232, float(b.a_dec) * 57.29577951308232]
    print(' '.join('%.8f' % v for v in out))
)";
  std::vector<std::string> cases;
  for (const When& w : kDates) {
    char jd[64];
    std::snprintf(jd, sizeof jd, "%.8f", render::julianDay(w.year) + w.day + w.hour / 24.0);
    cases.push_back(jd);
  }
  const auto rows = runEphem(script, cases);
  ASSERT_EQ(rows.size(), cases.size());
  const char* names[] = {"sun", "moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus"};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const When& w = kDates[k];
    ASSERT_EQ(rows[k].size(), 16u);
    const double jd = render::julianDay(w.year) + w.day + w.hour / 24.0;
    double elongation = 0;
    std::array<render::Equatorial, 8> ours;
    ours[0] = render::sunOnDate(jd);
    ours[1] = render::moonOnDate(jd, &elongation);
    render::PlanetRecord planets[6];
    render::planets(w.year, w.day, w.hour, planets);
    for (int i = 0; i < 6; ++i) ours[2 + i] = {planets[i].rightAscension, planets[i].declination};
    for (int b = 0; b < 8; ++b) {
      const double off = separationDeg(ours[b].rightAscension, ours[b].declination, rows[k][2 * b], rows[k][2 * b + 1]);
      EXPECT_LT(off, 0.5) << names[b] << " in " << w.year << " day " << w.day << " hour " << w.hour;
    }
  }
}

TEST(SkyAgainstEphemeris, TheSunAndPlanetsStandWhereTheyAreInTheTownsSky) {
  if (!ephemAvailable()) GTEST_SKIP() << "python3-ephem is not installed (tools/setup.sh installs it)";
  // The game's hour is the town's own solar time: the sun crosses the
  // meridian at 12. The ephemeris is asked for the moment, near the same
  // date, at which the sun's hour angle at longitude 0 is the game's, and
  // gives heights and bearings without refraction.
  const std::string script = R"(import ephem, sys, math
for line in sys.stdin:
    jd, lat, ha = map(float, line.split())
    o = ephem.Observer(); o.lon = '0'; o.lat = str(lat); o.pressure = 0; o.elevation = 0
    o.date = ephem.Date(jd - 2415020.0)
    s = ephem.Sun()
    for i in range(5):
        s.compute(o)
        now = math.degrees(float(o.sidereal_time()) - float(s.ra))
        diff = (ha - now + 180.0) % 360.0 - 180.0
        o.date = ephem.Date(o.date + diff / 360.0 / 1.0027379)
    out = []
    for b in (ephem.Sun(), ephem.Mercury(), ephem.Venus(), ephem.Mars(), ephem.Jupiter(), ephem.Saturn(), ephem.Uranus()):
        b.compute(o)
        out += [math.degrees(float(b.alt)), math.degrees(float(b.az))]
    print(' '.join('%.8f' % v for v in out))
)";
  std::vector<std::string> cases;
  for (const When& w : kDates) {
    char c[128];
    std::snprintf(c, sizeof c, "%.8f %.4f %.6f", render::julianDay(w.year) + w.day + w.hour / 24.0, w.latitude,
                  (w.hour - 12.0) * 15.0);
    cases.push_back(c);
  }
  const auto rows = runEphem(script, cases);
  ASSERT_EQ(rows.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const When& w = kDates[k];
    ASSERT_EQ(rows[k].size(), 14u);
    render::SkyInput q;
    q.latitude = w.latitude;
    q.dayOfYear = w.day;
    q.year = w.year;
    const render::SkyState s = render::computeSky(q, w.hour);
    const glm::mat3 rot(s.skyRotation[0], s.skyRotation[1], s.skyRotation[2]);
    std::vector<glm::vec3> dirs{s.sunDirection};
    for (const auto& p : s.planets) {
      dirs.push_back(rot * render::equatorialDirectionRadians(p.rightAscension * static_cast<float>(kDegToRad),
                                                              p.declination * static_cast<float>(kDegToRad)));
    }
    for (std::size_t b = 0; b < dirs.size(); ++b) {
      const double alt = std::asin(std::clamp(static_cast<double>(dirs[b].y), -1.0, 1.0)) / kDegToRad;
      const double az = render::azimuthOf({0, 0, -1}, dirs[b]);
      // Altitude and azimuth as a sphere: the separation of the two directions.
      const double off = separationDeg(az, alt, rows[k][2 * b + 1], rows[k][2 * b]);
      EXPECT_LT(off, 0.5) << "body " << b << " in " << w.year << " day " << w.day << " hour " << w.hour
                          << " latitude " << w.latitude << ": ours " << alt << "/" << az << ", ephemeris "
                          << rows[k][2 * b] << "/" << rows[k][2 * b + 1];
    }
  }
}

}  // namespace
