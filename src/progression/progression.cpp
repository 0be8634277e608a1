#include "progression/progression.h"

#include "core/game.h"
#include "progression/achievements.h"
#include "progression/dna.h"

namespace virus {

void install_progression(Game& game) {
  install_achievements(game);
  KindRegistry::instance().add<o_dna>("o_dna", "s_dna");
}

}  // namespace virus
