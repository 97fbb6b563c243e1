/*
 * Reworks unexplored cave cells between expeditions by drawing places from one random stream and
 * rewriting fills and materials there. shiftCave runs the steps in a fixed order, and each one
 * searches for a place, edits the grid and adds a report line. The searches share a budget of
 * tries, and cell writes go through shiftSetCell, which records them. Every draw moves the stream
 * on and later steps read the grid as earlier ones left it, so reordering draws or steps changes
 * the whole shift.
 */
#include "world/cave_shift.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "core/random.h"
#include "world/cave_field.h"
#include "world/cave_random.h"
#include "world/fixed_math.h"

namespace game {
namespace {

constexpr std::uint8_t kAir = 0;

glm::vec3 shiftCellCentre(const glm::ivec3& c) { return cellCentre(c.x, c.y, c.z); }

// Both limits are whole metres, so a height floored first, as locationText does, gives the same
// layer as the exact one: -71.75 and -72 are both in layer 1.
int layerOf(float metres) {
  if (metres >= -8.0f) return 0;
  if (metres >= -72.0f) return 1;
  return 2;
}

std::uint8_t rockOf(const glm::ivec3& c) {
  return static_cast<std::uint8_t>(shiftRockForDepth(floorToInt(shiftCellCentre(c).y)));
}

float distance(const glm::vec3& a, const glm::vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A half gives 127.5, which rounds away from zero to 128, the lowest fill the callers write with a
// material. Values outside 0..1 are clamped, so the byte cannot wrap.
std::uint8_t fillFor(float t) { return static_cast<std::uint8_t>(std::round(std::clamp(t, 0.0f, 1.0f) * 255.0f)); }

// One shift's state: the stream, the budget and the result.
class Shifter {
public:
  Shifter(WorldState& world, CaveShift& result)
      : world_(world), grid_(world.grid), result_(result),
        state_(mix64(mix64(static_cast<std::uint64_t>(world.expedition) + 369143u) ^ world.seed)) {}

  // Returned by reference so that shiftCave's coin tosses advance the same stream as the searches.
  std::uint64_t& state() { return state_; }

  // The next place to look at, or false when the budget is spent.
  bool nextTry() {
    // Tested before counting, so tries stops at exactly the budget and gaveUp means a further try
    // was refused. Callers test their own loop limit first, so reaching that limit neither spends
    // a try nor sets gaveUp.
    if (result_.tries >= kShiftTryBudget) {
      result_.gaveUp = true;
      return false;
    }
    ++result_.tries;
    return true;
  }

  // Leaves spot unwritten on failure, so callers must return without using it.
  bool findSpot(glm::ivec3& spot) {
    for (int i = 0; i < 20000 && nextTry(); ++i) {
      const glm::ivec3 c = randomShiftCell(state_);
      if (isTunnelSpot(world_, c) && !isShiftProtected(world_, c)) {
        spot = c;
        return true;
      }
    }
    return false;
  }

  void closeTunnel() {
    glm::ivec3 s;
    if (!findSpot(s)) return;
    for (int dz = -6; dz <= 6; ++dz)
      for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
          const glm::ivec3 q = s + glm::ivec3(dx, dy, dz);
          // Cells are half a metre wide, so offsets of 6 cells reach 3 m along an axis.
          const float d = 0.5f * std::sqrt(static_cast<float>(dx * dx + dy * dy + dz * dz));
          const std::uint16_t cell = grid_.cellAt(q);
          const std::uint8_t m = cellMaterial(cell);
          if (d > 3.2f || m == 9 || m == 8) continue;
          // Solid out to 2.2 m, then fading: full at the centre, 128 at 2.2 m and 36 at 3 m, which
          // gives the plug a smooth surface.
          const std::uint8_t w = fillFor((2.2f - d) * 0.45f + 0.5f);
          if (w <= cellFill(cell)) continue;  // fills are only raised
          const std::uint8_t material = m != kAir ? m : rockOf(q);
          // The fill is the high byte and the material the low one. Under 128 the material is left
          // 0, so a fill of 36 is stored as 0x2400, air that still shapes the surface.
          shiftSetCell(result_, grid_, q,
                       w >= 128 ? static_cast<std::uint16_t>(w << 8 | material) : static_cast<std::uint16_t>(w << 8));
        }
    result_.texts.push_back("a tunnel has closed, " + locationText(s));
  }

  void openPassage() {
    glm::ivec3 s;
    if (!findSpot(s)) return;
    float heading = drawUnit(state_) * kFullTurn;
    // 7 to 12 steps of 1.2 m each, measured horizontally.
    const std::uint32_t steps = drawInt(state_) % 6u + 7u;
    const float radius = drawUnit(state_) * 0.4f + 1.4f;
    glm::vec3 p = shiftCellCentre(s);
    for (std::uint32_t step = 0; step < steps; ++step) {
      heading += drawUnit(state_) * 0.6f - 0.3f;
      p.y += (drawUnit(state_) * 0.5f - 0.25f) * 1.2f;
      p.z += fixedSin(heading) * 1.2f;
      p.x += fixedCos(heading) * 1.2f;
      const glm::ivec3 base = cellOfPosition(p);
      for (int dz = -6; dz <= 6; ++dz)
        for (int dy = -6; dy <= 6; ++dy)
          for (int dx = -6; dx <= 6; ++dx) {
            const glm::ivec3 q = base + glm::ivec3(dx, dy, dz);
            const std::uint16_t cell = grid_.cellAt(q);
            const std::uint8_t m = cellMaterial(cell);
            // Never foundation, bedrock or ancient stone.
            if (m == 1 || m == 8 || m == 9 || !isKnownMaterial(m)) continue;
            // Air needs no protection test, since lowering its fill leaves it air; only cells with
            // a material are kept from being dug.
            if (m != kAir && isShiftProtected(world_, q)) continue;
            // The reverse of closeTunnel's slope: 0 near the path, 128 at the radius and 255 from
            // about 1.11 m beyond it, where nothing is lowered any more.
            const std::uint8_t Q = fillFor((distance(shiftCellCentre(q), p) - radius) * 0.45f + 0.5f);
            if (Q >= cellFill(cell)) continue;  // fills are only lowered
            shiftSetCell(result_, grid_, q,
                         Q >= 128 ? static_cast<std::uint16_t>(Q << 8 | m) : static_cast<std::uint16_t>(Q << 8));
          }
    }
    result_.texts.push_back("a new passage has opened, " + locationText(s));
  }

  void moveVein() {
    for (int source = 0; source < 40000 && nextTry(); ++source) {
      const glm::ivec3 v = randomShiftCell(state_);
      const std::uint8_t material = cellMaterial(grid_.cellAt(v));
      if (!isOreMaterial(material) || isShiftProtected(world_, v)) continue;
      const std::vector<glm::ivec3> vein = collectVein(v, material);
      glm::ivec3 t;
      // The destination is found before anything is written, so a failed search leaves this vein
      // whole and the next source is tried.
      if (!findDestination(v, t)) continue;
      // The old vein turns to the host rock of each cell's height but keeps its fills, so the
      // cave's shape stays the same.
      for (const glm::ivec3& c : vein)
        shiftSetCell(result_, grid_, c,
                     static_cast<std::uint16_t>(cellFill(grid_.cellAt(c)) << 8 | rockOf(c)));
      const std::uint8_t rock = rockOf(t);
      glm::vec3 p = glm::vec3(t) * 0.5f;
      // Rounded up, as each round covers a block of eight cells: a vein of 9 gets 2 rounds. Blocks
      // may overlap or meet other materials, so the new vein can be smaller than the old one.
      const std::size_t rounds = (vein.size() + 7) / 8;
      for (std::size_t r = 0; r < rounds; ++r) {
        const glm::ivec3 base = cellOfPosition(p);
        for (int i = 0; i < 8; ++i) {
          const glm::ivec3 c = base + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
          const std::uint16_t cell = grid_.cellAt(c);
          // Replaces only the destination's host rock, leaving air and other materials alone, and
          // keeps the fill byte.
          if (cellMaterial(cell) == rock) shiftSetCell(result_, grid_, c, static_cast<std::uint16_t>((cell & 0xFF00u) | material));
        }
        p.z += drawUnit(state_) * 2.0f - 1.0f;
        p.y += drawUnit(state_) * 1.2f - 0.6f;
        p.x += drawUnit(state_) * 2.0f - 1.0f;
      }
      result_.texts.push_back("a vein of " + std::string(materialName(static_cast<Material>(material))) +
                              " has moved, " + locationText(v) + " -> " + locationText(t));
      return;
    }
  }

private:
  // Depth-first through face neighbours of the same material; it stops
  // growing once 320 cells are held before the next is expanded.
  std::vector<glm::ivec3> collectVein(const glm::ivec3& start, std::uint8_t material) const {
    static const glm::ivec3 kNeighbours[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<glm::ivec3> collected{start};
    std::vector<glm::ivec3> stack{start};
    // The size is tested before a cell is expanded, so the result can pass 320 slightly: with 319
    // held, a cell adds at most five, its sixth neighbour being the one it was reached from.
    while (!stack.empty() && collected.size() < 320) {
      const glm::ivec3 c = stack.back();
      stack.pop_back();
      for (const glm::ivec3& n : kNeighbours) {
        const glm::ivec3 q = c + n;
        if (!CellGrid::inside(q) || cellMaterial(grid_.cellAt(q)) != material) continue;
        // Keeps the list free of duplicates, which also makes the walk end; the size cap keeps
        // this linear search short.
        if (std::find(collected.begin(), collected.end(), q) != collected.end()) continue;
        collected.push_back(q);
        stack.push_back(q);
      }
    }
    return collected;
  }

  bool findDestination(const glm::ivec3& v, glm::ivec3& t) {
    const int layer = layerOf(shiftCellCentre(v).y);
    for (int i = 0; i < 20000 && nextTry(); ++i) {
      // Separate initialisers run left to right. Drawn inside the constructor's arguments, the
      // order would be up to the compiler and the shift could differ between builds.
      const std::uint32_t r1 = drawInt(state_), r2 = drawInt(state_), r3 = drawInt(state_);
      // Even offsets up to 20 m along x and z and 6 m in height, so an even source leads to an
      // even destination.
      const glm::ivec3 c = v + glm::ivec3(2 * static_cast<int>(r3 % 41u) - 40, 2 * static_cast<int>(r2 % 13u) - 12,
                                          2 * static_cast<int>(r1 % 41u) - 40);
      if (layerOf(shiftCellCentre(c).y) != layer) continue;
      if (cellMaterial(grid_.cellAt(c)) != rockOf(c)) continue;
      if (isShiftProtected(world_, c)) continue;
      // Below is left out, so the new vein starts in a wall or a floor, not where only a ceiling
      // would show it.
      const glm::ivec3 open[5] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}};
      bool shows = false;
      for (const glm::ivec3& o : open) shows = shows || cellMaterial(grid_.cellAt(c + o)) == kAir;
      if (!shows) continue;
      t = c;
      return true;
    }
    return false;
  }

  WorldState& world_;
  CellGrid& grid_;
  CaveShift& result_;
  std::uint64_t state_;
};

}  // namespace

// The limits are strict: -72 is still Rock, -73 to -80 DeepRock, and -81 FungalRock.
Material shiftRockForDepth(std::int32_t metres) {
  if (metres < -80) return Material::FungalRock;
  if (metres < -72) return Material::DeepRock;
  return Material::Rock;
}

std::string locationText(const glm::ivec3& cell) {
  const glm::vec3 c = shiftCellCentre(cell);
  const std::int32_t x = floorToInt(c.x), y = floorToInt(c.y), z = floorToInt(c.z);
  return "layer " + std::to_string(layerOf(static_cast<float>(y))) + " at (" + std::to_string(x) + ", " +
         std::to_string(y) + ", " + std::to_string(z) + ")";
}

glm::ivec3 randomShiftCell(std::uint64_t& state) {
  const std::uint32_t r1 = drawInt(state), r2 = drawInt(state), r3 = drawInt(state);
  // The remainders become int before the subtraction, which would wrap around in unsigned
  // arithmetic.
  return {2 * (static_cast<int>(r1 % 112u) - 56), 2 * (static_cast<int>(r2 % 140u) - 149),
          2 * (static_cast<int>(r3 % 112u) - 56)};
}

void shiftSetCell(CaveShift& shift, CellGrid& grid, const glm::ivec3& cell, std::uint16_t value) {
  // Unchanged cells are not recorded, but a cell changed twice in one shift is listed twice.
  if (!CellGrid::inside(cell) || grid.cellAt(cell) == value) return;
  grid.setCell(cell, value);
  shift.changedCells.push_back(cell);
}

bool isTunnelSpot(const WorldState& world, const glm::ivec3& cell) {
  const CellGrid& g = world.grid;
  if (g.isSolid(cell)) return false;
  const glm::vec3 c = shiftCellCentre(cell);
  if (!g.isSolid(cellOfPosition({c.x, c.y - 1.0f, c.z})) && !g.isSolid(cellOfPosition({c.x, c.y - 2.0f, c.z})))
    return false;  // no floor within 2 m
  const glm::vec3 directions[5] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}};
  int closed = 0;
  for (const glm::vec3& d : directions) {
    // Looks 1, 2 and 3 m out and stops at the first rock, so each side counts once.
    for (int k = 1; k <= 3; ++k) {
      const float m = static_cast<float>(k);
      if (g.isSolid(cellOfPosition({c.x + d.x * m, c.y + d.y * m, c.z + d.z * m}))) {
        ++closed;
        break;
      }
    }
  }
  return closed >= 4;
}

bool isShiftProtected(const WorldState& world, const glm::ivec3& cell) {
  const glm::vec3 c = shiftCellCentre(cell);
  // Measured horizontally, so the whole column around the axis is kept at every depth.
  if (std::sqrt(c.x * c.x + c.z * c.z) < 14.0f) return true;  // the lift
  if (distance(c, {30.0f, -66.0f, -28.0f}) < 19.0f) return true;  // the guardian's hall
  if (c.y >= -9.0f || c.y < -149.0f) return true;
  if (std::abs(c.x) > 56.0f || std::abs(c.z) > 56.0f) return true;
  for (const Support& s : world.supports)
    if (distance(c, s.position) < 7.0f) return true;
  for (const Plank& p : world.planks)
    if (distance(c, p.centre) < 4.0f) return true;
  // 27 probes 4 m apart, so cells close to an explored block are kept as well as those in it. Keys
  // that are negative or past the end of the list count as unexplored.
  for (int dz = -8; dz <= 8; dz += 8)
    for (int dy = -8; dy <= 8; dy += 8)
      for (int dx = -8; dx <= 8; dx += 8) {
        const int key = CellGrid::blockKey(cell + glm::ivec3(dx, dy, dz));
        if (key >= 0 && static_cast<std::size_t>(key) < world.explored.size() &&
            world.explored[static_cast<std::size_t>(key)] != 0)
          return true;
      }
  return false;
}

CaveShift shiftCave(WorldState& world, const std::function<void(const std::string&)>& log) {
  CaveShift result;
  Shifter shifter(world, result);
  shifter.closeTunnel();
  shifter.openPassage();
  shifter.moveVein();
  // The coin is tossed even once the budget is spent; a step started then finds no place and
  // changes nothing.
  if (drawUnit(shifter.state()) < 0.5f) shifter.closeTunnel();
  if (drawUnit(shifter.state()) < 0.5f) shifter.openPassage();
  if (result.gaveUp) {
    const std::string line = "cave shift: gave up after " + std::to_string(result.tries) +
                             " tries; " + std::to_string(result.texts.size()) + " changes made";
    if (log)
      log(line);
    else
      std::cout << line << "\n";
  }
  // Replaced even when nothing changed, so the previous shift's lines do not linger.
  world.notes = result.texts;
  return result;
}

}  // namespace game
