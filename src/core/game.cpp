/*
 * Builds the game around its world, with the rooms added and the game set as the context through
 * which entities find it, and provides the resets of progress and countries.
 */
#include "core/game.h"

#include "build_settings.h"

namespace virus {

ServiceSettings build_service_settings() {
  // Filled by position: the order must follow the members of ServiceSettings, all of them strings.
  return {build::ad_unit_id,          build::developer_page_url,   build::video_channel_url,
          build::leaderboard_kill_id, build::leaderboard_honor_id, build::leaderboard_ach_id};
}

Game::Game(World& w) : world(w) {
  for (const char* name : kRoomNames) world.add_room(name);
  world.set_context(this);
}

double random_virus_name(Rng& rng) {
  return 1 + rng.whole(32);
}

void reset_all_dna(GameState& s, Rng& rng) {
  s.name = random_virus_name(rng);
  s.c = 1;
  s.climate = 1;
  s.nation = 1;
  for (int i = 1; i <= 4; ++i) s.virus_up[static_cast<size_t>(i)] = 0;
  s.lvl = 10;
  // With achivement at 4, the player restarts with 14 free points.
  s.free = 10 + s.achivement;
  s.acid = s.infections = s.spread = s.resist = s.difficulty = 1;
  s.win = 0;
  for (int i = 1; i <= 15; ++i) county_pop(s, i) = 1000;
  s.county = 3;
}

void reset_countries(GameState& s) {
  s.win = 0;
  for (int i = 1; i <= 15; ++i) county_pop(s, i) = 1000;
}

}  // namespace virus
