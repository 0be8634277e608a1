#pragma once
// Buttons and navigation, the menu, country selection, console, help pages, language, hint.
namespace virus {
class Game;
void install_screens(Game& game);
}  // namespace virus
