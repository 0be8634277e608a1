#pragma once
// Keeps the window's frames at the game's rate without busy waiting, and measures the rate.
#include <SDL.h>

namespace virus {

class FramePacer {
 public:
  FramePacer() : rate_start_(SDL_GetPerformanceCounter()) {}
  // Sleeps until the next frame is due at `fps`; returns the rate measured over the last
  // second (`fps` until a second has passed).
  double pace(int fps);
  // After a pause (a dialog): no catching up for the time it took.
  void restart() { next_frame_ = 0; }

 private:
  Uint64 next_frame_ = 0;
  int paced_fps_ = 0;
  Uint64 rate_start_;
  int rate_frames_ = 0;
  double measured_ = 0;
};

}  // namespace virus
