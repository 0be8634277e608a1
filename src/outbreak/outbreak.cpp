/*
 * Plugs the outbreak screen into the game by binding object names to their classes and sprites,
 * then connecting the clock and the HUD to the game's hooks.
 */
#include "outbreak/outbreak.h"

#include "core/game.h"
#include "outbreak/agents.h"
#include "outbreak/clock.h"
#include "outbreak/corpse.h"
#include "outbreak/hud.h"
#include "outbreak/hud_icons.h"
#include "outbreak/human.h"
#include "outbreak/scenery.h"

namespace virus {

void install_outbreak(Game& game) {
  auto& kinds = KindRegistry::instance();
  kinds.add<Human>("o_human", "s_human_1_100");
  kinds.add<SpreadBubble>("o_b_spread", "s_b_spread");
  kinds.add<Splash>("o_acid", "s_acid");
  kinds.add<InfectionMark>("o_blood", "s_v");
  kinds.add<PressMark>("o_target", "s_target");
  kinds.add<Corpse>("o_dead", "s_dead");
  kinds.add<Remark>("o_said", "s_said");
  kinds.add<OutbreakBackground>("o_back", "s_back");
  kinds.add<SpeedToggle>("o_timer", "s_timer");
  install_hud_icons();
  game.hooks.clock_tick = outbreak_clock_tick;
  // Appended, while the clock hook above is assigned: a second call for the same game would add
  // the drawer again.
  game.hooks.drawers.push_back(draw_hud);
}

}  // namespace virus
