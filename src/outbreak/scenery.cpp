/*
 * Drives the background and the speed toggle. Creating the background starts the outbreak's record
 * and picks the image; its step then fades it in by the ratio of corpses to living humans. The
 * toggle switches the world's frame rate on a press, with a guard that limits how soon it can
 * switch again.
 */
#include "outbreak/scenery.h"

#include <algorithm>
#include <string>

#include "outbreak/corpse.h"
#include "outbreak/human.h"
#include "outbreak/record.h"

namespace virus {

namespace {
constexpr int kBackDepth = 100000;
constexpr int kTimerDepth = -50;
}  // namespace

void OutbreakBackground::on_create() {
  // The first of the outbreak screen's layout: the outbreak begins here.
  begin_outbreak_record(game());
  set_depth(kBackDepth);
  alpha = 0;  // no corpses yet
  const GameState& s = gs();
  if (s.back == 1) {
    destroy();
  } else if (s.back == 2) {
    set_image("s_back_22");
  } else if (s.back == 3) {
    set_image("s_back_33");
  } else if (s.back == 0) {
    const double c = s.country_climate;
    // Another climate leaves the image as it was.
    if (c == 1 || c == 2 || c == 3 || c == 4 || c == 5)
      set_image("s_back_" + std::to_string(static_cast<int>(c)));
  }
}

void OutbreakBackground::on_step() {
  const int humans = world().count<Human>();
  // Avoids dividing by zero; the last alpha stays once nobody is left.
  if (humans == 0) return;
  // 30 corpses beside 120 living give 0.25, and equal numbers already give the full 1.
  alpha = std::min(1.0, static_cast<double>(world().count<Corpse>()) / humans);
}

void SpeedToggle::on_create() {
  set_depth(kTimerDepth);
  guard.close_for(*this, kGuardFrames);
  set_timer(kTurnTimer, kTurnFrames);
}

void SpeedToggle::on_timer(int slot) {
  if (guard.on_timer(slot)) {
    set_timer(kGuardTimer, kGuardFrames);
  } else if (slot == kTurnTimer) {
    set_timer(kTurnTimer, kTurnFrames);
    angle -= 5;  // clockwise
  }
}

void SpeedToggle::on_press() {
  World& w = world();
  const bool effects = gs().effects == 1;
  if (w.frame_rate() == 30 && guard.open()) {
    w.set_frame_rate(60);
    if (effects)
      w.effect({EffectKind::ring, EffectSize::medium, colours::black, EffectLayer::above, x, y});
    // Without this the next test would see the new rate of 60 and switch straight back within the
    // same press.
    guard.close_for(*this, kGuardFrames);
  }
  if (w.frame_rate() == 60 && guard.open()) {
    w.set_frame_rate(30);
    if (effects)
      w.effect({EffectKind::ring, EffectSize::medium, colours::gray, EffectLayer::above, x, y});
    guard.close_for(*this, kGuardFrames);
  }
}

}  // namespace virus
