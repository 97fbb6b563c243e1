/*
 * Turns walked distance into footstep sounds for the local player and the others. load fills one
 * list of takes per ground kind; tick then measures each walker's horizontal movement since the
 * last call and feeds it to that walker's StepTimer. When a timer reports a step, pick chooses a
 * take, which goes straight to the engine for the local player and through the place callback for
 * the others. Positions and carried distances persist between ticks.
 */
#include "audio/footsteps.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <random>

#include "audio/sound_files.h"
#include "audio/synth.h"
#include "game/game.h"
#include "platform/program_folder.h"

namespace audio {

const char* groundName(int kind) {
  static const char* const names[5] = {"grass", "leaves", "mud", "stone", "wood"};
  return kind >= 0 && kind < 5 ? names[kind] : "?";
}

const GaitInfo& gaitInfo(int gait) {
  static const GaitInfo table[3] = {{1.0f, 0.6f, 15.0f}, {1.4f, 0.9f, 25.0f}, {0.7f, 0.3f, 5.0f}};
  return table[gait >= 0 && gait < 3 ? gait : 0];
}

std::size_t FootstepSets::load(const std::string& folder, float peak, std::uint64_t maxTakes) {
  std::size_t total = 0;
  for (int kind = 0; kind < 5; ++kind) {
    const std::string path = folder + "/" + groundName(kind) + ".wav";
    // Engine::play hands the mixer a bare pointer to a take's samples, so the lists must not be
    // reloaded while a take may still be sounding.
    lists[kind].clear();
    Sound recording;
    if (!loadSound(path, recording) || recording.samples.empty()) {
      std::cerr << "footsteps: can't read " << path << "\n";
      continue;
    }
    for (Sound& take : splitTakes(recording, 0.12f, maxTakes)) {
      normalise(take, peak);
      lists[kind].push_back(std::move(take));
    }
    total += lists[kind].size();
  }
  return total;
}

const Sound& FootstepSets::pick(std::uint8_t kind) {
  const TakeList* list = &lists[kind % 5];
  if (list->empty()) {
    list = nullptr;
    // A ground without takes borrows the first list that has some.
    for (const TakeList& l : lists) {
      if (!l.empty()) {
        list = &l;
        break;
      }
    }
    if (!list) return silentSound();
  }
  if (list->size() == 1) return (*list)[0];
  const auto n = static_cast<std::uint32_t>(list->size());
  pickerState = pickerState * 1664525u + 1013904223u;
  // The offset from the last index lies between 1 and n - 1, so one list never plays the same take
  // twice running. With n = 4, last = 2 and a remainder of 1, the choice is (2 + 1 + 1) % 4 = 0.
  const std::uint32_t chosen = ((last % n) + 1u + ((pickerState >> 16) % (n - 1u))) % n;
  last = chosen;
  return (*list)[chosen];
}

bool FootstepSets::empty() const {
  return std::all_of(lists.begin(), lists.end(), [](const TakeList& l) { return l.empty(); });
}

float StepTimer::advance(float distance, bool moving, int gait, float largest) {
  // Written as a negated comparison so that a NaN distance also resets the timer. A jump beyond
  // the limit, such as a teleport, makes no step.
  if (!moving || !(distance <= largest)) {
    carried = 0.0f;
    return 0.0f;
  }
  const GaitInfo& g = gaitInfo(gait);
  carried += distance;
  const float step = stride * g.strideFactor;
  if (carried >= step) {
    carried -= step;
    // One call yields at most one step. With a step of 2, carrying 1.9 and moving 0.3 keeps 0.2
    // for the next; moving 3 leaves 2.9, which is dropped so no burst follows.
    if (carried > step) carried = 0.0f;
    return g.gain;
  }
  return 0.0f;
}

namespace {
float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

void Footsteps::tick(Engine& engine, const LocalWalker& local, const game::Game* game, const glm::vec3& eye,
                     std::int32_t frameCounter, float dt, float ownLevel, float othersLevel, const PlaceFn& place) {
  if (sets.empty()) return;
  ownLevel = std::clamp(ownLevel, 0.0f, 1.0f);
  othersLevel = std::clamp(othersLevel, 0.0f, 1.0f);

  // The local player.
  const float d = horizontalDistance(local.position, ownLast);
  // Updated even when no step is possible, so movement made meanwhile isn't counted later.
  ownLast = local.position;
  bool slotFree = false;
  if (game && game->localSlot >= 0 && game->localSlot < 6) {
    const game::Player& p = game->players[game->localSlot];
    slotFree = !p.down && p.carriedBy < 0;
  }
  const bool canStep = local.onGround && !local.holdingRope && !local.freeFlight && slotFree;
  const float speed = std::sqrt(local.velocity.x * local.velocity.x + local.velocity.z * local.velocity.z);
  const int gait = local.crouching ? Crouch : (speed > 5.3f ? Run : Walk);
  const float gain = own.advance(d, canStep, gait, 4.0f);
  if (gain > 0.0f) {
    // Seeded from the frame number alone, so the same frame gives the same pitch.
    std::mt19937 g(static_cast<std::uint32_t>(frameCounter) * 747796405u);
    const float pitch = 0.93f + 0.14000005f * synthUniform(g);
    const std::uint8_t ground = local.supportKind >= 0 ? Wood : (local.position.y < kUndergroundY ? Stone : Grass);
    engine.play(sets.pick(ground), gain * ownLevel, 0.0f, 0.0f, pitch);
  }

  // The other players, at their shown places.
  for (int slot = 0; slot < 6; ++slot) {
    const glm::vec3 pos = game ? game->players[slot].shownPosition : glm::vec3(0.0f);
    const float moved = horizontalDistance(pos, slotLast[slot]);
    slotLast[slot] = pos;
    if (!game) {
      slots[slot].carried = 0.0f;
      continue;
    }
    const game::Player& p = game->players[slot];
    if (!p.inUse || slot == game->localSlot || p.down || p.carriedBy >= 0 || p.ropeId != 0) {
      slots[slot].carried = 0.0f;
      continue;
    }
    // Speed comes from the shown movement: 0.12 in 0.02 s is 6, a run. The floor on dt prevents
    // division by zero.
    const int otherGait = p.crouched ? Crouch : (moved / std::max(dt, 0.001f) > 5.3f ? Run : Walk);
    const float otherGain = slots[slot].advance(moved, true, otherGait, 4.0f);
    // Range is tested after the timer advances, so a distant walker keeps its rhythm and unheard
    // steps don't use up a pick.
    if (otherGain > 0.0f && glm::length(eye - pos) <= gaitInfo(otherGait).range && place) {
      const std::uint8_t ground = pos.y < kUndergroundY ? Stone : Grass;
      place(sets.pick(ground), pos, otherGain * othersLevel, 1.0f);
    }
  }
}

std::string footstepsFolder() {
  const std::filesystem::path beside = platform::exeDir() / "data" / "footsteps";
  std::error_code ec;
  // The error_code overload doesn't throw; a failed check falls back to the source tree's data.
  if (std::filesystem::exists(beside, ec)) return beside.string();
  return (std::filesystem::path(ORVANE_SOURCE_DATA) / "footsteps").string();
}

}  // namespace audio
