#include "screens/layouts.h"

#include <string>

#include "core/game.h"
#include "outbreak/hud_icons.h"
#include "screens/county.h"

namespace virus {

namespace {
using L = std::vector<Placement>;

// Every screen but the outbreak starts with its painted backdrop (at the centre).
const Placement kBackdrop{"o_backdrop", 300, 400};
// Back stands in the bottom-left corner of every screen but the menu.
const Placement kBack{"o_quit", 35, 768};
// The language buttons, left of the menu's Quit in the top-right corner, on every screen that
// has them.
constexpr double kLanguageX = 400;
constexpr double kMenuQuitX = 564, kMenuQuitY = 34;

// The hub between outbreaks. o_reset_all stands here: every outbreak starts from the menu, and
// the controller has loaded the save before the first screen opens.
// Regions: banner at the top-left (0,0)-(320,50); language buttons and Quit top-right; level,
// name and statistics icons in the upper third; stat labels and buttons in the middle (the new
// player's hint rises in the free column right of them); the info line at y 560..600; Play at
// the bottom centre with the upgrade button beside it; the row of small buttons along the
// bottom edge.
// Quit stands where no other screen has a control: a press held on another screen's Back
// (bottom-left) or Play comes to rest on the menu over nothing that ends the game. The
// bottom-left corner is left empty for the same reason.
L menu() {
  return {
      kBackdrop,
      {"o_reset_all", -100, -100},
      // The level and name are drawn right of o_lvl; the new name beside them, the reset of
      // the whole virus on the row of the free points it hands back.
      {"o_lvl", 50, 100},
      {"o_re_name", 330, 100},
      {"o_re", 310, 268},
      {"o_logo", 250, 183},
      {"o_kills_stat", 400, 100},
      {"o_kills_state_stat", 470, 100},
      {"o_honor_stat", 540, 100},
      // Each label's value is drawn right of it, its stat button right of the value.
      {"o_free_point", 120, 270},
      {"o_damage", 120, 320},
      {"o_infections", 120, 370},
      {"o_spread", 120, 420},
      {"o_reduction", 120, 470},
      {"o_complexity", 120, 520},
      {"o_p_1", 310, 320},
      {"o_p_2", 310, 370},
      {"o_p_3", 310, 420},
      {"o_p_4", 310, 470},
      {"o_p_5", 310, 520},
      {"o_play", 300, 670},
      {"o_quit", kMenuQuitX, kMenuQuitY},
      {"o_sound", 105, 768},
      {"o_help", 182, 768},
      {"o_ach", 258, 768},
      {"o_lvl_up", 450, 670},
      {"o_en_help", kLanguageX, 25},
      {"o_ru_help", kLanguageX + 70, 25},
      // The console and the online buttons, on the same spacing as the row on the left.
      {"o_code", 335, 768},
      {"o_share_online", 412, 768},
      {"o_rate_game", 488, 768},
      {"o_youtube", 565, 768},
      {"o_show_ad", -100, -100},
  };
}

// Fifteen cards in 3 columns x 5 rows, in the order they unlock, each with its population bar
// drawn under it; the DNA chance above them, the selected country's numbers below them.
L county() {
  L l{kBackdrop, {"o_dna_chance", 250, 52}};
  constexpr int order[] = {3, 1, 8, 14, 12, 15, 2, 13, 7, 11, 9, 10, 4, 6, 5};
  for (int i = 0; i < 15; ++i)
    l.push_back(
        {"o_state_" + std::to_string(order[i]), 130.0 + 170 * (i % 3), 120.0 + 95 * (i / 3)});
  // What the selected country's numbers are: development, land and people, each icon just
  // left of its text.
  using namespace county_screen;
  constexpr double icon_to_text = 15, text_mid = 12;
  l.push_back({"o_county_dev", kDevX - icon_to_text, kDevY + text_mid});
  l.push_back({"o_county_land", kLandX - icon_to_text, kDevY + text_mid});
  l.push_back({"o_county_pop", kDevX - icon_to_text, kPopY + text_mid});
  l.push_back({"o_play", 300, 700});
  l.push_back({"o_re_state", 540, 700});
  l.push_back(kBack);
  return l;
}
// The outbreak: the background behind the crowd's grid. Quit and the speed toggle sit in the
// free strip above the dead bar.
L game_screen() {
  L l{{"o_back", 300, 400}};
  for (int row = 0; row < crowd::kRows; ++row)
    for (int col = 0; col < crowd::kColumns; ++col)
      l.push_back(
          {"o_human", crowd::kLeftX + crowd::kStepX * col, crowd::kTopY + crowd::kStepY * row});
  // An icon left of each read-out of the top row.
  using namespace hud;
  l.push_back({"o_hud_toxic", kToxicX - kIconToText, kIconY});
  l.push_back({"o_hud_vaccine", kVaccineX - kIconToText, kIconY});
  l.push_back({"o_hud_dead", kDeadX - kIconToText, kIconY});
  l.push_back({"o_hud_clock", kClockX - kIconToText, kIconY});
  l.push_back({"o_timer", 480, 752});
  l.push_back({"o_quit", 35, 760});
  return l;
}
// The outcome's message at the top, the outbreak's summary card under it (drawn by the
// controller), a picture of the outcome at the bottom; Quit, drawn as "continue", keeps the
// corner where Back stands on every screen.
L win() {
  return {kBackdrop, {"o_result", 300, 100}, {"o_win_scene", 300, 694}, kBack};
}
L lost() {
  return {kBackdrop, {"o_result", 300, 100}, {"o_lost_scene", 300, 694}, kBack};
}
// The title and the count at the top (drawn by the controller), the forty icons in eight rows of
// five, the text line of a pressed icon under them, Back in its corner.
L ach() {
  L l{kBackdrop};
  for (int n = 0; n < 40; ++n)
    l.push_back({"o_ach_" + std::to_string(n + 1), 80.0 + 110 * (n % 5), 112.0 + 76 * (n / 5)});
  l.push_back(kBack);
  return l;
}
// The pages fill the middle under the language buttons; Quit keeps its bottom-left corner.
L help() {
  return {kBackdrop,
          {"o_help_1", 300, 390},
          {"o_en_help", kLanguageX, 25},
          {"o_ru_help", kLanguageX + 70, 25},
          kBack};
}
// An upgrade screen: its title at the top, its icons in one row across the middle, the info
// line below them where the menu has its own, Play under that and Quit in the corner.
L upgrade_screen(const std::string& prefix, int icons) {
  L l{kBackdrop, {"o_title", 300, 120}};
  for (int k = 1; k <= icons; ++k)
    l.push_back({prefix + std::to_string(k), 300 + 120 * (k - (icons + 1) / 2.0), 380});
  l.push_back({"o_play", 300, 670});
  l.push_back(kBack);
  return l;
}
L lvl_15() {
  return upgrade_screen("o_climate_", 5);
}
L lvl_30() {
  return upgrade_screen("o_c_", 5);
}
L lvl_60() {
  return upgrade_screen("o_nation_", 3);
}
L lvl_180() {
  return upgrade_screen("o_type_", 5);
}
L secret() {
  return {kBackdrop, {"o_secret", 300, 380}, kBack};
}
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
