#pragma once
// What the player reads on the outbreak screen: first infections left, vaccine, dead share,
// clock (and frame rate), the vaccine and dead bars, and the humans' health bars.
#include <string>

#include "core/game.h"

namespace virus {

// Where the outbreak screen places its crowd: a grid between the HUD's top row and its dead
// bar, spaced so that a splash centred on a human reaches its eight neighbours.
namespace crowd {
inline constexpr int kColumns = 14;
inline constexpr int kRows = 11;
inline constexpr double kLeftX = 40;
inline constexpr double kTopY = 90;
inline constexpr double kStepX = 40;
inline constexpr double kStepY = 60;
}  // namespace crowd

// The read-outs take the outbreak to start with the whole grid.
inline constexpr double kCrowdSize = crowd::kColumns * crowd::kRows;

namespace hud {
// The top row's read-outs are drawn large (TextSize::large) and fill the strip above the
// vaccine bar; a long vaccine ("-123%") or clock ("4.59") still ends before the next icon.
inline constexpr double kRowY = 5;
inline constexpr double kToxicX = 34;  // its icon takes the corner
inline constexpr double kVaccineX = 150;
inline constexpr double kDeadX = 300;
inline constexpr double kClockX = 520;
inline constexpr double kClockHighY = 1;  // with the frame rate below it
inline constexpr double kFpsY = 18;
inline constexpr double kVaccineBarY = 40;
inline constexpr double kBarH = 8;
inline constexpr double kDeadBarY = kScreenHeight - kBarH;
inline constexpr double kHealthW = 30;
inline constexpr double kHealthH = 4;
inline constexpr double kHealthGap = 2;  // below the human's image
inline constexpr int kFewHumans = 10;
// The speed's badge stands right of the toggle; the stalled outbreak's line over the crowd.
inline constexpr double kSpeedBadgeDx = 74;
inline constexpr double kStallX = 300;
inline constexpr double kStallY = 400;
}  // namespace hud

// The corpses on the screen as a whole percentage of the starting crowd.
double dead_share(int corpses);
// "minutes.seconds", seconds without a leading zero.
std::string clock_text(double minutes, double seconds);

// The controller's drawer; draws only on room_game.
void draw_hud(Game& game, Renderer& r);

}  // namespace virus
