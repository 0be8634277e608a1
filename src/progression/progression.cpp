/*
 * Connects the progression code to the game by registering its entity kinds and filling the hooks
 * through which awards, dropped DNA and held keys arrive. The floating texts join the overlays
 * after the award card, which install_achievements adds first.
 */
#include "progression/progression.h"

#include "core/game.h"
#include "progression/achievements.h"
#include "progression/dna.h"
#include "progression/keys.h"
#include "progression/stat_buttons.h"
#include "progression/upgrades.h"

namespace virus {

void install_progression(Game& game) {
  install_achievements(game);
  auto& kinds = KindRegistry::instance();
  kinds.add<DnaPickup>("o_dna", "s_dna");
  kinds.add<SuperDnaPickup>("o_super_dna", "s_super_dna");
  install_stat_buttons();
  game.hooks.award_achievement = award_achievement;
  game.hooks.drop_dna = [](Game& g, double x, double y) { g.world.create<DnaPickup>(x, y); };
  game.hooks.held_key = held_key;
  install_upgrades(game);
  game.hooks.overlays.push_back(draw_floating_texts);
}

}  // namespace virus
