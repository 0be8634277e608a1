#include "screens/results.h"

namespace virus {

void o_result::on_step() {
  const bool won = room() == room_win;
  // Any language but the two keeps the image.
  if (gs().lang == 1)
    set_image(won ? "s_win_en" : "s_lost_en");
  else if (gs().lang == 2)
    set_image(won ? "s_win_ru" : "s_lost_ru");
  else if (image() == kNoImage)
    set_image(won ? "s_win_en" : "s_lost_en");
}

void install_results() {
  KindRegistry::instance().add<o_result>("o_result");
}

}  // namespace virus
