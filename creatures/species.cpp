/*
 * Turns a species byte into its numbers. Values open to tuning are read from the table on each
 * call, while the fixed ones sit in two static descriptors built on first use. Byte 1 selects the
 * guanaco and every other byte the alpaca, so no lookup fails. The name in the descriptor doubles
 * as the prefix of the health key, whereas speciesParams spells its prefixes out, so a renamed
 * species needs both changed.
 */
#include "creatures/species.h"

#include <algorithm>

namespace game {

SpeciesParams speciesParams(const tuning::Table& tuning, std::uint8_t species) {
  const bool guanaco = species == 1;
  const TuningSection s{&tuning, guanaco ? "guanaco." : "alpaca."};
  SpeciesParams p;
  p.walkSpeed = s.get("walk_speed", guanaco ? 1.4f : 1.2f);
  p.runSpeed = s.get("run_speed", guanaco ? 9.0f : 6.0f);
  p.followSpeed = s.get("follow_speed", guanaco ? 5.0f : 4.5f);
  p.fleeWalking = s.get("flee_walking", 6.0f);
  p.fleeRunning = s.get("flee_running", 25.0f);
  p.roamRadius = s.get("roam_radius", 6.0f);
  p.fleecePerShear = s.getInt("fleece_per_shear", guanaco ? 1 : 3);
  p.fleeceExpeditions = std::max(1, s.getInt("fleece_expeditions", 3));
  // This key has no species prefix: both species derive their pack from it. With 31 a guanaco
  // holds 31 and an alpaca 15, as the integer division drops the half; with 1 the alpaca's 0 is
  // raised to 1.
  const int capacity = tuning::roundTuning(tuning.get("pack.capacity", 30.0f));
  p.packCapacity = guanaco ? std::max(1, capacity) : std::max(1, capacity / 2);
  p.adultExpeditions = s.getInt("adult_expeditions", 4);
  p.gestationExpeditions = std::max(1, s.getInt("gestation_expeditions", 3));
  p.trustFeeds = std::max(1, s.getInt("trust_feeds", 4));
  p.feedGapHours = s.get("feed_gap_hours", 1.0f);
  p.starveDays = std::max(1, s.getInt("starve_days", 4));
  return p;
}

const SpeciesInfo& speciesInfo(std::uint8_t species) {
  static const glm::vec3 alpacaCoats[] = {{0.9f, 0.88f, 0.82f}, {0.8f, 0.68f, 0.5f},   {0.55f, 0.38f, 0.24f},
                                          {0.36f, 0.25f, 0.18f}, {0.58f, 0.57f, 0.55f}, {0.16f, 0.14f, 0.13f},
                                          {0.72f, 0.55f, 0.4f}};
  static const glm::vec3 guanacoCoats[] = {{0.66f, 0.45f, 0.26f}, {0.6f, 0.4f, 0.23f}, {0.7f, 0.5f, 0.3f}};
  // The alpaca keeps the defaults of SpeciesInfo and adds only its coats. paletteSize must equal
  // the array's length because coatColour indexes by the remainder: coat 9 of 7 shows entry 2.
  static const SpeciesInfo alpaca = [] {
    SpeciesInfo i;
    i.palette = alpacaCoats;
    i.paletteSize = 7;
    return i;
  }();
  static const SpeciesInfo guanaco = [] {
    SpeciesInfo i;
    i.name = "guanaco";
    i.wild = true;
    i.draft = true;
    i.needsCompany = false;
    i.bodyHeight = 1.1f;
    i.bodyLength = 1.35f;
    i.bodyWidths = {0.4f, 0.45f};
    i.neckLength = 0.75f;
    i.proportions = {0.13f, 0.32f, 0.11f, 0.065f, 0.0f};
    i.figureFlag = 1;
    i.markings = {glm::vec3(0.9f, 0.88f, 0.84f), glm::vec3(0.42f, 0.42f, 0.42f)};
    i.palette = guanacoCoats;
    i.paletteSize = 3;
    return i;
  }();
  return species == 1 ? guanaco : alpaca;
}

std::string speciesName(std::uint8_t species) { return speciesInfo(species).name; }

float creatureHealth(const tuning::Table& tuning, std::uint8_t species) {
  const float fallback = species == 1 ? 70.0f : 40.0f;
  return std::max(1.0f, TuningSection{&tuning, speciesName(species) + "."}.get("health", fallback));
}

}  // namespace game
