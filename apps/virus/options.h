#pragma once
// The command line.
#include <cstdint>
#include <optional>
#include <string>

namespace virus {

struct Options {
  bool headless = false;
  std::uint64_t seed = 1;
  bool seed_given = false;
  std::string data_dir;   // empty: the platform's per-user folder
  std::string asset_dir;  // empty: the built-in asset folder
  std::string scenario;   // file or "-": a scenario or a recording
  bool replay = false;    // the scenario was given as --replay: it must be a recording
  std::optional<std::uint64_t> frames;
  std::string dump;            // file or "-"
  std::string record;          // write what the player does (or the scenario did) as a recording
  bool ignore_checks = false;  // replay a recording whose rules or checkpoints differ
  std::string board;        // desktop: score server of the shared leaderboards (empty: local only)
  std::string frame_times;  // desktop: write each frame's duration in milliseconds
  // What to do when another copy of the game holds the data folder: "ask" (the window asks the
  // player; headless and scenario runs play without saving), "wait", "take-over", "no-save".
  std::string when_held = "ask";
  std::string coach;  // desktop: "on" or "off" turns the coach and keeps it so; empty keeps
};

// Parses argv; on --help or a bad option returns the exit status to end with (0 or 2).
std::optional<int> parse_options(int argc, char** argv, Options& out);

// Runs without a window; returns the exit status.
int run_headless(const Options& options);
// Runs in a window where the desktop backend is built; returns the exit status.
int run_desktop(const Options& options);

}  // namespace virus
