#pragma once
// The controller's held keys: 1 makes DNA pickups, the arrows raise or clear the honor.
#include "core/game.h"

namespace virus {

// Where key 1 puts its pickups: near the bottom-left corner, clear of the centres of the
// outbreak's bottom-left human and of the menu's Quit button, so a press on the point takes
// only the pickups.
inline constexpr double kKeyDnaX = 20;
inline constexpr double kKeyDnaY = 722;

void held_key(Game& game, Key key);

}  // namespace virus
