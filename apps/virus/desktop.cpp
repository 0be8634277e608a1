#include <iostream>

#include "virus/options.h"

#ifndef VIRUS_HAVE_SDL

namespace virus {

// This build has no desktop backend: the game runs headless.
int run_desktop(const Options& o) {
  std::cerr << "virus: no desktop backend in this build; running headless\n";
  return run_headless(o);
}

}  // namespace virus

#else

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <random>

#include "backends/sdl/sdl_backend.h"
#include "build_settings.h"
#include "core/save_file.h"
#include "persist/ini_file.h"
#include "persist/save_store.h"
#include "presentation/art.h"
#include "replay/dump.h"
#include "replay/recording.h"
#include "replay/scenario.h"
#include "screens/backdrop.h"
#include "screens/results.h"
#include "screens/virus_names.h"
#include "services/recording_backend.h"
#include "sim/rules_data.h"
#include "sim/session.h"
#include "virus/device_settings.h"

namespace virus {

namespace {

std::uint64_t fresh_seed() {
  std::random_device rd;
  return (std::uint64_t(rd()) << 32 | rd()) % 1000000000ull + 1;
}

// A closed terminal or a logout ends the game as SIGTERM does, which SDL turns into a quit:
// the closing save is written either way.
void on_hangup(int) {
  ::kill(::getpid(), SIGTERM);
}

void end_on_hangup() {
  struct sigaction old {};
  if (::sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;  // nohup
  struct sigaction sa {};
  sa.sa_handler = on_hangup;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGHUP, &sa, nullptr);
}

// The player's choice when another copy of the game holds the data folder, asked before the
// window opens; nullopt where no question can be shown.
std::optional<WhenHeld> ask_when_held(const std::filesystem::path& dir) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Wait"},
      {0, 1, "Take over"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Play without saving"},
  };
  const std::string text =
      "The game is already running with this save (" + dir.string() +
      ").\n\nWait: this copy starts when the other one closes.\nTake over: the other copy stops "
      "saving, and this one goes on from its last save.\nPlay without saving: nothing this "
      "copy does is kept.";
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING,
                               nullptr,
                               "virus: the save is in use",
                               text.c_str(),
                               3,
                               buttons,
                               nullptr};
  int hit = -1;
  if (SDL_ShowMessageBox(&box, &hit) != 0) return std::nullopt;
  if (hit == 0) return WhenHeld::wait;
  if (hit == 1) return WhenHeld::take_over;
  return WhenHeld::without_saving;
}

long long epoch_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The game in a window. With --scenario the scenario drives it (paced at the game's frame rate
// in a visible window, as fast as possible under the offscreen video driver) and dialogs take
// their queued answers; without, the player does, and --record writes what they did.
int run_desktop(const Options& o) {
  const auto started = std::chrono::steady_clock::now();
  end_on_hangup();
  try {
    RunScript script;
    if (!o.scenario.empty()) script = load_run_script(o.scenario, o.replay);
    const Scenario& scenario = script.scenario;
    const bool scripted = !o.scenario.empty();
    const std::uint64_t seed =
        script.recording ? script.recording->seed
                         : scenario.seed.value_or(o.seed_given || scripted ? o.seed : fresh_seed());
    const std::filesystem::path data_dir =
        o.data_dir.empty() ? default_data_dir() : std::filesystem::path(o.data_dir);

    const std::filesystem::path asset_dir =
        o.asset_dir.empty() ? default_asset_dir() : std::filesystem::path(o.asset_dir);
    SdlOptions sdl_options;
    sdl_options.data_dir = data_dir;
    sdl_options.scripted = scripted;
    if (const char* shots = std::getenv("VIRUS_DIALOG_SHOTS"); shots && *shots)
      sdl_options.dialog_shots = shots;

    // The saves outlive the session that saves through them. A recording is watched on a save
    // kept in memory: the player's is never touched.
    std::unique_ptr<SaveStore> store;
    std::unique_ptr<CapturingSaves> capture;
    std::unique_ptr<ReplaySaves> replay_saves;
    std::error_code dir_error;
    std::filesystem::create_directories(data_dir, dir_error);
    if (!script.recording) {
      // No frame of the player's game waits on the disk. A scripted run writes on the frame, so
      // its events stand in the same order as the same run's headless ones.
      store = std::make_unique<SaveStore>(data_dir / "save.ini", !scripted);
      // One copy of the game writes the folder; a second one says so and goes on as the player
      // chooses, before anything of the folder is read.
      auto when = parse_when_held(o.when_held);
      if (scripted && !when) when = WhenHeld::without_saving;
      claim_data_folder(
          *store, data_dir, when, [&data_dir] { return ask_when_held(data_dir); },
          [](const std::string& line) { std::cerr << "virus: " << line << "\n"; });
    }

    // SDL's video starts on this thread, as it must, while another reads the art and the save
    // folder, builds the world, starts rasterising the first screen's images and opens the
    // menu. No frame runs before the window is open.
    std::unique_ptr<Session> session_owned;
    std::unique_ptr<SdlBackend> backend_owned;
    std::unique_ptr<RecordingBackend> recording_owned;
    std::unique_ptr<InputRecorder> recorder;
    // The player's coach follows this computer's settings (on for a new player) and remembers
    // the tips it has shown; a scenario's coach is a fresh device's, turned on by `coach on` or
    // --coach on, and writes nothing.
    const std::filesystem::path device_file = data_dir / "device.ini";
    DeviceSettings device = scripted ? DeviceSettings{} : load_device_settings(device_file);
    if (!o.coach.empty()) device.coach.on = o.coach == "on";
    if (!o.coach.empty() && !scripted && !save_device_settings(device_file, device))
      std::cerr << "virus: cannot write " << device_file << "\n";
    std::shared_ptr<Coach> coach;
    if (!scripted || o.coach == "on") {
      coach = std::make_shared<Coach>(device.coach);
      if (!scripted)
        coach->on_shown = [&device, device_file, c = coach.get()](Tip) {
          device.coach = c->memory();
          save_device_settings(device_file, device);
        };
    }
    // A window that drew other art than its rules were built with would show another game: the
    // art is checked before anything is read of it.
    if (auto art_error = check_art(asset_dir / "images", art_sizes())) {
      std::cerr << "virus: " << *art_error << "\n";
      return 2;
    }
    // The menu's backdrop takes longest of all to rasterise: started before anything else.
    const char* menu_backdrop = ScreenBackdrop::image_for(room_menu);
    SdlBackend::EarlyImage backdrop =
        menu_backdrop ? SdlBackend::start_early(asset_dir / "images", menu_backdrop)
                      : SdlBackend::EarlyImage{};
    if (!o.record.empty() && scripted)
      std::cerr << "virus: --record records the player; it is ignored with --scenario\n";
    auto built = std::async(std::launch::async, [&] {
      session_owned = std::make_unique<Session>();
      session_owned->images().set_dir(asset_dir / "images");
      backend_owned = std::make_unique<SdlBackend>(session_owned->images(), sdl_options);
      // The scores' file is written by the copy that writes the save, and only while it does.
      LocalLeaderboard& scores = backend_owned->local_leaderboard();
      if (store) scores.set_may_write([s = store.get()] { return s->may_write(); });
      if (store && store->may_write()) scores.load(true);
      backend_owned->adopt_early(std::move(backdrop));
      recording_owned = std::make_unique<RecordingBackend>(
          session_owned->events(), backend_owned->backend(), backend_owned.get());
      recording_owned->keep_records(dump_wanted(o.dump, scenario));
      if (script.recording) {
        replay_saves = std::make_unique<ReplaySaves>(script.recording->start_save,
                                                     scenario_save_failures(scenario));
        session_owned->set_saves(replay_saves.get());
      } else {
        capture = std::make_unique<CapturingSaves>(*store);
        session_owned->set_saves(capture.get());
      }
      session_owned->prepare(recording_owned->backend(), seed);
      if (coach) install_coach(session_owned->game(), coach);
      check_scenario(scenario, session_owned->world());
      backend_owned->start_loading(screen_images(session_owned->world(), room_menu));
      if (!o.record.empty() && !scripted) {
        recorder =
            std::make_unique<InputRecorder>(seed, backend_owned->local_leaderboard().logged_in());
        recording_owned->on_dialog_answer = [&recorder](const DialogAnswer& a) {
          recorder->dialog_answer(a);
        };
      }
      // The controller starts and opens the menu: game logic alone, drawn by the first frame.
      if (script.recording)
        start_recorded(*session_owned, recording_owned->backend(), *script.recording);
      else
        session_owned->start(recording_owned->backend(), seed);
      if (recorder) recorder->set_start(capture->start());
      // And what its entities chose to show when created (a first start's hint, say).
      backend_owned->start_loading(shown_images(session_owned->world()));
      backend_owned->start_loading(mascot_images(session_owned->game()));
    });
    std::string error;
    const bool video = SdlBackend::start_video(error);
    try {
      built.get();
    } catch (...) {
      if (video) SdlBackend::stop_video();
      throw;
    }
    Session& session = *session_owned;
    SdlBackend& backend = *backend_owned;
    RecordingBackend& recording = *recording_owned;
    if (!video || !backend.open(error)) {
      std::cerr << "virus: cannot open a window (" << error
                << "); run with --headless, or set SDL_VIDEODRIVER=offscreen\n";
      return 1;
    }
    if (const char* report = std::getenv("VIRUS_REPORT_FIRST_FRAME"); report && *report) {
      backend.on_first_present = [started, &backend] {
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        std::cerr << "virus: first frame presented at epoch_ms=" << epoch_ms() << " (" << ms
                  << " ms after start-up began; renderer " << backend.renderer_name() << ", video "
                  << SDL_GetCurrentVideoDriver() << ")\n";
      };
    }

    World& world = session.world();
    const ServiceSettings& ids = session.game().settings;
    backend.set_boards({{"Kills", ids.leaderboard_kill_id},
                        {"Honor", ids.leaderboard_honor_id},
                        {"Achievements", ids.leaderboard_ach_id}});
    const std::string board_url = o.board.empty() ? std::string(build::board_url) : o.board;
    backend.set_board_ids(
        {ids.leaderboard_kill_id, ids.leaderboard_honor_id, ids.leaderboard_ach_id});
    if (!board_url.empty())
      backend.share_boards(
          board_url,
          [&session] {
            const double name = session.state().name;
            return name >= 1 && name <= VirusNameTable::kRows ? int(name) : 1;
          },
          [](int name_id) {
            const VirusName* row = VirusNameTable::find(name_id);
            return row ? std::string(row->text) : std::string();
          });

    // Each frame's work, from its events to its picture on screen, without the wait for the
    // next frame.
    std::ofstream frame_times;
    if (!o.frame_times.empty()) {
      frame_times.open(o.frame_times);
      if (!frame_times) std::cerr << "virus: cannot write frame times to " << o.frame_times << "\n";
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool paced = !(scripted && driver && std::strcmp(driver, "offscreen") == 0);
    RoomId prepared_room = kNoRoom;
    auto frame = [&] {
      const auto frame_start = std::chrono::steady_clock::now();
      if (!backend.poll(scripted ? nullptr : &world.input())) {
        world.end_game();  // closing the window ends the game as Quit on the menu does
        return;
      }
      if (!scripted) backend.forgive_touch(world);
      if (recorder) recorder->before_frame(world.input(), backend.local_leaderboard().logged_in());
      world.run_frame();
      if (recorder) {
        for (const auto& f : capture->take_failures()) recorder->save_failed(f.frame, f.reason);
        recorder->after_frame(world.frame(), [&] { return state_hash(session); });
      }
      if (backend.closed()) world.end_game();
      // An outbreak's first corpse or pickup is rasterised ahead, not on the frame it falls.
      if (world.room() != prepared_room) {
        prepared_room = world.room();
        if (prepared_room != kNoRoom)
          backend.prepare_later(screen_later_images(session.images(), prepared_room));
      }
      if (frame_times.is_open())
        frame_times << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 frame_start)
                           .count()
                    << "\n";
      if (paced) world.set_measured_frame_rate(backend.pace(world.frame_rate()));
    };
    auto dump_to = [&](const std::string& path) {
      if (!write_dump(state_dump(session, recording.record()), path))
        std::cerr << "virus: cannot write the dump to " << path << "\n";
    };

    int status = 0;
    try {
      ScenarioRunner runner(session, recording, frame, dump_to);
      runner.set_coach(coach);
      CheckpointVerifier verifier(!o.ignore_checks);
      runner.on_check = [&](const ScenarioCommand& c) { verifier.check(session, c, scenario); };
      runner.run(scenario);
      if (o.frames) runner.frames(*o.frames);
      if (!scripted && !o.frames)
        while (!world.ended()) frame();
    } catch (const ScenarioError& e) {
      std::cerr << "virus: " << e.what() << "\n";
      status = 2;
    } catch (const ReplayMismatch& e) {
      std::cerr << "virus: " << e.what() << "\n";
      status = 1;
    }
    // Quit and closing the window save what changed since the last save; the writer is done
    // before the game ends either way.
    if (world.ended())
      save_before_exit(session.game());
    else
      session.game().saves->finish();
    report_saves(session.game());
    if (recorder &&
        !write_file_atomic(o.record, recorder->text(world.frame(), state_hash(session))))
      std::cerr << "virus: cannot write the recording to " << o.record << "\n";
    if (!o.dump.empty()) dump_to(o.dump);
    return status;
  } catch (const ScenarioError& e) {
    std::cerr << "virus: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "virus: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace virus

#endif
