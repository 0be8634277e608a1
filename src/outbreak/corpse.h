#pragma once
// What a death leaves: the corpse counts the kill, takes one person from the country, may drop
// DNA, and lies on the screen until the screen is left.
#include "core/game.h"

namespace virus {

class Corpse : public GameEntity {
 public:
  static constexpr int kScreamAt = 50;
  void on_create() override;
  void on_press() override;
};

// The kill achievements' thresholds, rows 31..35.
inline constexpr double kKillRows[5] = {5000, 10000, 15000, 30000, 60000};

// The draw out of 100 above which a corpse drops DNA.
double dna_threshold(const GameState& s);

}  // namespace virus
