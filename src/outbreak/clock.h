#pragma once
// The outbreak clock: every 30 frames on the outbreak screen it advances, shows the weather,
// drains the vaccine for a blue virus, adds the minute jump, and wins once no human is left.
#include "core/game.h"

namespace virus {

// The controller's clock-timer hook; acts only on room_game.
void outbreak_clock_tick(Game& game);
// The win: honor, achievements, the level step, then room_win.
void win_outbreak(Game& game);

inline constexpr double kBlueDrain = 0.25;

}  // namespace virus
