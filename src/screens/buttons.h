#pragma once
// The controls that move the player between screens, and the sound switch.
#include "core/game.h"

namespace virus {

// Play / Continue: from the menu to the country screen, from there into the outbreak, and back
// from the upgrade screens to the menu (the type screen pays its bonus on the way out).
class o_play : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override { guard.on_timer(slot); }
  void on_press() override;
  void on_step() override;
  void vars(VarList& out) const override { out.add("ch", guard.ch); }
  ClickGuard guard;
};

// Quit / Back: to the menu from every other screen; on the menu it ends the game.
class o_quit : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override { guard.on_timer(slot); }
  void on_press() override;
  void vars(VarList& out) const override { out.add("ch", guard.ch); }
  ClickGuard guard;
};

// Sound on/off; one accepted press flips it once, a held press again every 15 frames.
class o_sound : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override { guard.on_timer(slot); }
  void on_press() override;
  void on_step() override;
  void vars(VarList& out) const override { out.add("ch", guard.ch); }
  ClickGuard guard;
};

class o_help : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override { guard.on_timer(slot); }
  void on_press() override;
  void vars(VarList& out) const override { out.add("ch", guard.ch); }
  ClickGuard guard;
};

class o_ach : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override { guard.on_timer(slot); }
  void on_press() override;
  void vars(VarList& out) const override { out.add("ch", guard.ch); }
  ClickGuard guard;
};

// Opening delay of the navigation buttons, and how long the sound switch stays shut after a flip.
inline constexpr int kButtonOpenFrames = 10;
inline constexpr int kSoundCloseFrames = 15;

void install_buttons(Game& game);

}  // namespace virus
