// The frame loop with many entities: timers, per-frame updates, counts and overlaps.
// Reports nanoseconds per entity per frame.
#include <benchmark/benchmark.h>

#include "backends/headless/headless.h"
#include "engine/world.h"

namespace virus {
namespace {

class b_walker : public Entity {
 public:
  double seen = 0;
  void on_create() override { set_timer(0, 1 + static_cast<int>(x) % 10); }
  void on_timer(int) override {
    set_timer(0, 10);
    angle += 1;
  }
  void on_step() override {
    seen = world().count<b_walker>();
    alpha = alpha > 0.5 ? alpha - 0.001 : 1;
  }
};

// One in fifty tests the walkers it overlaps, as an acid splash does.
class b_splash : public Entity {
 public:
  int hits = 0;
  void on_create() override { overlap_kind = kind_of<b_walker>(); }
  void on_overlap(Entity&) override { ++hits; }
};

void BM_FrameLoop(benchmark::State& state) {
  KindRegistry::instance().add<b_walker>("b_walker", "b_box");
  KindRegistry::instance().add<b_splash>("b_splash", "b_box");
  EventLog events;
  ImageCatalog images;
  images.set_size("b_box", {30, 40});
  HeadlessBackend backend(events);
  World world(backend.backend(), images, events, 1);
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    const double x = 20 + (i % 14) * 42, y = 100 + (i / 14 % 11) * 62;
    if (i % 50 == 49)
      world.create<b_splash>(x, y);
    else
      world.create<b_walker>(x, y);
  }
  for (auto _ : state) {
    world.run_frame();
    benchmark::ClobberMemory();
  }
  // Seconds per (entity x frame); Google Benchmark prints it with an "n" for nanoseconds.
  state.counters["per_entity_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameLoop)->Arg(154)->Arg(400)->Arg(2000);

}  // namespace
}  // namespace virus
