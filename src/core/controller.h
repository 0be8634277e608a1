#pragma once
// The controller: created once before the first screen, never removed. It owns the start-up
// sequence, the save and clock timers, the held keys, the per-frame upkeep and every text drawn.
#include "core/game.h"

namespace virus {

class Controller : public GameEntity {
 public:
  static constexpr int kSaveTimer = 0;
  static constexpr int kClockTimer = 1;
  static constexpr int kSaveFrames = 150;
  static constexpr int kClockFrames = 30;

  void on_create() override;
  void on_timer(int slot) override;
  void on_key(Key key) override;
  void on_step() override;
  void on_draw(Renderer& renderer) override;
};

// Entered on every screen that the player passes between outbreaks: clears the last outbreak's
// vaccine and clock, saves, and greets new players with a hint.
class ScreenEntryReset : public GameEntity {
 public:
  void on_create() override;
};

// Where the new-player hint appears: in the free column right of the menu's stat buttons, low
// enough that over its whole rise (about 290 px) it covers no stat, label or value, and above
// the upgrade button and the info line.
inline constexpr double kHintX = 470;
inline constexpr double kHintY = 490;

void register_core_kinds();

}  // namespace virus
