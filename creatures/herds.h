#pragma once
// The animals' slow life: the wild guanaco herds kept at their size and
// drifting round the valley, the town animals' day (births, hay, hunger,
// conception) and the fleece that grows between expeditions. Pure rules over
// the animal list; the game sends what they report.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/tuning.h"
#include "creatures/creature_record.h"
#include "town/town.h"

namespace game {

// A world holds at most this many animals: births and new herd members stop
// there, so a long game's list (sent whole to every joining player, stepped
// every tick and written into every save) cannot grow without end.
inline constexpr std::size_t kMaxAnimals = 200;

struct HerdParams {
  int herdSize = 6;     // the main herd; below 1 there is none
  int loneMales = 2;    // herds of one grown male each
  float rangeInner = 90.0f;
  float rangeOuter = 130.0f;  // at least the inner range
};
HerdParams herdParams(const tuning::Table& tuning);

using NextId = std::function<std::int32_t()>;

// What a day turn or an expedition's end did to the animals.
struct AnimalDayResult {
  std::vector<std::int32_t> changed;  // without repeats
  std::vector<std::int32_t> removed;
  std::vector<Creature> added;
  std::vector<std::string> messages;
  void markChanged(std::int32_t id);
};

struct AnimalDayContext {
  std::int32_t expedition = 0;
  town::Town* town = nullptr;  // its stock's hay feeds the penned and hitched
  const tuning::Table* tuning = nullptr;
  std::uint64_t* random = nullptr;
  NextId nextId;
};

// Fills each herd up to its size (main herd 1, lone males 2..); new members
// go into the list and into result.added.
void refreshHerds(std::vector<Creature>& list, std::int32_t expedition, const HerdParams& params,
                  std::uint64_t& random, const NextId& nextId, AnimalDayResult& result);
// Moves each wild herd's home a little round the valley.
void driftHerds(std::vector<Creature>& list, const HerdParams& params, std::uint64_t& random);
// The town animals' day: births, feeding from the stock, starving,
// conception. Newborns end in the list and in result.added.
void breedCreatures(std::vector<Creature>& list, const AnimalDayContext& ctx, AnimalDayResult& result);
// At an expedition's end: fed town animals (in company, where their species
// needs it) grow a fleece count.
void growFleece(std::vector<Creature>& list, const tuning::Table& tuning, AnimalDayResult& result);

}  // namespace game
