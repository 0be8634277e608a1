#pragma once
// The small pictures beside the HUD's top row, so that each bare number says what it counts.
#include "core/game.h"
#include "outbreak/hud.h"

namespace virus {

// A picture only: no press, no per-frame update. One class, a kind per picture.
class HudIcon : public GameEntity {};

namespace hud {
// Icons are 20 x 20; the centre stands this far left of its text and level with the row.
inline constexpr double kIconToText = 15;
inline constexpr double kIconY = kRowY + 15;  // level with the large digits' middle
}  // namespace hud

// o_hud_toxic, o_hud_vaccine, o_hud_dead and o_hud_clock.
void install_hud_icons();

}  // namespace virus
