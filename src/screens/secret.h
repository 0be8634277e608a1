#pragma once
// The hidden screen's picture: a reward for finding the console's secret code.
#include "core/game.h"

namespace virus {

class SecretPicture : public GameEntity {};

void install_secret(Game& game);

}  // namespace virus
