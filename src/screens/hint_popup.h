#pragma once
// The new-player hint: rises, fades and goes; its message lies in its image.
#include "core/game.h"

namespace virus {

class HintPopup : public GameEntity {
 public:
  void on_create() override;
  void on_timer(int slot) override;
  void on_step() override;
  void vars(VarList& out) const override { out.add("ch", ch); }
  void persist(Archive& a) override { a.field("ch", ch); }
  double ch = 0;  // 0 waiting, 1 fading
};

}  // namespace virus
