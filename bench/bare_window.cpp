// The yardstick for the desktop game's measurements: the least an SDL program does to show a
// 600 x 800 window, presenting a cleared frame 30 times a second with SDL's software renderer
// (a machine without a graphics card). It reports its first presented frame like the game
// does (VIRUS_REPORT_FIRST_FRAME) and ends on a quit (closing the window, SIGTERM) or after
// --frames N.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  long frames = -1;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::atol(argv[i + 1]);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window =
      SDL_CreateWindow("Bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 600, 800, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
    return 1;
  }
  const char* report = std::getenv("VIRUS_REPORT_FIRST_FRAME");
  const Uint64 freq = SDL_GetPerformanceFrequency(), period = freq / 30;
  Uint64 next = SDL_GetPerformanceCounter();
  bool running = true;
  for (long n = 0; running && n != frames; ++n) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
      if (ev.type == SDL_QUIT) running = false;
    SDL_SetRenderDrawColor(renderer, 236, 244, 238, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (n == 0 && report && *report) {
      using namespace std::chrono;
      const long long ms =
          duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
      std::fprintf(stderr, "bare_window: first frame presented at epoch_ms=%lld\n", ms);
    }
    next += period;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now < next) SDL_Delay(Uint32((next - now) * 1000 / freq));
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
