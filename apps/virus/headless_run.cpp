#include <iostream>

#include "backends/headless/headless.h"
#include "core/save_file.h"
#include "persist/save_store.h"
#include "replay/dump.h"
#include "replay/scenario.h"
#include "sim/session.h"
#include "virus/options.h"

namespace virus {

int run_headless(const Options& o) {
  try {
    Scenario scenario;
    if (!o.scenario.empty()) scenario = load_scenario(o.scenario);
    const std::uint64_t seed = scenario.seed.value_or(o.seed);

    // The art plays no part: its sizes are built in, and nothing here draws to a screen.
    const std::filesystem::path data_dir =
        o.data_dir.empty() ? default_data_dir() : std::filesystem::path(o.data_dir);
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    SaveStore store(data_dir / "save.ini", false);
    // Nobody to ask here: unless told otherwise, a held folder is played without saving.
    claim_data_folder(store, data_dir, parse_when_held(o.when_held), nullptr,
                      [](const std::string& line) { std::cerr << "virus: " << line << "\n"; });
    Session session;
    session.set_saves(&store);
    HeadlessBackend backend(session.events());
    backend.keep_records(dump_wanted(o.dump, scenario));
    session.prepare(backend.backend(), seed);
    check_scenario(scenario, session.world());  // before the game starts and saves
    session.start(backend.backend(), seed);

    auto dump_to = [&](const std::string& path) {
      if (!write_dump(state_dump(session, backend.record()), path))
        std::cerr << "virus: cannot write the dump to " << path << "\n";
    };
    ScenarioRunner runner(
        session, backend, [&] { session.world().run_frame(); }, dump_to);
    runner.run(scenario);
    if (o.frames) runner.frames(*o.frames);
    if (o.scenario.empty() && !o.frames)
      while (!session.world().ended()) session.world().run_frame();
    // Quit writes what changed since the last timed save; a run that merely stops does not.
    if (session.world().ended()) save_before_exit(session.game());
    if (!o.dump.empty()) dump_to(o.dump);
    return 0;
  } catch (const ScenarioError& e) {
    std::cerr << "virus: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "virus: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace virus
