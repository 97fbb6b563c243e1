// Players' bodies on the host, through the requests three players send:
// carrying a downed teammate and putting them down, reviving, getting up and
// giving up, the rescue timer with the stock's coal, the surface's revive
// timer and the Infirmary's, lifting a standing teammate, getting down, back
// to town, the health setter, and a slot that leaves.
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "creatures/creature_record.h"
#include "game_fixture.h"

namespace {

using game::ActionCode;
using game::ItemKind;
using game_test::HostGame;

// The cave floor of the tests: rock whose top is at y = -10 m, and the
// town's ground with its top at y = 0.
constexpr float kFloorY = -10.0f;
// Both points lie over the two rock slabs that Crew lays, so a body put down here has ground to
// land on. The surface line used by the timers is at y = -2, so kBelow counts as below it and
// kTown as the surface.
const glm::vec3 kBelow{4.0f, kFloorY, 4.0f};
const glm::vec3 kTown{4.0f, 0.0f, 4.0f};

// The host (slot 0, "HOST") and two miners (slots 1 and 2), all standing
// together on the cave floor with full health.
struct Crew : HostGame {
  Crew() : HostGame({1, 2}) {
    // Cells are half a metre wide, so the slabs run from -20 m to 20 m along x and z.
    for (int x = -40; x < 40; ++x) {
      for (int z = -40; z < 40; ++z) {
        // Cell -21 in y spans -10.5 m to -10 m, which puts its top face exactly on kFloorY. In the
        // same way cell -1 below gives ground whose top is y = 0.
        game.world.grid.setCell({x, static_cast<int>(2 * kFloorY) - 1, z}, game::makeCell(game::Material::Rock, 255));
        game.world.grid.setCell({x, -1, z}, game::makeCell(game::Material::Rock, 255));
      }
    }
    // The slots stand at x = 4, 4.5 and 5, so the furthest two are 1 m apart and within the 3 m
    // reach. Refusals in the tables therefore come from what a case changes, not from the starting
    // places.
    for (int slot = 0; slot < 3; ++slot) player(slot).position = kBelow + glm::vec3(0.5f * slot, 0.0f, 0.0f);
  }
  // The host's request goes straight into its own game, while the miners' requests arrive as
  // messages from their slots. A negative target writes no byte at all, which is how a request
  // with a missing payload is made.
  void send(int slot, ActionCode code, int target = -1) {
    net::Writer w = game::actionMessage(code);
    if (target >= 0) w.putU8(static_cast<std::uint8_t>(target));
    if (slot == 0) {
      game.submitAction(w);
    } else {
      fromSlot(slot, w);
    }
  }
  // Goes through the health setter rather than writing the down flag, so the announcement and the
  // dropping of a carried player happen as well.
  void knockDown(int slot) { game.setPlayerHealth(slot, 0.0f); }
  // Runs the host's updates for that long, in steps of 0.1 s.
  void run(float seconds) {
    // Rounds instead of truncating: a product such as 179.9 * 10 may land just under 1799 in
    // floating point, and truncation would then lose a step.
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 10.0f)); ++i) game.update(0.1f);
  }
  // Counts exact matches of the whole text, so a test can tell one announcement from a repeated
  // one and notice a wrong suffix.
  int said(const std::string& text) const {
    int n = 0;
    for (const game::Message& m : game.messages) n += m.text == text ? 1 : 0;
    return n;
  }
  // Finds the first left pack labelled with the player's name, or null when there is none. The
  // result points into the world's piles, so use it before piles are added or removed.
  const game::Pile* pileOf(const std::string& owner) const {
    for (const game::Pile& p : game.world.piles)
      if (p.leftPack && p.label == owner) return &p;
    return nullptr;
  }
};

// Each row starts with slot 1 down, applies its own change and lets slot 2 ask. The reach is
// inclusive: 3 m is taken and 3.01 m is refused. Target 255 matters because as a signed byte it
// would be -1, the value that stands for nobody.
TEST(Carrying, ACarryIsTakenOnlyWhenEveryCheckHolds) {
  struct Case {
    const char* what;
    std::function<void(Crew&)> setUp;
    int target;  // -1: no payload at all
    bool carried;
  };
  const Case cases[] = {
      {"a downed teammate beside him", [](Crew&) {}, 1, true},
      {"exactly 3 m away", [](Crew& c) { c.player(1).position = c.player(2).position + glm::vec3(3, 0, 0); }, 1, true},
      {"just over 3 m away", [](Crew& c) { c.player(1).position = c.player(2).position + glm::vec3(3.01f, 0, 0); }, 1,
       false},
      {"himself", [](Crew&) {}, 2, false},
      {"a slot past the last", [](Crew&) {}, 6, false},
      {"the byte 255", [](Crew&) {}, 255, false},
      {"an empty slot", [](Crew&) {}, 3, false},
      {"a teammate who is up", [](Crew& c) { c.game.players[1].down = 0; }, 1, false},
      {"one the host carries already", [](Crew& c) { c.send(0, ActionCode::Carry, 1); }, 1, false},
      {"while carrying another",
       [](Crew& c) {
         // The host goes down and is picked up by slot 2, so its carrying link is already taken
         // when the tested request for slot 1 arrives.
         c.knockDown(0);
         c.send(2, ActionCode::Carry, 0);
       },
       1, false},
      {"no slot in the request", [](Crew&) {}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crew crew;
    crew.knockDown(1);
    c.setUp(crew);
    // Read after the set-up, because in the row where the host already carries slot 1 the link is
    // 0 rather than -1. A refusal must leave whichever value was there.
    const int carrierBefore = crew.player(1).carriedBy;
    crew.send(2, ActionCode::Carry, c.target);
    if (c.carried) {
      EXPECT_EQ(crew.player(1).carriedBy, 2);
      EXPECT_EQ(crew.player(2).carrying, 1);
      EXPECT_EQ(crew.said("MINER 2 carries MINER 1"), 1);
    } else {
      EXPECT_EQ(crew.player(1).carriedBy, carrierBefore);
      EXPECT_EQ(crew.said("MINER 2 carries MINER 1"), 0);
    }
  }
}

TEST(Carrying, ACarriedPlayersPackStaysWhereTheyLayAndTheyRideOnTheBack) {
  Crew crew;
  crew.player(1).pack[ItemKind::Coal] = 3;
  crew.player(1).pack[ItemKind::Rope] = 1;
  // Kept from before the carry, since the pile has to stay at this spot while the player's own
  // position moves with the carrier.
  const glm::vec3 lay = crew.player(1).position;
  crew.knockDown(1);
  crew.send(2, ActionCode::Carry, 1);
  const game::Pile* left = crew.pileOf("MINER 1");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->contents[ItemKind::Coal], 3);
  EXPECT_EQ(left->contents[ItemKind::Rope], 1);
  EXPECT_EQ(left->position, glm::vec3(lay.x, kFloorY, lay.z));
  EXPECT_TRUE(crew.player(1).pack.empty());

  // Carried off, they ride 0.3 m behind the carrier's facing and 0.25 m up.
  crew.player(2).yaw = 1.0f;
  // At yaw 0 a player faces -z, so behind them is +(sin, cos). With yaw 1 the offset is about
  // (0.25, 0.25, 0.16), which takes the carrier's (5, -10, 4) to a riding place near (5.25, -9.75,
  // 4.16).
  crew.game.update(0.1f);
  const glm::vec3 back = crew.player(2).position + glm::vec3(0.3f * std::sin(1.0f), 0.25f, 0.3f * std::cos(1.0f));
  EXPECT_NEAR(glm::length(crew.player(1).position - back), 0.0f, 1e-5f);

  // Put down, they lie on the floor under the carrier; without a pack no
  // second pile is made.
  crew.player(2).position = kBelow + glm::vec3(2, 1.2f, 2);
  // No update runs between moving the carrier and this request, so the landing place has to come
  // from the carrier's present position, not from where the rider was last placed. The carrier is
  // 1.2 m up, and the body still ends at floor height.
  crew.send(2, ActionCode::PutDown);
  EXPECT_EQ(crew.player(1).carriedBy, -1);
  EXPECT_EQ(crew.player(2).carrying, -1);
  EXPECT_EQ(crew.player(1).position, glm::vec3(kBelow.x + 2, kFloorY, kBelow.z + 2));
  // The host at (4, 4) is about 2.83 m from the body at (6, 6), just inside the reach. The pack
  // was emptied by the first carry, so the pile count stays at 1.
  crew.send(0, ActionCode::Carry, 1);
  EXPECT_EQ(crew.game.world.piles.size(), 1u);
  // Putting down nobody changes nothing.
  crew.send(2, ActionCode::PutDown);
  // Slot 1 now rides on the host, so a put-down from slot 2, who carries nobody, must not break a
  // link that belongs to someone else.
  EXPECT_EQ(crew.player(1).carriedBy, 0);
}

// Being carried rules out a revive unless the reviver is the carrier. In the far row slot 1 moves
// to x = 8.5, 3.5 m from slot 2 at x = 5.
TEST(Carrying, ARevivePackIsSpentOnlyOnADownedTeammateInReach) {
  struct Case {
    const char* what;
    std::function<void(Crew&)> setUp;
    bool revived;
  };
  const Case cases[] = {
      {"beside him", [](Crew&) {}, true},
      {"the one he carries",
       [](Crew& c) {
         c.send(2, ActionCode::Carry, 1);
         // The update puts the body on the carrier's back, 0.25 m up, so the later check of its
         // height shows that the revive brings it down to the floor.
         c.game.update(0.1f);
       },
       true},
      {"without a revive pack", [](Crew& c) { c.player(2).pack[ItemKind::RevivePack] = 0; }, false},
      {"a teammate who is up", [](Crew& c) { c.game.players[1].down = 0; }, false},
      {"carried by the host", [](Crew& c) { c.send(0, ActionCode::Carry, 1); }, false},
      {"too far", [](Crew& c) { c.player(1).position.x += 4.0f; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crew crew;
    crew.player(2).pack[ItemKind::RevivePack] = 2;
    crew.knockDown(1);
    c.setUp(crew);
    // Taken after the set-up because one row removes the packs; a refusal is then compared with 0
    // instead of 2.
    const auto packs = crew.player(2).pack[ItemKind::RevivePack];
    const int downBefore = crew.player(1).down;
    crew.send(2, ActionCode::Revive, 1);
    // In the row where the teammate is already up, the flag is 0 both before and after. There the
    // unchanged pack count and the absent message are what show the refusal.
    EXPECT_EQ(crew.player(1).down, c.revived ? 0 : downBefore);
    if (!c.revived) {
      EXPECT_EQ(crew.player(2).pack[ItemKind::RevivePack], packs);
    }
    EXPECT_EQ(crew.said("MINER 2 revived MINER 1"), c.revived ? 1 : 0);
    if (!c.revived) continue;
    EXPECT_EQ(crew.player(2).pack[ItemKind::RevivePack], packs - 1);
    EXPECT_FLOAT_EQ(crew.player(1).health, 50.0f);
    EXPECT_EQ(crew.player(1).carriedBy, -1);
    EXPECT_EQ(crew.player(2).carrying, -1);
    EXPECT_EQ(crew.player(1).position.y, kFloorY) << "on the floor, not on the back";
  }
}

TEST(Rescue, ADownedPlayerBelowIsBroughtUpAfter180sAndTheStockPaysCoal) {
  struct Case {
    const char* what;
    int packCoal;
    int stockCoal;
    const char* message;
    bool news;
  };
  // The fee is 3 coal or whatever the stock holds: 5 becomes 2, 2 becomes 0 and 0 stays 0. The
  // message leaves out the parts that do not apply, and with neither a pack nor coal lost it is
  // not added to the town's notes.
  const Case cases[] = {
      {"a pack and plenty of coal", 4, 5, "MINER 1 rescued \xB7 pack left below \xB7 -3 coal", true},
      {"an empty pack, two coal in the stock", 0, 2, "MINER 1 rescued \xB7 -2 coal", true},
      {"an empty pack and no coal", 0, 0, "MINER 1 rescued", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crew crew;
    crew.game.world.town.stock[ItemKind::Coal] = static_cast<std::uint16_t>(c.stockCoal);
    crew.player(1).pack[ItemKind::Coal] = static_cast<std::uint16_t>(c.packCoal);
    crew.knockDown(1);
    // This makes 1799 steps, and the next run adds two more, ending at 180.1 s. The limit is thus
    // crossed with a step to spare for rounding in the summed timer.
    crew.run(179.9f);
    EXPECT_EQ(crew.player(1).down, 1) << "still waiting";
    crew.run(0.2f);
    EXPECT_EQ(crew.player(1).down, 0);
    EXPECT_EQ(crew.player(1).position, game::spawnPoint(1));
    EXPECT_FLOAT_EQ(crew.player(1).health, 25.0f);
    EXPECT_EQ(crew.said(c.message), 1);
    EXPECT_EQ(crew.game.world.town.stock[ItemKind::Coal], c.stockCoal - std::min(c.stockCoal, 3));
    // An empty pack must not leave an empty pile behind, so a pile is expected only where the row
    // put coal in the pack.
    EXPECT_EQ(crew.pileOf("MINER 1") != nullptr, c.packCoal > 0);
    EXPECT_TRUE(crew.player(1).pack.empty());
    const auto& notes = crew.game.world.town.notes;
    EXPECT_EQ(!notes.empty() && notes.back() == c.message, c.news);
  }
}

TEST(Rescue, ACarriedPlayerIsNeitherRescuedNorRevivedAndBothTimersHold) {
  Crew crew;
  crew.knockDown(1);
  crew.run(100.0f);
  EXPECT_NEAR(crew.player(1).rescueTimer, 100.0f, 0.01f);
  crew.send(2, ActionCode::Carry, 1);
  // With the first 100 s this makes 200 s down, beyond the 180 s limit. Had the timer run on
  // during the carry, the player would be in town by now.
  crew.run(100.0f);
  EXPECT_EQ(crew.player(1).down, 1);
  EXPECT_NEAR(crew.player(1).rescueTimer, 100.0f, 0.01f);
  // Carried up to the town, they neither get up nor count on.
  crew.player(2).position = kTown;
  // 30 s is longer than the 20 s revive time, so a timer that ran while the player was carried
  // would already have put them on their feet.
  crew.run(30.0f);
  EXPECT_EQ(crew.player(1).down, 1);
  EXPECT_FLOAT_EQ(crew.player(1).reviveTimer, 0.0f);
  // Put down on the surface, the revive timer starts.
  crew.send(2, ActionCode::PutDown);
  // The full 20 s is needed from the put-down on, as the revive timer was still 0. Health of 50
  // tells this ending from a rescue, which gives 25.
  crew.run(20.1f);
  EXPECT_EQ(crew.player(1).down, 0);
  EXPECT_EQ(crew.said("MINER 1 is back on their feet"), 1);
  EXPECT_FLOAT_EQ(crew.player(1).health, 50.0f);
}

TEST(Revive, OnTheSurfaceADownedPlayerGetsUpAfter20sOr7sWithAnInfirmary) {
  for (const bool infirmary : {false, true}) {
    SCOPED_TRACE(infirmary ? "with an Infirmary" : "without");
    Crew crew;
    if (infirmary) {
      town::Site site;
      site.building = static_cast<std::uint8_t>(town::Building::Infirmary);
      // The site has to be entered as finished for this case; the wait then drops from 20 s to 7
      // s.
      site.finished = true;
      crew.game.world.town.sites.push_back(site);
    }
    const float wait = infirmary ? 7.0f : 20.0f;
    EXPECT_NEAR(crew.game.reviveSeconds(), wait, 1e-5f);
    // Exactly at the surface line counts as the surface.
    crew.player(1).position = glm::vec3(4, -2.0f, 4);
    crew.knockDown(1);
    // Stops two steps short of the wait, at 19.8 s or 6.8 s. The following three steps then carry
    // the timer past it.
    crew.run(wait - 0.2f);
    EXPECT_EQ(crew.player(1).down, 1);
    crew.run(0.3f);
    EXPECT_EQ(crew.player(1).down, 0);
    EXPECT_FLOAT_EQ(crew.player(1).health, 50.0f);
    EXPECT_EQ(crew.player(1).position, glm::vec3(4, -2.0f, 4)) << "they get up where they lie";
    // On the surface only the revive timer counts. If the rescue timer ran too, time spent here
    // would shorten a later wait below.
    EXPECT_FLOAT_EQ(crew.player(1).rescueTimer, 0.0f);
  }
}

// The -2 m line decides which way the request goes: y = -1 gives the weak start, y = -3 a rescue.
// Neither waits for a timer, and both end at the slot's own spawn point.
TEST(GetUp, OnTheSurfaceTheyGetUpWeakAtTheirStartAndBelowTheyAreRescued) {
  Crew crew;
  crew.player(1).position = glm::vec3(4, -1.0f, 4);
  crew.knockDown(1);
  crew.send(1, ActionCode::GetUp);
  EXPECT_EQ(crew.player(1).down, 0);
  EXPECT_FLOAT_EQ(crew.player(1).health, 25.0f);
  EXPECT_EQ(crew.player(1).position, game::spawnPoint(1));
  EXPECT_EQ(crew.said("MINER 1 is up (weak)"), 1);

  crew.player(2).position = glm::vec3(4, -3.0f, 4);
  crew.knockDown(2);
  crew.send(2, ActionCode::GetUp);
  EXPECT_EQ(crew.player(2).down, 0);
  EXPECT_EQ(crew.player(2).position, game::spawnPoint(2));
  EXPECT_EQ(crew.said("MINER 2 rescued"), 1);
  // A player who is up asks for nothing.
  crew.send(2, ActionCode::GetUp);
  EXPECT_EQ(crew.said("MINER 2 rescued"), 1);
}

TEST(Lifting, TheFirstOfTwoLiftersCarriesAndTheOtherLetsGo) {
  Crew crew;
  crew.send(1, ActionCode::HoldStart, 0);
  crew.run(1.0f);
  crew.send(2, ActionCode::HoldStart, 0);
  EXPECT_EQ(crew.player(2).liftTarget, 0);
  // A lift takes 8 s of holding, so one second gives 1/8. Slot 2's hold on the same player is
  // accepted, but it starts a second later.
  EXPECT_NEAR(crew.game.carryProgress(1), 1.0f / 8.0f, 1e-4f);
  crew.run(6.9f);
  EXPECT_EQ(crew.player(0).carriedBy, -1);
  // The two runs bring slot 1 to 7.9 s and then 8.1 s, while slot 2 has only reached 7.1 s. Slot 1
  // therefore finishes first, and slot 2's hold has to be cleared since its target is now carried.
  crew.run(0.2f);
  EXPECT_EQ(crew.player(0).carriedBy, 1);
  EXPECT_EQ(crew.player(1).carrying, 0);
  EXPECT_EQ(crew.player(1).liftTarget, -1);
  EXPECT_EQ(crew.player(2).liftTarget, -1) << "cancelled in the same tick";
  EXPECT_FLOAT_EQ(crew.player(2).liftHold, 0.0f);
  EXPECT_EQ(crew.said("MINER 1 carries HOST"), 1);

  // A lifted player gets down under the carrier, who carries nobody then.
  crew.player(1).position = kBelow + glm::vec3(-2, 0.5f, 0);
  crew.send(0, ActionCode::GetDown);
  EXPECT_EQ(crew.player(0).carriedBy, -1);
  EXPECT_EQ(crew.player(1).carrying, -1);
  EXPECT_EQ(crew.player(0).position, glm::vec3(kBelow.x - 2, kFloorY, kBelow.z));
  EXPECT_EQ(crew.said("HOST got down"), 1);
}

// A hold is checked again after it has been accepted: the request sets the target, the row changes
// something, and a single tick must drop the lift and zero its hold time.
TEST(Lifting, ALiftIsRefusedOrDroppedWhenTheTwoAreNotBothFreeAndClose) {
  struct Case {
    const char* what;
    std::function<void(Crew&)> change;  // after the request, before the tick
    bool started;
    bool kept;
  };
  const Case cases[] = {
      {"held on", [](Crew&) {}, true, true},
      {"walked 3.5 m apart", [](Crew& c) { c.player(0).position.x += 4.0f; }, true, false},
      {"the lifted one went down", [](Crew& c) { c.knockDown(0); }, true, false},
      {"the lifter started carrying",
       [](Crew& c) {
         // Carrying a downed teammate is allowed during a hold, but one player cannot do both, so
         // the lift gives way to the carry.
         c.knockDown(2);
         c.send(1, ActionCode::Carry, 2);
       },
       true, false},
      {"let go", [](Crew& c) { c.send(1, ActionCode::HoldEnd); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crew crew;
    crew.send(1, ActionCode::HoldStart, 0);
    EXPECT_EQ(crew.player(1).liftTarget == 0, c.started);
    c.change(crew);
    crew.game.update(0.1f);
    EXPECT_EQ(crew.player(1).liftTarget == 0, c.kept);
    if (!c.kept) {
      EXPECT_FLOAT_EQ(crew.player(1).liftHold, 0.0f);
    }
  }
  // Refused at once: a downed, carried or far teammate, and oneself.
  Crew crew;
  crew.knockDown(2);
  crew.send(1, ActionCode::HoldStart, 2);
  crew.send(1, ActionCode::HoldStart, 1);
  // This puts the host at x = 8 and slot 1 at x = 4.5, 3.5 m apart and so out of reach.
  crew.player(0).position.x += 4.0f;
  crew.send(1, ActionCode::HoldStart, 0);
  EXPECT_EQ(crew.player(1).liftTarget, -1);
}

TEST(BackToTown, BelowItIsARescueAndOnTheSurfaceAWalkToTheStart) {
  Crew crew;
  crew.player(1).pack[ItemKind::Iron] = 2;
  crew.send(1, ActionCode::BackToTown);
  // The move happens with the request itself; no update runs in between and no timer is involved.
  EXPECT_EQ(crew.player(1).position, game::spawnPoint(1));
  EXPECT_EQ(crew.said("MINER 1 went back to town \xB7 pack left below"), 1);
  ASSERT_NE(crew.pileOf("MINER 1"), nullptr);

  crew.player(2).position = kTown;
  // The rope link has to be cleared along with the move, or the player would stand in town still
  // attached to a rope elsewhere.
  crew.player(2).ropeId = 4;
  crew.send(2, ActionCode::BackToTown);
  EXPECT_EQ(crew.player(2).position, game::spawnPoint(2));
  EXPECT_EQ(crew.player(2).ropeId, 0);
  // A carried player's request is not taken; his get-down is.
  crew.send(1, ActionCode::HoldStart, 2);
  // Just over the 8 s of a lift. The assertion after it matters, because without a carry the
  // refusal below would not be tested.
  crew.run(8.1f);
  ASSERT_EQ(crew.player(2).carriedBy, 1);
  const glm::vec3 riding = crew.player(2).position;
  crew.send(2, ActionCode::BackToTown);
  EXPECT_EQ(crew.player(2).position, riding);
}

TEST(Health, TheSetterClampsHonoursInvincibilityAndPutsDownOnce) {
  Crew crew;
  // Comparisons with NaN are false, so an ordinary clamp cannot be relied on to catch it. Infinity
  // is ignored too, not clamped to full health.
  crew.game.setPlayerHealth(1, std::numeric_limits<float>::quiet_NaN());
  crew.game.setPlayerHealth(1, std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(crew.player(1).health, 100.0f) << "values that are not finite are ignored";
  crew.game.setPlayerHealth(1, 250.0f);
  EXPECT_FLOAT_EQ(crew.player(1).health, 100.0f);

  crew.player(2).invincible = 1;
  // Written directly, because the setter refuses to lower an invincible player's health and would
  // leave it at 100.
  crew.player(2).health = 40.0f;
  crew.game.setPlayerHealth(2, 0.0f);
  EXPECT_FLOAT_EQ(crew.player(2).health, 40.0f);
  crew.game.setPlayerHealth(2, 60.0f);
  EXPECT_FLOAT_EQ(crew.player(2).health, 60.0f) << "an invincible player still heals";

  // A carrier who goes down drops the carried player where they are.
  crew.knockDown(0);
  crew.send(1, ActionCode::Carry, 0);
  // A value below zero is clamped to 0 and still counts as going down. The drop frees both ends of
  // the carry link, but the passenger stays down.
  crew.game.setPlayerHealth(1, -5.0f);
  EXPECT_EQ(crew.player(1).down, 1);
  EXPECT_FLOAT_EQ(crew.player(1).health, 0.0f);
  EXPECT_EQ(crew.player(1).carrying, -1);
  EXPECT_EQ(crew.player(0).carriedBy, -1);
  EXPECT_EQ(crew.player(0).down, 1);
  EXPECT_EQ(crew.said("MINER 1 is down!"), 1);
  // A nonzero timer makes a restart visible: a second hit on a player already down must neither
  // announce again nor put the timer back to 0.
  crew.player(1).reviveTimer = 3.0f;
  crew.game.setPlayerHealth(1, 0.0f);
  EXPECT_EQ(crew.said("MINER 1 is down!"), 1) << "announced once";
  EXPECT_FLOAT_EQ(crew.player(1).reviveTimer, 3.0f);
}

TEST(Falls, OnlySoundHeightsBeyondTheSafeHeightHurt) {
  struct Case {
    float height;
    float health;
  };
  // The loss is 9 health for each metre beyond 4.5 m: 7 m costs 2.5 * 9 = 22.5 and 10 m costs 5.5
  // * 9 = 49.5. Negative and non-finite heights change nothing.
  const Case cases[] = {{4.5f, 100.0f},
                        {7.0f, 77.5f},
                        {10.0f, 50.5f},
                        {-20.0f, 100.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 100.0f},
                        {std::numeric_limits<float>::infinity(), 100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Crew crew;
    // The height comes from the player's own message, so the host has to judge the number before
    // it turns it into damage.
    net::Writer w = game::actionMessage(ActionCode::FallLanded);
    w.putF32(c.height);
    crew.fromSlot(1, w);
    EXPECT_FLOAT_EQ(crew.player(1).health, c.health);
  }
}

TEST(Leaving, ASlotThatLeavesLeavesNothingPointingAtIt) {
  Crew crew;
  // Slot 2 carries slot 1, the host is lifting slot 2, slot 2 leads an
  // animal and has pieces flying into its pack.
  crew.knockDown(1);
  crew.send(2, ActionCode::Carry, 1);
  // Set directly and not followed by an update, so the link is still there when the player leaves
  // and the leave itself has to cut it.
  crew.player(0).liftTarget = 2;
  crew.player(0).liftHold = 3.0f;
  game::Creature led;
  led.id = 77;
  led.state = static_cast<std::uint8_t>(game::CreatureState::Led);
  led.leader = 2;
  led.position = glm::vec3(5, kFloorY, 6);
  crew.game.world.creatures.push_back(led);
  game::Pile flying;
  flying.id = 90;
  flying.ownerSlot = 2;
  flying.contents[ItemKind::Coal] = 10;
  crew.game.world.piles.push_back(flying);

  crew.game.playerLeft(2);
  EXPECT_EQ(crew.player(2).inUse, 0);
  EXPECT_EQ(crew.player(1).carriedBy, -1);
  EXPECT_EQ(crew.player(0).liftTarget, -1);
  EXPECT_FLOAT_EQ(crew.player(0).liftHold, 0.0f);
  const game::Creature& animal = crew.game.world.creatures.back();
  EXPECT_EQ(animal.leader, -1);
  EXPECT_EQ(animal.state, static_cast<std::uint8_t>(game::CreatureState::Roaming));
  // Home becomes the place where the animal was left, so it roams there and not round some earlier
  // home.
  EXPECT_EQ(animal.home, led.position);
  // 255 marks a pile with no owner. Left at 2, the coal would be on its way to whoever takes the
  // slot next.
  EXPECT_EQ(crew.game.world.piles.back().ownerSlot, 255);

  // Whoever takes the slot next starts clean, with all the pack room.
  crew.hello(2, "NEWCOMER");
  EXPECT_EQ(crew.player(2).carrying, -1);
  // Full room shows that neither the former player's pack nor the 10 coal that was flying to slot
  // 2 counts against the newcomer.
  EXPECT_EQ(crew.game.packRoom(2), crew.game.packCapacity());
  crew.game.update(0.1f);
  EXPECT_EQ(crew.player(1).carriedBy, -1) << "the newcomer carries nobody";
  EXPECT_EQ(crew.player(1).down, 1);
}

TEST(Leaving, APeerThatAppliesTheLeaveCutsTheSameLinks) {
  game_test::ClientGame client;
  Crew crew;
  // The client needs the host's world before the event, since the leave is applied to players it
  // already knows.
  ASSERT_TRUE(client.receive(crew.game.buildWorldMessage(1)));
  // The links come with the periodic state; here they are set as it would.
  client.game.players[1].carriedBy = 2;
  client.game.players[2].carrying = 1;
  client.game.players[0].liftTarget = 2;
  net::Writer w = game::eventMessage(game::EventCode::PlayerLeft);
  w.putU8(2);
  client.receive(w);
  // The event carries just the slot number, so the peer has to work out for itself which carry and
  // lift links point at that slot.
  EXPECT_EQ(client.game.players[2].inUse, 0);
  EXPECT_EQ(client.game.players[1].carriedBy, -1);
  EXPECT_EQ(client.game.players[0].liftTarget, -1);
}

}  // namespace
