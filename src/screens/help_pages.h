#pragma once
// The help: five page images turned by pressing, and the two language buttons.
#include "core/game.h"

namespace virus {

inline constexpr int kHelpPages = 5;

// Page n of the help. A press replaces it by the next page at the same spot; the last page
// stays. Each new page starts with a shut guard, so a held press turns one page at a time.
class HelpPage : public GuardedControl {
 public:
  static constexpr int kGuardFrames = 15;
  explicit HelpPage(int n) : GuardedControl(kGuardFrames), n_(n) {}
  void on_create() override;
  void on_press() override;
  void on_step() override;
  int number() const { return n_; }

 private:
  void follow_language();
  int n_;
};

// A language button: pressing it switches every text and language image from this frame on.
class LanguageButton : public GameEntity {
 public:
  explicit LanguageButton(double lang) : lang_(lang) {}
  void on_press() override { gs().lang = lang_; }
  void on_step() override { alpha = gs().lang == lang_ ? 1 : 0.25; }

 private:
  double lang_;
};

class EnglishButton : public LanguageButton {
 public:
  EnglishButton() : LanguageButton(1) {}
};

class RussianButton : public LanguageButton {
 public:
  RussianButton() : LanguageButton(2) {}
};

void install_help_pages(Game& game);

}  // namespace virus
