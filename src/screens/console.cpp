/*
 * Asks the player for a number and applies the command it stands for. ConsoleButton::on_press
 * passes the dialog's answer through console_code, which drops anything that cannot be a code, and
 * then to run_console_code. That searches two tables: ranges that write a value into a setting,
 * and single codes that run a function on the game. A new command is a new row in one of them, and
 * its number must not fall inside an existing range.
 */
#include "screens/console.h"

#include <algorithm>
#include <cmath>

#include "progression/achievements.h"

namespace virus {

namespace {

constexpr double kLargestCode = 99999999999;  // 11 digits

// The help lists the public codes only.
constexpr const char* kHelpLines[] = {
    "100-133 = Virus name",        "66601 = Reset kills",
    "66602 = Reset honor",         "66603 = Reset achivements",
    "500 = Natural virus colour",  "501-505 = Fake virus colours",
    "600 = Zombies can speak",     "601 = Zombies can not speak",
    "700 = Standard background",   "701 = No background",
    "702 = Red background",        "703 = Green background",
    "800 = Standart corpses",      "801 = No corpses",
    "802 = Red corpses",           "803 = Green corpses",
    "900 = Do not show fps",       "901 = Show fps",
    "1000 = Do not show effects",  "1001 = Show effects",
    "10001 = Log out Google Play", "11000 = Standart show HP",
    "11001 = Always show HP",
};

}  // namespace

const std::string& console_help_text() {
  // Built on the first call and kept, so the returned reference stays valid. The text opens with
  // an empty line and every line ends in "\r\n".
  static const std::string text = [] {
    std::string t = "\r\n";
    for (const char* line : kHelpLines) (t += line) += "\r\n";
    return t;
  }();
  return text;
}

std::optional<double> console_code(std::optional<double> answer) {
  if (!answer) return std::nullopt;
  const double a = *answer;
  // Negative whole numbers pass this test as well, but no table has a row for them, so they change
  // nothing.
  if (!std::isfinite(a) || a != std::floor(a) || std::fabs(a) > kLargestCode) return std::nullopt;
  return a;
}

namespace {

// A range of codes that picks a setting: the code less `base` is the new value.
struct SettingCode {
  // Both ends of the range are included.
  double first, last, base;
  double GameState::*setting;
};
// Code 702 falls in 700 to 703 and stores 2 in `back`; 501 stores 1 in `fake_colour`. 517 lies
// outside 500 to 505, so it is left for the action table.
constexpr SettingCode kSettingCodes[] = {
    {101, 138, 100, &GameState::name},       {500, 505, 500, &GameState::fake_colour},
    {600, 601, 600, &GameState::speak},      {700, 703, 700, &GameState::back},
    {800, 803, 800, &GameState::show_kill},  {900, 901, 900, &GameState::show_fps},
    {1000, 1001, 1000, &GameState::effects}, {11000, 11001, 11000, &GameState::show_hp},
};

// A code that does one thing.
struct ActionCode {
  double code;
  void (*act)(Game&);
};
// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// ActionCode. 66602 only takes away positive honor: 12 becomes 0, while -3 stays -3.
const ActionCode kActionCodes[] = {
    {911, [](Game& g) { g.world.dialogs().message(console_help_text()); }},
    {66601, [](Game& g) { g.state.kill = 0; }},
    {66602, [](Game& g) { g.state.honor = std::min(g.state.honor, 0.0); }},
    {66603, [](Game& g) { clear_achievements(g.state); }},
    {35353, [](Game& g) { g.world.dialogs().message("Barings bank account"); }},
    {517, [](Game& g) { g.world.dialogs().message("ГНК выехало, ждите"); }},
    {41357913579, [](Game& g) { g.goto_room(room_secret); }},
    {73915401, [](Game& g) { g.state.acid += 1; }},
    {73915402, [](Game& g) { g.state.infections += 1; }},
    {73915403, [](Game& g) { g.state.spread += 1; }},
    {73915404, [](Game& g) { g.state.resist += 1; }},
    {73915405, [](Game& g) { g.state.difficulty += 1; }},
    {10001,
     [](Game& g) {
       // Logging out is tried only when the leaderboard reports itself available; otherwise the
       // code does nothing.
       if (g.world.leaderboard().is_available()) g.world.leaderboard().logout();
     }},
};

}  // namespace

void run_console_code(Game& game, double code) {
  // The codes are distinct: at most one of these acts.
  for (const SettingCode& c : kSettingCodes)
    if (code >= c.first && code <= c.last) {
      // The code must already be whole, as console_code ensures: 702.5 would pass the range test
      // and store 2.5.
      game.state.*c.setting = code - c.base;
      return;
    }
  for (const ActionCode& c : kActionCodes)
    if (code == c.code) {
      c.act(game);
      return;
    }
}

void ConsoleButton::on_press() {
  // The guard stays open: a press still held when the prompt closes asks again next frame.
  if (!guard.open()) return;
  world().audio().play("sound_ok");
  // No table holds 0, so a cancelled or unusable entry becomes a code that does nothing. The value
  // sits in the member while the command runs, where vars and persist can see it, and is cleared
  // afterwards.
  code = console_code(world().dialogs().ask_integer(kConsolePrompt, 0)).value_or(0);
  run_console_code(game(), code);
  code = 0;
}

void install_console(Game&) {
  auto& kinds = KindRegistry::instance();
  kinds.add<ConsoleButton>("o_code", "s_code");
}

}  // namespace virus
