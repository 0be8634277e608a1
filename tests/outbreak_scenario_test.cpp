// Whole outbreaks played from scenario files: one won, one lost; and the outbreak screen's
// layout.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "outbreak/corpse.h"
#include "outbreak/hud.h"
#include "outbreak/human.h"
#include "replay/scenario.h"
#include "support/test_world.h"

namespace virus {
namespace {

const std::string kScenarios = VIRUS_TEST_SCENARIO_DIR;

nlohmann::json run_scenario(const std::string& name) {
  test::TempDir dir;
  const auto dump = dir.path() / "dump.json";
  const auto r =
      test::run_program("--headless --data-dir " + (dir.path() / "data").string() + " --scenario " +
                        kScenarios + "/" + name + " --dump " + dump.string());
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream in(dump);
  return nlohmann::json::parse(in);
}

std::uint64_t count_events(const nlohmann::json& d, const std::string& type,
                           const std::string& name) {
  std::uint64_t n = 0;
  for (const auto& e : d["events"])
    if (e["type"] == type && e.value("name", "") == name) n += e.value("count", std::uint64_t{1});
  return n;
}

TEST(OutbreakScenario, WonOutbreakPaysHonorAchievementsAndALevel) {
  const auto d = run_scenario("outbreak_win.scn");
  const auto& s = d["state"];
  EXPECT_EQ(d["room"], "room_win");
  EXPECT_EQ(test::rooms_visited(d),
            (std::vector<std::string>{"room_menu", "room_game", "room_win"}));
  EXPECT_EQ(s["honor"], 1);  // Morocco's
  EXPECT_EQ(s["lvl"], 11);
  EXPECT_EQ(s["kill"], 154);  // the whole crowd
  EXPECT_EQ(s["county_3_pop"], 1000 - 154);
  EXPECT_EQ(s["toxic"], 0);
  EXPECT_EQ(count_events(d, "sound", "sound_spread"), 6u);  // each first infection burst
  // Each earned row once, each with its point and its notification's sound.
  int flags = 0;
  for (int n = 1; n <= 40; ++n) {
    const double f = s["achivement_" + std::to_string(n)];
    EXPECT_TRUE(f == 0 || f == 1);
    flags += f == 1;
  }
  EXPECT_EQ(s["achivement_3"], 1);   // Morocco
  EXPECT_EQ(s["achivement_30"], 1);  // Complexity still 1
  EXPECT_EQ(s["achivement_26"], 0);  // Damage was bought
  EXPECT_EQ(s["achivement"], flags);
  EXPECT_GE(flags, 2);
  EXPECT_EQ(count_events(d, "sound", "sound_bonus"), static_cast<std::uint64_t>(flags));
  EXPECT_EQ(s["free"], flags + 1);  // and the level's own point
  // Every time row the clock allowed, and no other.
  const double minutes = s["time_2"], seconds = s["time"];
  EXPECT_EQ(s["achivement_11"], minutes == 0 ? 1 : 0);
  EXPECT_EQ(s["achivement_13"], minutes == 0 && seconds <= 30 ? 1 : 0);
  EXPECT_EQ(s["achivement_15"], minutes <= 2 ? 1 : 0);
}

// A headless run that keeps no record leaves its frames' pictures undrawn, since nobody sees
// them: the same outbreak, with its achievements and pickups, ends in the same save as one
// drawn frame by frame for a dump.
TEST(OutbreakScenario, UndrawnFramesEndInTheSameSaveAsDrawnOnes) {
  EventLog events;
  HeadlessBackend backend(events);
  EXPECT_TRUE(backend.shows());
  backend.keep_records(false);
  EXPECT_FALSE(backend.shows());

  std::string saves[2];
  for (int drawn = 0; drawn < 2; ++drawn) {
    test::TempDir dir;
    std::string args = "--headless --data-dir " + (dir.path() / "data").string() + " --scenario " +
                       kScenarios + "/outbreak_win.scn";
    if (drawn) args += " --dump " + (dir.path() / "dump.json").string();
    const auto r = test::run_program(args);
    ASSERT_EQ(r.status, 0) << r.err;
    saves[drawn] = test::read_file(dir.path() / "data" / "save.ini");
  }
  EXPECT_NE(saves[0].find("kill"), std::string::npos);
  EXPECT_EQ(saves[0], saves[1]);
}

TEST(OutbreakScenario, KillCountEqualsTheCorpsesMade) {
  const auto sc = load_scenario(kScenarios + "/outbreak_win.scn");
  test::TestGame g(*sc.seed);
  int corpses = -1;
  bool one_kill_per_corpse = true;
  auto frame = [&] {
    g.world().run_frame();
    if (g.game().room() != room_game) return;
    corpses = g.world().count<Corpse>();
    one_kill_per_corpse = one_kill_per_corpse && g.s().kill == corpses;
  };
  ScenarioRunner runner(g.session, g.backend, frame, [](const std::string&) {});
  runner.run(sc);
  EXPECT_EQ(g.game().room(), room_win);
  EXPECT_TRUE(one_kill_per_corpse);
  EXPECT_EQ(corpses, 154);
  EXPECT_EQ(g.s().kill, corpses);
  // The scream came with the 50th.
  EXPECT_EQ(g.events("sound", "sound_scream"), 1u);
}

TEST(OutbreakScenario, VaccineAtHundredLosesTheOutbreak) {
  const auto d = run_scenario("outbreak_lost.scn");
  const auto& s = d["state"];
  EXPECT_EQ(d["room"], "room_lost");
  EXPECT_EQ(test::rooms_visited(d),
            (std::vector<std::string>{"room_menu", "room_game", "room_lost"}));
  EXPECT_GE(s["antidote"].get<double>(), 100);
  EXPECT_LT(s["kill"].get<double>(), 154);
  EXPECT_GT(s["kill"].get<double>(), 0);
  EXPECT_EQ(s["honor"], 0);
  EXPECT_EQ(s["lvl"], 10);
  EXPECT_EQ(s["achivement"], 0);
  EXPECT_EQ(count_events(d, "sound", "sound_bonus"), 0u);
}

TEST(OutbreakScreen, CrowdFitsBetweenTheHudRows) {
  test::TestGame g;
  g.frames(1);
  g.enter(room_game);
  ASSERT_EQ(g.count("o_human"), 154);
  EXPECT_EQ(g.count("o_back"), 1);
  EXPECT_EQ(g.count("o_timer"), 1);
  EXPECT_EQ(g.count("o_quit"), 1);
  EXPECT_EQ(g.world().live()[1]->kind_name(), "o_back");  // first, after the controller
  std::vector<const Entity*> all;
  g.world().for_each(kind_of<Human>(), [&](Entity& e) { all.push_back(&e); });
  for (size_t i = 0; i < all.size(); ++i) {
    const Entity& h = *all[i];
    EXPECT_GE(h.x - h.width() / 2, 0);
    EXPECT_LE(h.x + h.width() / 2, kScreenWidth);
    EXPECT_GT(h.y - h.height() / 2, hud::kVaccineBarY + hud::kBarH);
    // Its health bar too stays clear of the dead bar.
    EXPECT_LT(h.y + h.height() / 2 + hud::kHealthGap + hud::kHealthH, hud::kDeadBarY);
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(h.overlaps(*all[j]));
    for (const char* control : {"o_timer", "o_quit"}) EXPECT_FALSE(h.overlaps(*g.nth(control)));
  }
  // Quit leads back to the menu.
  g.frames(20);
  g.hold_on(*g.nth("o_quit"));
  g.frames(1);
  g.release();
  g.frames(1);
  EXPECT_EQ(g.game().room(), room_menu);
}

}  // namespace
}  // namespace virus
