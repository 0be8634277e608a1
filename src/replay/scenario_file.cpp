/*
 * Turns scenario text into a checked list of commands. parse_scenario takes the text line by line,
 * cuts comments, splits the rest into words, looks the first word up in kCommands for its argument
 * count and then tests the form of the arguments. The first bad line throws, so a caller gets a
 * whole scenario or none. The stored commands keep their words as text: apart from the seed, the
 * converted values are dropped once they have proved valid.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "replay/scenario.h"

namespace virus {

namespace {

// White space of any length separates words and there is no quoting, so an argument cannot hold a
// space. A blank line gives an empty list.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

struct Arity {
  const char* name;
  size_t min, max;  // arguments after the command word
};
// The bounds are inclusive and names match by exact case. A new command needs a row here, and a
// test in parse_scenario if its arguments have a fixed form.
constexpr Arity kCommands[] = {
    {"seed", 1, 1},         {"frames", 1, 1}, {"pointer", 2, 2},    {"hold", 0, 0},
    {"release", 0, 0},      {"press", 1, 2},  {"key", 2, 2},        {"answer", 1, 1},
    {"set", 2, 2},          {"room", 1, 1},   {"create", 3, 3},     {"destroy", 1, 2},
    {"service", 1, 1},      {"dump", 1, 1},   {"screenshot", 1, 1}, {"check", 2, 2},
    {"save-failed", 1, 64}, {"coach", 1, 1},
};

}  // namespace

// strtod rather than from_chars: not every standard library has from_chars for doubles.
bool scenario_number(const std::string& s, double& out) {
  // Plain decimal forms only: strtod would also take hex, inf and nan. A number too small for
  // a normal double (1e-310) is still that number, so strtod's range error does not count.
  if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  // The character filter still lets through text such as "1-2" or "e". strtod stops early on
  // these, so `end` falls short of the string's end and they are refused; "1e999" becomes infinite
  // and fails the last test. `out` may have been overwritten even when the result is false.
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

bool scenario_count(const std::string& s, std::uint64_t& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars takes no sign or leading space for an unsigned value, so "-1" and "+1" fail. "12x"
  // parses as 12 but leaves `p` before the x, and 18446744073709551616 is out of range.
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

std::optional<Key> scenario_key(const std::string& s) {
  if (s == "1") return Key::one;
  if (s == "up") return Key::up;
  if (s == "down") return Key::down;
  return std::nullopt;
}

std::optional<DialogAnswer> scenario_answer(const std::string& s) {
  using K = DialogAnswer::Kind;
  if (s == "yes") return DialogAnswer{K::yes};
  if (s == "no") return DialogAnswer{K::no};
  if (s == "cancel") return DialogAnswer{K::cancel};
  if (s == "ok") return DialogAnswer{K::ok};
  double v = 0;
  // Any spelling of a whole number counts: "3.0" and "1e2" are accepted, as 3 and 100, while "2.5"
  // is refused.
  if (scenario_number(s, v) && v == std::floor(v)) return DialogAnswer{K::number, v};
  return std::nullopt;
}

Scenario parse_scenario(const std::string& text, const std::string& file) {
  Scenario sc;
  sc.file = file;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so errors name the line as an editor shows it.
    ++number;
    // A '#' cuts the line even inside a word: `dump a#b` is read as `dump a`.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    auto words = split_words(line);
    if (words.empty()) continue;
    const std::string& cmd = words[0];
    const Arity* arity = nullptr;
    for (const auto& a : kCommands)
      if (cmd == a.name) arity = &a;
    if (!arity) throw ScenarioError(file, number, "unknown command '" + cmd + "'");
    const size_t args = words.size() - 1;
    if (args < arity->min || args > arity->max)
      throw ScenarioError(file, number, "wrong number of arguments for '" + cmd + "'");
    // The index counts from the command word, so 1 is the first argument.
    auto need_number = [&](size_t i) {
      double v = 0;
      if (!scenario_number(words[i], v))
        throw ScenarioError(file, number, "'" + words[i] + "' is not a number");
      return v;
    };
    auto need_count = [&](size_t i) {
      std::uint64_t v = 0;
      if (!scenario_count(words[i], v))
        throw ScenarioError(file, number, "'" + words[i] + "' is not a whole number");
      return v;
    };
    if (cmd == "seed") {
      // The seed goes into its own field and not into `commands`, so an empty list shows that no
      // other kind of command came before it.
      if (!sc.commands.empty())
        throw ScenarioError(file, number, "'seed' must be the first command");
      sc.seed = need_count(1);
      continue;
    }
    // From here on the helpers are called for their throw alone; their results are not used.
    if (cmd == "frames") need_count(1);
    if (cmd == "pointer") need_number(1), need_number(2);
    if (cmd == "create") need_number(2), need_number(3);
    if (cmd == "press" && args == 2) need_count(2);
    if (cmd == "destroy" && args == 2 && words[2] != "all") need_count(2);
    if (cmd == "key" && (!scenario_key(words[1]) || (words[2] != "down" && words[2] != "up")))
      throw ScenarioError(file, number, "key takes 1, up or down, then down or up");
    if (cmd == "answer" && !scenario_answer(words[1]))
      throw ScenarioError(file, number, "answer takes yes, no, cancel, ok or an integer");
    if (cmd == "set") need_number(2);
    if (cmd == "check") {
      need_count(1);
      // Sixteen hex digits hold 64 bits. Only lower case passes: `00ff` is accepted, `00FF` is
      // not.
      if (words[2].empty() || words[2].size() > 16 ||
          words[2].find_first_not_of("0123456789abcdef") != std::string::npos)
        throw ScenarioError(file, number, "a checkpoint's hash is up to 16 hex digits");
    }
    if (cmd == "save-failed") need_count(1);
    if (cmd == "coach" && words[1] != "on" && words[1] != "off")
      throw ScenarioError(file, number, "coach takes on or off");
    if (cmd == "service" && words[1] != "available" && words[1] != "unavailable")
      throw ScenarioError(file, number, "service takes available or unavailable");
    // `cmd` refers into `words`, so this move has to come after its last use.
    sc.commands.push_back({number, std::move(words)});
  }
  return sc;
}

Scenario load_scenario(const std::string& path) {
  return parse_scenario(read_scenario_text(path), path);
}

std::string read_scenario_text(const std::string& path) {
  std::ostringstream buf;
  if (path == "-") {
    buf << std::cin.rdbuf();
  } else {
    // The bytes come through untranslated. A "\r" left at the end of a line does no harm, since
    // split_words takes it for white space.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path, 0, "cannot read the scenario file");
    buf << in.rdbuf();
  }
  return buf.str();
}

}  // namespace virus
