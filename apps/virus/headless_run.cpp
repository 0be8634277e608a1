#include <iostream>

#include "backends/headless/headless.h"
#include "core/save_file.h"
#include "persist/ini_file.h"
#include "persist/save_store.h"
#include "replay/dump.h"
#include "replay/recording.h"
#include "replay/scenario.h"
#include "sim/rules_data.h"
#include "sim/session.h"
#include "virus/options.h"

namespace virus {

int run_headless(const Options& o) {
  try {
    // A scenario file, or a recording: its header names the seed and the starting save, and
    // its checkpoints are checked on the way.
    RunScript script;
    if (!o.scenario.empty()) script = load_run_script(o.scenario, o.replay);
    const Scenario& scenario = script.scenario;
    const std::optional<Recording>& recording = script.recording;
    if (recording && recording->rules != rules_version() && !o.ignore_checks) {
      std::cerr << "virus: " << o.scenario << " was recorded with the rules " << recording->rules
                << "; this program plays the rules " << rules_version()
                << " (--ignore-checks replays it anyway)\n";
      return 2;
    }
    const std::uint64_t seed = recording ? recording->seed : scenario.seed.value_or(o.seed);

    // The art plays no part: its sizes are built in, and nothing here draws to a screen. A
    // recording replays on a save kept in memory, never on the player's.
    Session session;
    std::unique_ptr<SaveStore> store;
    std::unique_ptr<ReplaySaves> replay_saves;
    if (recording) {
      replay_saves =
          std::make_unique<ReplaySaves>(recording->start_save, scenario_save_failures(scenario));
      session.set_saves(replay_saves.get());
    } else {
      const std::filesystem::path data_dir =
          o.data_dir.empty() ? default_data_dir() : std::filesystem::path(o.data_dir);
      std::error_code ec;
      std::filesystem::create_directories(data_dir, ec);
      store = std::make_unique<SaveStore>(data_dir / "save.ini", false);
      // Nobody to ask here: unless told otherwise, a held folder is played without saving.
      claim_data_folder(*store, data_dir, parse_when_held(o.when_held), nullptr,
                        [](const std::string& line) { std::cerr << "virus: " << line << "\n"; });
      session.set_saves(store.get());
    }
    SavePort* saves = store ? static_cast<SavePort*>(store.get()) : replay_saves.get();
    CapturingSaves capture(*saves);
    std::unique_ptr<InputRecorder> recorder;
    HeadlessBackend backend(session.events());
    backend.keep_records(dump_wanted(o.dump, scenario));
    if (!o.record.empty()) {
      for (const auto& c : scenario.commands)
        for (const char* cmd : {"set", "room", "create", "destroy"})
          if (c.words[0] == cmd)
            throw ScenarioError(scenario.file, c.line,
                                "--record keeps only what a player does, not '" + c.words[0] + "'");
      session.set_saves(&capture);
      recorder = std::make_unique<InputRecorder>(seed, backend.service_available());
      backend.on_dialog_answer = [&recorder](const DialogAnswer& a) { recorder->dialog_answer(a); };
    }
    session.prepare(backend.backend(), seed);
    check_scenario(scenario, session.world());  // before the game starts and saves
    if (recording)
      start_recorded(session, backend.backend(), *recording);
    else
      session.start(backend.backend(), seed);
    if (recorder) {
      recorder->set_start(capture.start());
      if (recording) recorder->set_start_snapshot(recording->start_snapshot);
    }

    auto dump_to = [&](const std::string& path) {
      if (!write_dump(state_dump(session, backend.record()), path))
        std::cerr << "virus: cannot write the dump to " << path << "\n";
    };
    auto run_frame = [&] {
      World& world = session.world();
      if (recorder) recorder->before_frame(world.input(), backend.service_available());
      world.run_frame();
      if (recorder) {
        for (const auto& f : capture.take_failures()) recorder->save_failed(f.frame, f.reason);
        recorder->after_frame(world.frame(), [&] { return state_hash(session); });
      }
    };
    ScenarioRunner runner(session, backend, run_frame, dump_to);
    if (o.coach == "on") {  // a fresh device's coach, as a scenario's `coach on` gives
      auto coach = std::make_shared<Coach>();
      install_coach(session.game(), coach);
      runner.set_coach(coach);
    }
    CheckpointVerifier verifier(!o.ignore_checks);
    runner.on_check = [&](const ScenarioCommand& c) { verifier.check(session, c, scenario); };
    int status = 0;
    try {
      runner.run(scenario);
      if (o.frames) runner.frames(*o.frames);
      if (o.scenario.empty() && !o.frames)
        while (!session.world().ended()) run_frame();
    } catch (const ReplayMismatch& e) {
      std::cerr << "virus: " << e.what() << "\n";
      status = 1;
    }
    // Quit writes what changed since the last timed save; a run that merely stops does not.
    if (status == 0 && session.world().ended()) save_before_exit(session.game());
    if (recorder &&
        !write_file_atomic(o.record, recorder->text(session.world().frame(), state_hash(session))))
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
