// The developer's animal scenes of the command line, on the host: --whim
// (two guanacos walking the whim, the cage heading for station 1) and
// --animals (a Corral of alpacas and a led pack guanaco in front of the
// player, hay and fleece in the pack).
#include <cmath>

#include "game/game.h"
#include "town/lift.h"
#include "town/site_geometry.h"

namespace game {

void Game::debugSetUpWhim() {
  if (!isHost) return;
  town::Town& t = world.town;
  // Raises the lift to level 1 if needed but never lowers a better one.
  t.liftLevel = std::max(t.liftLevel, 1);
  // The Whim House stands on its fixed plot beside the shaft, finished.
  t.placeFixedSites();
  // Must follow placeFixedSites, since only a site already in the list can be marked finished.
  for (town::Site& s : t.sites) {
    if (s.building == static_cast<std::uint8_t>(town::Building::WhimHouse)) s.finished = true;
  }
  removeLiftRope(0);
  animals.townObstacleAge = 1e9f;
  // Set before the loop below, which works out each arm's angle from the cage height; at 0 the
  // whim stands at angle 0.
  lift.cageY = 0.0f;
  lift.speed = 0.0f;
  for (int arm : {0, 2}) {
    Creature c;
    c.id = nextId();
    c.species = static_cast<std::uint8_t>(Species::Guanaco);
    c.state = static_cast<std::uint8_t>(CreatureState::Hitched);
    c.male = arm == 0;
    c.coat = arm == 0 ? 0 : 1;
    c.birthExpedition = -10;
    c.leader = -1;
    // For a hitched animal this field holds the number of its whim arm, here 0 or 2, not a trader.
    c.traderId = arm;
    c.fedToday = true;
    c.position = c.goal = c.shownPosition = town::whimArmPosition(arm, -town::kWhimTurnPerMetre * lift.cageY);
    sendAnimal(c, true);
  }
  publishTown();
  // The order of the writes is the message's format: two bytes, then the target height.
  net::Writer w = eventMessage(EventCode::LiftTarget);
  w.putU8(1);
  w.putU8(3);
  w.putF32(town::layerFloorY(1) + town::kStopAboveFloor);
  broadcastEvent(w);
}

void Game::debugSetUpScene(const glm::vec3& point) {
  if (!isHost) return;
  town::Town& t = world.town;
  if (!t.hasFinished(town::Building::Corral)) {
    // Clears the plot the new Corral takes, and an unfinished Corral elsewhere, so that neither an
    // overlap nor a second Corral results.
    std::erase_if(t.sites, [](const town::Site& s) {
      return (s.plotX == 2 && s.plotZ == 0) || s.building == static_cast<std::uint8_t>(town::Building::Corral);
    });
    town::Site corral;
    corral.building = static_cast<std::uint8_t>(town::Building::Corral);
    corral.plotX = 2;
    corral.plotZ = 0;
    corral.finished = true;
    t.sites.push_back(corral);
    // The new Corral is the last site. With five sites, a project index of 4 or more would name it
    // or lie past the end, so the project is dropped.
    if (t.currentProject >= static_cast<int>(t.sites.size()) - 1) t.currentProject = town::kNoProject;
    doors.resize(t.sites.size(), 0);
  }
  // Tops the hay up to 14 and keeps a larger stock.
  t.stock[ItemKind::Hay] = std::max<std::uint16_t>(t.stock[ItemKind::Hay], 14);
  publishTown();
  animals.townObstacleAge = 1e9f;

  // The index can't be negative here: either the Corral was finished already or the block above
  // has just added one.
  const glm::vec3 home = town::plotCentre(t.sites[static_cast<std::size_t>(town::indexOfBuilt(t, town::Building::Corral))]);
  struct Penned {
    bool male;
    int age, coat, fleece;
    glm::vec3 offset;
  };
  constexpr Penned kAlpacas[] = {
      {true, 8, 0, 3, {-1.0f, 0.0f, 1.2f}}, {false, 8, 2, 2, {1.0f, 0.0f, 0.8f}}, {false, 8, 5, 3, {0.4f, 0.0f, 1.9f}},
      {false, 1, 1, 0, {1.6f, 0.0f, 1.6f}}, {true, 8, 4, 0, {-1.4f, 0.0f, 0.2f}},
  };
  for (const Penned& p : kAlpacas) {
    Creature c;
    c.id = nextId();
    c.species = static_cast<std::uint8_t>(Species::Alpaca);
    c.state = static_cast<std::uint8_t>(CreatureState::Penned);
    c.male = p.male;
    c.coat = static_cast<std::uint8_t>(p.coat);
    // Birth is counted back from now and may be negative: age 8 in expedition 5 gives -3.
    c.birthExpedition = static_cast<std::int32_t>(world.expedition) - p.age;
    c.leader = -1;
    c.home = home;
    c.fleece = static_cast<std::uint8_t>(p.fleece);
    // Counts as fed, so the prompt goes on to shearing or leading instead of offering the hay
    // given to the player below.
    c.fedToday = true;
    c.position = c.goal = c.shownPosition = home + p.offset;
    // Facing and timer come from the id, so animals with successive ids don't all turn and move in
    // step.
    c.yaw = c.shownYaw = static_cast<float>(c.id % 7);
    c.timer = static_cast<float>(c.id % 5) + 3.0f;
    sendAnimal(c, true);
  }
  Creature g;
  g.id = nextId();
  g.species = static_cast<std::uint8_t>(Species::Guanaco);
  g.state = static_cast<std::uint8_t>(CreatureState::Led);
  g.coat = 1;
  g.birthExpedition = static_cast<std::int32_t>(world.expedition) - 8;
  // Led by slot 0, the same player whose pack is filled below.
  g.leader = 0;
  g.fedToday = true;
  g.pack[ItemKind::Iron] = 5;
  g.pack[ItemKind::Wood] = 3;
  g.position = g.shownPosition = glm::vec3(point.x, 0.0f, point.z);
  g.goal = point;
  g.yaw = g.shownYaw = 3.6f;
  sendAnimal(g, true);

  ItemCounts& pack = players[0].pack;
  // These counts replace what the pack held of each kind; the other kinds stay.
  pack[ItemKind::Hay] = 6;
  pack[ItemKind::Fleece] = 4;
  pack[ItemKind::Poncho] = 1;
  sendPlayerPack(0);
}

}  // namespace game
