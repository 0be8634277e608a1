/*
 * Turns the command line into an Options: an empty result means carry on and run, while a number
 * is the exit code to end with at once.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "package_info.h"

namespace virus {

std::optional<int> parse_options(int argc, char** argv, Options& o) {
  CLI::App app{"A virus spreads through a crowd; grow it between outbreaks."};
  app.set_version_flag("--version", std::string("virus ") + VIRUS_VERSION,
                       "Print the program's version and end");
  app.add_flag("--headless", o.headless, "Run without a window or sound, as fast as possible");
  app.add_option("--seed", o.seed, "Seed of the random source (default 1)");
  app.add_option("--data-dir", o.data_dir,
                 "Folder of save.ini and the game's other files (default: per-user data folder)");
  app.add_option("--assets", o.asset_dir, "Folder of the game's assets");
  app.add_option("--scenario", o.scenario, "Scenario file to play ('-' reads standard input)");
  // Kept apart from o.frames so that "--frames 0" differs from no --frames: o.frames is assigned
  // only when the option was given.
  std::uint64_t frames = 0;
  auto* frames_opt =
      app.add_option("--frames", frames, "Run this many frames (after the scenario)");
  app.add_option("--dump", o.dump, "Write the state as JSON at the end ('-' is standard output)");
  app.add_option("--record", o.record,
                 "Desktop: write what the player does, frame by frame, as a scenario file");
  app.add_option("--board", o.board,
                 "Desktop: address of the score server for shared leaderboards, e.g. "
                 "http://127.0.0.1:8090 (default: the build's VIRUS_BOARD_URL; empty: local only)");
  // Help and version requests arrive as exceptions derived from ParseError, so their handlers must
  // come first; otherwise --help would be reported as an error and return 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Prints the help text and returns 0, so asking for help counts as success.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "virus: " << e.what() << "\n"
              << "Run with --help for the options.\n";
    return 2;
  }
  // Count, not value, decides: "--seed 1" sets this even though 1 is also the default.
  o.seed_given = app.count("--seed") > 0;
  if (frames_opt->count() > 0) o.frames = frames;
  return std::nullopt;
}

}  // namespace virus
