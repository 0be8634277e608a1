#include "progression/progression.h"

#include "core/game.h"
#include "progression/achievements.h"

namespace virus {

void install_progression(Game& game) { install_achievements(game); }

}  // namespace virus
