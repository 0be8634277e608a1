/*
 * Rises at full opacity from creation; on_step starts the fade only once the timer has set ch.
 */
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
  if (ch == 1) fade_step(0.005, 0.00001);
  set_language_image("s_popup_1_eng", "s_popup_1_ru");
}

}  // namespace virus
