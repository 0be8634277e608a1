#pragma once
// What gives progress beyond play. Every held key and console code is classified once, here,
// with the reason; a replay looks each use up and marks the boards it lifts unranked.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/types.h"

namespace board::verify {

// One bit a board, in the order of the boards (kills, honor, achievements).
enum BoardBits : unsigned { kKillsBit = 1, kHonorBit = 2, kAchievementsBit = 4, kAllBoards = 7 };

enum class UseClass {
  play,    // changes nothing a board counts (settings, messages, a screen)
  assist,  // lifts a total without play: the boards it lifts go unranked
  reset,   // puts a total back to its start: an unranked board it resets is ranked again
};

struct AssistRule {
  const char* what;  // "key 1", "code 73915401"
  UseClass use = UseClass::play;
  unsigned boards = 0;  // the boards it lifts or resets
  // A lasting assist raised something no reset puts back (a stat, upgrades bought with
  // free DNA): only a new career clears it.
  bool lasting = false;
  const char* reason = "";
};

// Every key, and every console code that does something; the codes not listed do nothing.
const std::vector<AssistRule>& held_key_rules();
const AssistRule& key_rule(virus::Key key);
// The rule of a console answer (after the console's own rounding), or none when it does nothing.
const AssistRule* code_rule(double code);
const std::vector<AssistRule>& console_code_rules();

// Which boards are unranked and why, as a player's verified progress keeps it.
struct Standing {
  unsigned unranked = 0;  // boards
  unsigned lasting = 0;   // boards only a new career clears
  std::vector<std::string> reasons;
  void apply(const AssistRule& rule);
  bool ranked(unsigned board_bit) const { return (unranked & board_bit) == 0; }
  // Reasons joined with "; ", and back.
  std::string reasons_text() const;
  static std::vector<std::string> split_reasons(const std::string& text);
};

// What a player is told to become ranked again.
std::string how_to_rank_again(const Standing& s);

}  // namespace board::verify
