/*
 * Checks a scenario against the game and then carries it out command by command. check_scenario
 * finds unknown names and unwritable dump files before anything runs, and scenario_save_failures
 * collects the refused saves for the replay's store. ScenarioRunner::run then passes each command
 * to run_command, which changes the World and session directly or goes through control_ and the
 * callbacks. Input set by a command stays in the World until another changes it, so `hold`
 * followed by `frames 10` holds for all ten.
 */
#include "replay/scenario.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/game_state.h"

namespace virus {

namespace {

// The words were checked when the file was read; these only convert them.
double number_of(const std::string& s) {
  double v = 0;
  scenario_number(s, v);
  return v;
}
std::uint64_t count_of(const std::string& s) {
  std::uint64_t v = 0;
  scenario_count(s, v);
  return v;
}
// An index past every live entity simply finds none.
size_t index_of(const std::string& s) {
  const std::uint64_t v = count_of(s);
  // Clamped rather than cut off, so where size_t is narrower a huge number cannot wrap round to a
  // small, valid index.
  return static_cast<size_t>(std::min<std::uint64_t>(v, std::numeric_limits<size_t>::max()));
}

}  // namespace

bool can_write_file(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  if (path == "-") return true;
  std::error_code ec;
  const fs::path p(path);
  if (fs::is_directory(p, ec)) {
    why = "is a folder";
    return false;
  }
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  // Asking has a side effect: a missing folder is created. The file itself is neither opened nor
  // made, so an existing dump keeps its contents.
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    why = "its folder " + folder.string() + " cannot be made";
    return false;
  }
  const bool exists = fs::exists(p, ec);
  // An existing file is judged by its own permission, a new one by that of the folder it would be
  // created in.
  if (::access(exists ? p.c_str() : folder.c_str(), W_OK) != 0) {
    why = std::string("cannot be written (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

// Covers only what can be known ahead. Whether an entity is alive to be pressed or destroyed
// depends on the frames run before, so run_command tests that.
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

std::map<std::uint64_t, std::string> scenario_save_failures(const Scenario& scenario) {
  std::map<std::uint64_t, std::string> out;
  for (const auto& c : scenario.commands) {
    if (c.words[0] != "save-failed") continue;
    std::string reason;
    // `save-failed 150 disk full` becomes out[150] = "disk full". A second entry for the same
    // frame replaces the first.
    for (size_t i = 2; i < c.words.size(); ++i) reason += (i > 2 ? " " : "") + c.words[i];
    out[count_of(c.words[1])] = reason;
  }
  return out;
}

void ScenarioRunner::frames(std::uint64_t n) {
  // The end is tested before each frame, so a count larger than the game has left stops early
  // without an error.
  for (std::uint64_t i = 0; i < n && !session_.world().ended(); ++i) run_frame_();
}

void ScenarioRunner::run(const Scenario& scenario) {
  for (const auto& c : scenario.commands) {
    // Once the game has ended nothing more is carried out, but a recording's closing
    // checkpoint still compares the state the game ended in.
    if (session_.world().ended() && c.words[0] != "check") continue;
    run_command(scenario, c);
  }
}

// Relies on the reader having checked word counts and values: words are indexed and the optional
// key and answer dereferenced without another test. Names are looked up again here.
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
    // Indexes count from 0, and a missing one means the first live entity of the kind.
    const size_t i = w.size() > 2 ? index_of(w[2]) : 0;
    Entity* e = world.nth(kind, i);
    if (!e) fail("no live " + w[1] + " number " + std::to_string(i) + " to press");
    // Pressing moves the pointer to where the entity is now and leaves the button held until a
    // `release`. The pointer does not follow if the entity moves.
    world.input().x = e->x;
    world.input().y = e->y;
    world.input().held = true;
  } else if (cmd == "key") {
    world.input().set_key(*scenario_key(w[1]), w[2] == "down");
  } else if (cmd == "answer") {
    control_.queue_answer(*scenario_answer(w[1]));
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
      // The entities are gathered first, so none is destroyed while for_each is still walking over
      // them.
      std::vector<Entity*> doomed;
      world.for_each(kind, [&](Entity& e) { doomed.push_back(&e); });
      for (Entity* e : doomed) e->destroy();
    } else {
      const size_t i = w.size() > 2 ? index_of(w[2]) : 0;
      Entity* e = world.nth(kind, i);
      if (!e) fail("no live " + w[1] + " number " + std::to_string(i) + " to destroy");
      e->destroy();
    }
    world.sweep();
  } else if (cmd == "service") {
    control_.set_service_available(w[1] == "available");
  } else if (cmd == "dump") {
    write_dump_(w[1]);
  } else if (cmd == "screenshot") {
    if (!control_.screenshot(w[1])) fail("cannot write a screenshot with this backend");
  } else if (cmd == "check") {
    // With no on_check set, a checkpoint passes without effect.
    if (on_check) on_check(c);
  } else if (cmd == "save-failed") {
    // Taken by the replay's save store before the run: the save fails on its own frame.
  } else if (cmd == "coach") {
    const bool on = w[1] == "on";
    // The coach is created and installed once, by the first `coach on`. Later switches reuse it,
    // and `coach off` before that does nothing.
    if (!coach_ && on) {
      coach_ = std::make_shared<Coach>();
      install_coach(session_.game(), coach_);
    }
    if (coach_) coach_->set_on(on);
  } else if (cmd == "seed") {
    fail("'seed' must be the first command");
  }
}

}  // namespace virus
