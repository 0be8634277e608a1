#pragma once
// The command console: a button that asks for a numeric code and carries it out. Codes switch
// display settings, reset statistics, name the virus, log out of the leaderboards, and a few
// hidden ones do stranger things.
#include <optional>
#include <string>

#include "core/game.h"

namespace virus {

class ConsoleButton : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 10;
  ConsoleButton() : GuardedControl(kGuardFrames) {}
  void on_press() override;
  void vars(VarList& out) const override {
    out.add("code", code);
    GuardedControl::vars(out);
  }
  void persist(Archive& a) override {
    GuardedControl::persist(a);
    a.field("code", code);
  }
  double code = 0;  // the answer, while a press is being carried out
};

// The prompt and the help it points to.
inline constexpr const char* kConsolePrompt = "Enter command [911=Help]";
const std::string& console_help_text();

// The longest code has 11 digits; anything the prompt gives back that is no whole number of at
// most 11 digits (a cancel, an empty or broken entry) is no code at all.
std::optional<double> console_code(std::optional<double> answer);

// Carries out one code; an unknown code changes nothing.
void run_console_code(Game& game, double code);

void install_console(Game& game);

}  // namespace virus
