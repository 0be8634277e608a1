// Snapshots of the whole simulation: taken anywhere in the golden session and restored into a
// fresh session, the rest of the session plays on to the same end as the run that never
// stopped; a restored run's snapshot is the original's byte for byte; damaged or foreign
// snapshots are refused.
#include "sim/snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "core/save_file.h"
#include "outbreak/agents.h"
#include "outbreak/corpse.h"
#include "outbreak/human.h"
#include "progression/achievements.h"
#include "progression/dna.h"
#include "replay/dump.h"
#include "replay/recording.h"
#include "replay/scenario.h"

namespace virus {
namespace {

using json = nlohmann::ordered_json;

// The golden recording's input, with its seed.
const Scenario& golden() {
  static const Scenario sc = [] {
    RunScript script =
        load_run_script(std::string(VIRUS_TEST_SCENARIO_DIR) + "/../golden/session.rec", true);
    // A first start, and no save that the outside refused: the game's own memory saves hold it.
    EXPECT_FALSE(script.recording->start_save.has_value());
    EXPECT_TRUE(scenario_save_failures(script.scenario).empty());
    script.scenario.seed = script.recording->seed;
    return script.scenario;
  }();
  return sc;
}

// A run on the headless backend that holds to a recording's checkpoints as it meets them.
struct GameRun {
  explicit GameRun(bool hold_to_checkpoints = true) : checkpoints(hold_to_checkpoints) {
    runner.on_check = [this](const ScenarioCommand& c) { checkpoints.check(session, c, golden()); };
  }
  Session session;
  HeadlessBackend backend{session.events()};
  ScenarioRunner runner{session, backend, [this] { session.world().run_frame(); },
                        [](const std::string&) {}};
  CheckpointVerifier checkpoints;
  World& world() { return session.world(); }
  json dump() { return state_dump(session, backend.record()); }
};

// Where a run stands between two frames: `frames_left` frames of command `command - 1` are
// still to run, then the commands from `command` on.
struct Cursor {
  size_t command = 0;
  std::uint64_t frames_left = 0;
};

// Runs the scenario from `from` to its end, frame by frame, calling `after` after each frame
// with where the run then stands; ends as the headless run does (a quit saves what changed).
void play(GameRun& r, const Scenario& sc, Cursor from,
          const std::function<void(const Cursor&)>& after = {}) {
  World& w = r.world();
  auto frames = [&](std::uint64_t n, size_t next) {
    for (std::uint64_t k = 0; k < n && !w.ended(); ++k) {
      w.run_frame();
      if (after) after({next, n - k - 1});
    }
  };
  frames(from.frames_left, from.command);
  for (size_t i = from.command; i < sc.commands.size() && !w.ended(); ++i) {
    const ScenarioCommand& c = sc.commands[i];
    std::uint64_t n = 0;
    if (c.words[0] == "frames" && scenario_count(c.words[1], n))
      frames(n, i + 1);
    else
      r.runner.run_command(sc, c);
  }
  if (w.ended()) save_before_exit(r.session.game());
}

// Every event of a dump as single occurrences by frame (a folded event stands for one a frame),
// each frame's in a fixed order.
using Occurrences = std::map<std::uint64_t, std::multiset<std::string>>;
Occurrences occurrences(const json& dump) {
  Occurrences out;
  for (json e : dump["events"]) {
    const std::uint64_t frame = e["frame"], count = e.value("count", std::uint64_t{1});
    e.erase("frame");
    e.erase("count");
    for (std::uint64_t k = 0; k < count; ++k) out[frame + k].insert(e.dump());
  }
  return out;
}
Occurrences minus(Occurrences all, const Occurrences& before) {
  for (const auto& [frame, events] : before)
    for (const auto& e : events) {
      auto& now = all[frame];
      if (auto it = now.find(e); it != now.end()) now.erase(it);
    }
  std::erase_if(all, [](const auto& kv) { return kv.second.empty(); });
  return all;
}

// The first place where two dumps' parts differ, or empty.
std::string difference(const json& a, const json& b, const std::string& path = "") {
  if (a.type() != b.type()) return path + ": " + a.dump() + " against " + b.dump();
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (!b.contains(it.key())) return path + "." + it.key() + " missing";
      if (auto d = difference(it.value(), b[it.key()], path + "." + it.key()); !d.empty()) return d;
    }
    return a.size() == b.size() ? "" : path + ": more keys";
  }
  if (a.is_array()) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (auto d = difference(a[i], b[i], path + "[" + std::to_string(i) + "]"); !d.empty())
        return d;
    return a.size() == b.size() ? ""
                                : path + ": " + std::to_string(a.size()) + " items against " +
                                      std::to_string(b.size());
  }
  return a == b ? "" : path + ": " + a.dump() + " against " + b.dump();
}

constexpr const char* kCompared[] = {"frame",     "room",  "state", "entities",
                                     "instances", "texts", "bars"};

// A moment of a run to snapshot: the first frame after which `when` holds. `change` acts on
// the run just before the snapshot (and so is part of both the run that goes on and the
// restored one).
struct Point {
  std::string name;
  std::function<bool(GameRun&)> when;
  std::function<void(GameRun&)> change = {};
};

struct Taken {
  std::string name;
  std::string bytes;
  Cursor resume;
  Occurrences before;
  std::uint64_t hash = 0;
};

struct Played {
  json end;
  std::vector<Taken> taken;
};

// `checks`: hold to the recording's checkpoints (not where a point changes the run).
Played play_taking(const Scenario& sc, const std::vector<Point>& points, bool checks = true) {
  GameRun r(checks);
  r.session.start(r.backend.backend(), *sc.seed);
  Played out;
  std::vector<bool> done(points.size(), false);
  size_t answers = 0;
  play(r, sc, {}, [&](const Cursor& at) {
    for (size_t p = 0; p < points.size(); ++p) {
      if (done[p] || !points[p].when(r)) continue;
      done[p] = true;
      if (points[p].change) points[p].change(r);
      Taken t{points[p].name, take_snapshot(r.session), at, occurrences(r.dump()),
              state_hash(r.session)};
      // A dialog answer still waiting lives in the backend, not in the simulation.
      answers = 0;
      for (size_t i = 0; i < at.command; ++i) answers += sc.commands[i].words[0] == "answer";
      std::uint64_t dialogs = 0;
      for (const auto& [frame, events] : t.before)
        for (const auto& e : events) dialogs += json::parse(e)["type"] == "dialog";
      EXPECT_LE(answers, dialogs) << t.name << ": an answer waits at the snapshot";
      out.taken.push_back(std::move(t));
    }
  });
  for (size_t p = 0; p < points.size(); ++p)
    EXPECT_TRUE(done[p]) << "the run never reached " << points[p].name;
  out.end = r.dump();
  return out;
}

// Restores each snapshot into a fresh session and plays the rest of the scenario.
void expect_restored_runs_match(const Scenario& sc, const Played& played, bool checks = true) {
  const Occurrences all = occurrences(played.end);
  for (const Taken& t : played.taken) {
    SCOPED_TRACE(t.name);
    GameRun r(checks);
    restore_snapshot(r.session, r.backend.backend(), t.bytes);
    EXPECT_EQ(take_snapshot(r.session), t.bytes) << "a restored run's snapshot differs";
    EXPECT_EQ(state_hash(r.session), t.hash);
    play(r, sc, t.resume);
    const json end = r.dump();
    for (const char* part : kCompared) EXPECT_EQ(difference(played.end[part], end[part], part), "");
    EXPECT_EQ(minus(all, t.before), occurrences(end)) << "the events after the snapshot differ";
  }
}

int count(GameRun& r, const char* kind) {
  return r.world().count(KindRegistry::instance().find(kind));
}
bool on(GameRun& r, Room room) {
  return r.world().room() == room;
}

TEST(Snapshot, GoldenSessionRestoredAnywherePlaysOnToTheSameEnd) {
  std::vector<Point> points = {
      {"a busy outbreak",
       [](GameRun& r) {
         return on(r, room_game) && r.world().count<SpreadBubble>() > 0 &&
                r.world().count<Splash>() > 0 && r.world().count<Corpse>() > 0 &&
                r.world().count<DnaPickup>() > 0 && r.world().count<InfectionMark>() > 0;
       }},
      {"an outbreak's first frames", [](GameRun& r) { return on(r, room_game); }},
      {"the menu with a new award's notice and the hint",
       [](GameRun& r) {
         return on(r, room_menu) && r.world().count<AchievementNotice>() > 0 &&
                count(r, "o_popup_1") > 0;
       }},
      {"the country screen", [](GameRun& r) { return on(r, room_county); }},
      {"a lost outbreak", [](GameRun& r) { return on(r, room_lost); }},
      {"a won outbreak", [](GameRun& r) { return on(r, room_win); }},
  };
  for (const Room room : {room_lvl_15, room_lvl_30, room_lvl_60, room_lvl_180})
    points.push_back({std::string("the upgrade screen ") + kRoomNames[room],
                      [room](GameRun& r) { return on(r, room); }});
  for (std::uint64_t frame = 1; frame < 25000; frame += 2500)
    points.push_back({"frame " + std::to_string(frame),
                      [frame](GameRun& r) { return r.world().frame() == frame; }});
  const Played played = play_taking(golden(), points);

  // Taking snapshots (and the sweeps before them) changed nothing: the run ends as the golden
  // session does when it never stops, events and all.
  GameRun plain;
  plain.session.start(plain.backend.backend(), *golden().seed);
  play(plain, golden(), {});
  const json end = plain.dump();
  for (const char* part :
       {"frame", "room", "state", "entities", "instances", "texts", "bars", "events"})
    EXPECT_EQ(difference(end[part], played.end[part], part), "");

  expect_restored_runs_match(golden(), played);
}

TEST(Snapshot, BusyOutbreakWithAnAwardShowingRestores) {
  // An award mid-outbreak: its notice sparks, its card waits its turn, the outbreak's record
  // counts it; a hint floats up and a pickup's gain text rises.
  const Played played =
      play_taking(golden(),
                  {{"an outbreak with an award",
                    [](GameRun& r) {
                      return on(r, room_game) && r.world().count<SpreadBubble>() > 0 &&
                             r.world().count<Corpse>() > 2 && r.world().count<DnaPickup>() > 0;
                    },
                    [](GameRun& r) {
                      Game& g = r.session.game();
                      g.award_achievement(31);
                      g.award_achievement(36);
                      g.show_hint(200, 400);
                      r.world().input().held = true;
                      Entity* pickup = r.world().nth(kind_of<DnaPickup>(), 0);
                      r.world().input().x = pickup->x;
                      r.world().input().y = pickup->y;
                      r.world().run_frame();  // takes the pickup: its text floats
                      r.world().input().held = false;
                      ASSERT_FALSE(g.look.floating.empty());
                      ASSERT_EQ(g.look.notices.size(), 2u);
                      ASSERT_EQ(g.look.outbreak.awards.size(), 2u);
                    }}},
                  false);
  expect_restored_runs_match(golden(), played, false);
}

TEST(Snapshot, AchievementScreenRestores) {
  const Scenario sc = parse_scenario(
      "seed 11\nframes 40\npress o_ach\nframes 12\nrelease\nframes 20\npress o_ach_3\nframes "
      "2\nrelease\nkey up down\nframes 3\nkey up up\nframes 30\npress o_quit\nframes 15\n"
      "release\nframes 40\n",
      "achievements.scn");
  const Played played = play_taking(
      sc, {{"the achievements screen",
            [](GameRun& r) { return on(r, room_ach) && r.world().frame() > 70; }},
           {"the achievements screen as it opens", [](GameRun& r) { return on(r, room_ach); }}});
  EXPECT_EQ(played.end["room"], "room_menu");
  expect_restored_runs_match(sc, played);
}

// A snapshot early on the menu: small enough to damage at every byte.
std::string menu_snapshot() {
  GameRun r;
  r.session.start(r.backend.backend(), 5);
  for (int i = 0; i < 20; ++i) r.world().run_frame();
  return take_snapshot(r.session);
}

void restore_fresh(const std::string& bytes) {
  GameRun r;
  restore_snapshot(r.session, r.backend.backend(), bytes);
}

TEST(Snapshot, DamagedOrForeignSnapshotsAreRefused) {
  const std::string good = menu_snapshot();
  ASSERT_NO_THROW(restore_fresh(good));
  const SnapshotHeader header = read_snapshot_header(good);
  EXPECT_EQ(header.frame, 20u);
  // Where the header's rules version and digests stand: after the magic, the format and the
  // version's length.
  const size_t rules_at = 8 + 1 + 1;
  ASSERT_EQ(good.substr(rules_at, header.rules_version.size()), header.rules_version);
  const size_t kinds_at = rules_at + header.rules_version.size();
  size_t kinds_bytes = 1;  // the digest as a variable-length number
  for (std::uint64_t v = header.kinds_digest; v >= 0x80; v >>= 7) ++kinds_bytes;

  auto flipped = [&](size_t at) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ 0x20);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "not a snapshot"},
      {"another file", "[global]\nlvl=10\n", "not a snapshot"},
      {"cut short", good.substr(0, good.size() / 2), "checksum"},
      {"one byte changed", flipped(good.size() / 3), "checksum"},
      {"bytes added", good + "x", "checksum"},
      {"cut short, checksum made again",
       reseal_snapshot(good.substr(0, good.size() / 2) + "12345678"), "snapshot damaged"},
      {"bytes added, checksum made again",
       reseal_snapshot(good.substr(0, good.size() - 8) + "xyz" + good.substr(good.size() - 8)),
       "left over"},
      {"another format", reseal_snapshot(flipped(8)), "format"},
      {"other rules", reseal_snapshot(flipped(rules_at)), "rules"},
      {"another kind table", reseal_snapshot(flipped(kinds_at)), "kinds"},
      {"another field table", reseal_snapshot(flipped(kinds_at + kinds_bytes)), "fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      restore_fresh(c.bytes);
      ADD_FAILURE() << "restored";
    } catch (const SnapshotError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }

  // Any byte of the body set to any of a few values, the checksum made again: refused with a
  // SnapshotError, or restored (a changed number) into a world that runs and snapshots again.
  int refused = 0, restored = 0;
  for (size_t at = kinds_at + 2 * kinds_bytes; at + 8 < good.size(); ++at) {
    for (const int v : {0x00, 0xff}) {
      std::string s = good;
      if (static_cast<unsigned char>(s[at]) == v) continue;
      s[at] = static_cast<char>(v);
      s = reseal_snapshot(s);
      GameRun r;
      try {
        restore_snapshot(r.session, r.backend.backend(), s);
      } catch (const SnapshotError&) {
        ++refused;
        EXPECT_TRUE(r.world().live().empty()) << "a refused snapshot left entities at " << at;
        continue;
      }
      ++restored;
      const std::string again = take_snapshot(r.session);
      GameRun r2;
      restore_snapshot(r2.session, r2.backend.backend(), again);
      EXPECT_EQ(take_snapshot(r2.session), again);
    }
  }
  EXPECT_GT(refused, 100);
  EXPECT_GT(restored, 100);
}

TEST(Snapshot, RestoresOnlyIntoAWorldThatHasNotBegun) {
  const std::string good = menu_snapshot();
  GameRun r;
  r.session.start(r.backend.backend(), 1);
  EXPECT_THROW(restore_snapshot(r.session, r.backend.backend(), good), std::logic_error);
  // A prepared world (the scenario check's) takes it.
  GameRun p;
  p.session.prepare(p.backend.backend(), 1);
  EXPECT_NO_THROW(restore_snapshot(p.session, p.backend.backend(), good));
  EXPECT_EQ(p.world().frame(), 20u);
}

// A kind of a test, not of the game: a snapshot cannot name it.
class SnapshotProbe : public Entity {};

TEST(Snapshot, NamesKindsByNameWhateverElseTheProcessRegistered) {
  const std::string good = menu_snapshot();
  // Kinds are process-wide: one registered after the snapshot was taken moves no id of the
  // game's, and the snapshot restores as before.
  KindRegistry::instance().add<SnapshotProbe>("t_snapshot_probe");
  GameRun r;
  restore_snapshot(r.session, r.backend.backend(), good);
  EXPECT_EQ(take_snapshot(r.session), good);
  r.world().create<SnapshotProbe>(1, 2);
  try {
    take_snapshot(r.session);
    ADD_FAILURE() << "a snapshot held a kind that is no part of the game";
  } catch (const SnapshotError& e) {
    EXPECT_NE(std::string(e.what()).find("t_snapshot_probe"), std::string::npos) << e.what();
  }
}

TEST(Snapshot, StateHashFollowsTheStateAndNothingElse) {
  GameRun a, b;
  a.session.start(a.backend.backend(), 9);
  b.session.start(b.backend.backend(), 9);
  for (int i = 0; i < 40; ++i) {
    a.world().run_frame();
    b.world().run_frame();
  }
  EXPECT_EQ(state_hash(a.session), state_hash(b.session));
  b.session.events().clear();  // the event log is no part of it
  EXPECT_EQ(state_hash(a.session), state_hash(b.session));
  const std::uint64_t before = state_hash(b.session);
  b.session.state().kill += 1;
  EXPECT_NE(state_hash(b.session), before);
  b.session.state().kill -= 1;
  EXPECT_EQ(state_hash(b.session), before);
  Entity* e = b.world().live().back();
  e->x += 1;
  EXPECT_NE(state_hash(b.session), before);
  e->x -= 1;
  // -0 and 0 are one number to the hash.
  b.session.state().antidote = -0.0;
  a.session.state().antidote = 0.0;
  EXPECT_EQ(state_hash(a.session), state_hash(b.session));
  b.world().rng().next();
  EXPECT_NE(state_hash(a.session), state_hash(b.session));
}

}  // namespace
}  // namespace virus
