#pragma once
// A banner in the player's language: the message of room_win and room_lost (o_result) and the
// title of each upgrade screen (o_title). The screen it stands on picks the pair of images.
#include "core/game.h"

namespace virus {

class ResultBanner : public GameEntity {
 public:
  void on_create() override { on_step(); }
  void on_step() override;
};

void install_results();

}  // namespace virus
