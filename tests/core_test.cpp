// Game state, start-up, resets and the country table.
#include <gtest/gtest.h>

#include <map>

#include "core/countries.h"
#include "core/game.h"
#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

// Checks the game state's field table, the values a new game starts with, the two resets and the
// country data. Tests of pure rules work on a bare GameState and an Rng with a fixed seed, while
// start-up tests run a whole simulated game frame by frame. A room change requested through
// goto_room lands only after the next frame, which the frame counts here depend on. Random results
// are checked by range, by share within a tolerance, or by replaying the same seed.
TEST(GameStateTest, FieldTableNamesAllNinetyThreeFields) {
  const auto& fields = game_state_fields();
  EXPECT_EQ(fields.size(), 93u);
  std::map<std::string, int> seen;
  for (const auto& f : fields) ++seen[f.name];
  for (const auto& [name, n] : seen) EXPECT_EQ(n, 1) << name;
  int saved = 0;
  for (const auto& f : fields) saved += f.saved;
  EXPECT_EQ(saved, 82);
  // Each saved row takes its own place in the record and names a section; the rest neither.
  std::map<int, std::string> places;
  for (const auto& f : fields) {
    EXPECT_EQ(f.saved, !f.save_section.empty()) << f.name;
    if (f.saved)
      EXPECT_TRUE(places.emplace(f.save_order, f.name).second) << f.name;
    else
      EXPECT_EQ(f.save_order, -1) << f.name;
  }
  // Together these three lines prove there is no gap: 82 different whole numbers whose least is 0
  // and greatest is 81 must be exactly 0 to 81.
  ASSERT_EQ(places.size(), 82u);
  EXPECT_EQ(places.begin()->first, 0);
  EXPECT_EQ(places.rbegin()->first, 81);
  GameState s;
  *field_ptr(s, "county_15_pop") = 7;
  *field_ptr(s, "achivement_40") = 1;
  *field_ptr(s, "virus_up_2") = 1;
  EXPECT_EQ(s.county_pop[15], 7);
  EXPECT_EQ(s.achivement_flag[40], 1);
  EXPECT_EQ(s.virus_up[2], 1);
  // An unknown name gives null, so a caller that takes names from outside the table must check
  // before dereferencing.
  EXPECT_EQ(field_ptr(s, "no_such_field"), nullptr);
}

TEST(StartUpTest, FirstStartWithoutSaveFile) {
  TestGame g;
  g.frames(1);
  const GameState& s = g.s();
  EXPECT_EQ(s.lvl, 10);
  EXPECT_EQ(s.acid, 6);
  EXPECT_EQ(s.infections, 6);
  EXPECT_EQ(s.spread, 1);
  EXPECT_EQ(s.resist, 1);
  EXPECT_EQ(s.difficulty, 1);
  EXPECT_EQ(s.free, 0);
  EXPECT_EQ(s.c, 1);
  EXPECT_EQ(s.county, 3);
  // The county arrays are indexed by country number, from 1 to 15.
  for (size_t i = 1; i <= 15; ++i) EXPECT_EQ(s.county_pop[i], 1000);
  EXPECT_EQ(s.lang, 1);
  EXPECT_EQ(s.sound, 1);
  EXPECT_DOUBLE_EQ(g.backend.volume(), 0.1);
  EXPECT_EQ(s.effects, 1);
  EXPECT_EQ(s.antidote, 0);
  EXPECT_EQ(s.time, 0);
  EXPECT_EQ(s.time_2, 0);
  EXPECT_EQ(s.toxic, 1);
  EXPECT_EQ(s.info, -666);
  // The name is drawn at random, so only its range can be checked.
  EXPECT_GE(s.name, 1);
  EXPECT_LE(s.name, 33);
  // The first frame already describes country 3.
  EXPECT_EQ(s.country_climate, 1);
  EXPECT_DOUBLE_EQ(s.dev, 0.6);
  EXPECT_DOUBLE_EQ(s.land, 0.8);
  EXPECT_EQ(g.count("o_god"), 1);
  EXPECT_EQ(g.world().room(), room_menu);
}

TEST(StartUpTest, ControllerSurvivesEveryScreenChangeAlone) {
  TestGame g;
  Entity* god = g.nth("o_god");
  for (Room r : {room_county, room_menu, room_ach, room_menu}) {
    g.world().goto_room(r);
    g.frames(1);
    EXPECT_EQ(g.count("o_god"), 1);
    // Comparing the pointer shows that the same entity lived on; a count of 1 would also hold if
    // the controller were destroyed and made anew.
    EXPECT_EQ(g.nth("o_god"), god);
  }
}

TEST(StartUpTest, VolumeFollowsSoundSetting) {
  TestGame g;
  g.s().sound = 0;
  g.frames(1);
  EXPECT_EQ(g.backend.volume(), 0);
  g.s().sound = 7;  // any other value leaves the volume as it was
  g.frames(1);
  EXPECT_EQ(g.backend.volume(), 0);
  g.s().sound = 1;
  g.frames(1);
  EXPECT_DOUBLE_EQ(g.backend.volume(), 0.1);
}

TEST(StartUpTest, BannerIsRemovedInEveryFrameOutsideTheMenu) {
  TestGame g;
  g.frames(3);
  EXPECT_EQ(g.events("service", "ads.remove_banner"), 0u);
  g.world().goto_room(room_ach);
  g.frames(1);  // the change lands after this frame
  g.frames(4);
  // Four, not five: the frame that carries the room request still runs in the menu and removes
  // nothing.
  EXPECT_EQ(g.events("service", "ads.remove_banner"), 4u);
  EXPECT_EQ(g.events("service", "ads.start"), 1u);
}

TEST(ResetTest, ResetAllDnaGivesTenPlusAchievementsAndKeepsTheRest) {
  GameState s;
  s.achivement = 7;
  for (size_t i = 1; i <= 7; ++i) s.achivement_flag[i] = 1;
  s.free = 3;
  s.lvl = 200;
  s.c = 5;
  s.kill = 1234;
  s.honor = 555;
  s.type = 4;
  s.virus_up[1] = s.virus_up[4] = 1;
  s.county = 8;
  s.county_pop[2] = 0;
  s.win = 3;
  s.lang = 2;
  s.info = 12;
  Rng rng(3);
  reset_all_dna(s, rng);
  // 10 plus the 7 achievements. The 3 points held before are replaced, not added to.
  EXPECT_EQ(s.free, 17);
  EXPECT_EQ(s.lvl, 10);
  EXPECT_EQ(s.c, 1);
  EXPECT_EQ(s.kill, 1234);
  EXPECT_EQ(s.honor, 555);
  EXPECT_EQ(s.achivement, 7);
  EXPECT_EQ(s.achivement_flag[7], 1);
  EXPECT_EQ(s.type, 4);
  EXPECT_EQ(s.virus_up[1] + s.virus_up[4], 0);
  EXPECT_EQ(s.county, 3);
  EXPECT_EQ(s.county_pop[2], 1000);
  EXPECT_EQ(s.win, 0);
  EXPECT_EQ(s.acid + s.infections + s.spread + s.resist + s.difficulty, 5);
  EXPECT_EQ(s.lang, 2);
  EXPECT_EQ(s.info, 12);
}

// Unlike reset_all_dna, which puts the selection back to country 3, this reset leaves county at 8
// and touches neither level nor free points.
TEST(ResetTest, ResetCountriesKeepsSelectionAndProgress) {
  GameState s;
  s.county = 8;
  s.county_pop[8] = 12;
  s.county_pop[1] = 0;
  s.win = 4;
  s.lvl = 77;
  s.free = 5;
  reset_countries(s);
  EXPECT_EQ(s.county, 8);
  EXPECT_EQ(s.county_pop[8], 1000);
  EXPECT_EQ(s.county_pop[1], 1000);
  EXPECT_EQ(s.win, 0);
  EXPECT_EQ(s.lvl, 77);
  EXPECT_EQ(s.free, 5);
}

// Names 1 and 33 come up half as often as the others: 31 inner names at 1/32 and two ends at 1/64
// add up to 1. Of 64000 draws that is about 1000 for an end, allowed to be off by 200, and 2000
// for an inner name, allowed to be off by 300.
TEST(ResetTest, RandomVirusNameCoversOneToThirtyThreeWithHalfEnds) {
  Rng rng(11);
  std::map<int, int> seen;
  const int n = 64000;
  for (int i = 0; i < n; ++i) ++seen[static_cast<int>(random_virus_name(rng))];
  EXPECT_EQ(seen.begin()->first, 1);
  EXPECT_EQ(seen.rbegin()->first, 33);
  // Checked before seen[1] and seen[17] are read, because operator[] would insert a missing key
  // and hide the gap.
  EXPECT_EQ(seen.size(), 33u);
  EXPECT_NEAR(seen[1], n / 64.0, n / 64.0 * 0.2);
  EXPECT_NEAR(seen[17], n / 32.0, n / 32.0 * 0.15);
}

TEST(CountryTest, ApplyCountryFollowsSelectionAndIgnoresOthers) {
  GameState s;
  s.county = 5;
  apply_country(s);
  EXPECT_EQ(s.country_climate, 5);
  EXPECT_EQ(s.dev, 2);
  EXPECT_DOUBLE_EQ(s.land, 1.8);
  // Neither 0 nor 2.5 is a country number, so the values of country 5 must stay in place.
  s.county = 0;
  apply_country(s);
  EXPECT_EQ(s.country_climate, 5);
  s.county = 2.5;
  apply_country(s);
  EXPECT_EQ(s.country_climate, 5);
}

TEST(CountryTest, TableRowsForUnlockHonorAndAchievement) {
  struct Row {
    int n, unlock, achievement;
    double honor;
  };
  const Row rows[] = {{1, 25, 1, 2},      {3, 0, 3, 1},     {5, 200, 5, 15000},
                      {11, 125, 21, 250}, {15, 75, 25, 30}, {14, 50, 24, 5}};
  for (const auto& r : rows) {
    EXPECT_EQ(country(r.n).unlock_level, r.unlock) << r.n;
    EXPECT_EQ(country(r.n).achievement, r.achievement) << r.n;
    EXPECT_EQ(country(r.n).honor, r.honor) << r.n;
  }
}

TEST(CountryTest, LaterOverrideReplacesEarlierOne) {
  // Country 11: above 80 African, then above 90 Asian. Find a seed whose two draws both
  // succeed and check that the second one wins.
  for (std::uint64_t seed = 1; seed < 5000; ++seed) {
    // A second generator with the same seed foretells the two draws. This works only while
    // draw_nation makes them in this order and takes nothing from the generator before them.
    Rng probe(seed);
    const double a = probe.draw(100), b = probe.draw(100);
    Rng rng(seed);
    const int nation = draw_nation(country(11), rng);
    if (a > 80 && b > 90) {
      EXPECT_EQ(nation, asian);
      // One seed with both successes is enough. Seeds tried before it still check that the first
      // override alone gives african.
      return;
    }
    if (a > 80 && b <= 90) {
      EXPECT_EQ(nation, african);
    }
  }
  // Keeps the test from passing without having met the case it is about.
  FAIL() << "no seed made both overrides succeed";
}

TEST(CountryTest, NationSharesMatchTheTable) {
  struct Share {
    int country;
    double european, asian, african;  // percent
  };
  // Each row adds up to 100. The shares are those left after replacement: for country 5, 30
  // percent african leaves 70, of which 15 percent is 10.5 asian and the remaining 59.5 european.
  const Share shares[] = {
      {13, 54, 10, 36}, {5, 59.5, 10.5, 30}, {1, 0.99, 1, 98.01}, {8, 72, 8, 20}, {15, 10, 0, 90}};
  // One generator serves all rows, so adding or reordering a row changes the draws of those after
  // it.
  Rng rng(5);
  const int n = 100000;
  for (const auto& sh : shares) {
    int count[4] = {};
    for (int i = 0; i < n; ++i) ++count[draw_nation(country(sh.country), rng)];
    // With 100000 draws the standard deviation is at most about 0.16 points, so 0.6 leaves room
    // for chance but not for a wrong table entry of a whole point.
    EXPECT_NEAR(100.0 * count[1] / n, sh.european, 0.6) << sh.country;
    EXPECT_NEAR(100.0 * count[2] / n, sh.asian, 0.6) << sh.country;
    EXPECT_NEAR(100.0 * count[3] / n, sh.african, 0.6) << sh.country;
  }
}

}  // namespace
}  // namespace virus
