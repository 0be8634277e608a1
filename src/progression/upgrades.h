#pragma once
// The upgrade screens: the button that opens the first waiting one, the eighteen choice icons
// and the info line each screen draws for its own icons.
#include <string_view>

#include "core/game.h"

namespace virus {

// One upgrade screen and the value its icons choose.
struct UpgradeScreen {
  Room room;
  int flag;                 // virus_up_<flag> opens it
  std::string_view prefix;  // icon kinds "<prefix>1" .. "<prefix><icons>"
  int icons;
  int first_info;  // icon k shows info line first_info + k - 1
  double GameState::*value;
};

inline constexpr UpgradeScreen kUpgradeScreens[] = {
    {room_lvl_15, 1, "o_climate_", 5, 13, &GameState::climate},
    {room_lvl_30, 2, "o_c_", 5, 8, &GameState::c},
    {room_lvl_60, 3, "o_nation_", 3, 18, &GameState::nation},
    {room_lvl_180, 4, "o_type_", 5, 21, &GameState::type},
};

// Where the upgrade screens draw their info line: the same place as the menu's.
inline constexpr double kUpgradeInfoX = 20;
inline constexpr double kUpgradeInfoY = 570;

// Shows while any upgrade waits; one accepted press opens the first waiting screen.
class UpgradeButton : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 10;
  UpgradeButton() : GuardedControl(kGuardFrames) {}
  void on_press() override;
  void on_step() override;
};

// Choice icon k of an upgrade screen. On its own screen a press chooses the value; anywhere a
// press explains it, so the same icon can stand elsewhere as a read-out of the current choice.
class UpgradeIcon : public GameEntity {
 public:
  UpgradeIcon(const UpgradeScreen& screen, int k) : screen_(screen), k_(k) {}
  void on_step() override;
  void on_press() override;
  int number() const { return k_; }
  int info_line() const { return screen_.first_info + k_ - 1; }

 private:
  const UpgradeScreen& screen_;
  int k_;
};

// The first type is chosen and explained the moment the type screen opens, so leaving it
// without a choice still pays the Damage bonus.
class FirstTypeIcon : public UpgradeIcon {
 public:
  FirstTypeIcon() : UpgradeIcon(kUpgradeScreens[3], 1) {}
  void on_create() override;
};

// The info line of the upgrade screens in a language (1 English, 2 Russian), or empty when the
// screen has no line for that value.
std::string_view upgrade_info_text(Room room, double info, double lang);

void install_upgrades(Game& game);

}  // namespace virus
