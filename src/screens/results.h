#pragma once
// The outcome screens: the banner in the player's language (room_win and room_lost, o_result;
// each upgrade screen's title, o_title), the summary of the outbreak that ended, the way back
// that reads as "continue", and the mascots that take the virus's colour.
#include <string>
#include <vector>

#include "core/game.h"

namespace virus {

class ResultBanner : public GameEntity {
 public:
  void on_create() override { on_step(); }
  void on_step() override;
};

// The summary card of room_win and room_lost, centred here.
namespace summary {
inline constexpr double kX = 300, kY = 392;
inline constexpr double kW = 540, kH = 396;
// The plot's frame inside the card (as drawn in the card's image).
inline constexpr double kPlotX = 60, kPlotY = 236, kPlotW = 440, kPlotH = 132;
}  // namespace summary

// "m:ss", the outbreak clock as the summary writes it.
std::string summary_time(double minutes, double seconds);
// The summary's title: the country of the outbreak in the player's language.
std::string summary_title(double county, bool ru);

// The mascots the current screen draws of its own, in the virus's colour (to rasterise them
// ahead).
std::vector<std::string> mascot_images(Game& game);

void install_results(Game& game);

}  // namespace virus
