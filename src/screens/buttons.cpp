/*
 * Handles presses on the buttons that change screens and on the sound switch. A press does nothing
 * while the button's guard is shut; otherwise it asks the game for another room, ends the game or
 * changes the shared game state. install_buttons registers each button's class under a kind name
 * together with its image.
 */
#include "screens/buttons.h"

namespace virus {

namespace {
// The type screen's bonus: 15 points on the stat `type` names; other values add nothing.
void add_type_bonus(GameState& s) {
  if (s.type == 1)
    s.acid += 15;
  else if (s.type == 2)
    s.infections += 15;
  else if (s.type == 3)
    s.spread += 15;
  else if (s.type == 4)
    s.resist += 15;
  else if (s.type == 5)
    s.difficulty += 15;
}

bool selected_country_has_people(const GameState& s) {
  // The range and whole-number tests come before the index: 0, 16 or 2.5 is refused here, so the
  // cast below gives a valid entry from 1 to 15.
  if (!(s.county >= 1 && s.county <= 15) || s.county != static_cast<int>(s.county)) return false;
  return s.county_pop[static_cast<size_t>(s.county)] > 0;
}
}  // namespace

void PlayButton::on_press() {
  if (!guard.open()) return;
  GameState& s = gs();
  world().audio().play("sound_ok");
  // Copied before the type bonus is paid: with infections at 20 and type 2, toxic becomes 20 and
  // infections 35.
  s.toxic = s.infections;
  // Every test sees the screen of the press: the change lands after this frame.
  switch (room()) {
    case room_menu:
      game().goto_room(room_county);
      break;
    case room_lvl_15:
    case room_lvl_30:
    case room_lvl_60:
      game().goto_room(room_menu);
      break;
    case room_lvl_180:
      add_type_bonus(s);
      game().goto_room(room_menu);
      break;
    case room_county:
      // With nobody left in the selected country the press still sounds but the screen stays.
      if (selected_country_has_people(s)) game().goto_room(room_game);
      break;
    default:
      break;
  }
}

void PlayButton::on_step() {
  // This only hides the button; on_press tests the country again for itself.
  if (room() == room_county) alpha = selected_country_has_people(gs()) ? 1 : 0;
}

void QuitButton::on_press() {
  if (!guard.open()) return;
  world().audio().play("sound_ok");
  if (room() != room_menu)
    game().goto_room(room_menu);
  else
    world().end_game();
}

void SoundButton::on_press() {
  GameState& s = gs();
  if (s.sound == 0 && guard.open()) {
    world().audio().play("sound_ok");
    s.sound = 1;
    world().audio().set_volume(0.1);
    // Shuts the guard at once, so the test below fails in this same call although `sound` is now
    // 1.
    guard.close_for(*this, kSoundCloseFrames);
  }
  // The first test shut the guard, so one press never flips twice.
  if (s.sound == 1 && guard.open()) {
    world().audio().play("sound_ok");
    s.sound = 0;
    world().audio().set_volume(0);
    // Volume 0 alone would leave sounds running silently, so they are stopped as well.
    world().audio().stop_all();
    guard.close_for(*this, kSoundCloseFrames);
  }
}

void SoundButton::on_step() {
  // Any value other than 0 or 1 leaves the alpha as it was.
  if (gs().sound == 1)
    alpha = 1;
  else if (gs().sound == 0)
    alpha = 0.25;
}

void HelpButton::on_press() {
  if (guard.open()) game().goto_room(room_help);
}

void AchievementsButton::on_press() {
  if (!guard.open()) return;
  world().audio().play("sound_ok");
  game().goto_room(room_ach);
}

void install_buttons(Game&) {
  auto& kinds = KindRegistry::instance();
  kinds.add<PlayButton>("o_play", "s_play");
  kinds.add<QuitButton>("o_quit", "s_quit");
  kinds.add<SoundButton>("o_sound", "s_sound");
  kinds.add<HelpButton>("o_help", "s_help");
  kinds.add<AchievementsButton>("o_ach", "s_ach");
}

}  // namespace virus
