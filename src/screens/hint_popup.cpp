#include "screens/hint_popup.h"

namespace virus {

void HintPopup::on_create() {
  ch = 0;
  set_timer(0, 90);
  vspeed = -1;
  alpha = 1;
  set_depth(-1000);
}

void HintPopup::on_timer(int) {
  ch = 1;
}

void HintPopup::on_step() {
  if (ch == 1) {
    alpha -= 0.005;
    // Repeated 0.005 steps do not land exactly on 0.
    if (alpha <= 0.00001) destroy();
  }
  if (gs().lang == 1)
    set_image("s_popup_1_eng");
  else if (gs().lang == 2)
    set_image("s_popup_1_ru");
}

}  // namespace virus
