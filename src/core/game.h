#pragma once
// The game's side of a world: its state, its screens, the controller's hooks, and the base
// class through which every entity kind reaches them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_state.h"
#include "core/presentation.h"
#include "core/save_port.h"
#include "engine/snapshot.h"
#include "engine/world.h"

namespace virus {

// The twelve screens, registered in this order so that the ids match.
enum Room : RoomId {
  room_menu,
  room_county,
  room_game,
  room_win,
  room_lost,
  room_ach,
  room_help,
  room_lvl_15,
  room_lvl_30,
  room_lvl_60,
  room_lvl_180,
  room_secret,
};
inline constexpr const char* kRoomNames[] = {
    "room_menu", "room_county", "room_game",   "room_win",    "room_lost",    "room_ach",
    "room_help", "room_lvl_15", "room_lvl_30", "room_lvl_60", "room_lvl_180", "room_secret"};

class Game;

// Behaviour that other subsystems give the controller: they register it when the game is put
// together, so the core never depends on them.
struct ControllerHooks {
  std::function<void(Game&)> clock_tick;                       // every 30 frames, on every screen
  std::function<void(Game&, Key)> held_key;                    // every frame per held key
  std::vector<std::function<void(Game&, Renderer&)>> drawers;  // each checks its own screens
  // Drawn after every drawer: what lies over a screen's own pictures and texts.
  std::vector<std::function<void(Game&, Renderer&)>> overlays;
  std::function<void(Game&, int)> award_achievement;     // a row of the table, 1..40
  std::function<void(Game&, double, double)> drop_dna;   // a DNA pickup at x, y
  std::function<void(Game&, double, double)> show_hint;  // the new-player hint at x, y
};

// The identifiers of the outside services, fixed for the build.
struct ServiceSettings {
  std::string ad_unit_id;
  std::string developer_page_url;
  std::string video_channel_url;
  std::string leaderboard_kill_id;
  std::string leaderboard_honor_id;
  std::string leaderboard_ach_id;
};
ServiceSettings build_service_settings();

class Game : public WorldContext {
 public:
  explicit Game(World& world);
  World& world;
  GameState state;
  ControllerHooks hooks;
  ServiceSettings settings = build_service_settings();
  // Where the save record goes: the host's store (a file, the browser's storage), or memory.
  SavePort* saves = &memory_saves;
  MemorySaves memory_saves;
  Presentation look;  // what is shown beyond the state
  Room room() const { return static_cast<Room>(world.room()); }
  void goto_room(Room r) { world.goto_room(r); }

  // The hooks' calls; each does nothing while no subsystem has registered it.
  void award_achievement(int row) {
    if (hooks.award_achievement) hooks.award_achievement(*this, row);
  }
  void drop_dna(double x, double y) {
    if (hooks.drop_dna) hooks.drop_dna(*this, x, y);
  }
  void show_hint(double x, double y) {
    if (hooks.show_hint) hooks.show_hint(*this, x, y);
  }
};

// Every entity kind of the game derives from this.
class GameEntity : public Entity {
 public:
  Game& game() const { return *static_cast<Game*>(world().context()); }
  GameState& gs() const { return game().state; }
  Room room() const { return game().room(); }

  // The English or the Russian image by the language setting; any other setting keeps the
  // image it has.
  void set_language_image(std::string_view en, std::string_view ru) {
    if (gs().lang == 1)
      set_image(en);
    else if (gs().lang == 2)
      set_image(ru);
  }

  // One step of a fade to nothing; repeated steps leave a trace of rounding, so an opacity
  // within `done_at` of 0 counts as gone.
  static constexpr double kFaded = 1e-9;
  void fade_step(double step, double done_at = kFaded) {
    alpha -= step;
    if (alpha <= done_at) destroy();
  }
};

// A control's press guard `ch`: 0 closed, 1 open. It is closed at creation and opened by the
// control's own frame timer; a press is accepted only while it is open.
class ClickGuard {
 public:
  explicit ClickGuard(int timer_slot = 0) : slot_(timer_slot) {}
  // Closed now, open `frames` frames later.
  void close_for(Entity& owner, int frames) {
    ch = 0;
    owner.set_timer(slot_, frames);
  }
  bool open() const { return ch == 1; }
  // Call from the owner's timer handler; true when the slot was the guard's.
  bool on_timer(int slot) {
    if (slot != slot_) return false;
    ch = 1;
    return true;
  }
  int slot() const { return slot_; }
  void persist(Archive& a) { a.field("ch", ch); }
  double ch = 0;

 private:
  int slot_;
};

// A control whose presses its click guard admits: the guard (timer slot 0) is closed at
// creation and opens `open_after` frames later.
class GuardedControl : public GameEntity {
 public:
  explicit GuardedControl(int open_after) : open_after_(open_after) {}
  void on_create() override { guard.close_for(*this, open_after_); }
  void on_timer(int slot) override { guard.on_timer(slot); }
  void vars(VarList& out) const override { out.add("ch", guard.ch); }
  void persist(Archive& a) override { guard.persist(a); }
  ClickGuard guard;

 private:
  int open_after_;
};

// The virus name drawn by chance: 1 to 33, the two ends half as likely.
double random_virus_name(Rng& rng);
// Hands the virus's progress back as free points; keeps kills, honor, achievements, settings.
void reset_all_dna(GameState& s, Rng& rng);
// Refills every country and clears the count of cleared countries.
void reset_countries(GameState& s);

}  // namespace virus
