#pragma once
// Touch that forgives: a fingertip covers far more than a small control or a walking human, so
// a touch that lands on nothing the game can press is moved, before the rules see it, onto the
// nearest entity with a press handler whose target (at least `target` logical pixels a side,
// centred on it) holds the touch. Every backend's touch path calls this before the frame runs
// and before anything records the frame's input, so a replay sees the moved point.
#include "engine/world.h"

namespace virus {

struct TouchPoint {
  double x = 0, y = 0;
  bool moved = false;  // the touch was taken to a nearby entity
  bool hits = false;   // the point lies on an entity with a press handler
};

// `target` is the smallest side of a touch target in logical pixels (44 CSS px at the scale
// the screen shows). Whole pixels in, whole pixels out.
TouchPoint touch_target(const World& world, double x, double y, double target);

// The logical size of `css_px` screen points when the game is drawn `scale` points a pixel.
inline double touch_target_size(double scale, double css_px = 44) {
  return scale > 0 ? css_px / scale : css_px;
}

}  // namespace virus
