/*
 * Sleeps towards deadlines spaced one period apart and counts frames to measure the rate actually
 * reached.
 */
#include "backends/sdl/frame_pacer.h"

#include <algorithm>

namespace virus {

double FramePacer::pace(int fps) {
  const Uint64 freq = SDL_GetPerformanceFrequency();
  fps = std::clamp(fps, 1, 240);
  const Uint64 period = freq / Uint64(fps);
  Uint64 now = SDL_GetPerformanceCounter();
  if (fps != paced_fps_ || next_frame_ == 0) {
    paced_fps_ = fps;
    next_frame_ = now;
  }
  // Counting from the previous deadline, not from now, keeps small delays from adding up.
  next_frame_ += period;
  // More than three frames late (a stall): give up catching up and start afresh.
  if (now > next_frame_ + 3 * period) next_frame_ = now;
  while (now < next_frame_) {
    const Uint64 ms = (next_frame_ - now) * 1000 / freq;
    // Less than a millisecond is left, too short for SDL_Delay, so the frame starts slightly
    // early.
    if (ms == 0) break;
    SDL_Delay(Uint32(ms));
    now = SDL_GetPerformanceCounter();
  }
  ++rate_frames_;
  if (now - rate_start_ >= freq) {
    measured_ = double(rate_frames_) * double(freq) / double(now - rate_start_);
    rate_frames_ = 0;
    rate_start_ = now;
  }
  return measured_ > 0 ? measured_ : fps;
}

}  // namespace virus
