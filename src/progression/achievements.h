#pragma once
// The forty achievements: their texts, the award with its free point and notification, and the
// icons and text line of the achievements screen.
#include <array>
#include <string>
#include <string_view>
#include <vector>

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

// The notification of a new award: a sound, sparks for 150 frames, then gone. Its card, with
// the achievement's text, is drawn by the controller's notice overlay, which shows the cards of
// several awards one after another, across a change of screen.
class AchievementNotice : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override;
  void on_step() override;
  void on_draw(Renderer&) override {}
};

// How long each award's card shows, in frames.
inline constexpr int kNoticeFrames = 75;
// Where the card of an award stands on a screen (its centre): over no control of that screen.
struct NoticeSpot {
  double x = 0, y = 0;
};
NoticeSpot notice_spot(Room room);
// The card's text in at most two lines of the player's language (none for another language).
std::vector<std::string> notice_lines(int n, double lang);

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
