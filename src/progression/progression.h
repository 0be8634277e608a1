#pragma once
// Achievements, DNA pickups, levels and stat points, and the upgrade screens.
namespace virus {
class Game;
void install_progression(Game& game);
}  // namespace virus
