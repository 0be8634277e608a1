#pragma once
// Which kinds stand where on each screen: the one place that says so.
namespace virus {
class Game;
void install_layouts(Game& game);
}  // namespace virus
