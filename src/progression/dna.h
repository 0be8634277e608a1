#pragma once
// The DNA pickup that corpses drop and key 1 creates.
#include "core/game.h"

namespace virus {

class o_dna : public GameEntity {};

}  // namespace virus
