#pragma once
// The numbers of a blow at a being: how hard a player strikes with the
// town's tools, how a blow turns into injury (0 unhurt .. 255 dead), who
// strikes back, and the one player name that can be hurt by another. The
// host's handling of blows and the panic that follows are in
// game/combat_actions.cpp.
#include <cstdint>
#include <string>

#include "core/tuning.h"
#include "creatures/creature_record.h"
#include "creatures/species.h"

namespace game {

// Target kinds of a blow (action 56, event 40).
enum class BlowTarget : std::uint8_t { Animal = 0, Trader = 1, Player = 2 };

// A blow reaches 1 m past the player's reach, and 2.5 m up or down.
inline constexpr float kBlowReachExtra = 1.0f;
inline constexpr float kBlowHeightReach = 2.5f;
// A trader this badly hurt no longer strikes back.
inline constexpr std::uint8_t kTraderFleesAtInjury = 170;
// Where a trader and a player are struck: this high above the feet.
inline constexpr float kPersonBlowHeight = 1.4f;
// A striking being reaches this far, and its attacker escapes it this far
// above or below.
inline constexpr float kStrikeReach = 1.3f;
inline constexpr float kPanicHeightLimit = 3.0f;

// combat.blow_damage (20), 1.25 times with steel pickaxes (tier 2), 1.5
// times with tempered steel (tier 3).
float blowDamage(const tuning::Table& tuning, int pickaxeTier);
// The injury after a blow of `damage` on a being of `health`: the share of
// 255 it takes, rounded to nearest, added and held at 255.
std::uint8_t injuryAfterBlow(std::uint8_t injury, float damage, float health);
// A grown male guanaco turns on its attacker; every other animal flees.
bool fightsBackWhenStruck(const Creature& c, std::int32_t expedition, const SpeciesParams& params);
// Only a player of this one name, in any case, can be struck by another.
bool strikablePlayerName(const std::string& name);

}  // namespace game
