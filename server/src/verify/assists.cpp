/*
 * Holds two fixed tables, one of held keys and one of console codes, that say what each use does
 * to a player's standing. A caller looks a use up with key_rule or code_rule and passes the rule
 * to Standing::apply, which sets or clears board bits. how_to_rank_again then turns those bits
 * into advice for the player.
 */
#include "verify/assists.h"

#include <algorithm>

namespace board::verify {

namespace {

// key_rule indexes this table by the number of the virus::Key value, so the rows must stay in the
// order of that enum.
const std::vector<AssistRule> kKeys = {
    {"key 1", UseClass::assist, kAllBoards, true,
     "held key 1 drops free DNA every frame, and DNA buys the upgrades every total grows from"},
    {"key up", UseClass::assist, kHonorBit | kAchievementsBit, false,
     "held key up adds 250 honor a frame, and honor earns the honor achievements"},
    {"key down", UseClass::assist, kHonorBit, false,
     "held key down sets honor to 0 without play, which lifts an honor below 0"},
};

// Both ends belong to the range; a single code has first equal to last.
struct CodeRange {
  double first, last;
  AssistRule rule;
};

// code_rule takes the first range that fits, so a new range must not overlap one above it. The
// bounds are doubles, which hold even 41357913579 exactly, though it is too large for 32 bits.
const std::vector<CodeRange> kCodes = {
    {911, 911, {"code 911", UseClass::play, 0, false, "shows the help"}},
    {101, 138, {"codes 101-138", UseClass::play, 0, false, "pick the virus name"}},
    {500, 505, {"codes 500-505", UseClass::play, 0, false, "pick the virus colour shown"}},
    {600, 601, {"codes 600-601", UseClass::play, 0, false, "speech bubbles on or off"}},
    {700, 703, {"codes 700-703", UseClass::play, 0, false, "pick the background"}},
    {800, 803, {"codes 800-803", UseClass::play, 0, false, "pick the corpses"}},
    {900, 901, {"codes 900-901", UseClass::play, 0, false, "frame rate shown or hidden"}},
    {1000, 1001, {"codes 1000-1001", UseClass::play, 0, false, "effects on or off"}},
    {11000, 11001, {"codes 11000-11001", UseClass::play, 0, false, "health bars"}},
    {35353, 35353, {"code 35353", UseClass::play, 0, false, "shows a message"}},
    {517, 517, {"code 517", UseClass::play, 0, false, "shows a message"}},
    {41357913579,
     41357913579,
     {"code 41357913579", UseClass::play, 0, false,
      "opens the secret screen, which gives nothing"}},
    {10001, 10001, {"code 10001", UseClass::play, 0, false, "logs out of the online service"}},
    {66601, 66601, {"code 66601", UseClass::reset, kKillsBit, false, "resets kills to 0"}},
    {66602, 66602, {"code 66602", UseClass::reset, kHonorBit, false, "resets honor to 0"}},
    {66603,
     66603,
     {"code 66603", UseClass::reset, kAchievementsBit, false, "clears the achievements"}},
    {73915401,
     73915401,
     {"code 73915401", UseClass::assist, kAllBoards, true,
      "a hidden code adds a Damage point without spending a free one"}},
    {73915402,
     73915402,
     {"code 73915402", UseClass::assist, kAllBoards, true,
      "a hidden code adds an Infections point without spending a free one"}},
    {73915403,
     73915403,
     {"code 73915403", UseClass::assist, kAllBoards, true,
      "a hidden code adds a Spread point without spending a free one"}},
    {73915404,
     73915404,
     {"code 73915404", UseClass::assist, kAllBoards, true,
      "a hidden code adds a Reduction point without spending a free one"}},
    {73915405,
     73915405,
     {"code 73915405", UseClass::assist, kAllBoards, true,
      "a hidden code adds a Complexity point without spending a free one"}},
};

}  // namespace

const std::vector<AssistRule>& held_key_rules() {
  return kKeys;
}

const AssistRule& key_rule(virus::Key key) {
  return kKeys[static_cast<std::size_t>(key)];
}

// 120 lies in 101 to 138 and gives that rule; 139 lies in no range and gives null. The pointer
// leads into kCodes, so the caller must not free it.
const AssistRule* code_rule(double code) {
  for (const CodeRange& c : kCodes)
    if (code >= c.first && code <= c.last) return &c.rule;
  return nullptr;
}

const std::vector<AssistRule>& console_code_rules() {
  // Copied out of kCodes on the first call and kept, so the returned reference stays valid.
  static const std::vector<AssistRule> rules = [] {
    std::vector<AssistRule> out;
    for (const CodeRange& c : kCodes) out.push_back(c.rule);
    return out;
  }();
  return rules;
}

void Standing::apply(const AssistRule& rule) {
  if (rule.use == UseClass::assist) {
    unranked |= rule.boards;
    if (rule.lasting) lasting |= rule.boards;
    // Compared by text, so a key held for many frames adds its reason once.
    if (std::find(reasons.begin(), reasons.end(), rule.reason) == reasons.end())
      reasons.emplace_back(rule.reason);
  } else if (rule.use == UseClass::reset) {
    // Only boards without a lasting assist are cleared. With unranked 7 and lasting 0, a kills
    // reset leaves 6; with lasting 7 it leaves 7.
    unranked &= ~(rule.boards & ~lasting);
    // Reasons are not tied to boards, so they stay until the last board is ranked again.
    if (unranked == 0) reasons.clear();
  }
}

std::string Standing::reasons_text() const {
  std::string out;
  for (const auto& r : reasons) out += (out.empty() ? "" : "; ") + r;
  return out;
}

// Undoes reasons_text, provided no reason contains "; " itself. "a; b" is cut at 1, goes on at 3
// and gives "a" and "b"; empty text gives an empty list.
std::vector<std::string> Standing::split_reasons(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("; ", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::string how_to_rank_again(const Standing& s) {
  if (s.unranked == 0) return "";
  // Checked before the resets, because one lasting bit is enough to make a reset fall short.
  // Without it, unranked 6 names honor and achievements only.
  if (s.lasting) return "start a new verified career (the leaderboard view offers it)";
  std::string out = "reset";
  if (s.unranked & kKillsBit) out += " kills (code 66601)";
  if (s.unranked & kHonorBit) out += " honor (code 66602)";
  if (s.unranked & kAchievementsBit) out += " achievements (code 66603)";
  return out + ", or start a new verified career";
}

}  // namespace board::verify
