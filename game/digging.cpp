// Digging on the host: the dig and swing requests, one blow's wear and its
// events, the ore a blow breaks loose and where it flies, and the pace that
// keeps every player's blows in step with a swing.
//
// [SECTION] Numbers from the tuning
// [SECTION] Requests
// [SECTION] One blow
// [SECTION] Chunks and ore drops
#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "core/random.h"
#include "game/game.h"
#include "player/items.h"
#include "town/trees.h"

namespace game {
namespace {

// The integer part of x + 0.5, kept inside the int range.
int roundHalfUp(float x) {
  // Turning NaN or a value beyond the int range into an int is undefined, hence this test and the
  // clamp. 1.5 gives 2 and 2.4 gives 2; the cast cuts towards zero, so -1.2 gives 0.
  if (!std::isfinite(x)) return 0;
  return static_cast<int>(std::clamp(x + 0.5f, -1.0e9f, 1.0e9f));
}

// The kinds are item numbers, the same ones finishWorkBlow and oreItemOf use.
const char* chunkKeyOf(int kind) {
  switch (kind) {
    case 1: return "chunk.coal";
    case 2: return "chunk.iron";
    case 3: return "chunk.glass";
    case 6: return "chunk.wood";
    case 9: return "chunk.hay";
    default: return "chunk.other";
  }
}

// Zero means the material holds no ore; dig relies on that to skip the drop.
int oreItemOf(std::uint8_t material) {
  switch (material) {
    case 4: return 1;  // coal
    case 5: return 2;  // iron
    case 7: return 3;  // ancient glass
    default: return 0;
  }
}

glm::vec3 unitOr(const glm::vec3& v, const glm::vec3& fallback) {
  // A vector of a centimetre or less has no dependable direction, and dividing by its length could
  // give NaN, so the fallback is used.
  const float len = glm::length(v);
  return len > 0.01f && std::isfinite(len) ? v / len : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Numbers from the tuning
// ---------------------------------------------------------------------------

float Game::digSwingSeconds() const {
  // Most pace checks here allow a blow after 0.7 of this time: 0.28 s at the default. The floor of
  // 0.1 s keeps a zero in the table from lifting the limit.
  const float s = tuning ? tuning->get("dig.swing_seconds", 0.4f) : 0.4f;
  return std::isfinite(s) ? std::max(s, 0.1f) : 0.4f;
}

float Game::hardness(std::uint8_t material) const {
  const char* key = hardnessKey(material);
  const float h = key[0] != '\0' && tuning ? tuning->get(key, 2.5f) : 2.5f;
  // The floor keeps the wear a cell needs above zero, since dig divides by it to get the progress.
  return std::isfinite(h) ? std::max(h, 0.01f) : 2.5f;
}

float Game::toolPower() const { return tuning ? game::toolPower(world.town, *tuning) : 0.14f; }
float Game::chopPower() const { return tuning ? game::chopPower(world.town, *tuning) : 0.28f; }

int Game::chunkCountMin(int kind) const {
  const float v = tuning ? tuning->get(std::string(chunkKeyOf(kind)) + ".min", 1.0f) : 1.0f;
  return std::max(roundHalfUp(v), 1);
}

int Game::chunkYieldMax(int kind) const {
  const float v = tuning ? tuning->get(std::string(chunkKeyOf(kind)) + ".max", 1.0f) : 1.0f;
  // Never below the minimum, so the span drawn from in chunksBrokenOff is at least 1.
  return std::max(roundHalfUp(v), chunkCountMin(kind));
}

void Game::pebbleRange(const glm::ivec3& cell, int& min, int& max) const {
  // Grade 1 is the edge of a vein and 3 its core; any other value counts as flank. The defaults
  // are 0 to 1 pebbles at the edge, 1 in the flank and 2 in the core.
  const int grade = world.grid.oreYield(cell);
  const char* key = grade == 1 ? "pebbles.edge" : grade == 3 ? "pebbles.core" : "pebbles.flank";
  const float minDefault = grade == 1 ? 0.0f : grade == 3 ? 2.0f : 1.0f;
  const float maxDefault = grade == 3 ? 2.0f : 1.0f;
  const std::string k(key);
  min = std::max(roundHalfUp(tuning ? tuning->get(k + ".min", minDefault) : minDefault), 0);
  // Keeping max at or above min matters to dropChunks, which takes a remainder by max - min + 1
  // and would otherwise divide by zero.
  max = std::max(roundHalfUp(tuning ? tuning->get(k + ".max", maxDefault) : maxDefault), min);
}

std::uint64_t Game::nextRandom() {
  // The state itself only advances by a fixed step; mix64 turns it into the scattered value. All
  // draws share this one state, so an added or removed draw shifts those that follow.
  random += kGolden;
  return mix64(random);
}

// The top 24 bits over 2^24 give 0 up to just under 1. A float holds 24 bits exactly, so the
// result cannot round up to 1.
float Game::nextRandomFraction() { return static_cast<float>(nextRandom() >> 40) * (1.0f / 16777216.0f); }

// ---------------------------------------------------------------------------
// [SECTION] Requests
// ---------------------------------------------------------------------------

bool Game::blowPaceAllows(std::uint8_t code, int slot) {
  if (!validSlot(slot)) return false;
  Player& p = players[slot];
  if (code == static_cast<std::uint8_t>(ActionCode::CreatureBlow)) {
    // The time is stored only for an accepted blow, so requests that come too early do not push
    // the next one back.
    if (clock - p.lastBeingBlow < 0.7 * digSwingSeconds()) return false;
    p.lastBeingBlow = clock;
    return true;
  }
  if (code == static_cast<std::uint8_t>(ActionCode::GuardianBlow)) {
    // The client strikes a weak point once per cool-down; the same 0.7
    // allowance as a swing's covers the network's jitter.
    const float cooldown = tuning ? tuning->get("boss.hit_cooldown", 0.6f) : 0.6f;
    // At the default cool-down of 0.6 s a blow is let through after 0.42 s.
    if (clock - p.lastWeakPointBlow < 0.7 * static_cast<double>(std::isfinite(cooldown) ? cooldown : 0.6f)) {
      return false;
    }
    p.lastWeakPointBlow = clock;
    return true;
  }
  // Other codes are not paced here; swings, digs, chopping and hay cutting check their own times.
  return true;
}

// True means that the code belongs to digging, even when the request was refused; false leaves it
// to another handler. The slot must already be valid, as it indexes the players at once.
bool Game::handleDiggingAction(std::uint8_t code, int slot, net::Reader& reader) {
  Player& p = players[slot];
  const double pace = 0.7 * digSwingSeconds();
  if (code == static_cast<std::uint8_t>(ActionCode::Swing)) {
    // A swing has its own clock, apart from lastDig, so showing the swing does not use up the dig
    // that comes with it.
    if (clock - p.lastSwing < pace) return true;
    p.lastSwing = clock;
    net::Writer w = eventMessage(EventCode::ToolSwing);
    w.putU8(static_cast<std::uint8_t>(slot));
    broadcastEvent(w);
    return true;
  }
  if (code == static_cast<std::uint8_t>(ActionCode::GuardianBlow)) {
    const int index = reader.readU8();
    const glm::vec3 point = reader.readFiniteVec3();
    if (!reader.ok || index > 2 || !guardian || guardian->state == kGuardianBeatenState) return true;
    // The struck point must lie near the weak point where the host has it now, and within 4 m of
    // the player's position.
    if (glm::length(point - guardian->weakPointPosition(index)) > 2.5f || glm::length(point - p.position) > 4.0f) {
      return true;
    }
    const float damage = tuning ? tuning->get("boss.hit_damage", 0.34f) : 0.34f;
    if (!guardian->hit(index, damage, lampLights())) return true;
    if (guardian->weakPoints[static_cast<std::size_t>(index)] <= 0.0f) announce(p.name + " broke a weak point");
    if (guardian->takeBeaten()) onGuardianBeaten();
    return true;
  }
  if (code == static_cast<std::uint8_t>(ActionCode::ChopTree)) {
    handleChopTree(slot, reader);
    return true;
  }
  if (code != static_cast<std::uint8_t>(ActionCode::Dig)) return false;

  const glm::ivec3 cell = reader.readCell();
  const glm::vec3 hit = reader.readFiniteVec3();  // a point that is not finite fails the reader
  if (!reader.ok) return true;
  // Nothing outside the box can be dug (it reads as bedrock or air), and a
  // coordinate near the int range must never reach the spread's arithmetic.
  if (!CellGrid::inside(cell)) return true;
  if (!isDiggable(cellMaterial(world.grid.cellAt(cell)))) return true;
  const glm::vec3 eye = requestReach.eye;
  const glm::vec3 centre = (glm::vec3(cell) + 0.5f) * kCellSize;
  // The distance runs to the cell's centre, while the reach is meant for its surface, so 0.9 m is
  // allowed on top.
  if (glm::length(centre - eye) > requestReach.reach + 0.9f) return true;
  // A cell buried in rock cannot be struck, however near it is.
  const glm::vec3 low = cellToWorld(cell);
  // The sent point is pulled onto the cell, with 5 cm to spare on each side, so a point far away
  // cannot shift the spread or the drops.
  const glm::vec3 clamped = glm::clamp(hit, low - 0.05f, low + 0.55f);
  if (!cellReachable(world.grid, cell, eye, clamped)) return true;
  // The pace comes after all other checks, so a refused dig does not cost the player the next one.
  if (clock - p.lastDig < pace) return true;
  p.lastDig = clock;
  dig(slot, cell, clamped, eye);
  return true;
}

std::vector<glm::vec3> Game::lampLights() const {
  std::vector<glm::vec3> lights;
  for (const Player& q : players) {
    if (!q.inUse || !q.lampOn || q.lampFuel <= 0.0f || q.down) continue;
    // Without a lamp tier in the town a lamp gives light only for a player with lightCheat set.
    if (world.town.lampTier <= 0 && !q.lightCheat) continue;
    lights.push_back(q.position + glm::vec3(0.0f, 1.1f, 0.0f));
  }
  return lights;
}

void Game::onGuardianBeaten() {
  // Once the world holds the guardian as dead, nothing is sent, announced or saved again.
  if (world.guardianDead) return;
  broadcastEvent(eventMessage(EventCode::GuardianFallen));
  announce("Guardian beaten: the lift can reach layer 2");
  saveWorldBehind(false);
}

namespace {

// The point on a trunk or tussock facing the requester.
glm::vec3 facingPoint(const glm::vec3& base, const glm::vec3& requester, float radius, float up) {
  // Height is left out, so the point moves sideways only. With the base at the origin, the
  // requester at x 3, z 4 and a radius of 0.5, it lands at x 0.3, z 0.4. Someone standing on the
  // base itself gets the +z side.
  glm::vec3 dir(requester.x - base.x, 0.0f, requester.z - base.z);
  const float len = glm::length(dir);
  dir = len > 0.01f ? dir / len : glm::vec3(0.0f, 0.0f, 1.0f);
  return base + dir * radius + glm::vec3(0.0f, up, 0.0f);
}

}  // namespace

// The end of a blow on a tree (kind 1) or a tussock (kind 2): its progress
// for every peer, the pieces it shed as piles of their own, and when it gave
// way the event that fells or cuts it.
void Game::finishWorkBlow(int slot, int kind, int index, std::unordered_map<std::int32_t, WearEntry>& wear,
                          float added, float hardness, const glm::vec3& hit) {
  // try_emplace leaves earlier wear alone and only fills in a new entry. Its chunkAt of -1 tells
  // chunksBrokenOff that the first piece's threshold is still to be drawn.
  WearEntry& entry = wear.try_emplace(index, WearEntry{0.0f, 0, 0xFF, -1.0f}).first->second;
  entry.wear += added;
  // The small tolerance absorbs float error in the summed wear, which could otherwise demand one
  // blow too many.
  const bool gave = entry.wear >= hardness - 0.0001f;
  const int itemKind = kind == 1 ? 6 : 9;  // wood, hay
  // The entry is a reference into the map, so the pieces and the progress have to be worked out
  // before the erase below.
  const int pieces = chunksBrokenOff(entry, itemKind, hardness, gave ? 1 : 0);
  broadcastHitProgress(slot, {index, 0, 0}, kind, hit, 0, gave, std::clamp(entry.wear / hardness, 0.0f, 1.0f), pieces);
  // Slot -1 makes these piles free for anybody and skips the search for the rock face; the cell is
  // then unused.
  dropChunks(itemKind, pieces, hit, requestReach.eye, -1, glm::ivec3(0));
  if (!gave) return;
  wear.erase(index);
  net::Writer w = eventMessage(kind == 1 ? EventCode::TreeFelled : EventCode::HayCut);
  w.putI16(static_cast<std::int16_t>(index));
  w.putI32(static_cast<std::int32_t>(world.expedition));
  broadcastEvent(w);
}

void Game::broadcastHitProgress(int slot, const glm::ivec3& target, int kind, const glm::vec3& hit,
                                std::uint8_t material, bool gave, float progress, int pieces) {
  net::Writer w = eventMessage(EventCode::HitProgress);
  w.putU8(static_cast<std::uint8_t>(slot));
  w.putCell(target);
  w.putU8(static_cast<std::uint8_t>(kind));
  w.putVec3(hit);
  w.putU8(material);
  w.putU8(gave ? 1 : 0);
  // Progress 0 to 1 becomes a byte, so 0.5 is sent as 128. Callers have to clamp it first, or the
  // cast would wrap.
  w.putU8(static_cast<std::uint8_t>(std::lround(progress * 255.0f)));
  w.putU8(static_cast<std::uint8_t>(std::clamp(pieces, 0, 255)));
  broadcastEvent(w);
}

// Trees and tussocks share the checks: a standing one of the list, within
// reach on the ground, and the pace of the player's work blows.
bool Game::workBlowAllowed(int slot, const glm::vec3& target) {
  Player& p = players[slot];
  // Only the distance along the ground counts here, not the height.
  if (distanceXZ(p.position, target) > requestReach.reach) return false;
  // Chopping and cutting share lastDig with digging, so switching between them gains no extra
  // blows.
  if (clock - p.lastDig < 0.7 * digSwingSeconds()) return false;
  p.lastDig = clock;
  return true;
}

void Game::handleChopTree(int slot, net::Reader& reader) {
  const int index = reader.readI16();
  if (!reader.ok || index < 0 || index >= town::kTreeCount) return;
  const float regrow = tuning ? tuning->get("tree.regrow_expeditions", 3.0f) : 3.0f;
  if (!town::standsAgain(world.treesCut, index, static_cast<std::int32_t>(world.expedition), regrow)) return;
  const town::Tree& tree = town::trees()[static_cast<std::size_t>(index)];
  if (!workBlowAllowed(slot, tree.position)) return;
  // finishWorkBlow divides by the hardness, so it must stay above zero. With the fallback numbers,
  // 10 at 0.28 a blow, a tree falls at the 36th blow: 35 give 9.8 and 36 give 10.08.
  const float hardness = std::max(tuning ? tuning->get("tree.hardness", 10.0f) : 10.0f, 0.01f);
  finishWorkBlow(slot, 1, index, treeChopWear, chopPower(), hardness,
                 facingPoint(tree.position, players[slot].position, tree.trunkRadius, 1.1f));
}

void Game::handleCutHay(int slot, net::Reader& reader) {
  const int index = reader.readI16();
  if (!reader.ok || index < 0 || index >= town::kHayPatchCount) return;
  const float regrow = tuning ? tuning->get("hay.regrow_expeditions", 2.0f) : 2.0f;
  if (!town::standsAgain(world.hayCut, index, static_cast<std::int32_t>(world.expedition), regrow)) return;
  const town::HayPatch& patch = town::hayPatches()[static_cast<std::size_t>(index)];
  if (!workBlowAllowed(slot, patch.position)) return;
  const float wear = std::max(tuning ? tuning->get("chunk.hit_wear", 1.0f) : 1.0f, 0.01f);
  // The hay's hardness is counted in blows: 2 at a wear of 1 makes 2, and each blow adds 1, so the
  // second one cuts it. The lower bound keeps it at one full blow or more.
  const float hardness = std::max((tuning ? tuning->get("hay.hardness", 2.0f) : 2.0f) * wear, wear);
  finishWorkBlow(slot, 2, index, hayCutWear, wear, hardness,
                 facingPoint(patch.position, players[slot].position, patch.size, patch.height * 0.5f));
}

// ---------------------------------------------------------------------------
// [SECTION] One blow
// ---------------------------------------------------------------------------

void Game::dig(int slot, const glm::ivec3& cell, const glm::vec3& hit, const glm::vec3& eye) {
  const float a = toolPower();
  const float k = std::max(tuning ? tuning->get("dig.piece_hard", 0.32f) : 0.32f, 0.01f);
  // Only a power above 1 widens the blow. With the default exponent, power 4 gives s = 2, a radius
  // of 2 and full wear out to 1; power 0.14 counts as 1 and leaves the radius at 1 and the full
  // part at 0.5.
  const float s = std::pow(std::max(a, 1.0f), tuning ? tuning->get("dig.spread_power", 0.5f) : 0.5f);
  const float full = (tuning ? tuning->get("dig.spread_full", 0.5f) : 0.5f) * s;
  const float radius = (tuning ? tuning->get("dig.spread", 1.0f) : 1.0f) * s;
  digSpread(world.grid, cell, hit, radius, full, spreadScratch);
  const std::vector<SpreadCell> reached = spreadScratch;  // dropping ore below may reuse the scratch

  // Read before anything is removed, because the progress event names the material that was
  // struck.
  const std::uint8_t struckMaterial = cellMaterial(world.grid.cellAt(cell));
  std::vector<glm::ivec3> removed;
  std::vector<std::pair<glm::ivec3, int>> ore;
  float progress = 0.0f;
  for (const SpreadCell& r : reached) {
    const std::uint16_t value = world.grid.cellAt(r.cell);
    const std::uint8_t material = cellMaterial(value), state = cellFill(value);
    const std::uint64_t key = cellKey(r.cell.x, r.cell.y, r.cell.z);
    WearEntry& entry = digWear[key];
    // Wear belongs to the material and fill it was made on. If the cell has changed since, the old
    // wear is dropped and counting starts again.
    if (entry.material != material || entry.state != state) entry = WearEntry{0.0f, material, state, -1.0f};
    entry.wear += a * r.weight;
    // With the fallbacks a cell needs 2.5 * 0.32 = 0.8. At power 0.14 and full weight it gives way
    // on the sixth blow, at 0.84.
    const float needed = hardness(material) * k;
    const bool gave = entry.wear >= needed - 0.0001f;
    // Only the struck cell's progress is reported; its neighbours wear silently until they give
    // way.
    if (r.cell == cell) progress = gave ? 1.0f : std::clamp(entry.wear / needed, 0.0f, 1.0f);
    if (!gave) continue;
    removed.push_back(r.cell);
    // The entry refers into this map and must not be used after the erase.
    digWear.erase(key);
    if (const int kind = oreItemOf(material)) ore.emplace_back(r.cell, kind);
  }
  const bool gaveWay = std::find(removed.begin(), removed.end(), cell) != removed.end();

  broadcastHitProgress(slot, cell, 0, hit, struckMaterial, gaveWay, progress, static_cast<int>(ore.size()));

  // Ore drops before the cells are removed, because dropChunks reads the ore's grade and the rock
  // face from the grid.
  for (const auto& [oreCell, kind] : ore) dropChunks(kind, 1, hit, eye, slot, oreCell);
  // The check is held back for each cell and made once for the whole blow, when all of its cells
  // are gone.
  for (const glm::ivec3& c : removed) removeDugCell(c, false);
  if (!removed.empty()) checkCaveIn(cell);
}

void Game::removeDugCell(const glm::ivec3& cell, bool check) {
  net::Writer w = eventMessage(EventCode::CellChanged);
  w.putCell(cell);
  w.putU8(0);
  w.putU8(0);
  broadcastEvent(w);
  if (check) checkCaveIn(cell);
}


// ---------------------------------------------------------------------------
// [SECTION] Chunks and ore drops
// ---------------------------------------------------------------------------

void Game::dropChunks(int kind, int pieces, const glm::vec3& point, const glm::vec3& eye, int slot,
                      const glm::ivec3& cell) {
  glm::vec3 drop = point;
  if (slot >= 0) {
    // For a digger the drop starts where the line from the eye first meets rock, looking up to 0.8
    // m past the struck point. If it meets none, the struck point stays.
    const glm::vec3 d = unitOr(point - eye, glm::vec3(0.0f, -1.0f, 0.0f));
    glm::vec3 contact;
    if (world.grid.segmentHit(eye, point + 0.8f * d, contact, nullptr)) drop = contact;
  }
  const glm::vec3 t = unitOr(eye - drop, glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::vec3 h = unitOr(glm::vec3(eye.x - drop.x, 0.0f, eye.z - drop.z), glm::vec3(0.0f, 0.0f, 1.0f));
  // The horizontal direction to the eye turned by a quarter, so that pieces can scatter to both
  // sides of it.
  const glm::vec3 side(-h.z, 0.0f, h.x);
  auto velocity = [&](float up0, float upSpan, float side0, float sideSpan, float fwd0, float fwdSpan) {
    // Each part is drawn in a statement of its own, which fixes the order of the draws. With the
    // main throw's numbers a piece rises at 1.8 to 2.6, drifts up to 0.8 to either side and flies
    // at 1.2 to 2.0 towards the eye.
    const float up = up0 + upSpan * nextRandomFraction();
    const float across = side0 + sideSpan * nextRandomFraction();
    const float forward = fwd0 + fwdSpan * nextRandomFraction();
    return forward * h + across * side + glm::vec3(0.0f, up, 0.0f);
  };
  // Only ore struck by a player heads for that player's pack; wood and hay become one free pile
  // per piece.
  const bool toDigger = (kind == 1 || kind == 2 || kind == 3) && slot >= 0;
  int room = toDigger ? packRoom(slot) : 0;
  for (int i = 0; i < pieces; ++i) {
    Pile pile;
    pile.id = world.takeId();
    pile.position = drop + 0.2f * t;
    pile.throwVelocity = velocity(1.8f, 0.8f, -0.8f, 1.6f, 1.2f, 0.8f);
    if (!toDigger) {
      pile.contents[kind] = 1;
      sendPileAdded(pile);
      continue;
    }
    int min = 0, max = 0;
    pebbleRange(cell, min, max);
    // A core cell with min 2 and max 2 always gives 2; an edge cell with 0 and 1 gives either, and
    // a count of 0 drops nothing.
    const int count = min + static_cast<int>(static_cast<std::uint32_t>(nextRandom() >> 32) %
                                             static_cast<std::uint32_t>(max - min + 1));
    // With 2 pebbles and room for 1, one pile of 1 goes to the digger and the other pebble falls
    // at the rock face. The room is counted down across the pieces, so they cannot all claim the
    // same space.
    const int toPack = std::min(count, room);
    room -= toPack;
    if (toPack >= 1) {
      pile.contents[kind] = static_cast<std::uint16_t>(toPack);
      sendPileAdded(pile);
      // The owner is set on the pile found by its id after sending, because changing the local one
      // would not reach the stored pile.
      if (Pile* sent = findPile(pile.id)) sent->ownerSlot = static_cast<std::uint8_t>(slot);
    }
    if (count > toPack) {
      Pile face;
      face.id = world.takeId();
      face.position = drop + 0.15f * t;
      // The surplus gets a much weaker throw than the digger's share, so it lands close to the
      // face.
      face.throwVelocity = velocity(0.2f, 0.4f, -0.25f, 0.5f, 0.3f, 0.3f);
      face.contents[kind] = static_cast<std::uint16_t>(count - toPack);
      sendPileAdded(face);
      if (Pile* sent = findPile(face.id)) sent->joinWhenSettled = 1;
    }
  }
}

int Game::chunksBrokenOff(WearEntry& entry, int kind, float limit, int extra) {
  const float hitWear = std::max(tuning ? tuning->get("chunk.hit_wear", 1.0f) : 1.0f, 0.01f);
  const int lo = chunkCountMin(kind), hi = chunkYieldMax(kind);
  // Draws how much more wear the next piece takes: a whole number from lo to hi times the wear
  // unit. With 2 to 4 and a unit of 1 that is 2, 3 or 4.
  auto step = [&] {
    const auto span = static_cast<std::uint32_t>(hi - lo + 1);
    return static_cast<float>(lo + static_cast<int>(static_cast<std::uint32_t>(nextRandom() >> 32) % span)) * hitWear;
  };
  if (entry.chunkAt < 0.0f) entry.chunkAt = step();
  int count = 0;
  // A tree's hardness bounds the count; the guard only stops a damaged table.
  while (limit - 0.0001f > entry.chunkAt && entry.wear >= entry.chunkAt - 0.0001f && count < 100000) {
    ++count;
    // One strong blow can pass several thresholds. With steps of 3, a limit of 10 and wear going
    // from 2 to 6.2, the thresholds at 3 and 6 both count and the next waits at 9.
    entry.chunkAt += step();
  }
  // Thresholds at or beyond the limit are never counted, so the final blow passes 1 as `extra` and
  // even a quick kill of a trunk sheds a piece.
  return count + extra;
}

}  // namespace game
