/*
 * Turns scenario text into a list of commands and plays them against a running session. Parsing
 * checks word counts and argument forms, a second pass checks names and dump paths against the
 * prepared world, and the runner then carries out the commands in file order until the list or the
 * world ends. Arguments stay as strings throughout, so numbers are converted again when their
 * command runs, which relies on the parser having accepted them. Errors found here are thrown as
 * ScenarioError with the file and line.
 */
#include "app/scenario.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "core/game_state.h"

namespace virus {

namespace {

// Splits on any whitespace, so the carriage return that getline leaves on a CRLF line disappears
// as well.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// strtod rather than from_chars: not every standard library has from_chars for doubles.
bool parse_double(const std::string& s, double& out) {
  // Plain decimal forms only: strtod would also take hex, inf and nan.
  if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // The end test refuses trailing characters: "1e" passes the character filter, but strtod stops
  // after "1". The finite test refuses overflow such as "1e999".
  return end == s.c_str() + s.size() && std::isfinite(out);
}

// from_chars takes no sign and no leading blank for an unsigned type, and reports a value above 64
// bits as an error. The test on p refuses a partial match such as "12x".
bool parse_count(const std::string& s, std::uint64_t& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

// The words were checked when the file was read; these only convert them.
double number_of(const std::string& s) {
  double v = 0;
  parse_double(s, v);
  return v;
}
std::uint64_t count_of(const std::string& s) {
  std::uint64_t v = 0;
  parse_count(s, v);
  return v;
}
// An index past every live entity simply finds none.
size_t index_of(const std::string& s) {
  const std::uint64_t v = count_of(s);
  // Clamps before narrowing. With a 32-bit size_t a plain cast would turn 4294967296 into 0 and
  // pick the first entity.
  return static_cast<size_t>(std::min<std::uint64_t>(v, std::numeric_limits<size_t>::max()));
}

struct Arity {
  const char* name;
  size_t min, max;  // arguments after the command word
};
// A word missing from this table is refused by the parser. A new command needs a row here and a
// branch in run_command, which passes over a command it has no branch for.
constexpr Arity kCommands[] = {
    {"seed", 1, 1},   {"frames", 1, 1},  {"pointer", 2, 2}, {"hold", 0, 0}, {"release", 0, 0},
    {"press", 1, 2},  {"key", 2, 2},     {"answer", 1, 1},  {"set", 2, 2},  {"room", 1, 1},
    {"create", 3, 3}, {"destroy", 1, 2}, {"service", 1, 1}, {"dump", 1, 1}, {"screenshot", 1, 1},
};

std::optional<Key> parse_key(const std::string& s) {
  if (s == "1") return Key::one;
  if (s == "up") return Key::up;
  if (s == "down") return Key::down;
  return std::nullopt;
}

std::optional<DialogAnswer> parse_answer(const std::string& s) {
  using K = DialogAnswer::Kind;
  if (s == "yes") return DialogAnswer{K::yes};
  if (s == "no") return DialogAnswer{K::no};
  if (s == "cancel") return DialogAnswer{K::cancel};
  if (s == "ok") return DialogAnswer{K::ok};
  double v = 0;
  // Whole values are accepted however they are written: "3.0" and "1e2" pass, "2.5" does not.
  if (parse_double(s, v) && v == std::floor(v)) return DialogAnswer{K::number, v};
  return std::nullopt;
}

}  // namespace

Scenario parse_scenario(const std::string& text, const std::string& file) {
  Scenario sc;
  sc.file = file;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so that error messages give the line as an editor
    // shows it.
    ++number;
    // A hash starts a comment even inside a word: "dump a#b" becomes "dump a".
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    auto words = split_words(line);
    if (words.empty()) continue;
    const std::string& cmd = words[0];
    const Arity* arity = nullptr;
    for (const auto& a : kCommands)
      if (cmd == a.name) arity = &a;
    if (!arity) throw ScenarioError(file, number, "unknown command '" + cmd + "'");
    // The range check on this count is what makes the indexing of words below valid. Optional
    // arguments still need their own test of args.
    const size_t args = words.size() - 1;
    if (args < arity->min || args > arity->max)
      throw ScenarioError(file, number, "wrong number of arguments for '" + cmd + "'");
    auto need_number = [&](size_t i) {
      double v = 0;
      if (!parse_double(words[i], v))
        throw ScenarioError(file, number, "'" + words[i] + "' is not a number");
      return v;
    };
    auto need_count = [&](size_t i) {
      std::uint64_t v = 0;
      if (!parse_count(words[i], v))
        throw ScenarioError(file, number, "'" + words[i] + "' is not a whole number");
      return v;
    };
    if (cmd == "seed") {
      // The seed is stored beside the commands, not among them, so an empty list means that no
      // other command came earlier.
      if (!sc.commands.empty())
        throw ScenarioError(file, number, "'seed' must be the first command");
      sc.seed = need_count(1);
      continue;
    }
    // From here the converted values are dropped: the calls matter for the error they throw.
    // run_command converts the same words again.
    if (cmd == "frames") need_count(1);
    if (cmd == "pointer") need_number(1), need_number(2);
    if (cmd == "create") need_number(2), need_number(3);
    if (cmd == "press" && args == 2) need_count(2);
    if (cmd == "destroy" && args == 2 && words[2] != "all") need_count(2);
    if (cmd == "key" && (!parse_key(words[1]) || (words[2] != "down" && words[2] != "up")))
      throw ScenarioError(file, number, "key takes 1, up or down, then down or up");
    if (cmd == "answer" && !parse_answer(words[1]))
      throw ScenarioError(file, number, "answer takes yes, no, cancel, ok or an integer");
    if (cmd == "set") need_number(2);
    if (cmd == "service" && words[1] != "available" && words[1] != "unavailable")
      throw ScenarioError(file, number, "service takes available or unavailable");
    // Has to stay the last step of the loop, because words is empty after the move and cmd refers
    // into it.
    sc.commands.push_back({number, std::move(words)});
  }
  return sc;
}

Scenario load_scenario(const std::string& path) {
  std::ostringstream buf;
  if (path == "-") {
    buf << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path, 0, "cannot read the scenario file");
    // Inserting an empty file sets the fail bit on buf, but str() still gives an empty text, which
    // parses to a scenario without commands.
    buf << in.rdbuf();
  }
  return parse_scenario(buf.str(), path);
}

// Tests a path without creating the file, though it does create missing parent folders. The
// filesystem calls take an error code, so their failures end up as a false result with the reason
// in why, which is left alone on success.
bool can_write_file(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  if (path == "-") return true;
  std::error_code ec;
  const fs::path p(path);
  if (fs::is_directory(p, ec)) {
    why = "is a folder";
    return false;
  }
  // A bare name such as "out.txt" has no parent path, and an empty path would fail the folder test
  // below.
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  fs::create_directories(folder, ec);
  // Decides by the result and not by ec, so a folder that was already there counts as success.
  if (!fs::is_directory(folder, ec)) {
    why = "its folder " + folder.string() + " cannot be made";
    return false;
  }
  const bool exists = fs::exists(p, ec);
  // A file that exists must be writable itself; for a new one it is the folder that must be
  // writable.
  if (::access(exists ? p.c_str() : folder.c_str(), W_OK) != 0) {
    why = std::string("cannot be written (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

// Meant to run before the first command, once kinds and rooms are registered, so that a misspelt
// name near the end fails before any frame has run. Whether an entity with a given number is alive
// depends on play, so that is left to run_command.
void check_scenario(const Scenario& sc, const World& world) {
  for (const auto& c : sc.commands) {
    const auto& w = c.words;
    auto fail = [&](const std::string& message) { throw ScenarioError(sc.file, c.line, message); };
    const std::string& cmd = w[0];
    if ((cmd == "press" || cmd == "create" || cmd == "destroy") &&
        KindRegistry::instance().find(w[1]) == kNoKind)
      fail("unknown entity kind '" + w[1] + "'");
    if (cmd == "set" && !find_field(w[1])) fail("unknown field '" + w[1] + "'");
    if (cmd == "room" && world.find_room(w[1]) == kNoRoom) fail("unknown screen '" + w[1] + "'");
    if (std::string why; cmd == "dump" && !can_write_file(w[1], why))
      fail("dump file " + w[1] + " " + why);
  }
}

void ScenarioRunner::frames(std::uint64_t n) {
  // The end of the world is tested before each frame, so a large count stops early once the game
  // is over.
  for (std::uint64_t i = 0; i < n && !session_.world().ended(); ++i) run_frame_();
}

void ScenarioRunner::run(const Scenario& scenario) {
  for (const auto& c : scenario.commands) {
    // Commands after the end of the world are skipped without an error, dumps and screenshots
    // included.
    if (session_.world().ended()) return;
    run_command(scenario, c);
  }
}

// Carries out one command. Names are looked up again here, so a scenario that skipped
// check_scenario still fails with its line number.
void ScenarioRunner::run_command(const Scenario& sc, const ScenarioCommand& c) {
  World& world = session_.world();
  const auto& w = c.words;
  auto fail = [&](const std::string& message) { throw ScenarioError(sc.file, c.line, message); };
  auto kind_of_word = [&](const std::string& name) {
    const KindId kind = KindRegistry::instance().find(name);
    if (kind == kNoKind) fail("unknown entity kind '" + name + "'");
    return kind;
  };
  const std::string& cmd = w[0];
  if (cmd == "frames") {
    frames(count_of(w[1]));
  } else if (cmd == "pointer") {
    world.input().x = number_of(w[1]);
    world.input().y = number_of(w[2]);
  } else if (cmd == "hold") {
    world.input().held = true;
  } else if (cmd == "release") {
    world.input().held = false;
  } else if (cmd == "press") {
    const KindId kind = kind_of_word(w[1]);
    // Entities are counted from 0, so "press" without a number means the same as number 0.
    const size_t i = w.size() > 2 ? index_of(w[2]) : 0;
    Entity* e = world.nth(kind, i);
    if (!e) fail("no live " + w[1] + " number " + std::to_string(i) + " to press");
    // Copies the position as it is now; the pointer does not follow if the entity moves later. The
    // button stays held until a "release" command.
    world.input().x = e->x;
    world.input().y = e->y;
    world.input().held = true;
  } else if (cmd == "key") {
    world.input().set_key(*parse_key(w[1]), w[2] == "down");
  } else if (cmd == "answer") {
    // Answers are queued ahead, so this command has to come before the frames in which the dialog
    // opens.
    control_.queue_answer(*parse_answer(w[1]));
  } else if (cmd == "set") {
    double* f = field_ptr(session_.state(), w[1]);
    if (!f) fail("unknown field '" + w[1] + "'");
    *f = number_of(w[2]);
  } else if (cmd == "room") {
    const RoomId room = world.find_room(w[1]);
    if (room == kNoRoom) fail("unknown screen '" + w[1] + "'");
    world.enter_room(room);
  } else if (cmd == "create") {
    world.create(kind_of_word(w[1]), number_of(w[2]), number_of(w[3]));
  } else if (cmd == "destroy") {
    const KindId kind = kind_of_word(w[1]);
    if (w.size() > 2 && w[2] == "all") {
      // Collects the entities first, so that none is destroyed while for_each is still walking
      // over them.
      std::vector<Entity*> doomed;
      world.for_each(kind, [&](Entity& e) { doomed.push_back(&e); });
      for (Entity* e : doomed) e->destroy();
    } else {
      const size_t i = w.size() > 2 ? index_of(w[2]) : 0;
      Entity* e = world.nth(kind, i);
      if (!e) fail("no live " + w[1] + " number " + std::to_string(i) + " to destroy");
      e->destroy();
    }
    // Comes after both forms, when the collected pointers are no longer needed.
    world.sweep();
  } else if (cmd == "service") {
    control_.set_service_available(w[1] == "available");
  } else if (cmd == "dump") {
    write_dump_(w[1]);
  } else if (cmd == "screenshot") {
    if (!control_.screenshot(w[1])) fail("cannot write a screenshot with this backend");
  } else if (cmd == "seed") {
    // The parser keeps "seed" out of the list, so this is reached just for a Scenario put together
    // in some other way.
    fail("'seed' must be the first command");
  }
}

}  // namespace virus
