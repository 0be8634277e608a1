#pragma once
// Country selection: the fifteen country cards, the countries' reset, and the controller's
// drawing of the DNA chance, the selected country's constants and the population bars.
#include <string>

#include "core/game.h"

namespace virus {

// Card of country n: locked (the lock image of its level) until the level reaches the
// country's unlock level, then its own image; a press on an open card selects the country.
class CountryCard : public GameEntity {
 public:
  explicit CountryCard(int n) : n_(n) {}
  void on_step() override;
  void on_press() override;
  int number() const { return n_; }

 private:
  int n_;
};

// "Reset county's stats?": asked in every frame of a press, the guard looked at only after a yes.
class CountryResetButton : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 10;
  CountryResetButton() : GuardedControl(kGuardFrames) {}
  void on_press() override;
};

// The DNA image beside the chance, so that the number reads as the DNA chance; it does nothing
// (a real pickup would be taken by a press).
class DnaChanceIcon : public GameEntity {};

namespace county_screen {
// Text positions are top-left corners.
inline constexpr double kChanceX = 272;
inline constexpr double kChanceY = 40;
inline constexpr double kDevX = 200;
inline constexpr double kLandX = 320;
inline constexpr double kDevY = 585;
inline constexpr double kPopY = 612;
// The population bar, centred under its card (cards are 100 x 70).
inline constexpr double kBarW = 80;
inline constexpr double kBarH = 8;
inline constexpr double kBarGap = 39;   // from the card's centre to the bar's top
inline constexpr double kNameGap = 46;  // from the card's centre to its name's top, under the bar
// The words that say what the selected country's numbers are.
inline constexpr double kLegendY = 566;
inline constexpr double kPeopleLabelX = 340;
}  // namespace county_screen

// What a card says under its bar: the country's name in the player's language, or while it is
// locked the level from which it opens.
std::string card_caption(const GameState& s, int n);

// The chance, in percent, that a corpse drops DNA, as the screen writes it ("45%", "-59%").
std::string dna_chance_text(const GameState& s);

void install_county(Game& game);

}  // namespace virus
