#pragma once
// The banner advertisement, the leaderboards and the two links over their service interfaces.
namespace virus {
class Game;
void install_online(Game& game);
}  // namespace virus
