/*
 * Builds each page's image name from its number and the language, and refreshes it on every step,
 * so a language button also changes a page already open.
 */
#include "screens/help_pages.h"

#include <string>

namespace virus {

void HelpPage::on_create() {
  GuardedControl::on_create();
  follow_language();
}

void HelpPage::follow_language() {
  const std::string n = std::to_string(n_);
  set_language_image("s_en_help_" + n, "s_ru_help_" + n);
}

void HelpPage::on_step() {
  follow_language();
}

void HelpPage::on_press() {
  // The last page stops here because no kind o_help_6 is registered for a press to create.
  if (n_ >= kHelpPages || !guard.open()) return;
  world().create("o_help_" + std::to_string(n_ + 1), x, y);
  destroy();
}

void install_help_pages(Game&) {
  auto& kinds = KindRegistry::instance();
  for (int n = 1; n <= kHelpPages; ++n)
    kinds.add(
        "o_help_" + std::to_string(n), [n] { return std::make_unique<HelpPage>(n); },
        "s_en_help_" + std::to_string(n));
  kinds.add<EnglishButton>("o_en_help", "s_en_help");
  kinds.add<RussianButton>("o_ru_help", "s_ru_help");
}

}  // namespace virus
