#include "screens/layouts.h"

#include <string>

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
// The outbreak: the background behind a crowd of 154 (14 x 11) between the HUD's top row and
// its dead bar; a splash centred on a human reaches its eight neighbours. Quit and the speed
// toggle sit in the free strip above the dead bar.
L game_screen() {
  L l{{"o_back", 300, 400}};
  for (int row = 0; row < 11; ++row)
    for (int col = 0; col < 14; ++col) l.push_back({"o_human", 40.0 + 40 * col, 90.0 + 60 * row});
  l.push_back({"o_timer", 480, 752});
  l.push_back({"o_quit", 35, 760});
  return l;
}
L win() { return {kBackdrop}; }
L lost() { return {kBackdrop}; }
// The forty icons in eight rows of five; the text line of a pressed icon goes below them.
L ach() {
  L l{kBackdrop};
  for (int n = 0; n < 40; ++n)
    l.push_back({"o_ach_" + std::to_string(n + 1), 80.0 + 110 * (n % 5), 56.0 + 80 * (n / 5)});
  l.push_back({"o_quit", 556, 696});  // the text line holds the bottom-left corner
  return l;
}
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
