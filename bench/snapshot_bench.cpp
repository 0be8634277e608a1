// Snapshots of a busy outbreak: taking one, restoring one into a fresh session and the state
// hash, each beside the baseline of one frame of the same outbreak, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "backends/headless/headless.h"
#include "outbreak/agents.h"
#include "outbreak/corpse.h"
#include "outbreak/human.h"
#include "progression/dna.h"
#include "sim/snapshot.h"

namespace virus {
namespace {

struct Run {
  Session session;
  HeadlessBackend backend{session.events()};
  World& world() { return session.world(); }
};

// 154 humans, four in five infected, 60 corpses, 12 blobs, 40 blood marks, 30 press marks, 10
// DNA pickups and a notification, its timers spread over 200 frames.
std::unique_ptr<Run> busy_outbreak() {
  auto r = std::make_unique<Run>();
  r->backend.keep_records(false);
  r->session.start(r->backend.backend(), 7);
  r->world().run_frame();
  GameState& s = r->session.state();
  s.speak = 0;
  r->world().enter_room(room_game);
  std::vector<Human*> crowd;
  r->world().for_each(kind_of<Human>(),
                      [&](Entity& e) { crowd.push_back(static_cast<Human*>(&e)); });
  for (size_t i = 0; i < crowd.size(); ++i)
    if (i % 5 != 0) crowd[i]->acid = 0.5, crowd[i]->hp = crowd[i]->hp_max * 0.8;
  for (int i = 0; i < 60; ++i) r->world().create<Corpse>(20 + (i * 53) % 560, 70 + (i * 97) % 660);
  for (int i = 0; i < 200; ++i) {
    if (i % 20 == 0) {
      for (int k = 0; k < 12; ++k)
        r->world().create<SpreadBubble>(crowd[(k * 37) % crowd.size()]->x,
                                        crowd[(k * 37) % crowd.size()]->y);
    }
    r->world().run_frame();
    s.antidote = 0;
  }
  for (int k = 0; k < 40; ++k)
    r->world().create<InfectionMark>(crowd[(k * 13) % crowd.size()]->x,
                                     crowd[(k * 13) % crowd.size()]->y);
  for (int k = 0; k < 30; ++k)
    r->world().create<PressMark>(crowd[(k * 7) % crowd.size()]->x,
                                 crowd[(k * 7) % crowd.size()]->y);
  for (int k = 0; k < 10; ++k) r->world().create<DnaPickup>(30 + 50 * k, 700);
  r->session.game().award_achievement(31);
  return r;
}

void report(benchmark::State& state, Run& r, size_t bytes) {
  state.counters["entities"] = static_cast<double>(r.world().live().size());
  state.counters["humans"] = r.world().count<Human>();
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The baseline: one frame of the outbreak (the scene is set again outside the timing), with
// the draw record kept as for a dump (records:1) or not (records:0).
void BM_BaselineOutbreakFrame(benchmark::State& state) {
  auto r = busy_outbreak();
  const std::string snap = take_snapshot(r->session);
  auto reset = [&] {
    r = std::make_unique<Run>();
    r->backend.keep_records(state.range(0) != 0);
    restore_snapshot(r->session, r->backend.backend(), snap);
  };
  reset();
  long frames = 0;
  for (auto _ : state) {
    r->world().run_frame();
    if (++frames % 20 == 0) {
      state.PauseTiming();
      reset();
      state.ResumeTiming();
    }
  }
  report(state, *r, snap.size());
}
BENCHMARK(BM_BaselineOutbreakFrame)
    ->ArgName("records")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);

void BM_TakeSnapshot(benchmark::State& state) {
  auto r = busy_outbreak();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string snap = take_snapshot(r->session);
    bytes = snap.size();
    benchmark::DoNotOptimize(snap.data());
  }
  report(state, *r, bytes);
}
BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMicrosecond);

// A fresh session each time, prepared outside the timing: the restore alone is measured.
void BM_RestoreSnapshot(benchmark::State& state) {
  auto source = busy_outbreak();
  const std::string snap = take_snapshot(source->session);
  for (auto _ : state) {
    state.PauseTiming();
    auto r = std::make_unique<Run>();
    r->session.prepare(r->backend.backend(), 0);
    state.ResumeTiming();
    restore_snapshot(r->session, r->backend.backend(), snap);
    state.PauseTiming();
    r.reset();
    state.ResumeTiming();
  }
  report(state, *source, snap.size());
}
BENCHMARK(BM_RestoreSnapshot)->Unit(benchmark::kMicrosecond);

void BM_StateHash(benchmark::State& state) {
  auto r = busy_outbreak();
  for (auto _ : state) benchmark::DoNotOptimize(state_hash(r->session));
  report(state, *r, 0);
}
BENCHMARK(BM_StateHash)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace virus
