#pragma once
// The browser backend: a 2D canvas of 600 x 800 logical pixels letterboxed into the page and
// drawn at the screen's own pixel density, SVG images, the game's web font, Web Audio playing
// the synthesised sounds, in-page modal dialogs (the frame waits on them through ASYNCIFY), the
// local leaderboard and new tabs for links. It records into the event log and the draw record
// exactly what the headless backend records, so a dump made in the page reads like one made
// headless: the shared recording layer sits over it (see WebGame below). The page's own script
// (web/page.js) does what only JavaScript can.
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/events.h"
#include "engine/interfaces.h"
#include "engine/recording.h"
#include "engine/tap_latch.h"
#include "engine/world.h"
#include "persist/local_leaderboard.h"
#include "presentation/draw_list.h"
#include "presentation/particle_sim.h"
#include "services/recording_backend.h"
#include "services/score_poster.h"

namespace virus {

class WebBackend final : public DrawListRenderer,
                         public Audio,
                         public Dialogs,
                         public AdService,
                         public LeaderboardService,
                         public Browser,
                         public ScriptControl {
 public:
  WebBackend(ImageCatalog& images, const std::filesystem::path& data_dir);
  Backend backend() { return {this, this, this, this, this, this}; }

  // The virus name row (1..38) that shared scores carry.
  void set_name_id(std::function<int()> name_id) { name_id_ = std::move(name_id); }
  // Runs before a dialog or the leaderboard view holds the frame open (the page may be closed
  // meanwhile: what the frame gained so far is handed to the page first).
  void set_before_wait(std::function<void()> before_wait) { before_wait_ = std::move(before_wait); }
  // The game's identifiers of its three boards (kills, honor, achievements), from its settings.
  void set_board_ids(std::string kills, std::string honor, std::string achievements) {
    board_ids_[0] = kills;
    board_ids_[1] = honor;
    board_ids_[2] = achievements;
    poster_.set_board_ids({std::move(kills), std::move(honor), std::move(achievements)});
  }

  // A scenario drives the game: dialogs take their queued answers and show nothing, links
  // are not opened, the leaderboard view does not wait.
  void set_scripted(bool scripted) { scripted_ = scripted; }

  // Hands the page the game's sounds; it asks once its first frame is on screen (no sound can
  // play before the first tap anyway).
  static void prepare_sounds();

  // --- Input from the page, between frames. ---
  // 0 move, 1 down, 2 up; `target` is a touch's smallest target side in logical pixels (0 for
  // a mouse, whose pointer is where it points).
  void pointer(int type, double x, double y, double target);
  void key(Key k, bool down) { keys_[static_cast<int>(k)] = down; }
  // Before each frame: the pointer, the button (a tap shorter than a frame held for one) and
  // the keys as the page saw them; a touch on nothing is moved onto the nearest control.
  void feed(World& world);
  // After a dialog: forget the press that opened it.
  void release_input();
  // Whether a dialog stood open since the last call.
  bool take_waited() { return std::exchange(waited_, false); }

  // Paints the last frame onto the canvas when it differs from what is shown; false when the
  // canvas was left as it stands.
  bool present();
  // The canvas was resized or lost: paint again at the next present.
  void invalidate() { dirty_ = true; }

  // Renderer.
  void begin_frame() override;
  void add_effect(const Effect& effect) override;
  void clear_effects() override { particles_.clear(); }
  void end_frame() override {}

  // Audio.
  void play(std::string_view sound) override;
  void set_volume(double volume) override;
  void stop_all() override;

  // Dialogs: an overlay in the page; the frame that asked waits for the answer.
  using Dialogs::ask_yes_no;
  bool ask_yes_no(std::string_view question, const QuestionWording& wording) override;
  std::optional<double> ask_integer(std::string_view prompt, double default_answer) override;
  void message(std::string_view text) override;

  // Outside services: the banner calls (the game draws the house banner), the local
  // leaderboard (and through the page the shared one, when the page names a score server),
  // links in new tabs.
  void start(std::string_view ad_unit_id) override;
  void add_banner(std::string_view ad_unit_id, int size_code, double x, double y) override;
  void remove_banner() override;
  bool is_logged_in() override;
  void login() override;
  bool is_available() override;
  void post_score(std::string_view board_id, double value) override;
  void show() override;
  void logout() override;
  void open(std::string_view url) override;

  // ScriptControl.
  void queue_answer(DialogAnswer answer) override { answers_.push_back(answer); }
  void set_service_available(bool available) override;

 private:
  void paint(const DrawCmd& c) const;
  void paint_particles(EffectLayer layer) const;
  std::optional<DialogAnswer> take_answer();
  std::string leaderboard_json() const;

  ImageCatalog& catalog_;
  std::deque<DialogAnswer> answers_;
  bool scripted_ = false;

  bool waited_ = false;
  TapLatch latch_;
  double pointer_x_ = 0, pointer_y_ = 0;
  double touch_target_ = 0;  // of the pointer that last went down
  bool was_held_ = false;
  bool keys_[3] = {false, false, false};

  std::vector<DrawCmd> shown_cmds_;
  ParticleSim particles_;
  bool particles_shown_ = false;
  bool dirty_ = true;

  LocalLeaderboard leaderboard_;
  std::function<int()> name_id_;
  std::function<void()> before_wait_;
  std::string board_ids_[3];
  ScorePoster poster_{leaderboard_};
};

// The backend with the recording layer over it: what the game is given.
class WebGame {
 public:
  WebGame(EventLog& events, ImageCatalog& images, const std::filesystem::path& data_dir)
      : web(images, data_dir), recorder(events, web.backend(), &web) {}
  Backend backend() { return recorder.backend(); }
  WebBackend web;
  RecordingBackend recorder;
};

}  // namespace virus
