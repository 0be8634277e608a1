#pragma once
// Scenario files: one command per line, acted on between frames. A line that cannot be carried
// out stops the run with its file and line named.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "coach/coach.h"
#include "engine/recording.h"
#include "sim/session.h"

namespace virus {

class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(const std::string& file, int line, const std::string& message)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + message) {}
};

struct ScenarioCommand {
  int line = 0;
  std::vector<std::string> words;
};

struct Scenario {
  std::string file;
  std::optional<std::uint64_t> seed;  // from a first command `seed N`
  std::vector<ScenarioCommand> commands;
};

// The forms of a line's words: a plain decimal number (finite; no hex, inf or nan), a count
// (decimal digits within 64 bits), a key, a dialog answer.
bool scenario_number(const std::string& s, double& out);
bool scenario_count(const std::string& s, std::uint64_t& out);
std::optional<Key> scenario_key(const std::string& s);
std::optional<DialogAnswer> scenario_answer(const std::string& s);

// Checks every line's command and arguments; throws ScenarioError.
Scenario parse_scenario(const std::string& text, const std::string& file);
// Reads a file ("-" is standard input); throws ScenarioError when it cannot be read.
Scenario load_scenario(const std::string& path);
std::string read_scenario_text(const std::string& path);
// Before the game starts: every kind, field and screen that a line names exists in `world`, and
// every dump file can be written; throws ScenarioError naming the first line that fails.
void check_scenario(const Scenario& scenario, const World& world);

// Whether `path` ("-" is standard output) can be written, making its folder when it is missing;
// `why` says what stands in the way.
bool can_write_file(const std::string& path, std::string& why);

class ScenarioRunner {
 public:
  ScenarioRunner(Session& session, ScriptControl& control, std::function<void()> run_frame,
                 std::function<void(const std::string&)> write_dump)
      : session_(session),
        control_(control),
        run_frame_(std::move(run_frame)),
        write_dump_(std::move(write_dump)) {}
  // Runs every command until the scenario or the game ends; throws ScenarioError.
  void run(const Scenario& scenario);
  void run_command(const Scenario& scenario, const ScenarioCommand& command);
  // Runs n frames, fewer when the game ends.
  void frames(std::uint64_t n);
  // Called for each `check` line (a recording's checkpoint); without one they are skipped.
  std::function<void(const ScenarioCommand&)> on_check;
  // The coach that `coach on|off` turns: the host's own, or, without one, a coach of a fresh
  // device that the first `coach on` draws over the game.
  void set_coach(std::shared_ptr<Coach> coach) { coach_ = std::move(coach); }
  const std::shared_ptr<Coach>& coach() const { return coach_; }

 private:
  std::shared_ptr<Coach> coach_;
  Session& session_;
  ScriptControl& control_;
  std::function<void()> run_frame_;
  std::function<void(const std::string&)> write_dump_;
};

// The refused saves a scenario names (`save-failed FRAME REASON`), by frame.
std::map<std::uint64_t, std::string> scenario_save_failures(const Scenario& scenario);

}  // namespace virus
