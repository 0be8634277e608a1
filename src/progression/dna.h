#pragma once
// DNA pickups: the one that corpses drop and key 1 creates, and the super pickup that only a
// screen layout places.
#include <string>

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

// What a pickup gave, as its floating text says it: "+1 level", "+2 levels" at a milestone,
// and the cap when it gave none. `ru` picks the Russian wording.
std::string level_gain_text(double levels, bool ru);
// The floating texts of pickups: each rises from its pickup for a moment.
void draw_floating_texts(Game& game, Renderer& r);
inline constexpr int kFloatFrames = 45;

}  // namespace virus
