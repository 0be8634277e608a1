#include "services/touch_target.h"

#include <algorithm>
#include <cmath>

namespace virus {

namespace {

bool pressable(const Entity& e) {
  return (KindRegistry::instance().handlers(e.kind()) & handler::press) != 0;
}

}  // namespace

TouchPoint touch_target(const World& world, double x, double y, double target) {
  TouchPoint out{x, y, false, false};
  const std::vector<Entity*> live = world.live();
  for (const Entity* e : live)
    if (pressable(*e) && e->contains(x, y)) {
      out.hits = true;
      return out;
    }
  const Entity* best = nullptr;
  double best_d = 0;
  Box best_box;
  for (const Entity* e : live) {
    // Only what the player can see draws a touch to it; a hidden control is pressed where it
    // stands or not at all.
    if (!pressable(*e) || !e->visible || e->alpha <= 0) continue;
    const Box b = e->box();
    if (b.empty()) continue;
    const double cx = (b.l + b.r) / 2, cy = (b.t + b.b) / 2;
    const double hw = std::max(b.r - b.l, target) / 2, hh = std::max(b.b - b.t, target) / 2;
    if (std::fabs(x - cx) > hw || std::fabs(y - cy) > hh) continue;
    const double dx = std::max({b.l - x, 0.0, x - b.r});
    const double dy = std::max({b.t - y, 0.0, y - b.b});
    const double d = dx * dx + dy * dy;
    // The first created wins a tie, so the same touch picks the same entity everywhere.
    if (!best || d < best_d) {
      best = e;
      best_d = d;
      best_box = b;
    }
  }
  if (!best) return out;
  // The nearest whole pixel inside the box (which holds whole pixels from ceil(l) to
  // ceil(r) - 1); a box thinner than a pixel is pressed at its centre.
  auto inside = [](double v, double lo, double hi) {
    const double first = std::ceil(lo), last = std::ceil(hi) - 1;
    return first <= last ? std::clamp(std::floor(v), first, last) : std::floor((lo + hi) / 2);
  };
  out.x = inside(x, best_box.l, best_box.r);
  out.y = inside(y, best_box.t, best_box.b);
  out.moved = true;
  out.hits = best->contains(out.x, out.y);
  return out;
}

}  // namespace virus
