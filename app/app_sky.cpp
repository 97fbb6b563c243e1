// App: the sky parameters of the frame's scene, in the menus and in a world.
#include <cmath>

#include "app/app.h"

void App::fillSkyParameters(render::Scene& scene) const {
  // The game's clock when there is a game, else the town's starting hour.
  scene.hours = game ? game->hour : tuning->get("town.hours", 16.2f);
  scene.latitude = tuning->get("sky.latitude", -49.33f);
  scene.dayOfYear = tuning->get("sky.day_of_year", 171.0f);
  scene.milkyWayStars = tuning->get("sky.milky_way_stars", 0.1f);
  scene.sunRadius = tuning->get("sky.sun_radius", 1.0f);
  scene.moonRadius = tuning->get("sky.moon_radius", 1.0f);
  scene.faintest = tuning->get("sky.faintest", 6.5f);
  scene.neutralNight = tuning->get("sky.neutral_night", 1.0f) > 0.5f;
  scene.year = static_cast<std::int32_t>(std::trunc(tuning->get("sky.year", 2026.0f)));
  scene.skylineShade = tuning->get("sky.skyline_shade", 1.0f) > 0.5f;
  scene.snowLine = tuning->get("sky.snow_line", 400.0f);
}
