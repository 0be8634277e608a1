/*
 * Keeps a session running from one entity that stays from screen to screen. Creation fills the
 * state and arms two timers, whose firings save the game and pass on the clock tick. Held keys and
 * drawing go to the registered hooks, while the step handler brings what depends on the state,
 * such as country values and volume, up to date.
 */
#include "core/controller.h"

#include "core/countries.h"
#include "core/save_file.h"

namespace virus {

void Controller::on_create() {
  persistent = true;
  draws_unseen = true;  // its drawers let expired notices and floating texts go
  set_depth(-1000000);  // its texts lie over everything
  GameState& s = gs();
  set_timer(kSaveTimer, kSaveFrames);
  const double name = random_virus_name(world().rng());
  // Fresh values go in before load_game, which then replaces the saved fields when a record
  // exists.
  s = GameState();
  s.name = name;
  set_timer(kClockTimer, kClockFrames);
  load_game(game());  // when there is a save
  world().ads().start(game().settings.ad_unit_id);
}

void Controller::on_timer(int slot) {
  if (slot == kSaveTimer) {
    set_timer(kSaveTimer, kSaveFrames);
    save_game(game());
  } else if (slot == kClockTimer) {
    set_timer(kClockTimer, kClockFrames);
    if (game().hooks.clock_tick) game().hooks.clock_tick(game());
  }
}

void Controller::on_key(Key key) {
  if (game().hooks.held_key) game().hooks.held_key(game(), key);
}

void Controller::on_step() {
  GameState& s = gs();
  // Runs on every step, so a newly chosen or loaded country needs no update call of its own.
  apply_country(s);
  if (s.sound == 1)
    world().audio().set_volume(0.1);
  else if (s.sound == 0)
    world().audio().set_volume(0);
  if (room() != room_menu) world().ads().remove_banner();
  report_saves(game());
}

void Controller::on_draw(Renderer& renderer) {
  for (const auto& draw : game().hooks.drawers) draw(game(), renderer);
  for (const auto& draw : game().hooks.overlays) draw(game(), renderer);
}

void ScreenEntryReset::on_create() {
  GameState& s = gs();
  s.antidote = 0;
  s.time = 0;
  s.time_2 = 0;
  save_game(game());
  if (s.lvl < 15) game().show_hint(kHintX, kHintY);
}

void register_core_kinds() {
  auto& kinds = KindRegistry::instance();
  kinds.add<Controller>("o_god");
  kinds.add<ScreenEntryReset>("o_reset_all");
}

}  // namespace virus
