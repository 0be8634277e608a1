#include "screens/layouts.h"

#include "core/game.h"

namespace virus {

namespace {
using L = std::vector<Placement>;

// The hub between outbreaks. o_reset_all comes first: every outbreak starts from the menu, and
// the controller has loaded the save before the first screen opens.
L menu() {
  return {
      {"o_reset_all", -100, -100},
  };
}

L county() { return {}; }
L game_screen() { return {}; }
L win() { return {}; }
L lost() { return {}; }
L ach() { return {}; }
L help() { return {}; }
L lvl_15() { return {}; }
L lvl_30() { return {}; }
L lvl_60() { return {}; }
L lvl_180() { return {}; }
L secret() { return {}; }
}  // namespace

void install_layouts(Game& game) {
  World& w = game.world;
  w.set_layout(room_menu, menu());
  w.set_layout(room_county, county());
  w.set_layout(room_game, game_screen());
  w.set_layout(room_win, win());
  w.set_layout(room_lost, lost());
  w.set_layout(room_ach, ach());
  w.set_layout(room_help, help());
  w.set_layout(room_lvl_15, lvl_15());
  w.set_layout(room_lvl_30, lvl_30());
  w.set_layout(room_lvl_60, lvl_60());
  w.set_layout(room_lvl_180, lvl_180());
  w.set_layout(room_secret, secret());
}

}  // namespace virus
