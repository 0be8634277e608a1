/*
 * Draws the menu's changing texts and handles its presses, with the game state as the link between
 * the two. A label or icon only stores a number in info; draw_menu, hooked in as a drawer, turns
 * that number into a line through menu_info_text. The stat values are placed relative to the label
 * entities, so moving a label in the layout moves its value too. The two guarded buttons change
 * the state directly, and the new values show at the next drawing.
 */
#include "screens/menu.h"

#include <array>
#include <cmath>

#include "screens/captions.h"
#include "screens/virus_names.h"

namespace virus {

namespace {
// The views point at string literals, so they stay valid for the whole run; menu_info_text copies
// the chosen one into a string.
struct InfoRow {
  std::string_view en, ru;
};
// Rows 1..25, blanks and all: every row starts from the same left point and its blanks place it.
// clang-format off
constexpr std::array<InfoRow, 26> kInfoRows = {{
  {},
  {"               Free DNA points",
   "              Свободные очки ДНК"},  // 1
  {" Damage depend how fast virus killing ",
   "     Определяет скорость уничтожения "},  // 2
  {"          Number of the first infec",
   "      Колличество первых заражений"},  // 3
  {"            How fast virus spreads",
   "     Как быстро распостраняется вирус"},  // 4
  {"  Ability to avoid the immune system  ",
   "       Вероятность нового заражения "},  // 5
  {"  Slows the development of a vaccine  ",
   "       Замедляет разработку вакцины"},  // 6
  {"      Level of virus. 200 is maximum",
   "     Уровень вируса. 200 - максимум"},  // 7
  {" Red virus. 2X chance to get new DNA",
   "        Удвоенный шанс получить ДНК"},  // 8
  {"Blue virus. Slowing vaccine development",
   "        Замедляет разработку вакцины"},  // 9
  {"Purple virus. Randomly decreased immunity",
   "        Случайно снижает иммунитет"},  // 10
  {"           Green virus. Random spread",
   "         Случайно распостраняется"},  // 11
  {"          Black virus. Random killing",
   "             Случайно убивает"},  // 12
  {"                 Desert stability",
   "          Устойчивость в пустыне"},  // 13
  {"                 Tropic stability",
   "          Устойчивость в тропиках"},  // 14
  {"               Cold climate stability",
   "     Устойчивость в холодном климате"},  // 15
  {"              Normal climate stability",
   "     Устойчивость в нормальном климате"},  // 16
  {"                  Urban stability",
   "    Устойчивость в городском окружении"},  // 17
  {"               European stability",
   " Европейская антропогенная стабильность"},  // 18
  {"                Asian stability",
   "  Азиатская антропогенная стабильность"},  // 19
  {"                African stability",
   " Африканская антропогенная стабильность"},  // 20
  {"           Type V001. Damage +15",
   "         Type V001. Урон +15"},  // 21
  {"           Type V002. infections +15",
   "         Type V002. Инфекций +15"},  // 22
  {"           Type V003. Spread +15",
   "         Type V003. Заражение +15"},  // 23
  {"           Type V004. Reduction +15",
   "      Type V004. Сопротивляемость +15"},  // 24
  {"           Type V005. Complexity +15",
   "         Type V005. Сложность +15"},  // 25
}};
// clang-format on

bool whole(double v) {
  // The finite test is needed because infinity equals its own floor and would otherwise count as
  // whole.
  return std::isfinite(v) && v == std::floor(v);
}

// The labels whose values the menu draws beside them.
struct LabelValue {
  // A function and not an id, so that the table can be constant while the id is asked for at
  // drawing time.
  KindId (*kind)();
  double GameState::*field;
};
// A stat added here gets its value drawn wherever its label stands; the order of the rows has no
// effect on the positions.
constexpr LabelValue kLabelValues[] = {
    {&kind_of<FreePointLabel>, &GameState::free},
    {&kind_of<DamageLabel>, &GameState::acid},
    {&kind_of<InfectionsLabel>, &GameState::infections},
    {&kind_of<SpreadLabel>, &GameState::spread},
    {&kind_of<ReductionLabel>, &GameState::resist},
    {&kind_of<ComplexityLabel>, &GameState::difficulty},
};

void draw_menu(Game& game, Renderer& r) {
  if (game.room() != room_menu) return;
  const GameState& s = game.state;
  using namespace menu;

  // 1. The info line.
  const std::string info = menu_info_text(s, s.info, s.lang);
  // An empty text covers both an info number without a row and a language other than 1 or 2.
  if (!info.empty()) {
    // Negative numbers are the statistics rows, which have no leading blanks and so need their own
    // starting point.
    const double x = s.info < 0 ? kStatsInfoX : kInfoX;
    r.draw_text(info, s.lang == 2 ? Font::f_1ru : Font::f_1, colours::black, x, kInfoY);
  }

  // 2, 3. The level, and the achievement count right after it.
  const std::string level = "[" + number_text(s.lvl) + "]";
  // The count that follows is placed by the length of this text: "[42]" has 4 characters, so it
  // starts at 86 + 13 * 4 = 138. A change to the brackets also has to be made in
  // draw_achievement_count_icon, which rebuilds the same string.
  r.draw_text(level, Font::f_1, s.lvl == 200 ? colours::purple : colours::black, kLevelX, kLevelY);
  if (s.achivement > 0)
    r.draw_text(" +" + number_text(s.achivement), Font::f_1, colours::blue,
                kLevelX + kCharWidth * static_cast<double>(level.size()), kLevelY);

  // 4. The name.
  if (const VirusName* name = VirusNameTable::find(s.name))
    r.draw_text(name->text, Font::f_1, name->colour, kLevelX, kNameY);

  // 5. The values beside their labels.
  for (const LabelValue& v : kLabelValues) {
    const double value = s.*v.field;
    // Only the free points turn green, and only while there are some to spend; zero is black like
    // the other stats.
    const Colour colour =
        v.field == &GameState::free && value > 0 ? colours::green : colours::black;
    // Going through the entities means a label that is absent draws no value. The damage label at
    // (120, 320) gets its value at x 220, with the text's top at 309, which centres the 22 px line
    // on the label.
    game.world.for_each(v.kind(), [&](Entity& label) {
      r.draw_text(number_text(value), Font::f_1, colour, label.x + kValueDx,
                  label.y - kTextHalfHeight);
    });
  }
}
}  // namespace

std::string thousands_text(double value) {
  // A negative value also takes this branch, so it is written without a K whatever its size.
  if (value < 1000) return number_text(value);
  return number_text(value / 1000) + "K";
}

std::string menu_info_text(const GameState& s, double info, double lang) {
  if (lang != 1 && lang != 2) return {};
  const bool en = lang == 1;
  if (info == -1) return (en ? "Zombie killed [" : "Зомби убито [") + thousands_text(s.kill) + "]";
  if (info == -2)
    return (en ? "Countries cleared [" : "Стран очищенно [") + number_text(s.win) + " / 15]";
  if (info == -3) return (en ? "Honor [" : "Честь [") + thousands_text(s.honor) + "]";
  // The range is checked before the cast, which keeps the index inside the 26 rows; row 0 is only
  // a filler that lets info be the index. The whole-number test stops 2.5 from being cut down to
  // row 2.
  if (info >= 1 && info <= 25 && whole(info)) {
    const InfoRow& row = kInfoRows[static_cast<size_t>(info)];
    return std::string(en ? row.en : row.ru);
  }
  return {};
}

void StatLabel::on_step() {
  set_language_image(en_, ru_);
}

void DnaResetButton::on_press() {
  // The question comes first, whether or not the guard is open.
  const bool yes = world().dialogs().ask_yes_no("Reset all DNA?",
                                                reset_wording(ResetQuestion::all_dna, gs().lang));
  // A yes given while the guard is shut is dropped, so one reset cannot directly follow another
  // within the guard's frames.
  if (!yes || !guard.open()) return;
  world().audio().play("sound_ok");
  reset_all_dna(gs(), world().rng());
  guard.close_for(*this, kGuardFrames);
}

void RenameButton::on_press() {
  // The faded look set in on_step does not block presses, so the level is tested again here. The
  // test is for exactly 10: a virus at level 9 or 11 keeps its name.
  if (gs().lvl != 10 || !guard.open()) return;
  world().audio().play("sound_ok");
  gs().name = random_virus_name(world().rng());
  guard.close_for(*this, kGuardFrames);
}

void install_menu(Game& game) {
  auto& kinds = KindRegistry::instance();
  // The stat labels are registered with their English images; StatLabel::on_step switches to the
  // Russian ones when the language asks for it.
  kinds.add<FreePointLabel>("o_free_point", "s_free_point");
  kinds.add<DamageLabel>("o_damage", "s_damage");
  kinds.add<InfectionsLabel>("o_infections", "s_infections");
  kinds.add<SpreadLabel>("o_spread", "s_spread");
  kinds.add<ReductionLabel>("o_reduction", "s_reduction");
  kinds.add<ComplexityLabel>("o_complexity", "s_complexity");
  kinds.add<LevelIcon>("o_lvl", "s_lvl");
  kinds.add<KillsIcon>("o_kills_stat", "s_kills_stat");
  kinds.add<CountryKillsIcon>("o_kills_state_stat", "s_kills_state_stat");
  kinds.add<HonorIcon>("o_honor_stat", "s_honor_stat");
  kinds.add<DnaResetButton>("o_re", "s_re");
  kinds.add<RenameButton>("o_re_name", "s_re_name");
  kinds.add<Logo>("o_logo", "s_logo");
  game.hooks.drawers.push_back(draw_menu);
}

}  // namespace virus
