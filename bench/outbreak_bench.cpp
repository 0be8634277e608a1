// The outbreak screen under load: one frame of a busy outbreak, and whole outbreaks from the
// first press to the win, headless.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "core/game.h"
#include "outbreak/agents.h"
#include "outbreak/corpse.h"
#include "outbreak/human.h"
#include "sim/session.h"

namespace virus {
namespace {

// A whole game on the headless backend in a throwaway data folder.
struct Bench {
  Bench() : dir(make_dir()), backend(session.events()) {
    session.start(backend.backend(), 7);
    world().run_frame();  // the country's fields follow
  }
  ~Bench() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static std::filesystem::path make_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "virus-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }
  World& world() { return session.world(); }
  GameState& s() { return session.state(); }
  std::vector<Human*> humans() {
    std::vector<Human*> out;
    world().for_each(kind_of<Human>(), [&](Entity& e) { out.push_back(static_cast<Human*>(&e)); });
    return out;
  }
  template <class T>
  void top_up(int target, const std::vector<Human*>& at) {
    for (int i = world().count<T>(); i < target; ++i) {
      const Human* h = at[static_cast<size_t>(i * 37) % at.size()];
      world().create<T>(h->x + 5, h->y + 5);
    }
  }

  std::filesystem::path dir;
  Session session;
  HeadlessBackend backend;
};

// 154 humans, four in five infected, 60 corpses, blobs, blood marks, markers, a notification
// sparking and the effects of bursts and deaths. Every 50 frames, outside the timing, the scene
// is topped up to the same load and the vaccine cleared, so every frame measured is a busy one.
void BM_OutbreakFrame(benchmark::State& state) {
  Bench b;
  b.backend.keep_records(state.range(0) != 0);
  GameState& s = b.s();
  s.lvl = 200;  // no DNA pickups piling up
  s.speak = 0;
  s.show_hp = 1;  // health bars for every hurt human
  s.nation = 2;
  b.world().enter_room(room_game);
  auto crowd = b.humans();
  for (size_t i = 0; i < crowd.size(); ++i)
    if (i % 5 != 0) crowd[i]->acid = 0.5, crowd[i]->hp = crowd[i]->hp_max * 0.8;
  for (int i = 0; i < 60; ++i) b.world().create<Corpse>(20 + (i * 53) % 560, 70 + (i * 97) % 660);
  b.world().create("o_new_ach", 70, 730);

  auto refill = [&] {
    s.antidote = 0, s.time_2 = 0;  // a long run must not meet the later minutes' jumps
    crowd = b.humans();
    for (size_t i = 0; i < crowd.size(); ++i)
      if (crowd[i]->acid > 0) crowd[i]->acid = 0.5, crowd[i]->hp = crowd[i]->hp_max * 0.8;
    b.top_up<SpreadBubble>(12, crowd);
    b.top_up<InfectionMark>(40, crowd);
    b.top_up<PressMark>(30, crowd);
    if (b.world().count(KindRegistry::instance().find("o_new_ach")) == 0)
      b.world().create("o_new_ach", 70, 730);
  };
  refill();
  for (int i = 0; i < 200; ++i) b.world().run_frame();  // timers spread out over the frames
  refill();

  std::vector<double> ns;
  ns.reserve(1 << 20);
  long frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    b.world().run_frame();
    const auto t1 = std::chrono::steady_clock::now();
    ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    if (++frames % 50 == 0) {
      state.PauseTiming();
      if (b.world().room() != room_game) b.world().enter_room(room_game);
      refill();
      state.ResumeTiming();
    }
  }
  std::sort(ns.begin(), ns.end());
  state.counters["median_us"] = ns[ns.size() / 2] / 1000;
  state.counters["p90_us"] = ns[ns.size() * 9 / 10] / 1000;
  int infected = 0;
  for (const Human* h : b.humans()) infected += h->infected();
  state.counters["entities"] = static_cast<double>(b.world().live().size());
  state.counters["humans"] = b.world().count<Human>();
  state.counters["infected"] = infected;
  state.counters["corpses"] = b.world().count<Corpse>();
}
// records:1 keeps the draw record and event log, as for a dump; records:0 is a run nothing reads.
BENCHMARK(BM_OutbreakFrame)
    ->ArgName("records")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// A crowd far larger than any layout: 20,000 humans on the outbreak screen, one in a hundred
// infected and sickening slowly, the rest healthy. Reports nanoseconds per live entity per
// frame. Every 50 frames, outside the timing, the vaccine, clock and the infected ones' health
// and blob countdown are restored, so the load stays the same and the outbreak never ends.
void BM_CrowdFrame(benchmark::State& state) {
  Bench b;
  b.backend.keep_records(state.range(1) != 0);
  GameState& s = b.s();
  s.lvl = 200;
  s.speak = 1;  // no speech bubbles piling up
  s.c = 1;      // no colour power that kills
  b.world().enter_room(room_game);
  const int n = static_cast<int>(state.range(0));
  for (int i = b.world().count<Human>(); i < n; ++i)
    b.world().create<Human>(10 + (i * 7919) % 580, 60 + (i * 104729) % 700);
  const auto crowd = b.humans();
  auto refill = [&] {
    s.antidote = 0, s.time_2 = 0;
    for (size_t i = 0; i < crowd.size(); i += 100)
      crowd[i]->acid = 0.01, crowd[i]->hp = crowd[i]->hp_max, crowd[i]->toxic = 1000;
  };
  refill();
  for (int i = 0; i < 60; ++i) b.world().run_frame();  // timers spread out over the frames
  refill();
  std::vector<double> ns;
  ns.reserve(1 << 16);
  long frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    b.world().run_frame();
    const auto t1 = std::chrono::steady_clock::now();
    ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    if (++frames % 50 == 0) {
      state.PauseTiming();
      refill();
      state.ResumeTiming();
    }
  }
  const auto live = static_cast<double>(b.world().live().size());
  state.counters["per_live_entity"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * live,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The save every 150 frames waits for the disk and weighs on the mean: the median frame is
  // the crowd's own cost.
  std::sort(ns.begin(), ns.end());
  state.counters["median_ns_per_entity"] = ns[ns.size() / 2] / live;
  state.counters["entities"] = live;
  state.counters["humans"] = b.world().count<Human>();
}
BENCHMARK(BM_CrowdFrame)
    ->ArgNames({"humans", "records"})
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// Whole outbreaks in Morocco with the won scenario's virus: six first infections pressed on
// healthy humans, then frames until the outbreak ends. Screen entry is outside the timing.
void BM_WholeOutbreak(benchmark::State& state) {
  Bench b;
  GameState& s = b.s();
  long won = 0, lost = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.acid = 40, s.resist = 60, s.spread = 60, s.lvl = 10;
    s.antidote = 0, s.time = 0, s.time_2 = 0;
    county_pop(s, 3) = 1000;
    b.world().enter_room(room_game);
    s.toxic = 6;
    for (int i = 0; i < 20; ++i) b.world().run_frame();
    state.ResumeTiming();
    Input& in = b.world().input();
    for (int i : {0, 13, 75, 80, 140, 153}) {
      const Entity* h = b.world().nth(kind_of<Human>(), static_cast<size_t>(i));
      in.x = h->x, in.y = h->y, in.held = true;
      for (int f = 0; f < 3; ++f) b.world().run_frame();
      in.held = false;
      frames += 3;
    }
    while (b.world().room() == room_game) {
      b.world().run_frame();
      ++frames;
    }
    (b.world().room() == room_win ? won : lost) += 1;
  }
  state.SetItemsProcessed(state.iterations());  // items/s: outbreaks per second
  state.counters["won"] = static_cast<double>(won);
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["frames_each"] =
      static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeOutbreak)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace virus
