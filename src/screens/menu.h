#pragma once
// The main menu: the labels and icons that pick the info line, the virus reset and the new
// name, and the controller's drawing of the level, the name, the stats and the info line.
#include <string>
#include <string_view>

#include "core/game.h"

namespace virus {

// A stat label: its image follows the language; a press shows its info line. No guard: the
// press only sets a value.
class o_menu_label : public GameEntity {
 public:
  o_menu_label(double info, std::string_view en_image, std::string_view ru_image)
      : info_(info), en_(en_image), ru_(ru_image) {}
  void on_press() override { gs().info = info_; }
  void on_step() override;

 private:
  double info_;
  std::string_view en_, ru_;
};

class o_free_point : public o_menu_label {
 public:
  o_free_point() : o_menu_label(1, "s_free_point", "s_ru_free_point") {}
};
class o_damage : public o_menu_label {
 public:
  o_damage() : o_menu_label(2, "s_damage", "s_ru_damage") {}
};
class o_infections : public o_menu_label {
 public:
  o_infections() : o_menu_label(3, "s_infections", "s_ru_infections") {}
};
class o_spread : public o_menu_label {
 public:
  o_spread() : o_menu_label(4, "s_spread", "s_ru_spread") {}
};
class o_reduction : public o_menu_label {
 public:
  o_reduction() : o_menu_label(5, "s_reduction", "s_ru_reduction") {}
};
class o_complexity : public o_menu_label {
 public:
  o_complexity() : o_menu_label(6, "s_complexity", "s_ru_complexity") {}
};

// An icon of the level or a statistic: a press shows its info line.
class o_menu_icon : public GameEntity {
 public:
  explicit o_menu_icon(double info) : info_(info) {}
  void on_press() override { gs().info = info_; }

 private:
  double info_;
};

class o_lvl : public o_menu_icon {
 public:
  o_lvl() : o_menu_icon(7) {}
};
class o_kills_stat : public o_menu_icon {
 public:
  o_kills_stat() : o_menu_icon(-1) {}
};
class o_kills_state_stat : public o_menu_icon {
 public:
  o_kills_state_stat() : o_menu_icon(-2) {}
};
class o_honor_stat : public o_menu_icon {
 public:
  o_honor_stat() : o_menu_icon(-3) {}
};

// "Reset all DNA?": asked in every frame of a press, the guard looked at only after a yes.
class o_re : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 10;
  o_re() : GuardedControl(kGuardFrames) {}
  void on_press() override;
};

// A new random name, only while the virus is still at level 10.
class o_re_name : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 10;
  o_re_name() : GuardedControl(kGuardFrames) {}
  void on_press() override;
  void on_step() override { alpha = gs().lvl == 10 ? 1 : 0.25; }
};

// The game's title art on the menu; it does nothing.
class o_logo : public GameEntity {};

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
