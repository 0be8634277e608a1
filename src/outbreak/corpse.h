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

// The draw out of 100 above which a corpse drops DNA.
double dna_threshold(const GameState& s);

}  // namespace virus
