#include "screens/layouts.h"

#include "core/game.h"

namespace virus {

namespace {
using L = std::vector<Placement>;

// Every screen but the outbreak starts with its painted backdrop (at the centre).
constexpr Placement kBackdrop{"o_backdrop", 300, 400};

// The hub between outbreaks. o_reset_all stands here: every outbreak starts from the menu, and
// the controller has loaded the save before the first screen opens.
// Regions: banner at the top-left (0,0)-(320,50); language buttons top-right; level, name and
// statistics icons in the upper third; stat labels and buttons in the middle; the info line at
// y 560..600; Play at the bottom centre; the row of small buttons along the bottom edge.
L menu() {
  return {
      kBackdrop,
      {"o_reset_all", -100, -100},
  };
}

L county() { return {kBackdrop}; }
L game_screen() { return {}; }
L win() { return {kBackdrop}; }
L lost() { return {kBackdrop}; }
L ach() { return {kBackdrop}; }
L help() { return {kBackdrop}; }
L lvl_15() { return {kBackdrop}; }
L lvl_30() { return {kBackdrop}; }
L lvl_60() { return {kBackdrop}; }
L lvl_180() { return {kBackdrop}; }
L secret() { return {kBackdrop}; }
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
