/*
 * Settles a death while the corpse is being created: kills and their awards, the country's
 * population, the DNA draw, and last how the body is shown.
 */
#include "outbreak/corpse.h"

#include <iterator>

#include "core/achievement_rows.h"
#include "core/countries.h"
#include "outbreak/agents.h"

namespace virus {

namespace {
constexpr int kDepth = 50;
}

// With s.c at 1, s.lvl at 100 and s.dev at 1 this is 80 + 50 - 50 = 80.
double dna_threshold(const GameState& s) {
  return (s.c == 1 ? 80 : 90) + s.lvl / 2 - s.dev * 50;
}

void Corpse::on_create() {
  set_depth(kDepth);
  Game& g = game();
  GameState& s = g.state;

  // The count includes this corpse.
  if (world().count<Corpse>() == kScreamAt) world().audio().play("sound_scream");

  s.kill += 1;
  for (std::size_t i = 0; i < std::size(achievement_row::kKills); ++i)
    if (s.kill >= achievement_row::kKills[i]) g.award_achievement(achievement_row::kills(i));

  if (find_country(s.county)) {
    double& pop = county_pop(s, static_cast<int>(s.county));
    if (pop > 0) {
      pop -= 1;
      // An emptied country fails the test above, so further deaths there do not count it again.
      if (pop == 0) s.win += 1;
    }
  }

  if (s.lvl < 200 && world().rng().draw(100) > dna_threshold(s)) g.drop_dna(x, y);

  if (s.show_kill == 1)
    destroy();
  else if (s.show_kill == 2)
    set_image("s_dead_2");
  else if (s.show_kill == 3)
    set_image("s_dead_3");
}

void Corpse::on_press() {
  world().create<PressMark>(x, y);
}

}  // namespace virus
