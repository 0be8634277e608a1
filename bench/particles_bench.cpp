// The window's particles blended into a software scene: a large puff of smoke and a ring, as a
// crowd's deaths leave them, drawn over a whole scene. Reports the cost per blended pixel.
#include <benchmark/benchmark.h>

#ifdef VIRUS_HAVE_SDL
#include <SDL.h>

#include "backends/sdl/draw/particles.h"

namespace virus {
namespace {

void BM_ParticlesOnSurface(benchmark::State& state) {
  SDL_Surface* scene = SDL_CreateRGBSurfaceWithFormat(0, 600, 800, 32, SDL_PIXELFORMAT_RGB888);
  SDL_FillRect(scene, nullptr, 0x00406040);
  Particles particles;
  for (int i = 0; i < 4; ++i) {
    particles.add({EffectKind::smoke, EffectSize::medium, colours::red, EffectLayer::above,
                   100.0 + 120 * i, 300});
    particles.add({EffectKind::ring, EffectSize::small, colours::green, EffectLayer::above,
                   100.0 + 120 * i, 500});
  }
  for (int i = 0; i < 12; ++i) particles.step();  // grown, as they are most of their lives
  double area = 0;
  particles.for_each_sprite([&](const ParticleSprite& p) { area += double(p.w) * p.h; });
  const SDL_Rect all{0, 0, 600, 800};
  for (auto _ : state) {
    particles.draw_on(scene, all, EffectLayer::above, 1);
    benchmark::DoNotOptimize(scene->pixels);
  }
  state.counters["ns_per_px"] = benchmark::Counter(
      double(state.iterations()) * area, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SDL_FreeSurface(scene);
}
BENCHMARK(BM_ParticlesOnSurface);

}  // namespace
}  // namespace virus
#endif
