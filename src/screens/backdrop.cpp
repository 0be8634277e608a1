#include "screens/backdrop.h"

namespace virus {

void ScreenBackdrop::on_create() {
  set_depth(1000000);
  switch (room()) {
    case room_menu:
      set_image("s_bg_menu");
      break;
    case room_county:
      set_image("s_bg_county");
      break;
    case room_ach:
      set_image("s_bg_ach");
      break;
    case room_help:
      set_image("s_bg_help");
      break;
    case room_win:
      set_image("s_bg_win");
      break;
    case room_lost:
      set_image("s_bg_lost");
      break;
    case room_secret:
      set_image("s_bg_secret");
      break;
    case room_lvl_15:
    case room_lvl_30:
    case room_lvl_60:
    case room_lvl_180:
      set_image("s_bg_lvl");
      break;
    case room_game:
      set_image(kNoImage);
      break;
  }
}

}  // namespace virus
