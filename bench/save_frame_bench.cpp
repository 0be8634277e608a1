// The frame on which the save timer fires, timed alone: with the write on the frame, with the
// write on the background writer, and the way saves went before the record was kept in memory
// (read the whole file, set the record, write it, all on the frame). The argument is the number
// of foreign keys the file holds beside the record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "backends/headless/headless.h"
#include "core/controller.h"
#include "core/save_file.h"
#include "persist/save_store.h"
#include "sim/session.h"

namespace virus {
namespace {

enum class Mode { on_frame, background, read_each_time };

struct Bench {
  explicit Bench(Mode mode, long foreign)
      : store((make_dir(), dir / "save.ini"), mode == Mode::background), backend(session.events()) {
    std::ofstream out(dir / "save.ini");
    for (long i = 0; i < foreign; ++i) out << "[mod" << i << "]\nkey=" << i << "\n";
    out << "[save0]\nglobal.lvl=20\n";
    out.close();
    session.set_saves(&store);
    session.start(backend.backend(), 1);
  }
  ~Bench() {
    session.game().saves->finish();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path make_dir() {
    std::string t = (std::filesystem::temp_directory_path() / "virus-bench-XXXXXX").string();
    dir = ::mkdtemp(t.data());
    return dir;
  }
  std::filesystem::path dir;
  SaveStore store;
  Session session;
  HeadlessBackend backend;
};

void save_frames(benchmark::State& state, Mode mode) {
  Bench b(mode, state.range(0));
  World& world = b.session.world();
  for (auto _ : state) {
    state.PauseTiming();
    if (mode == Mode::background) b.session.game().saves->finish();
    // Up to the frame before the timer fires; the old way saves by hand on a frame of its own.
    const int before =
        mode == Mode::read_each_time ? Controller::kSaveFrames : Controller::kSaveFrames - 1;
    for (int i = 0; i < before; ++i) world.run_frame();
    state.ResumeTiming();
    if (mode == Mode::read_each_time) {
      IniFile ini;
      ini.load(b.dir / "save.ini");
      apply_snapshot(ini, take_snapshot(b.session.state()));
      ini.save_atomic(b.dir / "save.ini");
    } else {
      world.run_frame();
    }
  }
}

void BM_SaveFrameWritingOnTheFrame(benchmark::State& s) {
  save_frames(s, Mode::on_frame);
}
void BM_SaveFrameWithBackgroundWriter(benchmark::State& s) {
  save_frames(s, Mode::background);
}
void BM_SaveReadingTheFileEachTime(benchmark::State& s) {
  save_frames(s, Mode::read_each_time);
}
BENCHMARK(BM_SaveFrameWritingOnTheFrame)
    ->Arg(0)
    ->Arg(20000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveFrameWithBackgroundWriter)
    ->Arg(0)
    ->Arg(20000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveReadingTheFileEachTime)
    ->Arg(0)
    ->Arg(20000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace virus
