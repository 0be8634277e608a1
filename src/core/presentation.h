#pragma once
// What the game shows beyond its state: award notices waiting their turn, texts that float up
// from a pickup, the vaccine's last minute jump, and the record of the current outbreak for the
// summary of its outcome. It lives outside GameState: nothing here is saved, dumped or read by
// a rule of the game.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace virus {

// A short text that rises from where something happened and is gone after a moment.
struct FloatingText {
  std::string en, ru;
  double x = 0, y = 0;
  std::uint64_t born = 0;  // frame
  double amount = 0;       // what it counts, so that gains in one place and frame add up
};

// One sample a clock tick: the vaccine and the dead share, both in percent.
struct OutbreakSample {
  double vaccine = 0;
  double dead = 0;
};

// What the summary of an outbreak's outcome shows, gathered while the outbreak screen is open.
struct OutbreakRecord {
  // Every outbreak's samples fit, however long it lasts: when full, every other one goes and
  // the rest stand for twice the clock ticks.
  static constexpr size_t kMaxSamples = 240;

  bool open = false;  // an outbreak screen has been entered since the start
  double county = 0;
  double kill_at_start = 0, lvl_at_start = 0, free_at_start = 0;
  double time = 0, time_2 = 0, dead_share = 0;  // as the outbreak screen last showed them
  std::vector<int> awards;                      // achievement rows earned during it, in order
  std::vector<OutbreakSample> samples;
  int ticks_per_sample = 1;
  int ticks_pending = 0;  // ticks since the last kept sample
};

// The vaccine's latest minute jump, for its cue on the vaccine bar.
struct VaccineJump {
  double from = 0, to = 0;
  std::uint64_t at = 0;  // frame; 0 none yet
};

struct Presentation {
  std::deque<int> notices;         // achievement rows to show, the first one showing
  std::uint64_t notice_since = 0;  // frame in which the first one began
  std::vector<FloatingText> floating;
  OutbreakRecord outbreak;
  VaccineJump jump;
};

}  // namespace virus
