#pragma once
// One-line captions that say what a screen is for: the achievements screen's title and count,
// and on each upgrade screen what the player is choosing. Drawn by the controller.
#include <string>
#include <string_view>

#include "core/game.h"

namespace virus {

namespace captions {
inline constexpr double kAchTitleX = 20;
inline constexpr double kAchTitleY = 22;
inline constexpr double kUpgradeLineY = 178;  // under the screen's title banner
}  // namespace captions

// "Achievements 7 / 40" in the player's language; empty for a language without texts.
std::string achievements_caption(const GameState& s);
// What the upgrade screen `room` asks the player to choose; empty on other screens.
std::string_view upgrade_caption(Room room, double lang);

// The two questions that destroy progress.
enum class ResetQuestion { all_dna, countries };
// The line under the question saying what a yes costs, and the answers, in the player's
// language (English for a language without texts).
QuestionWording reset_wording(ResetQuestion question, double lang);

// About how wide a line is drawn, from the advance of the game's fonts.
double text_width(std::string_view text, Font font);
// Left edge that centres a line on the screen.
double centred_x(std::string_view text, Font font);

void install_captions(Game& game);

}  // namespace virus
