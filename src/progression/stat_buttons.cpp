/*
 * Spends free points on stats: a press moves one point from state.free to the stat its button
 * number selects, and the shared guard paces repeated presses.
 */
#include "progression/stat_buttons.h"

#include <memory>
#include <string>

namespace virus {

double& stat_of_button(GameState& s, int n) {
  switch (n) {
    case 1:
      return s.acid;
    case 2:
      return s.infections;
    case 3:
      return s.spread;
    case 4:
      return s.resist;
    default:
      return s.difficulty;
  }
}

void StatButton::on_press() {
  GameState& s = gs();
  // Both tests come before any change, so a refused press costs nothing and makes no sound.
  if (!(s.free > 0) || !guard.open()) return;
  world().audio().play("sound_ok");
  s.free -= 1;
  stat_of_button(s, n_) += 1;
  guard.close_for(*this, kGuardFrames);
}

void StatButton::on_step() {
  alpha = gs().free > 0 ? 1 : 0.25;
}

void install_stat_buttons() {
  auto& kinds = KindRegistry::instance();
  for (int n = 1; n <= 5; ++n) {
    const std::string id = std::to_string(n);
    kinds.add(
        "o_p_" + id, [n] { return std::make_unique<StatButton>(n); }, "s_p_" + id);
  }
}

}  // namespace virus
