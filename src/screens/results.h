#pragma once
// The message of room_win and room_lost, in the player's language.
#include "core/game.h"

namespace virus {

class o_result : public GameEntity {
 public:
  void on_create() override { on_step(); }
  void on_step() override;
};

void install_results();

}  // namespace virus
