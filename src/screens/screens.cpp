#include "screens/screens.h"

#include "core/game.h"
#include "screens/backdrop.h"
#include "screens/buttons.h"
#include "screens/hint_popup.h"

namespace virus {

void install_screens(Game& game) {
  auto& kinds = KindRegistry::instance();
  kinds.add<o_popup_1>("o_popup_1", "s_popup_1_eng");
  kinds.add<o_backdrop>("o_backdrop");
  install_buttons(game);
}

}  // namespace virus
