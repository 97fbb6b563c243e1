// One walking step of the local body and one build of the static colliders,
// in the first timbered passage of a generated cave (seed 1), as the game
// step does them every frame. Goal: well under a millisecond each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "player/body.h"
#include "player/colliders.h"
#include "world/cave_generation.h"
#include "world/cell_grid.h"

namespace {

struct Room {
  std::unique_ptr<game::CellGrid> grid = std::make_unique<game::CellGrid>();
  game::Body body;  // settled on the floor
  float yaw = 0.0f;
  std::vector<game::ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  game::ColliderScene scene;

  Room() {
    game::generateCave(*grid, 1);
    // The first frame across a passage underground: its middle is clear.
    for (const game::MineSupport& f : grid->featureLists.supports) {
      if (f.overShaft || f.position.y > -4.0f) continue;
      body.position = f.position + glm::vec3(0.0f, 0.05f, 0.0f);
      // Along the passage: across the frame's direction.
      yaw = std::atan2(f.across.z, -f.across.x) + 1.5707963f;
      break;
    }
    scene.grid = grid.get();
    const game::GridBodyWorld world(*grid);
    for (int i = 0; i < 60; ++i) {
      scene.player = body.position;
      game::buildStaticColliders(scene, boxes, capsules);
      game::stepBody(body, {}, {}, world, boxes, capsules, {}, 1.0f / 60.0f);
    }
  }
};

Room& room() {
  static Room r;
  return r;
}

void BM_WalkingStep(benchmark::State& state) {
  Room& r = room();
  const game::GridBodyWorld world(*r.grid);
  game::MoveInput in;
  in.forward = 1.0f;
  in.run = state.range(0) != 0;
  in.yaw = r.yaw;
  for (auto _ : state) {
    game::Body b = r.body;
    b.velocity = glm::vec3(-std::sin(r.yaw), 0.0f, -std::cos(r.yaw)) * (in.run ? 6.5f : 4.2f);
    const game::StepResult result = game::stepBody(b, in, {}, world, r.boxes, r.capsules, {}, 1.0f / 60.0f);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(b);
  }
  state.counters["boxes"] = static_cast<double>(r.boxes.size());
  state.counters["capsules"] = static_cast<double>(r.capsules.size());
  state.counters["y"] = r.body.position.y;
}
BENCHMARK(BM_WalkingStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BuildColliders(benchmark::State& state) {
  Room& r = room();
  std::vector<game::ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  game::ColliderScene scene = r.scene;
  scene.player = r.body.position;
  for (auto _ : state) {
    game::buildStaticColliders(scene, boxes, capsules);
    benchmark::DoNotOptimize(boxes.data());
  }
  state.counters["boxes"] = static_cast<double>(boxes.size());
}
BENCHMARK(BM_BuildColliders)->Unit(benchmark::kMicrosecond);

}  // namespace
