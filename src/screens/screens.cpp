/*
 * Sets up the game's screens in one call: it registers the hint popup and the backdrop itself,
 * then lets each screen module install its own part.
 */
#include "screens/screens.h"

#include "core/game.h"
#include "screens/backdrop.h"
#include "screens/buttons.h"
#include "screens/captions.h"
#include "screens/console.h"
#include "screens/county.h"
#include "screens/decor.h"
#include "screens/help_pages.h"
#include "screens/hint_popup.h"
#include "screens/menu.h"
#include "screens/results.h"
#include "screens/secret.h"

namespace virus {

void install_screens(Game& game) {
  auto& kinds = KindRegistry::instance();
  kinds.add<HintPopup>("o_popup_1", "s_popup_1_eng");
  kinds.add<ScreenBackdrop>("o_backdrop");
  // Code that holds only a Game can open a hint at a point through this hook, without knowing
  // HintPopup.
  game.hooks.show_hint = [](Game& g, double x, double y) { g.world.create<HintPopup>(x, y); };
  install_buttons(game);
  install_menu(game);
  install_county(game);
  install_results(game);
  install_decor();
  install_console(game);
  install_help_pages(game);
  install_secret(game);
  install_captions(game);
}

}  // namespace virus
