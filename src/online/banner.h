#pragma once
// The menu's banner advertisement, for players past the first levels.
#include "core/game.h"

namespace virus {

inline constexpr double kBannerLevel = 50;
inline constexpr int kBannerSizeCode = 1;
// The house banner the game shows for it, at the top-left corner of the screen.
inline constexpr double kBannerW = 320;
inline constexpr double kBannerH = 50;
// A held press on the banner opens the developer page at most once in this many frames.
inline constexpr int kBannerTapFrames = 15;

// Asks for the banner when its screen opens; the controller takes it away on other screens.
// The banner the game asked for is the studio's own: drawn here in the player's language, and
// a tap on it opens the developer page. The entity's own fields stay as they were.
class AdBanner : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override { guard_.on_timer(slot); }
  void on_step() override;
  void on_draw(Renderer& renderer) override;
  void persist(Archive& a) override {
    a.field("shown", shown_);
    guard_.persist(a);
  }

 private:
  bool showing() const;
  bool shown_ = false;
  ClickGuard guard_;  // not the dump's `ch`: the kind had no guard, and keeps none in its vars
};

}  // namespace virus
