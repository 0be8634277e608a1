#pragma once
// The help: five page images turned by pressing, and the two language buttons.
#include "core/game.h"

namespace virus {

inline constexpr int kHelpPages = 5;

// Page n of the help. A press replaces it by the next page at the same spot; the last page
// stays. Each new page starts with a shut guard, so a held press turns one page at a time.
class o_help_page : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 15;
  explicit o_help_page(int n) : GuardedControl(kGuardFrames), n_(n) {}
  void on_create() override;
  void on_press() override;
  void on_step() override;
  int number() const { return n_; }

 private:
  void follow_language();
  int n_;
};

// A language button: pressing it switches every text and language image from this frame on.
class o_language_button : public GameEntity {
 public:
  explicit o_language_button(double lang) : lang_(lang) {}
  void on_press() override { gs().lang = lang_; }
  void on_step() override { alpha = gs().lang == lang_ ? 1 : 0.25; }

 private:
  double lang_;
};

class o_en_help : public o_language_button {
 public:
  o_en_help() : o_language_button(1) {}
};

class o_ru_help : public o_language_button {
 public:
  o_ru_help() : o_language_button(2) {}
};

void install_help_pages(Game& game);

}  // namespace virus
