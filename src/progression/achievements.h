#pragma once
// The forty achievements: their texts, the award with its free point and notification, and the
// icons and text line of the achievements screen.
#include <array>
#include <string_view>

#include "core/game.h"

namespace virus {

struct Achievement {
  int number = 0;
  std::string_view en;
  std::string_view ru;
  int info() const { return 25 + number; }
};

inline constexpr int kAchievementCount = 40;
// Rows 1..40.
const Achievement& achievement(int n);

// Where every notification appears: near the bottom-left corner.
inline constexpr double kNotificationX = 70;
inline constexpr double kNotificationY = 730;

// A row not yet earned (flag 0): set its flag, count it, give a free point and show a
// notification. Anything else: nothing.
void award_achievement(Game& game, int n);
// Clears the count and every flag; free points already given stay.
void clear_achievements(GameState& s);

// The notification of a new award: a sound, sparks for 150 frames, then gone.
class AchievementNotice : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override;
  void on_step() override;
};

// Icon n of the achievements screen: opaque once earned; a press shows its text.
class AchievementIcon : public GameEntity {
 public:
  explicit AchievementIcon(int n) : n_(n) {}
  void on_step() override;
  void on_press() override;
  int number() const { return n_; }

 private:
  int n_;
};

void install_achievements(Game& game);

}  // namespace virus
