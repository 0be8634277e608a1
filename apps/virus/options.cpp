/*
 * Turns argv into Options in two passes: CLI11 fills the strings and flags and checks the fixed
 * choices, then the code after it checks what depends on several options or on the file system.
 * Numbers arrive as text and go through parse_decimal, so a bad one gets this program's own
 * message. A returned status tells the caller to end with it, even when it is 0; nullopt tells it
 * to play.
 */
#include "virus/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "package_info.h"
#include "replay/scenario.h"

namespace virus {

namespace {

// A count or a seed: decimal digits only, within 64 bits. Signs, hex and exponents are refused
// rather than read as something else.
bool parse_decimal(const std::string& s, std::uint64_t& out) {
  // from_chars alone would stop at the first other character and accept the 12 of "12x".
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // 18446744073709551616, one past the largest value, comes back as out of range and leaves out
  // unchanged.
  return ec == std::errc() && p == s.data() + s.size();
}

int refuse(const std::string& message) {
  std::cerr << "virus: " << message << "\n";
  return 2;
}

}  // namespace

std::optional<int> parse_options(int argc, char** argv, Options& o) {
  CLI::App app{"A virus spreads through a crowd; grow it between outbreaks."};
  app.set_version_flag("--version", std::string("virus ") + VIRUS_VERSION,
                       "Print the program's version and end");
  app.add_flag("--headless", o.headless, "Run without a window or sound, as fast as possible");
  // Held as text so that parse_decimal, not the library's own conversion, decides what counts as a
  // number.
  std::string seed, frames;
  app.add_option("--seed", seed, "Seed of the random source (default 1)");
  app.add_option("--data-dir", o.data_dir,
                 "Folder of save.ini and the game's other files (default: per-user data folder)");
  app.add_option("--assets", o.asset_dir, "Folder of the game's assets");
  app.add_option("--scenario", o.scenario, "Scenario file to play ('-' reads standard input)");
  std::string replay;
  app.add_option("--replay", replay,
                 "Replay a recording, checking each of its checkpoints (in the window: watch it)");
  app.add_flag("--ignore-checks", o.ignore_checks,
               "Replay a recording of other rules, or past a checkpoint that differs");
  app.add_option("--frames", frames, "Run this many frames (after the scenario)");
  app.add_option("--dump", o.dump, "Write the state as JSON at the end ('-' is standard output)");
  app.add_option("--record", o.record,
                 "Write what the player does (headless: what the scenario does) as a recording");
  app.add_option("--frame-times", o.frame_times,
                 "Desktop: write how long each frame took to run and draw (ms, one a line)");
  app.add_option("--board", o.board,
                 "Desktop: address of the score server for shared leaderboards, e.g. "
                 "http://127.0.0.1:8090 (default: the build's VIRUS_BOARD_URL; empty: local only)");
  app.add_option("--when-held", o.when_held,
                 "When another copy of the game uses the data folder: ask (the window asks; "
                 "otherwise no-save), wait (until it closes), take-over (it stops saving), "
                 "no-save (play without saving)")
      ->check(CLI::IsMember({"ask", "wait", "take-over", "no-save"}));
  app.add_option("--coach", o.coach,
                 "Desktop: the new player's tips on or off; the choice is kept in device.ini "
                 "beside the save")
      ->check(CLI::IsMember({"on", "off"}));
  // CLI11 reports --help and --version by throwing types derived from ParseError, so their
  // handlers must stand before the general one. For these two, app.exit prints the text and
  // returns 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "virus: " << e.what() << "\n"
              << "Run with --help for the options.\n";
    return 2;
  }
  // count tells an option given with an empty value from one not given, which the string alone
  // cannot. Both options fill o.scenario, so together one would overwrite the other.
  if (app.count("--replay") > 0) {
    if (app.count("--scenario") > 0) return refuse("--replay and --scenario: give one of them");
    if (replay.empty()) return refuse("--replay needs a recording's file name");
    o.scenario = replay;
    o.replay = true;
  }
  // Without --seed, o.seed keeps its default of 1; the flag lets a windowed game without a
  // scenario draw a fresh seed instead.
  o.seed_given = app.count("--seed") > 0;
  if (o.seed_given && !parse_decimal(seed, o.seed))
    return refuse("--seed takes a whole decimal number from 0 to 18446744073709551615, not '" +
                  seed + "'");
  if (app.count("--frames") > 0) {
    std::uint64_t n = 0;
    if (!parse_decimal(frames, n))
      return refuse("--frames takes a whole decimal number from 0 to 18446744073709551615, not '" +
                    frames + "'");
    // Set even for 0, which differs from no --frames: a run without a scenario goes on until the
    // game ends only while this is unset.
    o.frames = n;
  }
  // An empty folder would put the save in the working folder or fall back to the player's own.
  if (app.count("--data-dir") > 0 && o.data_dir.empty())
    return refuse("--data-dir needs a folder name");
  if (app.count("--scenario") > 0) {
    // With an error_code, is_directory returns false instead of throwing, so a path that cannot be
    // examined passes this check.
    std::error_code ec;
    if (o.scenario.empty()) return refuse("--scenario needs a file name");
    if (o.scenario != "-" && std::filesystem::is_directory(o.scenario, ec))
      return refuse("--scenario " + o.scenario + " is a folder, not a scenario file");
  }
  // The final dump is written after the run, so its target is tested now, before any frame is
  // played.
  if (app.count("--dump") > 0) {
    std::string why;
    if (o.dump.empty()) return refuse("--dump needs a file name or '-'");
    if (!can_write_file(o.dump, why)) return refuse("--dump " + o.dump + ": " + why);
  }
  if (app.count("--record") > 0) {
    std::string why;
    if (o.record.empty()) return refuse("--record needs a file name");
    if (!can_write_file(o.record, why)) return refuse("--record " + o.record + ": " + why);
  }
  return std::nullopt;
}

}  // namespace virus
