#include "online/online.h"

#include "core/game.h"

namespace virus {

void install_online(Game&) {}

}  // namespace virus
