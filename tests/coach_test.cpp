// The coach: a new player's tips over the game, which change nothing of what the game does; and
// a first-start player who does what they say and wins an outbreak.
#include "coach/coach.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "outbreak/agents.h"
#include "outbreak/human.h"
#include "progression/dna.h"
#include "replay/scenario.h"
#include "screens/captions.h"
#include "sim/snapshot.h"
#include "support/test_world.h"
#include "virus/device_settings.h"

namespace virus {
namespace {

const std::string kScenarioFile = std::string(VIRUS_TEST_SCENARIO_DIR) + "/coach_first_win.scn";

// The coach's lines among what the last frame drew.
std::vector<std::string> coach_lines_drawn(const HeadlessBackend& backend) {
  std::vector<std::string> out;
  for (const DrawnText& t : backend.texts())
    for (Tip tip : kTips)
      for (double lang : {1.0, 2.0})
        for (std::string_view line : tip_lines(tip, lang))
          if (t.text == line) out.push_back(t.text);
  return out;
}

// A run of a scenario in this process, with the tips that showed, in order, and their frames.
struct CoachedRun {
  std::vector<std::pair<Tip, std::uint64_t>> tips;
  std::vector<std::string> first_lines;  // each tip's first line as it was drawn
  std::vector<std::string> rooms;
  std::uint64_t hash = 0;
  double final_room = -1;
};

CoachedRun run_scenario_text(const std::string& text, bool coach_allowed) {
  test::TempDir dir;
  SaveStore store(dir.path() / "save.ini", false);
  Session session;
  session.set_saves(&store);
  HeadlessBackend backend(session.events());
  Scenario sc = parse_scenario(text, "coach_first_win.scn");
  if (!coach_allowed)
    std::erase_if(sc.commands, [](const ScenarioCommand& c) { return c.words[0] == "coach"; });
  session.start(backend.backend(), sc.seed.value_or(1));
  CoachedRun out;
  ScenarioRunner* runner_ptr = nullptr;
  auto frame = [&] {
    session.world().run_frame();
    const Coach* coach = runner_ptr && runner_ptr->coach() ? runner_ptr->coach().get() : nullptr;
    if (coach && coach->showing() &&
        (out.tips.empty() || out.tips.back().first != *coach->showing())) {
      out.tips.emplace_back(*coach->showing(), session.world().frame());
      const auto drawn = coach_lines_drawn(backend);
      out.first_lines.push_back(drawn.empty() ? std::string() : drawn.front());
    }
    const std::string room = session.world().room_name(session.world().room());
    if (out.rooms.empty() || out.rooms.back() != room) out.rooms.push_back(room);
  };
  ScenarioRunner runner(session, backend, frame, [](const std::string&) {});
  runner_ptr = &runner;
  runner.run(sc);
  out.hash = state_hash(session);
  out.final_room = session.world().room();
  return out;
}

TEST(Coach, TipsAreShortAndInBothLanguages) {
  for (Tip tip : kTips) {
    EXPECT_EQ(tip_named(tip_name(tip)), tip);
    for (double lang : {1.0, 2.0}) {
      const auto lines = tip_lines(tip, lang);
      EXPECT_GE(lines.size(), 2u) << tip_name(tip);
      EXPECT_LE(lines.size(), 3u) << tip_name(tip);
      // Each line fits the panel: Cyrillic is drawn wider than the estimate says.
      const double room = lang == 1 ? 530 : 500;
      for (std::string_view line : lines) EXPECT_LE(text_width(line, Font::f_1), room) << line;
    }
    EXPECT_TRUE(tip_lines(tip, 0).empty());
  }
  EXPECT_FALSE(tip_named("nothing"));
}

// The moments the tips answer, one by one on a fresh device: each shows once, where it leaves
// its subject in view, and goes when its moment has passed.
TEST(Coach, EachTipShowsOnceAtItsMomentAndGoesWhenItPasses) {
  test::TestGame g(3);
  auto coach = std::make_shared<Coach>();
  std::vector<Tip> told;
  coach->on_shown = [&](Tip t) { told.push_back(t); };
  install_coach(g.game(), coach);

  g.frames(2);
  EXPECT_FALSE(coach->showing());  // the menu of a first start: no points yet
  g.enter(room_game);
  g.frames(2);
  EXPECT_FALSE(coach->showing());
  // A DNA pickup low on the screen: the tip stands above it, and goes when it is taken.
  Entity* dna = g.world().create<DnaPickup>(300, 600);
  g.frames(1);
  ASSERT_EQ(coach->showing(), Tip::dna);
  EXPECT_LT(coach->panel().top + coach->panel().height, 300);
  EXPECT_EQ(coach_lines_drawn(g.backend).front(), tip_lines(Tip::dna, 1).front());
  g.hold_on(*dna);
  g.frames(1);
  g.release();
  g.frames(1);
  EXPECT_FALSE(coach->showing());
  // Another pickup: told already.
  g.world().create<DnaPickup>(300, 200);
  g.frames(1);
  EXPECT_FALSE(coach->showing());

  // A blob high up that nobody taps: the tip comes once it has waited, below it.
  g.world().create<SpreadBubble>(100, 150);
  g.frames(SpreadBubble::kBurstFrames - Coach::kBlobWaitingLeft - 1);
  EXPECT_FALSE(coach->showing());
  g.frames(1);
  ASSERT_EQ(coach->showing(), Tip::blob);
  EXPECT_GT(coach->panel().top, 400);
  g.frames(Coach::kBlobWaitingLeft);  // it bursts by itself
  EXPECT_FALSE(coach->showing());

  // The vaccine past half, in Russian: the tip shows for its time and goes.
  g.s().lang = 2;
  g.s().antidote = 55;
  g.frames(1);
  ASSERT_EQ(coach->showing(), Tip::vaccine);
  EXPECT_EQ(coach_lines_drawn(g.backend).front(), tip_lines(Tip::vaccine, 2).front());
  g.frames(static_cast<int>(Coach::kShowFrames));
  EXPECT_FALSE(coach->showing());

  g.s().lang = 1;
  g.enter(room_lost);
  g.frames(1);
  ASSERT_EQ(coach->showing(), Tip::lost);
  g.s().free = 0;  // the pickup's point spent
  g.enter(room_menu);
  g.frames(1);
  EXPECT_FALSE(coach->showing());
  g.s().free = 2;
  g.frames(1);
  ASSERT_EQ(coach->showing(), Tip::points);
  g.s().free = 0;
  g.frames(1);
  EXPECT_FALSE(coach->showing());

  EXPECT_EQ(told, (std::vector<Tip>{Tip::dna, Tip::blob, Tip::vaccine, Tip::lost, Tip::points}));
  EXPECT_EQ(coach->memory().shown.size(), kTips.size());
}

// What the device remembers holds: a tip already shown stays quiet, a coach turned off says
// nothing, and a tip waits while an award's card is up.
TEST(Coach, RemembersItsDeviceAndStaysQuietWhenOff) {
  test::TestGame g(3);
  CoachMemory memory;
  memory.shown = {"dna"};
  auto coach = std::make_shared<Coach>(memory);
  install_coach(g.game(), coach);
  g.enter(room_game);
  g.world().create<DnaPickup>(300, 600);
  g.frames(1);
  EXPECT_FALSE(coach->showing());

  g.game().award_achievement(31);
  g.enter(room_lost);
  g.frames(1);
  EXPECT_FALSE(coach->showing());  // the award's card first
  g.game().look.notices.clear();
  coach->set_on(false);
  g.frames(1);
  EXPECT_FALSE(coach->showing());
  EXPECT_TRUE(coach_lines_drawn(g.backend).empty());
  coach->set_on(true);
  g.frames(1);
  EXPECT_EQ(coach->showing(), Tip::lost);
}

// The scenario of a first start that does what the coach says: Play, the first infections, the
// DNA and the blobs tapped, the points spent on Damage, Play again, until an outbreak is won.
TEST(Coach, APlayerWhoFollowsItWinsAnOutbreak) {
  const std::string text = test::read_file(kScenarioFile);
  ASSERT_FALSE(text.empty());
  const CoachedRun run = run_scenario_text(text, true);
  std::vector<Tip> order;
  for (const auto& [tip, frame] : run.tips) order.push_back(tip);
  // Every tip, each once, in the order their moments came: the first outbreak's (a released blob
  // waits before the first corpse drops DNA), its loss, and the points it left.
  EXPECT_EQ(order, (std::vector<Tip>{Tip::blob, Tip::dna, Tip::vaccine, Tip::lost, Tip::points}));
  for (size_t i = 0; i < run.tips.size(); ++i)
    EXPECT_EQ(run.first_lines[i], tip_lines(run.tips[i].first, 1).front());
  EXPECT_EQ(run.final_room, room_win);
  ASSERT_FALSE(run.rooms.empty());
  EXPECT_EQ(run.rooms.back(), "room_win");
  EXPECT_NE(std::find(run.rooms.begin(), run.rooms.end(), "room_lost"), run.rooms.end());

  // The same input without the coach plays the same game to the same state.
  EXPECT_EQ(run_scenario_text(text, false).hash, run.hash);
}

// The headless program draws the coach's lines only when the scenario asks for it.
TEST(Coach, HeadlessRunShowsItOnlyWhenAsked) {
  for (bool asked : {false, true}) {
    test::TempDir dir;
    const auto scn = dir.path() / "s.scn";
    test::write_file(scn, std::string("seed 3\n") + (asked ? "coach on\n" : "") +
                              "room room_game\nframes 2\ncreate o_dna 300 600\nframes 1\n");
    const auto r = test::run_program("--headless --data-dir " + (dir.path() / "d").string() +
                                     " --scenario " + scn.string() + " --dump -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(std::string(tip_lines(Tip::dna, 1).front())) != std::string::npos, asked);
  }
  test::TempDir dir;
  const auto scn = dir.path() / "bad.scn";
  test::write_file(scn, "coach maybe\n");
  const auto r = test::run_program("--headless --scenario " + scn.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bad.scn:1: coach takes on or off"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace virus

namespace virus {
namespace {

// Plays a first start as a new player who does what the coach says, and writes what they did
// as the scenario above, so that it can be made again when the rules change:
//   VIRUS_COACH_SCENARIO=tests/scenarios/coach_first_win.scn build/default/tests/virus_tests
//     --gtest_also_run_disabled_tests --gtest_filter=Coach.DISABLED_WriteTheFollowersScenario
// The player taps the humans as the game's hint says, then, once told: the DNA as it drops, the
// blobs left waiting, and on the menu the points on Reduction and Spread in turn, before Play
// again.
TEST(Coach, DISABLED_WriteTheFollowersScenario) {
  const char* out_path = std::getenv("VIRUS_COACH_SCENARIO");
  ASSERT_TRUE(out_path && *out_path) << "VIRUS_COACH_SCENARIO names the file to write";
  const std::uint64_t seed = 7;
  test::TempDir dir;
  SaveStore store(dir.path() / "save.ini", false);
  Session session;
  session.set_saves(&store);
  HeadlessBackend backend(session.events());
  backend.keep_records(false);
  session.start(backend.backend(), seed);
  World& world = session.world();
  const GameState& s = session.state();
  ScenarioRunner runner(
      session, backend, [&] { world.run_frame(); }, [](const std::string&) {});
  Scenario sc;
  sc.file = "generated";
  std::ostringstream text;
  std::uint64_t waiting = 0;
  auto flush = [&] {
    if (waiting) text << "frames " << waiting << "\n";
    waiting = 0;
  };
  auto act = [&](const std::string& line) {
    flush();
    text << line << "\n";
    ScenarioCommand c{0, {}};
    std::istringstream words(line);
    for (std::string w; words >> w;) c.words.push_back(w);
    runner.run_command(sc, c);
  };
  auto wait = [&](std::uint64_t n) {
    runner.frames(n);
    waiting += n;
  };
  const Coach* coach = nullptr;
  auto told = [&](Tip t) { return coach && coach->memory().shown.count(std::string(tip_name(t))); };
  text << "# A first start that does what the coach says, to a won outbreak: the humans tapped as\n"
          "# the game's hint says, then, once the coach has said so, the DNA as it drops, the "
          "blobs\n"
          "# left waiting, and on the menu the points on Reduction and Spread in turn. Written by\n"
          "# Coach.DISABLED_WriteTheFollowersScenario (tests/coach_test.cpp); edit that, not "
          "this.\n";
  text << "seed " << seed << "\n";
  act("coach on");
  coach = runner.coach().get();
  const KindId human = kind_of<Human>(), dna = kind_of<DnaPickup>(), blob = kind_of<SpreadBubble>();
  int outbreaks = 0;
  while (world.frame() < 200000 && world.room() != room_win) {
    const RoomId room = world.room();
    if (room == room_menu) {
      wait(45);  // the menu's controls open, and a tip is read
      if (s.free > 0) {
        text << "# The points on Reduction and Spread in turn, as the coach says.\n";
        while (s.free > 0) {
          const std::string b = s.resist < s.spread ? "o_p_4" : "o_p_3";
          act("press " + b);
          const double before = s.free;
          while (s.free == before) wait(1);
          act("release");
          wait(1);
        }
      }
      act("press o_play");
      while (world.room() == room_menu) wait(1);
      act("release");
    } else if (room == room_county) {
      wait(12);
      act("press o_play");
      while (world.room() == room_county) wait(1);
      act("release");
    } else if (room == room_game) {
      text << "# Outbreak " << ++outbreaks << ": the first infections, far apart.\n";
      wait(16);
      for (int i : {0, 13, 70, 83, 140, 153}) {
        if (s.toxic <= 0) break;
        act("press o_human " + std::to_string(i));
        wait(2);
        act("release");
      }
      while (world.room() == room_game) {
        const Entity* waiting_blob = nullptr;
        size_t blob_index = 0, i = 0;
        world.for_each(blob, [&](const Entity& e) {
          if (!waiting_blob && e.timer_left(0) < SpreadBubble::kBurstFrames - 30) {
            waiting_blob = &e;
            blob_index = i;
          }
          ++i;
        });
        if (told(Tip::dna) && world.count(dna) > 0) {
          act("press o_dna 0");
          wait(1);
          act("release");
        } else if (told(Tip::blob) && waiting_blob) {
          act("press o_b_spread " + std::to_string(blob_index));
          wait(1);
          act("release");
        }
        wait(1);
      }
      (void)human;
    } else if (room == room_lost) {
      wait(120);  // the summary, and the tip
      act("press o_quit");
      while (world.room() == room_lost) wait(1);
      act("release");
    } else {
      FAIL() << "the player did not expect " << world.room_name(room);
    }
  }
  wait(40);
  flush();
  ASSERT_EQ(world.room(), room_win);
  std::ofstream(out_path) << text.str();
  std::cout << "won outbreak " << outbreaks << " at frame " << world.frame() << ", level " << s.lvl
            << "\n";
}

}  // namespace
}  // namespace virus

namespace virus {
namespace {

// The window's device.ini: a new player's settings when it is missing or damaged, and what
// was written read back, names of tips it does not know dropped.
TEST(DeviceSettings, ReadsBackWhatItWroteAndDefaultsWithoutIt) {
  test::TempDir dir;
  const auto file = dir.path() / "device.ini";
  DeviceSettings fresh = load_device_settings(file);
  EXPECT_TRUE(fresh.coach.on);
  EXPECT_TRUE(fresh.coach.shown.empty());
  DeviceSettings s;
  s.coach.on = false;
  s.vibrate = false;
  s.coach.shown = {"lost", "dna"};
  ASSERT_TRUE(save_device_settings(file, s));
  const DeviceSettings back = load_device_settings(file);
  EXPECT_FALSE(back.coach.on);
  EXPECT_FALSE(back.vibrate);
  EXPECT_EQ(back.coach.shown, (std::set<std::string>{"dna", "lost"}));
  test::write_file(file, "[device]\ncoach=maybe\ntips_shown=blob,,nothing,points\n");
  const DeviceSettings odd = load_device_settings(file);
  EXPECT_TRUE(odd.coach.on);
  EXPECT_EQ(odd.coach.shown, (std::set<std::string>{"blob", "points"}));
}

}  // namespace
}  // namespace virus
