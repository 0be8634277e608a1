#pragma once
// A screen's painted background, chosen by the screen it stands on; drawn behind everything.
#include "core/game.h"

namespace virus {

class ScreenBackdrop : public GameEntity {
 public:
  void on_create() override;
};

}  // namespace virus
