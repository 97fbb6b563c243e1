#pragma once
// What each species is: the numbers tuning.txt can change (under "alpaca."
// and "guanaco.") and the fixed descriptor the rules, the prompts and the
// figures read.
#include <glm/vec3.hpp>
#include <array>
#include <cstdint>
#include <string>

#include "core/tuning.h"

namespace game {

struct SpeciesParams {
  float walkSpeed = 1.2f;       // m/s
  float runSpeed = 6.0f;        // m/s, in flight
  float followSpeed = 4.5f;     // m/s, behind a leader
  float fleeWalking = 6.0f;     // m: a walking player nearer than this scares it
  float fleeRunning = 25.0f;    // m: a running player nearer than this scares it
  float roamRadius = 6.0f;      // m round its home
  int fleecePerShear = 3;
  int fleeceExpeditions = 3;    // at least 1
  int packCapacity = 15;        // storable pieces its pack holds
  int adultExpeditions = 4;
  int gestationExpeditions = 3;  // at least 1
  int trustFeeds = 4;           // at least 1
  float feedGapHours = 1.0f;    // game hours between two feeds that count
  int starveDays = 4;           // at least 1
};

struct SpeciesInfo {
  const char* name = "alpaca";  // tuning prefix and shown name
  bool wild = false;            // lives in wild herds and can be tamed
  bool shearable = true;
  bool hasPack = true;
  bool draft = false;           // can work the whim
  bool needsCompany = true;     // fleece growth and conception need another animal near
  float bodyHeight = 0.9f;      // metres above the feet of labels, hit points and calls
  float bodyLength = 1.1f;
  std::array<float, 2> bodyWidths{0.42f, 0.42f};
  float neckLength = 0.62f;
  // Head, leg, tail and ear proportions of the figure, in the figure's order.
  std::array<float, 5> proportions{0.15f, 0.28f, 0.12f, 0.075f, 0.05f};
  int figureFlag = 0;  // turns on the first marking colour
  // A second marking of (0, 0, 0) stands for the coat darkened to 0.92.
  std::array<glm::vec3, 2> markings{glm::vec3(0.9f, 0.9f, 0.9f), glm::vec3(0.0f)};
  const glm::vec3* palette = nullptr;
  int paletteSize = 0;

  // The shown coat: entry (coat modulo the palette's size).
  glm::vec3 coatColour(std::uint8_t coat) const { return palette[coat % paletteSize]; }
};

// From "<species>.<key>" through a tuning section; missing keys take the
// defaults silently. The pack holds pack.capacity rounded for a guanaco,
// half of it for an alpaca, at least 1 either way.
SpeciesParams speciesParams(const tuning::Table& tuning, std::uint8_t species);
// Any species other than 1 (guanaco) is an alpaca.
const SpeciesInfo& speciesInfo(std::uint8_t species);
std::string speciesName(std::uint8_t species);
// "<species>.health", 40 for an alpaca and 70 for a guanaco, at least 1.
float creatureHealth(const tuning::Table& tuning, std::uint8_t species);

}  // namespace game
