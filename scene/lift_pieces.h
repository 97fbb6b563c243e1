#pragma once
// The pieces seen in the lift's crate and at the Storehouse, and the pieces
// flying between players, animals, the crate and the bins. Every peer builds
// them from the same notices (crate loads, stock moves) and the same counts,
// so everyone sees the same pieces go the same way; nothing here is sent or
// saved. Headless: the rules are tested on a fixed clock.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "game/game_records.h"
#include "render/static_vertex.h"
#include "town/ore_heap.h"
#include "world/item_counts.h"

namespace render {

// One piece of ore, wood, hay or fleece in flight.
struct FlyingPiece {
  // Its look.
  std::uint8_t kind = 0;
  std::uint8_t variant = 0;
  glm::vec3 position{0.0f};  // where it starts when no source is named
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::uint32_t hash = 0;
  // Someone it flies to: a player slot (-1 none) or an animal id (0 none).
  std::int32_t targetSlot = -1;
  std::int32_t targetAnimal = 0;
  float age = 0.0f, delay = 0.0f, flightTime = 0.0f;
  glm::vec3 spinAxis{0.0f, 1.0f, 0.0f};
  std::int32_t sourceSlot = -2;  // a player slot it leaves from; negative none
  bool lands = false;            // it ends at a point or a crate slot, not at someone
  glm::vec3 endPoint{0.0f};
  std::int32_t targetBin = -1;  // the Storehouse spot it falls into
  float startScale = 1.0f, endScale = 1.0f, arcHeight = 0.0f;
  std::int32_t sourceAnimal = 0;
  // Crate slots it flies to or from: -1 none, -2 the crate's fill surface.
  std::int32_t targetCrateSlot = -1;
  std::int32_t sourceCrateSlot = -1;
  std::array<glm::vec3, 3> via{};
  int viaCount = 0;

  bool done() const { return age >= delay + flightTime; }
};

// A piece's look: kind, shape variant 0..3, place, turn and hash.
struct PieceLook {
  std::uint8_t kind = 0;
  std::uint8_t variant = 0;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::uint32_t hash = 0;
};

// Where a player (slot >= 0) or an animal (id != 0) is, raised about a metre;
// nothing when absent.
using AnchorFn = std::function<std::optional<glm::vec3>(int slot, std::int32_t animal)>;
// The sounds the pieces make.
enum class PieceSound { Clatter, Grit };
using PieceSoundFn = std::function<void(PieceSound sound, const glm::vec3& position, float volume, float pitch)>;

// Smoothstep of p from a to b.
float smoothRange(float a, float b, float p);

// --- The crate ------------------------------------------------------------
inline constexpr int kCratePiecesShown = 175;
inline constexpr int kMaxFlightsPerRecord = 40;

// The crate's pose in the world: on the cage, or on its way over the bins
// while it tips (progress 0..1, -1 when not tipping).
glm::mat4 crateTransform(float cageY, float tipProgress);
// Crate-local place of shown piece i; a negative index gives the fill
// surface over `shownCount` pieces.
glm::vec3 cratePiecePosition(int index, int shownCount);
PieceLook cratePieceLook(int index, int kind);

// The crate's shown ore pieces, in the order they came in.
struct CrateShow {
  std::vector<std::uint8_t> shown;
  double lastChange = -1e9;
};

// Once a frame: the crate notices become shown pieces, flights and one
// clatter each; then, when the crate is empty or has been quiet for 1.5 s,
// the shown pieces are brought in line with the crate's counts (so pieces
// that came with the town record alone simply appear).
void cratePiecesTick(CrateShow& show, const std::vector<game::CrateNotice>& loads, const game::ItemCounts& crate,
                     float cageY, float tipProgress, double now, const AnchorFn& anchor,
                     std::vector<FlyingPiece>& flying, const PieceSoundFn& sound);

// --- The Storehouse --------------------------------------------------------
inline constexpr int kStorehouseSpots = 6;
glm::vec3 storehouseSpotPosition(int spot);
float storehouseSpotRadius(int spot);
// How many pieces a spot shows: the heap size for the bins, then 96, 80, 60.
int storehouseSpotCapacity(int spot, int heapSize);

struct StorehouseShow {
  struct Pending {
    int source = 0;
    std::uint8_t kind = 0;
    int count = 0;
    float age = 0.0f;
  };
  std::vector<Pending> pending;
  std::array<int, kStorehouseSpots> shownCounts{-1, -1, -1, -1, -1, -1};
  std::array<float, 3> shake{};
  std::array<town::OreHeap, 3> heaps{town::OreHeap(0), town::OreHeap(1), town::OreHeap(2)};
  // Each heap's surface and newest pieces as last drawn, with the count and
  // piece size they were drawn for: a heap only changes as pieces land on
  // it or leave it, so its drawing is copied until then.
  struct DrawnHeap {
    int count = -1;
    float pebbleSize = 0.0f;
    std::vector<render::StaticVertex> vertices;
  };
  std::array<DrawnHeap, 3> drawnHeaps;
};

// Where the n-th shown piece of a spot lies: on its heap for the bins,
// else on the rack or stack.
glm::vec3 stockPieceSpot(int spot, int n, int heapSize);
glm::vec3 stockPieceTarget(StorehouseShow& show, int spot, int n, int heapSize);
PieceLook stockPieceLook(int spot, int n, const glm::vec3& place);

struct StorehouseInput {
  const game::ItemCounts* stock = nullptr;
  bool finished = false;  // a Storehouse stands
  float eyeY = 0.0f;
  glm::mat4 crate{1.0f};  // the crate's pose, for its pour point
  int heapSize = 600;
};
// Once a frame: the stock moves become flights into and out of the spots,
// the bins shake as pieces land, and at most one sound plays.
void storehouseTick(StorehouseShow& show, const std::vector<game::ItemNotice>& notices, const StorehouseInput& in,
                    float dt, const AnchorFn& anchor, std::vector<FlyingPiece>& flying, const PieceSoundFn& sound);

// --- Flight ----------------------------------------------------------------
// A piece's place, turn and size at its age, or nothing when it is not seen
// yet (waiting to leave a player or an animal).
struct PiecePose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
};
std::optional<PiecePose> flyingPiecePose(const FlyingPiece& piece, const AnchorFn& anchor, const glm::mat4& crate,
                                         int crateShown);
// Ages every piece by dt and drops those that arrived or whose taker is gone.
void ageFlyingPieces(std::vector<FlyingPiece>& flying, float dt, const AnchorFn& anchor);

}  // namespace render
