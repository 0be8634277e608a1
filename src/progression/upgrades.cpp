/*
 * Opens upgrade screens that are waiting and records the choice made on them, driven by the
 * kUpgradeScreens table. A raised virus_up flag makes the button visible; its press goes to the
 * screen and lowers the flag. The icons there write their number through the table's member
 * pointer and set state.info, from which draw_upgrade_info finds the line for the current room.
 */
#include "progression/upgrades.h"

#include <string>

namespace virus {

namespace {

struct InfoLine {
  int info;
  std::string_view en, ru;
};

// Each screen keeps its own wording: a few lines differ from the menu's in blanks or words.
// clang-format off
constexpr InfoLine kClimateLines[] = {
    {13, "                   Desert stability", "          Устойчивость в пустыне"},
    {14, "                   Tropic stability", "          Устойчивость в тропиках"},
    {15, "               Cold climate stability", "     Устойчивость в холодном климате"},
    {16, "              Normal climate stability", "     Устойчивость в нормальном климате"},
    {17, "                   Urban stability", "    Устойчивость в городском окружении"},
};
constexpr InfoLine kColourLines[] = {
    {8, " Red virus. 2X chance to get new DNA", "        Удвоенный шанс получить ДНК"},
    {9, "Blue virus. Slowing vaccine development", "        Замедляет разработку вакцины"},
    {10, "Purple virus. Randomly decreased immunity", "        Случайно снижает иммунитет"},
    {11, "           Green virus. Random spread", "         Случайно распостраняется"},
    {12, "          Black virus. Random killing", "             Случайно убивает"},
};
constexpr InfoLine kNationLines[] = {
    {18, "               European stability", " Европейская антропогенная стабильность"},
    {19, "                Asian stability", "  Азиатская антропогенная стабильность"},
    {20, "                African stability", " Африканская антропогенная стабильность"},
};
constexpr InfoLine kTypeLines[] = {
    {21, "           Type V001. Damage +15", "         Type V001. Урон +15"},
    {22, "           Type V002. infections +15", "         Type V002. Инфекций +15"},
    {23, "           Type V003. Spread +15", "         Type V003. Спред +15"},
    {24, "           Type V004. Reduction +15", "         Type V004. Сила +15"},
    {25, "           Type V005. Complexity +15", "         Type V005. Сложность +15"},
};
// clang-format on

template <size_t N>
std::string_view pick(const InfoLine (&lines)[N], double info, double lang) {
  // Info and language are doubles compared exactly, so a value between two lines, or a language
  // other than 1 and 2, gives an empty text.
  for (const InfoLine& l : lines)
    if (l.info == info) return lang == 1 ? l.en : lang == 2 ? l.ru : std::string_view{};
  return {};
}

void draw_upgrade_info(Game& game, Renderer& r) {
  const GameState& s = game.state;
  const std::string_view text = upgrade_info_text(game.room(), s.info, s.lang);
  if (text.empty()) return;
  r.draw_text(text, s.lang == 2 ? Font::f_1ru : Font::f_1, colours::black, kUpgradeInfoX,
              kUpgradeInfoY);
}

}  // namespace

// The room picks the table, so a line number left over from another screen draws nothing: 13 has a
// text in room_lvl_15 but none in room_lvl_30.
std::string_view upgrade_info_text(Room room, double info, double lang) {
  switch (room) {
    case room_lvl_15:
      return pick(kClimateLines, info, lang);
    case room_lvl_30:
      return pick(kColourLines, info, lang);
    case room_lvl_60:
      return pick(kNationLines, info, lang);
    case room_lvl_180:
      return pick(kTypeLines, info, lang);
    default:
      return {};
  }
}

void UpgradeButton::on_step() {
  bool waiting = false;
  for (const UpgradeScreen& u : kUpgradeScreens)
    if (gs().virus_up[static_cast<size_t>(u.flag)] == 1) waiting = true;
  alpha = waiting ? 1 : 0;
}

void UpgradeButton::on_press() {
  // Table order decides which waiting screen comes first, whatever order the flags were raised in.
  for (const UpgradeScreen& u : kUpgradeScreens) {
    double& flag = gs().virus_up[static_cast<size_t>(u.flag)];
    // The guard shut by the first waiting screen keeps the later ones for later presses.
    if (flag == 1 && guard.open()) {
      world().audio().play("sound_ok");
      game().goto_room(u.room);
      // The flag falls as the screen opens, not when a choice is made, so leaving without choosing
      // does not bring the screen back.
      flag = 0;
      guard.close_for(*this, kGuardFrames);
    }
  }
}

void UpgradeIcon::on_step() {
  alpha = gs().*screen_.value == k_ ? 1 : 0.25;
}

void UpgradeIcon::on_press() {
  gs().info = info_line();
  // Away from its own screen the icon only sets the info line and leaves the chosen value alone.
  if (room() == screen_.room) gs().*screen_.value = k_;
}

void FirstTypeIcon::on_create() {
  gs().type = 1;
  gs().info = info_line();
}

void install_upgrades(Game& game) {
  auto& kinds = KindRegistry::instance();
  kinds.add<UpgradeButton>("o_lvl_up", "s_lvl_up");
  for (const UpgradeScreen& u : kUpgradeScreens) {
    for (int k = 1; k <= u.icons; ++k) {
      const std::string kind = std::string(u.prefix) + std::to_string(k);
      // Swaps the leading "o_" for "s_": kind "o_climate_1" gets image "s_climate_1".
      const std::string image = "s_" + kind.substr(2);
      // The first type icon needs its own class because creating it already makes the choice.
      if (u.room == room_lvl_180 && k == 1)
        kinds.add<FirstTypeIcon>(kind, image);
      else
        kinds.add(
            kind, [&u, k] { return std::make_unique<UpgradeIcon>(u, k); }, image);
    }
  }
  game.hooks.drawers.push_back(draw_upgrade_info);
}

}  // namespace virus
