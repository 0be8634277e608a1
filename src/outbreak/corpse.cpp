#include "outbreak/corpse.h"

#include "core/countries.h"
#include "outbreak/agents.h"
#include "progression/achievements.h"

namespace virus {

namespace {
constexpr int kDepth = 50;
}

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
  for (int i = 0; i < 5; ++i)
    if (s.kill >= kKillRows[i]) award_achievement(g, 31 + i);

  if (find_country(s.county)) {
    double& pop = county_pop(s, static_cast<int>(s.county));
    if (pop > 0) {
      pop -= 1;
      if (pop == 0) s.win += 1;
    }
  }

  if (s.lvl < 200 && world().rng().draw(100) > dna_threshold(s)) world().create("o_dna", x, y);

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
