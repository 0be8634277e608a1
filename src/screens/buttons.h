#pragma once
// The controls that move the player between screens, and the sound switch.
#include "core/game.h"

namespace virus {

// Opening delay of the navigation buttons, and how long the sound switch stays shut after a flip.
inline constexpr int kButtonOpenFrames = 10;
inline constexpr int kSoundCloseFrames = 15;

// Play / Continue: from the menu to the country screen, from there into the outbreak, and back
// from the upgrade screens to the menu (the type screen pays its bonus on the way out).
class PlayButton : public GuardedControl {
 public:
  PlayButton() : GuardedControl(kButtonOpenFrames) {}
  void on_press() override;
  void on_step() override;
};

// Quit / Back: to the menu from every other screen; on the menu it ends the game.
class QuitButton : public GuardedControl {
 public:
  QuitButton() : GuardedControl(kButtonOpenFrames) {}
  void on_press() override;
};

// Sound on/off; one accepted press flips it once, a held press again every 15 frames.
class SoundButton : public GuardedControl {
 public:
  SoundButton() : GuardedControl(kButtonOpenFrames) {}
  void on_press() override;
  void on_step() override;
};

class HelpButton : public GuardedControl {
 public:
  HelpButton() : GuardedControl(kButtonOpenFrames) {}
  void on_press() override;
};

class AchievementsButton : public GuardedControl {
 public:
  AchievementsButton() : GuardedControl(kButtonOpenFrames) {}
  void on_press() override;
};

void install_buttons(Game& game);

}  // namespace virus
