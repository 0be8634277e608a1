/*
 * Keeps the record of one outbreak in the game's look data. Opening it starts afresh, clock ticks
 * refresh the latest figures and add samples, and view notes refresh them without sampling; both
 * leave a closed record alone. The stall test uses the live state and world instead.
 */
#include "outbreak/record.h"

#include "outbreak/agents.h"
#include "outbreak/corpse.h"
#include "outbreak/hud.h"
#include "outbreak/human.h"

namespace virus {

void begin_outbreak_record(Game& game) {
  const GameState& s = game.state;
  OutbreakRecord& r = game.look.outbreak;
  r = OutbreakRecord{};
  r.open = true;
  r.county = s.county;
  r.kill_at_start = s.kill;
  r.lvl_at_start = s.lvl;
  r.free_at_start = s.free;
  r.time = s.time;
  r.time_2 = s.time_2;
  game.look.jump = VaccineJump{};
}

void record_clock_tick(Game& game) {
  OutbreakRecord& r = game.look.outbreak;
  if (!r.open) return;
  r.time = game.state.time;
  r.time_2 = game.state.time_2;
  r.dead_share = dead_share(game.world.count<Corpse>());
  // With ticks_per_sample at 4, three ticks return here and the fourth takes a sample.
  if (++r.ticks_pending < r.ticks_per_sample) return;
  r.ticks_pending = 0;
  if (r.samples.size() >= OutbreakRecord::kMaxSamples) {
    // Keep every other sample; each left stands for twice the ticks.
    size_t kept = 0;
    // The write index never passes the read index, so thinning in place loses no kept sample: of 0
    // to 4, samples 0, 2 and 4 remain.
    for (size_t i = 0; i < r.samples.size(); i += 2) r.samples[kept++] = r.samples[i];
    r.samples.resize(kept);
    r.ticks_per_sample *= 2;
  }
  r.samples.push_back({game.state.antidote, r.dead_share});
}

void record_vaccine_jump(Game& game, double from, double to) {
  game.look.jump = {from, to, game.world.frame()};
}

void note_outbreak_view(Game& game, double dead_share) {
  OutbreakRecord& r = game.look.outbreak;
  if (!r.open) return;
  r.dead_share = dead_share;
  r.time = game.state.time;
  r.time_2 = game.state.time_2;
}

bool outbreak_stalled(Game& game) {
  const GameState& s = game.state;
  World& w = game.world;
  if (s.toxic > 0 || s.c == 4 || s.c == 5) return false;
  // An empty crowd does not count as stalled.
  if (w.count<Human>() == 0 || w.count<SpreadBubble>() > 0 || w.count<Splash>() > 0) return false;
  bool anyone = false;
  w.for_each(kind_of<Human>(), [&anyone](Entity& e) {
    if (static_cast<const Human&>(e).infected()) anyone = true;
  });
  return !anyone;
}

}  // namespace virus
