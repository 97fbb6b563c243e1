/*
 * Pure calculations that turn a blow into damage and injury and decide who may strike back or be
 * struck, changing nothing themselves.
 */
#include "creatures/combat.h"

#include <algorithm>
#include <cmath>

namespace game {

float blowDamage(const tuning::Table& tuning, int pickaxeTier) {
  return tuning.get("combat.blow_damage", 20.0f) * (1.0f + 0.25f * static_cast<float>(std::max(pickaxeTier - 1, 0)));
}

// With damage 20 and health 100 the share is 51, so injury 230 ends at 255, not 281. Health under
// 1 counts as 1, and a non-finite share leaves the injury as it was.
std::uint8_t injuryAfterBlow(std::uint8_t injury, float damage, float health) {
  const double share = std::round(static_cast<double>(damage) / std::max(static_cast<double>(health), 1.0) * 255.0);
  if (!std::isfinite(share)) return injury;
  return static_cast<std::uint8_t>(std::clamp(static_cast<double>(injury) + share, 0.0, 255.0));
}

bool fightsBackWhenStruck(const Creature& c, std::int32_t expedition, const SpeciesParams& params) {
  if (!c.male || c.species != static_cast<std::uint8_t>(Species::Guanaco)) return false;
  // A negative birth expedition counts as 0, and 64-bit subtraction cannot overflow.
  const std::int64_t born = std::max<std::int32_t>(c.birthExpedition, 0);
  return static_cast<std::int64_t>(expedition) - born >= params.adultExpeditions;
}

bool strikablePlayerName(const std::string& name) {
  static const char kName[] = "pemblor";
  if (name.size() != sizeof kName - 1) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != kName[i]) return false;
  }
  return true;
}

}  // namespace game
