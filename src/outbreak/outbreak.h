#pragma once
// The outbreak screen: humans, infection agents, corpses, clock, vaccine and HUD.
namespace virus {
class Game;
void install_outbreak(Game& game);
}  // namespace virus
