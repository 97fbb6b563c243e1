// The trader's visits on the host: the arrival when one is due (or at once
// for the developer's --trader), the walk of every trader each tick with
// the news of waiting and heading back, the departure with the alpacas it
// did not sell, and the purchase of an alpaca (action 36). The record and
// its walk are in creatures/trader.*.
#include <algorithm>

#include "core/random.h"
#include "creatures/steering.h"
#include "creatures/trader.h"
#include "game/game.h"
#include "player/items.h"
#include "town/site_geometry.h"

namespace game {
namespace {

// A buyer stands this near the alpaca or its trader (ground plane).
constexpr float kBuyReach = 4.0f;

// The price from the pack first, the rest from the town's stock; all or
// nothing. `stockPaid` tells whether the stock gave anything.
bool payFromPackThenStock(ItemCounts& pack, ItemCounts& stock, const ItemCounts& price, bool& stockPaid) {
  stockPaid = false;
  for (int k = 1; k < kItemKindCount; ++k) {
    if (static_cast<int>(pack.count[k]) + static_cast<int>(stock.count[k]) < static_cast<int>(price.count[k])) {
      return false;
    }
  }
  for (int k = 1; k < kItemKindCount; ++k) {
    const int fromPack = std::min<int>(pack.count[k], price.count[k]);
    const int fromStock = price.count[k] - fromPack;
    pack.count[k] = static_cast<std::uint16_t>(pack.count[k] - fromPack);
    stock.count[k] = static_cast<std::uint16_t>(stock.count[k] - fromStock);
    stockPaid = stockPaid || fromStock > 0;
  }
  return true;
}

}  // namespace

bool Game::rollTraderVisit(std::uint32_t day, std::uint32_t lastVisitDay, const tuning::Table& tuning,
                           std::uint64_t& random) {
  const int every = std::max(1, tuning::roundTuning(tuning.get("trader.every_days", 2.0f)));
  if (lastVisitDay != 0 && static_cast<std::uint64_t>(day) < static_cast<std::uint64_t>(lastVisitDay) + every) {
    return false;
  }
  return chance(random, std::clamp(tuning.get("trader.chance", 0.7f), 0.0f, 1.0f));
}

void Game::debugTraderArrives(bool atLift) {
  if (!isHost) return;
  traderComing = 0;
  TraderVisit visit = makeTraderVisit(*tuning, animals.random, static_cast<std::int32_t>(world.expedition),
                                      [this] { return nextId(); });
  Trader& t = visit.trader;
  if (atLift) {
    t.routeIndex = static_cast<std::int32_t>(t.route.size()) - 1;
    t.position = t.shownPosition = t.route.back();
    t.state = static_cast<std::uint8_t>(TraderState::Waiting);
    for (std::size_t i = 0; i < visit.alpacas.size(); ++i) {
      Creature& c = visit.alpacas[i];
      c.position = c.shownPosition = c.goal =
          formationSlot(t.position, t.yaw + 3.14159265f, static_cast<int>(i), 1.9f);
    }
  }
  world.lastTraderDay = world.day == 0 ? 1 : world.day;
  broadcastTraderState(t);
  for (const Creature& c : visit.alpacas) sendAnimal(c, true);
  announce(traderArrivalText(visit, atLift));
}

void Game::buyAlpaca(int slot, std::int32_t animalId) {
  if (!validSlot(slot)) return;
  Player& p = players[slot];
  Creature* c = findCreature(world.creatures, animalId);
  if (!c || !c->isForSale()) return;
  Trader* t = findTrader(traders, c->traderId);
  if (!t || t->is(TraderState::Gone)) return;
  if (distanceXZ(p.position, c->position) > kBuyReach && distanceXZ(p.position, t->position) > kBuyReach) return;
  const TraderOffer* offer = t->findOffer(animalId);
  if (!offer) return;
  if (countLed(slot) >= std::max(1, tuning::roundTuning(tuning->get("animal.max_led", 3.0f)))) {
    sendMessageTo(slot, p.name + " can't lead more animals");
    return;
  }
  const ItemCounts price = offer->price;
  bool stockPaid = false;
  if (!payFromPackThenStock(p.pack, world.town.stock, price, stockPaid)) {
    sendMessageTo(slot, "Alpaca: needs " + countsText(price));
    return;
  }
  t->offers.erase(std::remove_if(t->offers.begin(), t->offers.end(),
                                 [&](const TraderOffer& o) { return o.creatureId == animalId; }),
                  t->offers.end());
  c->state = static_cast<std::uint8_t>(CreatureState::Led);
  c->leader = static_cast<std::int8_t>(slot);
  c->traderId = 0;
  c->home = c->position;
  c->fedToday = true;
  const bool male = c->male;
  sendPlayerPack(slot);
  if (stockPaid) publishTown();
  sendAnimal(*c, false);
  broadcastTraderState(*t);
  world.town.notes.push_back(p.name + " bought an alpaca (" + countsText(price) + ")");
  publishTown();
  std::string line = p.name + " bought " + (male ? "a male" : "a female") + " alpaca from " + t->name;
  if (town::indexOfBuilt(world.town, town::Building::Corral) < 0) {
    line += ": with no Corral, lead it or let it roam (and feed it hay)";
  }
  announce(line);
}

void Game::visitorsTick(float dt) {
  // A due trader comes in the morning window of the day.
  if (traderComing && traders.empty() && traderArriveHour(*tuning) <= hour &&
      hour < traderLeaveHour(*tuning) - 1.0f) {
    debugTraderArrives(false);
  }
  panicTick(dt);
  for (Trader& t : traders) {
    if (t.panicSeconds > 0.0f) continue;
    const std::uint8_t was = t.state;
    t.followRoute(hour, dt, townObstacles());
    if (was == static_cast<std::uint8_t>(TraderState::WalkingIn) && t.is(TraderState::Waiting)) {
      announce(traderWaitingText(t, *tuning));
    } else if (was == static_cast<std::uint8_t>(TraderState::Waiting) && t.is(TraderState::WalkingBack)) {
      announce(traderLeavingText(t));
    }
  }
  // Gone up the road: it takes its unsold alpacas with it.
  std::vector<std::int32_t> gone;
  for (const Trader& t : traders) {
    if (t.is(TraderState::Gone)) gone.push_back(t.id);
  }
  for (std::int32_t id : gone) {
    std::vector<std::int32_t> unsold;
    for (const Creature& c : world.creatures) {
      if (c.isForSale() && c.traderId == id) unsold.push_back(c.id);
    }
    for (std::int32_t animal : unsold) broadcastEvent23(animal);
    net::Writer w = eventMessage(EventCode::TraderRemoved);
    w.putI32(id);
    broadcastEvent(w);
  }
}

}  // namespace game
