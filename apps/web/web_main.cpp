// The game in the browser: the page's script calls these between animation frames.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "backends/web/web_backend.h"
#include "build_settings.h"
#include "coach/coach.h"
#include "core/save_file.h"
#include "persist/save_store.h"
#include "presentation/art.h"
#include "replay/dump.h"
#include "replay/recording.h"
#include "replay/scenario.h"
#include "screens/backdrop.h"
#include "screens/virus_names.h"
#include "services/touch_target.h"
#include "sim/rules_data.h"
#include "sim/session.h"

// clang-format off
EM_JS(void, page_flush, (), { Module.page.flush(); });
EM_JS(void, page_configure, (const char* names, const char* board_url), {
  Module.page.configure(JSON.parse(UTF8ToString(names)), UTF8ToString(board_url));
});
// The record as a save would write it now: what the page stores when it is closed.
EM_JS(void, page_state, (const char* text), { Module.page.state(UTF8ToString(text)); });
EM_JS(void, page_fatal, (const char* text), { Module.page.fatal(UTF8ToString(text)); });
// Every image the rules know: the page fetches the art file by file, the menu's first.
EM_JS(void, page_art, (const char* names), { Module.page.art(JSON.parse(UTF8ToString(names))); });
// The images a screen may draw, made ready now (it opens) or in the background (later).
EM_JS(void, page_prepare, (const char* names, int now), {
  Module.page.prepare(JSON.parse(UTF8ToString(names)), now);
});
// The coach's side of the device's settings (web/device.js).
EM_JS(int, page_coach_on, (), { return Module.page.coachOn() ? 1 : 0; });
EM_JS(int, page_tip_shown, (const char* name), {
  return Module.page.tipShown(UTF8ToString(name)) ? 1 : 0;
});
EM_JS(void, page_tip_seen, (const char* name), { Module.page.tipSeen(UTF8ToString(name)); });
// Shows the closing screen; resolves on the tap that starts the game again.
EM_ASYNC_JS(void, page_closing, (), { await Module.page.closing(); });
// clang-format on

namespace virus {
namespace {

const std::filesystem::path kDataDir = "/data";  // the browser's storage (IndexedDB)
const std::filesystem::path kAssetDir = "/assets";

std::uint64_t fresh_seed() {
  std::random_device rd;
  return (std::uint64_t(rd()) << 32 | rd()) % 1000000000ull + 1;
}

// What the files of the data folder looked like after the last flush: a save replaces its file
// (a new inode), so any change shows here, whatever wrote it.
std::string storage_stamp() {
  std::string out;
  for (const char* name : {"save.ini", "leaderboard.ini"}) {
    struct stat st {};
    if (::stat((kDataDir / name).c_str(), &st) == 0)
      out += std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
             std::to_string(st.st_mtime) + ";";
    else
      out += "-;";
  }
  return out;
}

class Page {
 public:
  // Only the test hook reads the event log and the draw record; without it a long session
  // keeps neither, so its memory stays flat.
  void set_testing(bool testing) { testing_ = testing; }
  // What the player does is kept as a recording (?record=1), which any build replays.
  void set_recording(bool recording) { recording_ = recording; }
  std::string recording() {
    if (!recorder_ || !session_) return {};
    return recorder_->text(session_->world().frame(), state_hash(*session_));
  }

  // A call into the game that waits on the browser (a dialog, a save's fsync to storage) hands
  // the thread back to the page with the call's stack set aside; until it resumes, no other
  // frame may run, or it would run in the middle of that one (the menu half laid out, say).
  bool suspended() const { return inside_ > 0; }
  struct Inside {
    explicit Inside(int& n) : n_(n) { ++n_; }
    ~Inside() { --n_; }
    int& n_;
  };

  void start(std::uint64_t seed) {
    Inside inside(inside_);
    session_.reset();  // its world holds the backend
    game_.reset();
    store_ = std::make_unique<SaveStore>(kDataDir / "save.ini", false);
    capture_ = std::make_unique<CapturingSaves>(*store_);
    session_ = std::make_unique<Session>();
    session_->set_saves(capture_.get());
    session_->images().set_dir(kAssetDir / "images");
    game_ = std::make_unique<WebGame>(session_->events(), session_->images(), kDataDir);
    backend_ = &game_->web;
    backend_->set_name_id([this] {
      const double name = session_->state().name;
      return VirusNameTable::find(name) ? static_cast<int>(name) : 1;
    });
    backend_->set_before_wait([this] { publish_state(); });
    game_->recorder.keep_records(testing_);
    recorder_.reset();
    if (recording_) {
      recorder_ = std::make_unique<InputRecorder>(seed, false);
      game_->recorder.on_dialog_answer = [this](const DialogAnswer& a) {
        recorder_->dialog_answer(a);
      };
    }
    session_->start(game_->backend(), seed);
    if (recorder_) recorder_->set_start(capture_->start());
    // The coach as this device has it: on for a new player, each tip once.
    CoachMemory memory;
    memory.on = page_coach_on() != 0;
    for (Tip tip : kTips)
      if (page_tip_shown(std::string(tip_name(tip)).c_str()))
        memory.shown.insert(std::string(tip_name(tip)));
    coach_ = std::make_shared<Coach>(memory);
    coach_->on_shown = [](Tip tip) { page_tip_seen(std::string(tip_name(tip)).c_str()); };
    install_coach(session_->game(), coach_);
    const ServiceSettings& ids = session_->game().settings;
    backend_->set_board_ids(ids.leaderboard_kill_id, ids.leaderboard_honor_id,
                            ids.leaderboard_ach_id);
    stamp_ = storage_stamp();
    next_ms_ = 0;
    published_.clear();
    publish_state();
    prepared_room_ = kNoRoom;
  }

  // Runs the frames due by `now` (milliseconds) at the game's frame rate, whatever the
  // display's refresh rate, then paints the last of them. Returns -1 when the canvas changed,
  // else the milliseconds until the next frame is due: a page that shows no change can sleep
  // until then in place of waking for every display refresh.
  double frame(double now) {
    if (!session_) return -1;
    if (suspended()) return 1000.0 / 60;  // ask again shortly
    Inside inside(inside_);
    World& world = session_->world();
    const int fps = world.frame_rate() > 0 ? world.frame_rate() : 30;
    const double period = 1000.0 / fps;
    if (fps != paced_fps_ || next_ms_ == 0) {
      paced_fps_ = fps;
      next_ms_ = now;
    }
    int ran = 0;
    // A quarter period of slack keeps a display of the same rate from skipping and doubling
    // frames on the jitter of its timestamps; the rate stays exact, as next_ms_ steps by period.
    while (now >= next_ms_ - period / 4 && ran < 4 && !world.ended()) {
      backend_->feed(world);  // a touch on nothing is moved first: the recording keeps that
      if (recorder_) recorder_->before_frame(world.input(), false);
      world.run_frame();
      if (recorder_) {
        for (const auto& f : capture_->take_failures()) recorder_->save_failed(f.frame, f.reason);
        recorder_->after_frame(world.frame(), [this] { return state_hash(*session_); });
      }
      ++ran;
      ++rate_frames_;
      next_ms_ += period;
      if (world.frame_rate() != fps) break;
      if (backend_->take_waited()) {
        next_ms_ = 0;  // the time a dialog stood open is not owed
        break;
      }
    }
    // More than three frames late (a stall, a hidden page): give up catching up.
    if (next_ms_ != 0 && now > next_ms_ + 3 * period) next_ms_ = now;
    if (now - rate_start_ >= 1000) {
      if (rate_start_ > 0)
        world.set_measured_frame_rate(rate_frames_ * 1000.0 / (now - rate_start_));
      rate_start_ = now;
      rate_frames_ = 0;
    }
    bool painted = false;
    if (ran > 0) {
      prepare_screen();
      painted = backend_->present();
      flush_if_saved();
      publish_state();
    }
    if (world.ended()) {
      close_and_restart();
      return -1;
    }
    return painted ? -1 : std::max(0.0, next_ms_ - period / 4 - now);
  }

  void resume() { next_ms_ = 0; }
  // The player paused the outbreak with the page's control (or played on): no frame runs
  // meanwhile, as for a hidden page; the event log notes it.
  void paused(bool on) {
    if (session_) session_->events().record("page", on ? "pause" : "play");
    if (!on) next_ms_ = 0;
  }
  std::string room() const {
    if (!session_) return {};
    const World& w = session_->world();
    return w.room() == kNoRoom ? std::string() : w.room_name(w.room());
  }
  // The system's Back: a tap on the screen's Back control, through the input as any tap.
  void back() {
    if (!session_) return;
    World& w = session_->world();
    const KindId quit = KindRegistry::instance().find("o_quit");
    if (const Entity* e = quit == kNoKind ? nullptr : w.nth(quit, 0)) {
      backend_->pointer(1, e->x, e->y, 0);
      backend_->pointer(2, e->x, e->y, 0);
    }
  }
  // The page goes to the background, where it may be closed without a word: what changed
  // since the last save is written first.
  void save_now() {
    if (!session_ || suspended()) return;
    Inside inside(inside_);
    save_before_exit(session_->game());
    flush_if_saved();
  }
  WebBackend* backend() { return backend_; }
  void set_coach(bool on) {
    if (coach_) coach_->set_on(on);
    if (backend_) backend_->invalidate();
  }

  // The outbreak's images, made in the background while the menu stands: by the time the
  // player reaches it they are in.
  void prepare_ahead() {
    if (session_) send_images(screen_later_images(session_->images(), room_game), false);
  }

  // Where a touch at (x, y) with the given target lands, and the pressable entities of the
  // screen: what the page's tests measure the touch targets with.
  std::string touch(double x, double y, double target) {
    if (!session_) return "null";
    World& w = session_->world();
    const TouchPoint p = touch_target(w, std::floor(x), std::floor(y), target);
    nlohmann::json out{{"x", p.x}, {"y", p.y}, {"moved", p.moved}, {"hits", p.hits}};
    nlohmann::json hit = nlohmann::json::array(), all = nlohmann::json::array();
    for (const Entity* e : w.live()) {
      if (!(KindRegistry::instance().handlers(e->kind()) & handler::press)) continue;
      const Box b = e->box();
      if (b.empty()) continue;
      const nlohmann::json one{
          {"kind", e->kind_name()}, {"x", e->x},      {"y", e->y},
          {"w", b.r - b.l},         {"h", b.b - b.t}, {"visible", e->visible && e->alpha > 0}};
      if (e->contains(p.x, p.y)) hit.push_back(one);
      all.push_back(one);
    }
    out["on"] = hit;
    out["pressable"] = all;
    return out.dump();
  }

  std::string dump() {
    if (!session_) return "null";
    return state_dump(*session_, game_->recorder.record()).dump();
  }

  // Plays a scenario in this game, with this backend; the dump at its end, or an error.
  std::string run(const std::string& text) {
    if (!session_) return nlohmann::json{{"error", "the game has not started"}}.dump();
    Inside inside(inside_);
    try {
      const Scenario scenario = parse_scenario(text, "scenario");
      if (scenario.seed) start(*scenario.seed);  // a seed starts the game afresh from the save
      backend_->set_scripted(true);
      ScenarioRunner runner(
          *session_, game_->recorder, [this] { session_->world().run_frame(); },
          [this](const std::string& path) {
            write_dump(state_dump(*session_, game_->recorder.record()), path);
          });
      runner.set_coach(coach_);
      runner.run(scenario);
      backend_->set_scripted(false);
      backend_->release_input();
      prepare_screen();
      backend_->present();
      flush_if_saved();
      publish_state();
      next_ms_ = 0;
      return dump();
    } catch (const std::exception& e) {
      backend_->set_scripted(false);
      return nlohmann::json{{"error", e.what()}}.dump();
    }
  }

 private:
  // A frame's gain is in the page's hands at once, already written out, for the page to store
  // when it is hidden or closed (no frame may run then: a dialog may hold one open).
  void publish_state() {
    SaveSnapshot now = take_snapshot(session_->state());
    if (now == published_) return;
    published_ = std::move(now);
    page_state(store_->text_of(published_).c_str());
  }

  // A screen that opens has its images made before its first frame is painted, those its
  // entities may create later among them, so that no frame of play waits on rasterising.
  void prepare_screen() {
    World& w = session_->world();
    if (w.room() == prepared_room_) return;
    prepared_room_ = w.room();
    if (w.room() == kNoRoom) return;
    std::vector<std::string> names = shown_images(w);
    for (std::string& n : screen_later_images(session_->images(), w.room()))
      names.push_back(std::move(n));
    send_images(names, true);
  }
  static void send_images(const std::vector<std::string>& names, bool now) {
    page_prepare(nlohmann::json(names).dump().c_str(), now ? 1 : 0);
  }

  void flush_if_saved() {
    std::string now = storage_stamp();
    if (now == stamp_) return;
    stamp_ = std::move(now);
    page_flush();
  }

  // A page cannot close itself: where the game ends it saves, shows the closing screen and
  // starts again from the saved state on the next tap.
  void close_and_restart() {
    save_game(session_->game());
    flush_if_saved();
    backend_->stop_all();
    page_closing();
    start(fresh_seed());
  }

  bool testing_ = false;
  // The saves outlive the session that saves through them.
  int inside_ = 0;  // calls into the game under way, a suspended one included
  std::unique_ptr<SaveStore> store_;
  std::unique_ptr<CapturingSaves> capture_;
  std::unique_ptr<InputRecorder> recorder_;
  bool recording_ = false;
  std::unique_ptr<Session> session_;
  std::unique_ptr<WebGame> game_;
  std::shared_ptr<Coach> coach_;
  WebBackend* backend_ = nullptr;
  std::string stamp_;
  SaveSnapshot published_;
  double next_ms_ = 0;
  int paced_fps_ = 0;
  RoomId prepared_room_ = kNoRoom;
  double rate_start_ = 0;
  int rate_frames_ = 0;
};

Page page;
std::string reply;  // keeps the last text handed to the page alive

}  // namespace
}  // namespace virus

extern "C" {

EMSCRIPTEN_KEEPALIVE double web_frame(double now_ms) {
  return virus::page.frame(now_ms);
}
EMSCRIPTEN_KEEPALIVE void web_save_now() {
  virus::page.save_now();
}
EMSCRIPTEN_KEEPALIVE void web_resume() {
  virus::page.resume();
}
EMSCRIPTEN_KEEPALIVE void web_paused(int on) {
  virus::page.paused(on != 0);
}
EMSCRIPTEN_KEEPALIVE void web_back() {
  virus::page.back();
}
EMSCRIPTEN_KEEPALIVE const char* web_room() {
  static std::string room;
  room = virus::page.room();
  return room.c_str();
}
// `target`: a touch's smallest target side in logical pixels, 0 for a mouse.
EMSCRIPTEN_KEEPALIVE void web_pointer(int type, double x, double y, double target) {
  if (auto* b = virus::page.backend()) b->pointer(type, x, y, target);
}
// 0 the key 1, 1 up, 2 down.
EMSCRIPTEN_KEEPALIVE void web_key(int key, int down) {
  if (auto* b = virus::page.backend(); b && key >= 0 && key < 3)
    b->key(virus::kAllKeys[key], down != 0);
}
// The page's setting: the coach on or off.
EMSCRIPTEN_KEEPALIVE void web_coach(int on) {
  virus::page.set_coach(on != 0);
}
EMSCRIPTEN_KEEPALIVE void web_prepare_sounds() {
  virus::WebBackend::prepare_sounds();
}
EMSCRIPTEN_KEEPALIVE void web_prepare_ahead() {
  virus::page.prepare_ahead();
}
EMSCRIPTEN_KEEPALIVE void web_invalidate() {
  if (auto* b = virus::page.backend()) b->invalidate();
}
// The art comes in after the game has started: each file is checked as it arrives, and the
// whole folder once the last is in. A file of another size, or one missing, stops the page
// with the same words as a check at start would.
EMSCRIPTEN_KEEPALIVE const char* web_art_check(const char* name) {
  const std::filesystem::path dir = virus::kAssetDir / "images";
  virus::reply.clear();
  for (const virus::ImageEntry& e : virus::art_sizes()) {
    if (std::string_view(e.name) != name) continue;
    const virus::ImageEntry one[] = {e};
    if (auto error = virus::check_art(dir, one)) virus::reply = *error;
    break;
  }
  return virus::reply.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_art_complete() {
  auto error = virus::check_art(virus::kAssetDir / "images", virus::art_sizes());
  virus::reply = error ? *error : std::string();
  return virus::reply.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_test_dump() {
  virus::reply = virus::page.dump();
  return virus::reply.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_test_touch(double x, double y, double target) {
  virus::reply = virus::page.touch(x, y, target);
  return virus::reply.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_recording() {
  virus::reply = virus::page.recording();
  return virus::reply.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_test_run(const char* text) {
  virus::reply = virus::page.run(text);
  return virus::reply.c_str();
}

}  // extern "C"

// The page passes --test when its address asks for the test hook.
int main(int argc, char** argv) {
  // The shared boards name players by the virus name table, which the page renders; the
  // build's score server stands unless the page's address names one.
  nlohmann::json names = nlohmann::json::array();
  for (int row = 1; row <= virus::VirusNameTable::kRows; ++row)
    names.push_back(std::string(virus::VirusNameTable::find(row)->text));
  page_configure(names.dump().c_str(), virus::build::board_url);
  // A page that drew other art than its rules were built with would show another game: the
  // page checks each file as it comes in (web_art_check) and the whole once all are in.
  nlohmann::json art = nlohmann::json::array();
  for (const virus::ImageEntry& e : virus::art_sizes()) art.push_back(e.name);
  page_art(art.dump().c_str());
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--test") virus::page.set_testing(true);
    if (std::string(argv[i]) == "--record") virus::page.set_recording(true);
  }
  virus::page.start(virus::fresh_seed());
  return 0;
}
