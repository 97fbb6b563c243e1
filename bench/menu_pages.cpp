// Building and drawing the menus' pages: time per use and heap allocations
// per use once the menus have built the page a few times (the "allocs"
// counter; the aim for building is 0). Each frame with a menu open builds the
// top page at least twice (update and draw).
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "ui/game_menus.h"
#include "ui/painter.h"

namespace {

struct NullPainter : ui::Painter {
  float textWidth(const std::string& t, float size) override { return static_cast<float>(t.size()) * size * 0.5f; }
  void drawText(const std::string&, float, float, float, ui::Rgb) override {}
  void fillRect(const ui::Rect&, ui::Rgb) override {}
  void fillRectFront(const ui::Rect&, ui::Rgb) override {}
};

void openPage(ui::GameMenus& menus, int page) {
  menus.setup("ORVANE", "PROTOTYPE", {});
  menus.openMain();
  if (page != ui::kMainPage) menus.push(page, -1);
}

// One menu update with no key held: builds the top page once.
void BM_UpdatePage(benchmark::State& state) {
  ui::GameMenus menus;
  openPage(menus, static_cast<int>(state.range(0)));
  const ui::MenuInput idle;
  for (int i = 0; i < 8; ++i) menus.update(idle);
  const long long before = bench::allocations.load();
  for (auto _ : state) menus.update(idle);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdatePage)->Arg(ui::kMainPage)->Arg(ui::kPausePage)->Arg(ui::kSettingsPage)->Arg(ui::kAudioPage)
    ->Arg(ui::kHostPage)->Arg(ui::kJoinPage);

// One draw at 1280 x 720: builds the page and lays it out; value texts are
// strings, so a draw may allocate for the long ones.
void BM_DrawPage(benchmark::State& state) {
  ui::GameMenus menus;
  openPage(menus, static_cast<int>(state.range(0)));
  NullPainter painter;
  for (int i = 0; i < 8; ++i) menus.draw(painter, 1280, 720, 1);
  const long long before = bench::allocations.load();
  for (auto _ : state) menus.draw(painter, 1280, 720, 1);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawPage)->Arg(ui::kMainPage)->Arg(ui::kSettingsPage)->Arg(ui::kJoinPage);

}  // namespace
