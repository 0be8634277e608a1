#pragma once
// Replays one segment of a player's play on the game's own simulation, headless, from the
// player's verified state, and says what it comes to. Pure: no store, no clock but the thread's
// CPU time for its cap. The worker decides what to do with the outcome.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "verify/assists.h"

namespace board::verify {

struct ReplayCaps {
  std::size_t max_bytes = 2 << 20;
  std::uint64_t max_frames = 60 * 60 * 30;  // half an hour at the highest frame rate
  std::size_t max_entities = 20000;
  double max_cpu_seconds = 10;
};

// The player's totals, as the boards count them.
struct Totals {
  std::int64_t kills = 0, honor = 0, achievements = 0;
  bool operator==(const Totals&) const = default;
};

// What the client says it played; compared with the replay, never used.
struct Claim {
  std::optional<Totals> totals;
  std::optional<std::uint64_t> frames;
};

struct ReplayInput {
  // Called every few frames of a replay: a worker keeps its lease on the segment alive.
  std::function<void()> heartbeat;
  std::string recording;
  // The verified save record as `key=value` lines (record_text); none: a career not begun.
  std::optional<std::string> verified_record;
  // The whole simulation the verified state stood in (base64), when a segment ended in the
  // middle of an outbreak; empty otherwise. A segment may start from it instead of the record.
  std::string verified_snapshot;
  std::uint64_t seed = 0;  // the seed the server gave this segment
  Standing standing;       // before the segment
  Claim claim;
};

struct ReplayOutcome {
  bool verified = false;
  // A refusal's code and the reason the client shows.
  std::string code, reason;
  std::string wanted_rules;  // with code "rules_version"
  std::string end_record;    // record_text of the state the replay ended in
  std::string end_snapshot;  // the simulation it ended in (base64; empty when the game ended)
  std::string end_digest;
  Totals totals;
  std::uint64_t frames = 0;
  Standing standing;  // after the segment
  // The first checkpoint of the client's that the replay did not reach with the same state.
  std::optional<std::uint64_t> diverged_at;
  std::uint64_t last_agreed = 0;
  std::string mismatch;  // the claim against the replay, empty when they agree
};

// The digest that names a verified state: "new" before the first start.
std::string state_digest(const std::optional<std::string>& record,
                         const std::string& snapshot = {});
// The record text as this build writes it (values normalised), or none when it is not one.
std::optional<std::string> canonical_record(const std::string& text);
std::string base64_of(const std::string& bytes);
// The totals a save record holds.
Totals record_totals(const std::string& record);

ReplayOutcome replay_segment(const ReplayInput& in, const ReplayCaps& caps);

}  // namespace board::verify
