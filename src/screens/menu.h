#pragma once
// The main menu: the labels and icons that pick the info line, the virus reset and the new
// name, and the controller's drawing of the level, the name, the stats and the info line.
#include <string>
#include <string_view>

#include "core/game.h"

namespace virus {

// A stat label: its image follows the language; a press shows its info line. No guard: the
// press only sets a value.
class StatLabel : public GameEntity {
 public:
  StatLabel(double info, std::string_view en_image, std::string_view ru_image)
      : info_(info), en_(en_image), ru_(ru_image) {}
  void on_press() override { gs().info = info_; }
  void on_step() override;

 private:
  double info_;
  std::string_view en_, ru_;
};

class FreePointLabel : public StatLabel {
 public:
  FreePointLabel() : StatLabel(1, "s_free_point", "s_ru_free_point") {}
};
class DamageLabel : public StatLabel {
 public:
  DamageLabel() : StatLabel(2, "s_damage", "s_ru_damage") {}
};
class InfectionsLabel : public StatLabel {
 public:
  InfectionsLabel() : StatLabel(3, "s_infections", "s_ru_infections") {}
};
class SpreadLabel : public StatLabel {
 public:
  SpreadLabel() : StatLabel(4, "s_spread", "s_ru_spread") {}
};
class ReductionLabel : public StatLabel {
 public:
  ReductionLabel() : StatLabel(5, "s_reduction", "s_ru_reduction") {}
};
class ComplexityLabel : public StatLabel {
 public:
  ComplexityLabel() : StatLabel(6, "s_complexity", "s_ru_complexity") {}
};

// An icon of the level or a statistic: a press shows its info line.
class StatIcon : public GameEntity {
 public:
  explicit StatIcon(double info) : info_(info) {}
  void on_press() override { gs().info = info_; }

 private:
  double info_;
};

class LevelIcon : public StatIcon {
 public:
  LevelIcon() : StatIcon(7) {}
};
class KillsIcon : public StatIcon {
 public:
  KillsIcon() : StatIcon(-1) {}
};
class CountryKillsIcon : public StatIcon {
 public:
  CountryKillsIcon() : StatIcon(-2) {}
};
class HonorIcon : public StatIcon {
 public:
  HonorIcon() : StatIcon(-3) {}
};

// "Reset all DNA?": asked in every frame of a press, the guard looked at only after a yes.
class DnaResetButton : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 10;
  DnaResetButton() : GuardedControl(kGuardFrames) {}
  void on_press() override;
};

// A new random name, only while the virus is still at level 10.
class RenameButton : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 10;
  RenameButton() : GuardedControl(kGuardFrames) {}
  void on_press() override;
  void on_step() override { alpha = gs().lvl == 10 ? 1 : 0.25; }
};

// The game's title art on the menu; it does nothing.
class Logo : public GameEntity {};

namespace menu {
// Text positions are top-left corners. f_1 is about 22 px high, a character about 13 px wide.
inline constexpr double kCharWidth = 13;
inline constexpr double kTextHalfHeight = 11;
inline constexpr double kLevelX = 86;
inline constexpr double kLevelY = 78;
inline constexpr double kNameY = 106;
// Rows 1..25 all start at this point; their blanks place them on the line.
inline constexpr double kInfoX = 20;
inline constexpr double kInfoY = 570;
// The statistics rows carry no blanks and start further right.
inline constexpr double kStatsInfoX = 150;
// A stat's value starts this far right of its label's centre (labels are 180 px wide).
inline constexpr double kValueDx = 100;
}  // namespace menu

// The info line of `info` in language `lang` (1 English, 2 Russian): the fixed rows 1..25 and
// the statistics rows -1..-3; empty when there is no such line.
std::string menu_info_text(const GameState& s, double info, double lang);
// Below 1000 the count itself, from 1000 on thousands with a K: 999, "1K", "1.50K".
std::string thousands_text(double value);

void install_menu(Game& game);

}  // namespace virus
