#include "outbreak/outbreak.h"

#include "core/game.h"

namespace virus {

void install_outbreak(Game&) {}

}  // namespace virus
