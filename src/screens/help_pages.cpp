#include "screens/help_pages.h"

#include <string>

namespace virus {

void o_help_page::on_create() {
  GuardedControl::on_create();
  follow_language();
}

void o_help_page::follow_language() {
  const double lang = gs().lang;
  if (lang == 1)
    set_image("s_en_help_" + std::to_string(n_));
  else if (lang == 2)
    set_image("s_ru_help_" + std::to_string(n_));
}

void o_help_page::on_step() {
  follow_language();
}

void o_help_page::on_press() {
  if (n_ >= kHelpPages || !guard.open()) return;
  world().create("o_help_" + std::to_string(n_ + 1), x, y);
  destroy();
}

void install_help_pages(Game&) {
  auto& kinds = KindRegistry::instance();
  for (int n = 1; n <= kHelpPages; ++n)
    kinds.add(
        "o_help_" + std::to_string(n), [n] { return std::make_unique<o_help_page>(n); },
        "s_en_help_" + std::to_string(n));
  kinds.add<o_en_help>("o_en_help", "s_en_help");
  kinds.add<o_ru_help>("o_ru_help", "s_ru_help");
}

}  // namespace virus
