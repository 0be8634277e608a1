#pragma once
// The five stat buttons of the menu: each spends one free point on its stat.
#include "core/game.h"

namespace virus {

// o_p_1 Damage, o_p_2 Infections, o_p_3 Spread, o_p_4 Reduction, o_p_5 Complexity.
class StatButton : public GuardedControl {
 public:
  // Both the opening delay and the pause after a spent point: held down, a button spends one
  // point every 10 frames.
  static constexpr int kGuardFrames = 10;
  explicit StatButton(int n) : GuardedControl(kGuardFrames), n_(n) {}
  void on_press() override;
  void on_step() override;
  int number() const { return n_; }

 private:
  int n_;
};

// The stat that button n raises.
double& stat_of_button(GameState& s, int n);

void install_stat_buttons();

}  // namespace virus
