#pragma once
// DNA pickups: the one that corpses drop and key 1 creates, and the super pickup that only a
// screen layout places.
#include "core/game.h"

namespace virus {

// Taken by pressing it: one level and one free point (nothing at the cap of 200), the colour's
// achievement at 200, and the level milestones that raise the upgrade flags.
class DnaPickup : public GameEntity {
 public:
  void on_press() override;
  void on_destroy() override;
};

// A free point and 1000 honor; the level stays.
class SuperDnaPickup : public GameEntity {
 public:
  void on_press() override;
  void on_destroy() override;
};

inline constexpr double kMaxLevel = 200;

}  // namespace virus
