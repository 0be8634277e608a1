#pragma once
// The outbreak screen's background, which shows more as the corpses gather, and the speed
// toggle between 30 and 60 frames per second.
#include "core/game.h"

namespace virus {

class OutbreakBackground : public GameEntity {
 public:
  void on_create() override;
  void on_step() override;
};

class SpeedToggle : public GameEntity {
 public:
  static constexpr int kGuardTimer = 0;
  static constexpr int kTurnTimer = 1;
  static constexpr int kGuardFrames = 30;
  static constexpr int kTurnFrames = 10;
  void on_create() override;
  void on_timer(int slot) override;
  void on_press() override;
  void vars(VarList& out) const override { out.add("ch", guard.ch); }
  void persist(Archive& a) override { guard.persist(a); }
  ClickGuard guard{kGuardTimer};
};

}  // namespace virus
