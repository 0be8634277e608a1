#pragma once
// The menu's banner advertisement, for players past the first levels.
#include "core/game.h"

namespace virus {

inline constexpr double kBannerLevel = 50;
inline constexpr int kBannerSizeCode = 1;

// Asks for the banner when its screen opens; the controller takes it away on other screens.
class AdBanner : public GameEntity {
 public:
  void on_create() override;
};

}  // namespace virus
