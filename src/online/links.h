#pragma once
// The leaderboard button and the two links. Each acts at most once every 15 frames, however
// long it is held, so one touch never floods the services or opens a page twice.
#include <string>

#include "core/game.h"

namespace virus {

inline constexpr int kOnlineGuardFrames = 15;

// A button that acts over an outside service, guarded for 15 frames after each act.
class OnlineButton : public GuardedControl {
 public:
  OnlineButton() : GuardedControl(kOnlineGuardFrames) {}
  void on_press() override;

 protected:
  virtual void act() = 0;
};

// Posts kills, honor and the achievement count and opens the service's own leaderboards.
// Nothing waits for a login: only a press in which the service is already available posts.
class ShareButton : public OnlineButton {
 protected:
  void act() override;
};

// The maker's developer page in the app store.
class RateButton : public OnlineButton {
 protected:
  void act() override { world().browser().open(game().settings.developer_page_url); }
};

// The maker's video channel.
class VideoChannelButton : public OnlineButton {
 protected:
  void act() override { world().browser().open(game().settings.video_channel_url); }
};

}  // namespace virus
