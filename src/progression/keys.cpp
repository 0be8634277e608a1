#include "progression/keys.h"

#include "progression/dna.h"

namespace virus {

void held_key(Game& game, Key key) {
  GameState& s = game.state;
  switch (key) {
    case Key::one:
      // Creating a pickup leaves the level alone, so a held key makes one every frame.
      if (s.lvl < kMaxLevel) game.world.create<DnaPickup>(kKeyDnaX, kKeyDnaY);
      break;
    case Key::up:
      s.honor += 250;
      break;
    case Key::down:
      s.honor = 0;
      break;
  }
}

}  // namespace virus
