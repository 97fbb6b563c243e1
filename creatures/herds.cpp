/*
 * Applies the animals' slow changes to one shared list and, except for the herds' drift, records
 * them in an AnimalDayResult for the caller to pass on. Wild animals are grouped by traderId,
 * which holds their herd number, and a herd shares one home that refreshHerds sets and driftHerds
 * moves. breedCreatures runs a town day in six steps whose order matters: feeding decides who
 * starves and who may conceive. growFleece relies on the hungryDays that feeding left behind.
 * Random draws come from the caller's state, so their number and order shape the outcome.
 */
#include "creatures/herds.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/random.h"
#include "creatures/species.h"
#include "creatures/steering.h"

namespace game {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

bool contains(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

void AnimalDayResult::markChanged(std::int32_t id) {
  if (!contains(changed, id)) changed.push_back(id);
}

// Counts below zero become 0, and the outer range is raised to the inner one if need be, since
// std::clamp in driftHerds needs its bounds in order.
HerdParams herdParams(const tuning::Table& tuning) {
  HerdParams p;
  p.herdSize = std::max(0, tuning::roundTuning(tuning.get("guanaco.herd_size", 6.0f)));
  p.loneMales = std::max(0, tuning::roundTuning(tuning.get("guanaco.lone_males", 2.0f)));
  p.rangeInner = tuning.get("guanaco.range_inner", 90.0f);
  p.rangeOuter = std::max(tuning.get("guanaco.range_outer", 130.0f), p.rangeInner);
  return p;
}

void refreshHerds(std::vector<Creature>& list, std::int32_t expedition, const HerdParams& params,
                  std::uint64_t& random, const NextId& nextId, AnimalDayResult& result) {
  for (int herd = 1; herd <= params.loneMales + 1; ++herd) {
    const int target = herd == 1 ? params.herdSize : 1;
    std::vector<const Creature*> members;
    for (const Creature& c : list) {
      if (c.is(CreatureState::Wild) && c.traderId == herd) members.push_back(&c);
    }
    int missing = target - static_cast<int>(members.size());
    if (missing <= 0) continue;
    glm::vec3 centre;
    bool hasYoung = false, hasGrownMale = false;
    if (!members.empty()) {
      centre = members.front()->home;
      for (const Creature* m : members) {
        const std::int32_t age = expedition - m->birthExpedition;
        if (age < 4) hasYoung = true;
        if (m->male && age > 3) hasGrownMale = true;
      }
    } else {
      // Herd numbers sit 2.1 rad apart, around 0.3, 2.4 and 4.5 for herds 1 to 3, so new herds
      // start on different sides of the valley.
      const float angle = static_cast<float>(herd - 1) * 2.1f + 0.3f + (0.6f * animalDraw(random) - 0.3f);
      const float distance = params.rangeInner + animalDraw(random) * (params.rangeOuter - params.rangeInner);
      centre = glm::vec3(std::cos(angle) * distance, 0.0f, std::sin(angle) * distance);
    }
    members.clear();  // the list grows below
    for (int n = 0; n < missing; ++n) {
      // Ends the whole refresh: later herds get nothing either, while members already added stay.
      if (list.size() >= kMaxAnimals) return;
      Creature c;
      c.id = nextId();
      c.species = static_cast<std::uint8_t>(Species::Guanaco);
      c.state = static_cast<std::uint8_t>(CreatureState::Wild);
      c.traderId = herd;
      c.home = centre;
      c.fedToday = true;
      // In the main herd only the first newcomer can be male, and only when no grown male is left.
      // An empty herd of 6 fills with one grown male, four grown females and one female newborn.
      c.male = herd > 1 || !hasGrownMale;
      hasGrownMale = true;
      c.birthExpedition = expedition - 6;
      const bool last = n == missing - 1;
      if (herd == 1 && last && target >= 3 && !hasYoung) c.birthExpedition = expedition;
      c.coat = animalByte(random);
      // Separate statements fix which draw goes to which axis; inside one call's arguments the
      // order would be unspecified.
      const float dz = 16.0f * animalDraw(random) - 8.0f;
      const float dx = 16.0f * animalDraw(random) - 8.0f;
      c.yaw = kTwoPi * animalDraw(random);
      c.position = glm::vec3(centre.x + dx, centre.y, centre.z + dz);
      c.goal = c.position;
      c.shownPosition = c.position;
      c.shownYaw = c.yaw;
      list.push_back(c);
      result.added.push_back(c);
    }
  }
}

// Works in two passes because a herd must move as one: the first draws a new centre once per herd,
// from the home of its first listed member, and the second gives it to all members. For draws from
// 0 to 1 the shift is at most 0.08 rad and 6 m, so a herd 100 m out moves up to about 8 m
// sideways.
void driftHerds(std::vector<Creature>& list, const HerdParams& params, std::uint64_t& random) {
  std::map<std::int32_t, glm::vec3> centres;
  for (const Creature& c : list) {
    if (!c.is(CreatureState::Wild) || centres.count(c.traderId)) continue;
    const float angle = std::atan2(c.home.z, c.home.x) + (0.16f * animalDraw(random) - 0.08f);
    const float distance = std::clamp(std::sqrt(c.home.x * c.home.x + c.home.z * c.home.z) +
                                          (12.0f * animalDraw(random) - 6.0f),
                                      params.rangeInner, params.rangeOuter);
    centres[c.traderId] = glm::vec3(std::cos(angle) * distance, 0.0f, std::sin(angle) * distance);
  }
  for (Creature& c : list) {
    if (c.is(CreatureState::Wild)) c.home = centres[c.traderId];
  }
}

void breedCreatures(std::vector<Creature>& list, const AnimalDayContext& ctx, AnimalDayResult& result) {
  const std::int32_t E = ctx.expedition;
  std::uint64_t& random = *ctx.random;
  const tuning::Table& tuning = *ctx.tuning;
  const SpeciesParams params[2] = {speciesParams(tuning, 0), speciesParams(tuning, 1)};
  auto paramsOf = [&](const Creature& c) -> const SpeciesParams& { return params[c.species == 1 ? 1 : 0]; };

  // 1. Births, while the world has room for them.
  std::vector<Creature> newborns;
  for (Creature& mother : list) {
    if (!mother.isTownAnimal() || mother.birthDue < 0 || mother.birthDue > E) continue;
    // Cleared before the room check, so in a full world the birth is lost, not put off, and the
    // mother may conceive again in step 4.
    mother.birthDue = -1;
    result.markChanged(mother.id);
    if (list.size() + newborns.size() >= kMaxAnimals) continue;
    Creature young;
    young.id = ctx.nextId();
    young.species = mother.species;
    young.state = static_cast<std::uint8_t>(mother.is(CreatureState::Penned) ? CreatureState::Penned
                                                                              : CreatureState::Roaming);
    young.male = animalDraw(random) < 0.5f;
    young.coat = animalDraw(random) < 0.6f ? mother.coat : animalByte(random);
    young.birthExpedition = E;
    young.leader = -1;
    young.traderId = 0;
    young.home = (mother.is(CreatureState::Led) || mother.is(CreatureState::Hitched)) ? mother.position : mother.home;
    // Newborns join the list only after step 5 has cleared this flag for the others, so it still
    // holds at the next run's feeding and they need no hay there.
    young.fedToday = true;
    young.lastFeedHour = -1e9f;
    young.birthDue = -1;
    const float dz = 1.6f * animalDraw(random) - 0.8f;
    const float dx = 1.6f * animalDraw(random) - 0.8f;
    young.position = glm::vec3(mother.position.x + dx, mother.position.y, mother.position.z + dz);
    young.yaw = mother.yaw;
    young.goal = young.position;
    young.shownPosition = young.position;
    young.shownYaw = young.yaw;
    newborns.push_back(young);
    result.messages.push_back("A young " + speciesName(mother.species) + " was born");
  }

  // 2. Feeding: the penned and hitched eat from the stock while it lasts.
  ItemCounts* stock = ctx.town ? &ctx.town->stock : nullptr;
  for (Creature& c : list) {
    if (!c.isTownAnimal()) continue;
    // An animal already fed costs no hay. The rest are served in list order: with 2 hay left and 3
    // unfed penned animals, the third goes hungry.
    if (c.fedToday) {
      c.hungryDays = 0;
    } else if ((c.is(CreatureState::Penned) || c.is(CreatureState::Hitched)) && stock &&
               (*stock)[ItemKind::Hay] > 0) {
      (*stock)[ItemKind::Hay] = static_cast<std::uint16_t>((*stock)[ItemKind::Hay] - 1);
      c.fedToday = true;
      c.hungryDays = 0;
    } else if (c.hungryDays < 255) {
      ++c.hungryDays;
    }
    result.markChanged(c.id);
  }

  // 3. Starving.
  std::vector<std::int32_t> dead;
  // Only ids are collected here; the dead stay in the list until step 6 and can still count as
  // company in step 4.
  for (const Creature& c : list) {
    if (!c.isTownAnimal() || c.hungryDays < paramsOf(c).starveDays) continue;
    dead.push_back(c.id);
    result.removed.push_back(c.id);
    result.messages.push_back("A " + speciesName(c.species) + " died of hunger");
  }

  // 4. Conception.
  const float companyRadius = tuning.get("animal.company_radius", 15.0f);
  const float pairRadius = tuning.get("animal.pair_radius", 12.0f);
  const float conceive = tuning.get("animal.conceive_chance", 0.5f);
  for (Creature& f : list) {
    const SpeciesParams& p = paramsOf(f);
    if (!f.isTownAnimal() || f.male || !f.fedToday || f.birthDue >= 0 || E - f.birthExpedition < p.adultExpeditions) {
      continue;
    }
    if (speciesInfo(f.species).needsCompany && !f.hasCompany(list, companyRadius)) continue;
    const bool mate = std::any_of(list.begin(), list.end(), [&](const Creature& m) {
      return m.isTownAnimal() && m.male && m.fedToday && m.species == f.species &&
             E - m.birthExpedition >= p.adultExpeditions && distanceXZ(m.position, f.position) < pairRadius;
    });
    if (!mate) continue;
    if (conceive > animalDraw(random)) {
      f.birthDue = E + p.gestationExpeditions;
      result.markChanged(f.id);
    }
  }

  // 5. A new day.
  for (Creature& c : list) {
    if (c.isTownAnimal()) c.fedToday = false;
  }

  // 6. The dead go, the newborns come.
  if (!dead.empty()) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Creature& c) { return contains(dead, c.id); }),
               list.end());
    // Step 2 marked every town animal as changed, so the dead are taken out again and no id is
    // reported as both changed and removed.
    result.changed.erase(std::remove_if(result.changed.begin(), result.changed.end(),
                                        [&](std::int32_t id) { return contains(dead, id); }),
                         result.changed.end());
  }
  // Appending waits until here because growing the list inside the loops above could invalidate
  // their iterators and references.
  for (Creature& young : newborns) {
    list.push_back(young);
    result.added.push_back(young);
  }
}

void growFleece(std::vector<Creature>& list, const tuning::Table& tuning, AnimalDayResult& result) {
  const float companyRadius = tuning.get("animal.company_radius", 15.0f);
  for (Creature& c : list) {
    const SpeciesInfo& info = speciesInfo(c.species);
    // One hungry day is enough to stop growth until a later feeding sets hungryDays back to 0.
    if (!c.isTownAnimal() || !info.shearable || c.hungryDays != 0) continue;
    if (info.needsCompany && !c.hasCompany(list, companyRadius)) continue;
    if (c.fleece < 255) ++c.fleece;
    result.markChanged(c.id);
  }
}

}  // namespace game
