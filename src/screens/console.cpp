#include "screens/console.h"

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
  if (!std::isfinite(a) || a != std::floor(a) || std::fabs(a) > kLargestCode) return std::nullopt;
  return a;
}

void run_console_code(Game& game, double code) {
  GameState& s = game.state;
  World& w = game.world;
  // The codes are distinct: at most one of these acts.
  if (code == 911)
    w.dialogs().message(console_help_text());
  else if (code > 100 && code <= 138)
    s.name = code - 100;
  else if (code == 66601)
    s.kill = 0;
  else if (code == 66602) {
    if (s.honor > 0) s.honor = 0;
  } else if (code == 66603)
    clear_achievements(s);
  else if (code >= 500 && code <= 505)
    s.fake_colour = code - 500;
  else if (code >= 600 && code <= 601)
    s.speak = code - 600;
  else if (code >= 700 && code <= 703)
    s.back = code - 700;
  else if (code >= 800 && code <= 803)
    s.show_kill = code - 800;
  else if (code >= 900 && code <= 901)
    s.show_fps = code - 900;
  else if (code >= 1000 && code <= 1001)
    s.effects = code - 1000;
  else if (code >= 11000 && code <= 11001)
    s.show_hp = code - 11000;
  else if (code == 35353)
    w.dialogs().message("Barings bank account");
  else if (code == 517)
    w.dialogs().message("ГНК выехало, ждите");
  else if (code == 41357913579)
    game.goto_room(room_secret);
  else if (code == 73915401)
    s.acid += 1;
  else if (code == 73915402)
    s.infections += 1;
  else if (code == 73915403)
    s.spread += 1;
  else if (code == 73915404)
    s.resist += 1;
  else if (code == 73915405)
    s.difficulty += 1;
  else if (code == 10001) {
    if (w.leaderboard().is_available()) w.leaderboard().logout();
  }
}

void ConsoleButton::on_press() {
  // The guard stays open: a press still held when the prompt closes asks again next frame.
  if (!guard.open()) return;
  world().audio().play("sound_ok");
  code = console_code(world().dialogs().ask_integer(kConsolePrompt, 0)).value_or(0);
  run_console_code(game(), code);
  code = 0;
}

void install_console(Game&) {
  auto& kinds = KindRegistry::instance();
  kinds.add<ConsoleButton>("o_code", "s_code");
}

}  // namespace virus
