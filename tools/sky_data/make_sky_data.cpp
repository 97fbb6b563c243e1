// Makes the sky's data files at build time:
//
//   make_sky_data stars CATALOGUE OUT.str1 OUT.skm
//     CATALOGUE is a text copy of the Yale Bright Star Catalogue, 5th revised
//     edition, as Debian's xplanet package ships it (/usr/share/xplanet/stars/
//     BSC: declination in degrees, right ascension in hours, visual magnitude,
//     then name and numbers; "#" lines are comments). It writes the star
//     catalogue (J2000) and a Milky Way map: a band along the galactic plane,
//     widest and brightest towards the centre in Sagittarius, cut by the dark
//     rift, and brightened where the catalogue's stars crowd.
//   make_sky_data skyline OUT.txt
//     writes the mountains round the town (the skyline.txt in assets/ was made
//     with it).
//
// The map is 2048 x 1024 pixels (right ascension +180 degrees at the left
// edge decreasing to the right, declination +90 at the top) with its whole
// mip chain.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "asset_formats/asset_file.h"
#include "asset_formats/sky_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// The catalogue leaves out the stars' colours; a star without one gets the
// colour index of a white star of the sun's kind.
constexpr float kUnknownColourIndex = 0.6f;

bool readCatalogue(const std::string& path, assets::StarCatalogue& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    double dec = 0, raHours = 0, mag = 0;
    if (!(fields >> dec >> raHours >> mag)) continue;
    if (!(std::fabs(dec) <= 90.0 && raHours >= 0.0 && raHours < 24.0 && std::isfinite(mag))) continue;
    out.stars.push_back({static_cast<float>(raHours * 15.0 * kDeg), static_cast<float>(dec * kDeg),
                         static_cast<float>(mag), kUnknownColourIndex});
  }
  out.epoch = 2000.0f;
  return !out.stars.empty();
}

// J2000 equatorial direction to galactic longitude and latitude (degrees).
void galactic(double ra, double dec, double& l, double& b) {
  const double raPole = 192.85948 * kDeg, decPole = 27.12825 * kDeg, lNcp = 122.93192 * kDeg;
  const double sb = std::sin(dec) * std::sin(decPole) + std::cos(dec) * std::cos(decPole) * std::cos(ra - raPole);
  b = std::asin(std::clamp(sb, -1.0, 1.0));
  const double y = std::cos(dec) * std::sin(ra - raPole);
  const double x = std::sin(dec) * std::cos(decPole) - std::cos(dec) * std::sin(decPole) * std::cos(ra - raPole);
  l = lNcp - std::atan2(y, x);
  l = std::remainder(l, 2.0 * kPi) / kDeg;  // -180..180, 0 towards the centre
  b /= kDeg;
}

std::vector<std::uint8_t> milkyWayLevel0(const assets::StarCatalogue& cat, std::uint32_t w, std::uint32_t h) {
  // Star density: the catalogue's stars counted on a coarse grid and spread
  // by a wide blur, relative to the mean.
  const std::uint32_t gw = 128, gh = 64;
  std::vector<double> grid(gw * gh, 0.0);
  for (const auto& s : cat.stars) {
    const double u = 0.5 - s.rightAscension / (2.0 * kPi);
    const double uu = u - std::floor(u);
    const double v = 0.5 - s.declination / kPi;
    const auto gx = std::min(gw - 1, static_cast<std::uint32_t>(uu * gw));
    const auto gy = std::min(gh - 1, static_cast<std::uint32_t>(v * gh));
    grid[gy * gw + gx] += std::pow(10.0, -0.2 * (s.magnitude - 6.0)) > 0 ? 1.0 : 0.0;
  }
  std::vector<double> blurred(grid.size(), 0.0);
  const int r = 3;
  double mean = 0, weightSum = 0;
  for (std::uint32_t y = 0; y < gh; ++y) {
    const double rowArea = std::cos((0.5 - (y + 0.5) / gh) * kPi);
    for (std::uint32_t x = 0; x < gw; ++x) {
      double sum = 0, area = 0;
      for (int dy = -r; dy <= r; ++dy) {
        const int yy = static_cast<int>(y) + dy;
        if (yy < 0 || yy >= static_cast<int>(gh)) continue;
        const double a = std::cos((0.5 - (yy + 0.5) / gh) * kPi);
        for (int dx = -r; dx <= r; ++dx) {
          const int xx = (static_cast<int>(x) + dx + static_cast<int>(gw)) % static_cast<int>(gw);
          sum += grid[yy * gw + xx];
          area += a;
        }
      }
      blurred[y * gw + x] = area > 0 ? sum / area : 0.0;
      mean += blurred[y * gw + x] * rowArea;
      weightSum += rowArea;
    }
  }
  mean /= weightSum;

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    const double dec = (0.5 - (y + 0.5) / h) * kPi;
    for (std::uint32_t x = 0; x < w; ++x) {
      double ra = (0.5 - (x + 0.5) / w) * 2.0 * kPi;
      if (ra < 0) ra += 2.0 * kPi;
      double l = 0, b = 0;
      galactic(ra, dec, l, b);
      // The band: thicker and brighter towards the centre, thin towards the
      // anticentre, with a bulge round Sagittarius.
      const double centre = std::exp(-(l * l) / (2.0 * 55.0 * 55.0));
      const double width = 4.5 + 7.0 * centre;
      double band = std::exp(-(b * b) / (2.0 * width * width)) * (0.42 + 0.58 * centre);
      band += 0.55 * std::exp(-(l * l + b * b * 1.8) / (2.0 * 11.0 * 11.0));
      // Clumps of star clouds and the dark lanes between them.
      const double clumps = 0.8 + 0.2 * std::sin(l * 0.21 + 1.0) * std::sin(l * 0.53 + b * 0.7 + 2.0);
      band *= clumps;
      // The Great Rift from Cygnus to Sagittarius, a little north of the plane.
      if (l > -10.0 && l < 65.0) {
        const double rift = std::exp(-((b - 1.5) * (b - 1.5)) / (2.0 * 1.8 * 1.8));
        band *= 1.0 - 0.55 * rift * std::sin((l + 10.0) / 75.0 * kPi);
      }
      // Where the catalogue's stars crowd, the band is brighter.
      const std::uint32_t gx = std::min(gw - 1, x * gw / w), gy = std::min(gh - 1, y * gh / h);
      const double density = mean > 0 ? blurred[gy * gw + gx] / mean : 1.0;
      band *= 0.75 + 0.25 * std::clamp(density, 0.0, 2.0);
      const double value = std::clamp(band, 0.0, 1.0);
      pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(std::lround(value * 255.0));
    }
  }
  return pixels;
}

// Each level averages 2 x 2 pixels of the one above (odd edges repeat).
void appendMips(std::vector<std::uint8_t>& chain, std::uint32_t w, std::uint32_t h, std::uint32_t levels) {
  std::size_t at = 0;
  for (std::uint32_t level = 1; level < levels; ++level) {
    const std::uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    std::vector<std::uint8_t> next(static_cast<std::size_t>(nw) * nh);
    for (std::uint32_t y = 0; y < nh; ++y) {
      for (std::uint32_t x = 0; x < nw; ++x) {
        unsigned sum = 0;
        for (std::uint32_t dy = 0; dy < 2; ++dy) {
          for (std::uint32_t dx = 0; dx < 2; ++dx) {
            const std::uint32_t sx = std::min(w - 1, 2 * x + dx), sy = std::min(h - 1, 2 * y + dy);
            sum += chain[at + static_cast<std::size_t>(sy) * w + sx];
          }
        }
        next[static_cast<std::size_t>(y) * nw + x] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
    }
    at += static_cast<std::size_t>(w) * h;
    chain.insert(chain.end(), next.begin(), next.end());
    w = nw;
    h = nh;
  }
}

// The mountains round a Patagonian town: the granite spires and the ice
// field's peaks to the west and north-west, lower ranges north and south,
// open steppe with a low rim to the east. Three layers, nearest first, each
// with its distance in kilometres.
bool writeSkyline(const std::string& path) {
  std::ofstream out(path);
  if (!out) return false;
  out << "# The mountains round the town, made by tools/sky_data/make_sky_data (skyline).\n"
         "# One line per half degree of azimuth from north through east:\n"
         "# azimuth, then for each ridge (nearest first) its elevation in degrees\n"
         "# and its distance in kilometres.\n";
  auto bump = [](double az, double centre, double width, double height) {
    const double d = std::remainder(az - centre, 360.0);
    return height * std::exp(-(d * d) / (2.0 * width * width));
  };
  auto spike = [](double az, double centre, double width, double height) {
    const double d = std::fabs(std::remainder(az - centre, 360.0));
    return d < width ? height * std::pow(1.0 - d / width, 1.6) : 0.0;
  };
  auto ripple = [](double az, double a, double b, double c) {
    return std::sin(az * kDeg * a + c) * 0.5 + std::sin(az * kDeg * b + 2.0 * c) * 0.3;
  };
  char line[160];
  for (int i = 0; i < 720; ++i) {
    const double az = i * 0.5;
    // Near hills: moraines and foothills all round, higher to the west.
    double nearHills = 1.4 + bump(az, 250.0, 50.0, 2.2) + bump(az, 20.0, 30.0, 1.0) + 0.35 * ripple(az, 9.0, 23.0, 0.3);
    // Middle ranges: forested ridges north and south, little to the east.
    double middle = 2.0 + bump(az, 330.0, 40.0, 3.5) + bump(az, 200.0, 35.0, 3.0) - bump(az, 90.0, 45.0, 1.8) +
                    0.6 * ripple(az, 13.0, 31.0, 1.1);
    // The far range: granite towers and ice-field summits.
    double farRange = 1.0 + bump(az, 285.0, 35.0, 4.5) + spike(az, 292.0, 4.0, 8.5) + spike(az, 276.0, 2.5, 6.5) +
                      spike(az, 271.0, 1.2, 3.0) + spike(az, 300.0, 3.0, 3.5) + bump(az, 230.0, 20.0, 2.0) +
                      0.4 * ripple(az, 17.0, 41.0, 2.3) - bump(az, 100.0, 50.0, 0.9);
    nearHills = std::max(nearHills, 0.4);
    middle = std::max(middle, 0.3);
    farRange = std::max(farRange, 0.2);
    const double nearKm = 3.0 + bump(az, 250.0, 50.0, 2.0), middleKm = 14.0 + bump(az, 90.0, 40.0, 10.0);
    const double farKm = 38.0 + bump(az, 100.0, 60.0, 30.0);
    std::snprintf(line, sizeof line, "%.1f %.3f %.1f %.3f %.1f %.3f %.1f\n", az, nearHills, nearKm, middle, middleKm,
                  farRange, farKm);
    out << line;
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "skyline" && argc == 3) return writeSkyline(argv[2]) ? 0 : 1;
  if (mode != "stars" || argc != 5) {
    std::cerr << "usage: make_sky_data stars CATALOGUE OUT.str1 OUT.skm | skyline OUT.txt\n";
    return 2;
  }
  assets::StarCatalogue catalogue;
  if (!readCatalogue(argv[2], catalogue)) {
    std::cerr << "make_sky_data: no stars in " << argv[2] << "\n";
    return 1;
  }
  std::string error;
  if (!assets::writeStarCatalogue(argv[3], catalogue, &error)) {
    std::cerr << "make_sky_data: " << argv[3] << ": " << error << "\n";
    return 1;
  }
  assets::SkyMap map;
  map.width = 2048;
  map.height = 1024;
  map.mipCount = assets::fullMipCount(map.width, map.height);
  map.pixels = milkyWayLevel0(catalogue, map.width, map.height);
  appendMips(map.pixels, map.width, map.height, map.mipCount);
  if (!assets::writeSkyMap(argv[4], map, &error)) {
    std::cerr << "make_sky_data: " << argv[4] << ": " << error << "\n";
    return 1;
  }
  std::cout << "make_sky_data: " << catalogue.stars.size() << " stars, Milky Way map " << map.width << " x "
            << map.height << "\n";
  return 0;
}
