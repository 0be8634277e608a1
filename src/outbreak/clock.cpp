/*
 * Keeps the outbreak's time in two counters: s.time counts ticks and s.time_2 the full sixties. A
 * tick runs weather, drain, minute jump and record before it looks for living humans, so a win
 * sees the counters of its own tick. win_outbreak raises honor and level before testing the awards
 * that depend on them, and changes the room last.
 */
#include "outbreak/clock.h"

#include <iterator>

#include "core/achievement_rows.h"
#include "core/countries.h"
#include "outbreak/human.h"
#include "outbreak/record.h"

namespace virus {

namespace {

void weather(Game& game) {
  World& w = game.world;
  const double climate = game.state.country_climate;
  const bool rain = climate == 2, snow = climate == 3;
  if (!rain && !snow) return;
  // The number is the game's draw; where the drops fall is only for the eye.
  const int n = static_cast<int>(w.rng().whole(5));
  const Effect drop = rain ? Effect{EffectKind::rain, EffectSize::small, colours::blue}
                           : Effect{EffectKind::snow, EffectSize::small, colours::white};
  for (int i = 0; i < n; ++i) {
    Effect e = drop;
    e.x = w.visual_rng().draw(kScreenWidth);
    e.y = w.visual_rng().draw(kScreenHeight);
    w.effect(e);
  }
}

}  // namespace

void outbreak_clock_tick(Game& game) {
  if (game.room() != room_game) return;
  GameState& s = game.state;
  s.time += 1;
  weather(game);
  if (s.c == 2) {
    s.antidote -= kBlueDrain;
    if (s.antidote < 0) s.antidote = 0;
  }
  // The jumps grow with the minutes: 10, 20, then 30, so three minutes add 60 in all, while a blue
  // virus drains at most 60 * 0.25 = 15 in each.
  if (s.time == 60) {
    s.time_2 += 1;
    s.time = 0;
    const double before = s.antidote;
    s.antidote += 10 * s.time_2;
    record_vaccine_jump(game, before, s.antidote);
  }
  record_clock_tick(game);
  if (game.world.count<Human>() == 0) win_outbreak(game);
}

void win_outbreak(Game& game) {
  GameState& s = game.state;
  namespace row = achievement_row;
  auto award_if = [&game](bool condition, int n) {
    if (condition) game.award_achievement(n);
  };

  if (const Country* c = find_country(s.county)) {
    s.honor += c->honor;
    game.award_achievement(c->achievement);
  }

  award_if(s.acid == 1, row::kWinWith1Damage);
  award_if(s.infections == 1, row::kWinWith1Infections);
  award_if(s.spread == 1, row::kWinWith1Spread);
  award_if(s.resist == 1, row::kWinWith1Reduction);
  award_if(s.difficulty == 1, row::kWinWith1Complexity);

  for (std::size_t i = 0; i < std::size(row::kHonor); ++i)
    award_if(s.honor >= row::kHonor[i], row::honor(i));

  // A win on the 60th tick finds s.time_2 at 1 and s.time at 0, so it misses this row and the next
  // two.
  award_if(s.time_2 == 0, row::kWinUnder1Min);
  award_if(s.time <= 45 && s.time_2 == 0, row::kWinUnder45Sec);
  award_if(s.time <= 30 && s.time_2 == 0, row::kWinUnder30Sec);
  award_if(s.time_2 <= 1, row::kWinUnder2Min);
  award_if(s.time_2 <= 2, row::kWinUnder3Min);

  if (s.lvl < 200) {
    // The colour award needs the step from 199 to 200; at 200 the whole block is skipped.
    s.lvl += 1;
    s.free += 1;
    for (int colour = 1; colour <= 5; ++colour)
      award_if(s.lvl == 200 && s.c == colour, row::level_200(colour));
  }

  game.goto_room(room_win);
}

}  // namespace virus
