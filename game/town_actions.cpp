// The host's answers to the requests that build the town and use its
// workshops. The town's rules (what may stand where, what a project costs
// and when it is finished) are town::Town's; here the player's place is
// checked, the rules are called, items move and the answers go out.
//
// [SECTION] Places
// [SECTION] Sites and projects: mark out, choose, give, cancel, doors
// [SECTION] The Forge, the Infirmary and the Carpenter's shed
// [SECTION] The Lamp-maker
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "creatures/species.h"
#include "game/game.h"
#include "player/items.h"
#include "town/costs.h"
#include "town/workshops.h"

namespace game {

// ---------------------------------------------------------------------------
// [SECTION] Places
// ---------------------------------------------------------------------------

namespace {

using town::Building;

// A player within this height of the ground is on the surface.
constexpr float kSurfaceHeight = 3.0f;
// A bench is worked from this far (ground distance).
constexpr float kBenchReach = 3.0f;
// The winch's delivery point, for gifts to the lift project. Sites and the
// board's own requests (marking out, choosing, giving from the stock,
// cancelling) have no place: the board's rows and the marking out reach
// every site of the town, so the host asks only that the index names one.
constexpr glm::vec3 kLiftGiftPoint{0.0f, 0.0f, -3.5f};
constexpr float kLiftGiftReach = 3.5f;
constexpr float kDoorReach = 3.5f;
// Cancelled deliveries lie on the plot in piles of at most this many.
constexpr int kReturnPileSize = 5;

std::uint8_t buildingCode(Building b) { return static_cast<std::uint8_t>(b); }

// Whether n more pieces of a kind fit into a pack under the count limit.
bool packHoldsMore(const ItemCounts& pack, int kind, int n) { return pack[kind] + n <= kMaxItemCount; }

std::string noRoomText(int kind) { return capitalizeFirst(itemName(kind)) + ": the pack can hold no more"; }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Sites and projects: mark out, choose, give, cancel, doors
// ---------------------------------------------------------------------------

bool Game::handleTownAction(std::uint8_t code, int slot, net::Reader& reader) {
  Player& p = players[slot];
  town::Town& t = world.town;
  const float slack = remoteSlack(slot);
  const bool onSurface = std::fabs(p.position.y) <= kSurfaceHeight + slack;
  // The first finished site of a kind, when the player stands at its point.
  auto benchInReach = [&](Building b, const glm::vec3& local) {
    const int index = t.indexOfBuilt(buildingCode(b));
    if (index < 0 || !onSurface) return false;
    const glm::vec3 point = town::Site::toWorld(t.sites[static_cast<std::size_t>(index)], local);
    return distanceXZ(p.position, point) <= kBenchReach + slack;
  };

  switch (static_cast<ActionCode>(code)) {
    case ActionCode::MarkOutSite: {
      const std::uint8_t building = reader.readU8();
      const std::int32_t plotX = reader.readI32();
      const std::int32_t plotZ = reader.readI32();
      const int turns = reader.readU8();
      if (!reader.ok) return true;
      std::string reason;
      if (!t.checkMarkOut(building, plotX, plotZ, &reason)) {
        sendMessageTo(slot, reason);
        return true;
      }
      t.addSite(building, plotX, plotZ, turns & 3);
      // A new site's door starts closed, whatever the list held past the end.
      const std::size_t added = t.sites.size() - 1;
      if (doors.size() > added) doors[added] = 0;
      t.notes.push_back(p.name + " marked out a " + town::buildingName(building));
      publishTown();
      return true;
    }
    case ActionCode::ChooseProject: {
      const int index = reader.readI16();
      if (!reader.ok) return true;
      std::string reason;
      if (!t.checkProject(index, world.guardianDead, &reason)) {
        sendMessageTo(slot, reason);
        return true;
      }
      t.currentProject = index;
      publishTown();
      return true;
    }
    case ActionCode::Build:
    case ActionCode::GiveFromPack: {
      const bool fromStock = code == static_cast<std::uint8_t>(ActionCode::Build);
      int index = town::kNoProject;
      if (!fromStock) {
        index = reader.readI16();
        if (!reader.ok) return true;
        if (index == town::kLiftProject) {
          if (!onSurface || distanceXZ(p.position, kLiftGiftPoint) > kLiftGiftReach + slack) return true;
        } else if (!t.validSite(index) || t.sites[static_cast<std::size_t>(index)].finished) {
          return true;
        }
      }
      const int levelBefore = t.liftLevel;
      std::string text;
      if (!t.giveToProject(*tuning, world.guardianDead, p.name, &text, &p.pack, index, fromStock)) {
        if (!text.empty()) sendMessageTo(slot, text);
        return true;
      }
      t.notes.push_back(text);
      publishTown();
      sendPlayerPack(slot);
      removeLiftRope(levelBefore);
      return true;
    }
    case ActionCode::CancelSite: {
      const int index = reader.readI16();
      if (!reader.ok || !t.validSite(index)) return true;
      const town::Site site = t.sites[static_cast<std::size_t>(index)];
      if (site.finished) {
        sendMessageTo(slot, "Already built");
        return true;
      }
      if (site.building == buildingCode(Building::Storehouse) || site.building == buildingCode(Building::WhimHouse)) {
        sendMessageTo(slot, "Its place is by the lift");
        return true;
      }
      net::Writer w = eventMessage(EventCode::SiteRemoved);
      w.putU16(static_cast<std::uint16_t>(index));
      broadcastEvent(w);

      std::string suffix;
      if (site.delivered.total() >= 1) {
        // With a Storehouse what fits goes back into the stock; whatever
        // would pass a count's limit, and everything without one, is laid
        // on the plot rather than lost.
        ItemCounts toStock, onPlot = site.delivered;
        if (t.hasBuilt(buildingCode(Building::Storehouse))) {
          for (int k = 1; k < kItemKindCount; ++k) {
            const int fits = std::min<int>(onPlot[k], kMaxItemCount - t.stock[k]);
            toStock[k] = static_cast<std::uint16_t>(fits);
            onPlot[k] = static_cast<std::uint16_t>(onPlot[k] - fits);
          }
          t.stock.add(toStock);
        }
        const glm::vec3 centre = plotCenter(site.plotX, site.plotZ);
        int made = 0;
        for (int k = 0; k < kItemKindCount; ++k) {
          for (int left = onPlot[k]; left > 0; left -= kReturnPileSize) {
            Pile pile;
            pile.id = world.takeId();
            pile.contents[k] = static_cast<std::uint16_t>(std::min(left, kReturnPileSize));
            pile.position = {centre.x + static_cast<float>(made % 4) * 0.7f - 1.05f, 0.4f,
                             centre.z + static_cast<float>((made / 4) % 4) * 0.7f - 1.05f};
            pile.throwVelocity = {0.0f, 0.5f, 0.0f};
            sendPileAdded(pile);
            ++made;
          }
        }
        if (!toStock.empty()) suffix = game::countsText(toStock) + " given back to the stock";
        if (!onPlot.empty()) {
          suffix += suffix.empty() ? game::countsText(onPlot) + " given back on the plot"
                                   : ", " + game::countsText(onPlot) + " on the plot";
        }
        suffix = " (" + suffix + ")";
      }
      t.notes.push_back(p.name + " cancelled the " + town::buildingName(site.building) + " site" + suffix);
      publishTown();
      return true;
    }
    case ActionCode::Door: {
      const std::size_t index = reader.readU8();
      if (!reader.ok || index >= t.sites.size()) return true;
      const town::Site& site = t.sites[index];
      if (!site.finished || !town::hasDoor(site.building) || !onSurface) return true;
      if (distanceXZ(p.position, town::Site::doorPoint(site)) > kDoorReach + slack) return true;
      net::Writer w = eventMessage(EventCode::Door);
      w.putU8(static_cast<std::uint8_t>(index));
      w.putU8(doorOpen(static_cast<int>(index)) ? 0 : 1);
      broadcastEvent(w);
      return true;
    }

    // -------------------------------------------------------------------------
    // [SECTION] The Forge, the Infirmary and the Carpenter's shed
    // -------------------------------------------------------------------------

    case ActionCode::ForgePickaxe: {
      if (!benchInReach(Building::Forge, town::kBenchPoint)) return true;
      std::string text;
      if (!t.forgePickaxes(*tuning, p.name, &text, &p.pack)) {
        sendMessageTo(slot, text);
        return true;
      }
      t.notes.push_back(text);
      publishTown();
      sendPlayerPack(slot);
      announce(text);
      return true;
    }
    case ActionCode::Treatment: {
      if (!benchInReach(Building::Infirmary, town::kBenchPoint)) return true;
      const float full = tuning->get("player.health", 100.0f);
      if (p.health >= full - 0.5f) return true;
      const ItemCounts cost = town::treatmentCost(*tuning);
      if (!hasAll(t.stock, cost)) {
        sendMessageTo(slot, "Infirmary: needs " + countsText(cost) + " in stock");
        return true;
      }
      subtractCounts(t.stock, cost);
      setPlayerHealth(slot, full);
      t.notes.push_back(p.name + " was treated at the Infirmary (" + countsText(cost) + ")");
      publishTown();
      return true;
    }
    case ActionCode::MakeRevivePack: {
      if (!benchInReach(Building::Infirmary, town::kRevivePackSpot)) return true;
      const ItemCounts cost = town::revivePackCost(*tuning);
      const int coal = cost[ItemKind::Coal], iron = cost[ItemKind::Iron];
      if (!packHoldsMore(p.pack, static_cast<int>(ItemKind::RevivePack), 1)) {
        sendMessageTo(slot, noRoomText(static_cast<int>(ItemKind::RevivePack)));
        return true;
      }
      bool usedStock = false;
      if (!payPackFirst(t.stock, p.pack, cost, &usedStock)) {
        sendMessageTo(slot, "Revive pack: needs " + std::to_string(coal) + " coal, " + std::to_string(iron) + " iron");
        return true;
      }
      p.pack.add(ItemKind::RevivePack, 1);
      sendPlayerPack(slot);
      if (usedStock) publishTown();
      return true;
    }
    case ActionCode::BuildSupport:
    case ActionCode::MakePlank: {
      if (!benchInReach(Building::CarpentersShed, town::kBenchPoint)) return true;
      const bool support = code == static_cast<std::uint8_t>(ActionCode::BuildSupport);
      const int recipe = static_cast<int>(support ? town::Recipe::Support : town::Recipe::Plank);
      const town::RecipeRow& row = town::recipeRow(recipe);
      const ItemCounts cost = town::recipePrice(*tuning, recipe);
      const int made = town::recipeBatch(*tuning, recipe);
      if (!packHoldsMore(p.pack, row.productKind, made)) {
        sendMessageTo(slot, noRoomText(row.productKind));
        return true;
      }
      bool usedStock = false;
      if (!payPackFirst(t.stock, p.pack, cost, &usedStock)) {
        sendMessageTo(slot, town::recipeRefusal(recipe, cost));
        return true;
      }
      p.pack.add(row.productKind, static_cast<std::uint32_t>(made));
      sendPlayerPack(slot);
      if (usedStock) publishTown();
      return true;
    }

    // -------------------------------------------------------------------------
    // [SECTION] The Lamp-maker
    // -------------------------------------------------------------------------

    case ActionCode::LampProduct: {
      const int recipe = reader.readU8();
      if (reader.ok && recipe < town::kLampMakerRecipes) useLampMaker(slot, recipe);
      return true;
    }
    case ActionCode::PitchTorches: useLampMaker(slot, static_cast<int>(town::Recipe::PitchTorches)); return true;
    case ActionCode::Lenses: useLampMaker(slot, static_cast<int>(town::Recipe::Lenses)); return true;
    default: return false;
  }
}

void Game::useLampMaker(int slot, int recipe) {
  if (!validSlot(slot) || recipe < 0 || recipe >= town::kLampMakerRecipes) return;
  Player& p = players[static_cast<std::size_t>(slot)];
  town::Town& t = world.town;
  const auto which = static_cast<town::Recipe>(recipe);
  if (which != town::Recipe::HayTorches) {
    const int index = t.indexOfBuilt(buildingCode(Building::LampMaker));
    const float slack = remoteSlack(slot);
    if (index < 0 || std::fabs(p.position.y) > kSurfaceHeight + slack) return;
    const glm::vec3 bench = town::Site::toWorld(t.sites[static_cast<std::size_t>(index)], town::kBenchPoint);
    if (distanceXZ(p.position, bench) > kBenchReach + slack) return;
  }

  if (which == town::Recipe::Lenses) {
    std::string text;
    if (!t.makeLenses(*tuning, p.name, &p.pack, &text)) {
      sendMessageTo(slot, text);
      return;
    }
    t.notes.push_back(text);
    publishTown();
    sendPlayerPack(slot);
    announce(text);
    return;
  }

  Creature* animal = nullptr;
  if (which == town::Recipe::Lamps && t.lampTier > 0) return sendMessageTo(slot, "The crew already has its lamps");
  if (which == town::Recipe::Headlamps) {
    if (t.lampTier > 1) return sendMessageTo(slot, "The crew already has its headlamps");
    if (t.lampTier < 1) return sendMessageTo(slot, "Make the lamps first");
  }
  if (which == town::Recipe::Lantern) {
    animal = nearestAnimal(slot);
    if (!animal) return sendMessageTo(slot, "Lantern: bring a pack animal near");
  }
  const town::RecipeRow& row = town::recipeRow(recipe);
  const int batch = town::recipeBatch(*tuning, recipe);
  if (row.productKind != 0 && !packHoldsMore(p.pack, row.productKind, batch)) {
    return sendMessageTo(slot, noRoomText(row.productKind));
  }

  const ItemCounts cost = town::recipeCost(*tuning, recipe);
  const std::string refusal = std::string(town::recipeName(recipe)) + ": needs " + countsText(cost);
  bool usedStock = false;
  if (which == town::Recipe::HayTorches && p.position.y < -2.0f) {
    // Down in the cave there is no stock to make up what the pack lacks.
    if (!hasAll(p.pack, cost)) return sendMessageTo(slot, refusal);
    subtractCounts(p.pack, cost);
  } else if (!payPackFirst(t.stock, p.pack, cost, &usedStock)) {
    return sendMessageTo(slot, refusal);
  }

  bool lampsMade = false;
  switch (which) {
    case town::Recipe::HayTorches:
    case town::Recipe::PitchTorches:
      p.pack.add(row.productKind, static_cast<std::uint32_t>(batch));
      queueSoundCue("pickup");
      break;
    case town::Recipe::Lantern:
      animal->lantern = true;
      sendAnimal(*animal, false);
      announce(p.name + " fitted the " + speciesInfo(animal->species).name + " with a lantern");
      break;
    case town::Recipe::Lamps:
    case town::Recipe::Headlamps: {
      const bool lamps = which == town::Recipe::Lamps;
      t.lampTier = lamps ? 1 : 2;
      const std::string line = p.name + (lamps ? " made the crew's lamps ({F})" : " made the crew's headlamps");
      t.notes.push_back(line);
      announce(line);
      for (Player& each : players) {
        if (each.inUse) each.lampFuel = lampFuelSeconds();
      }
      lampsMade = true;
      break;
    }
    default: break;
  }
  sendPlayerPack(slot);
  if (usedStock || lampsMade) publishTown();
}

}  // namespace game
