// The outbreak clock, the vaccine's minute jump and blue drain, the weather, the win with its
// honor, achievements and level, the background and the speed toggle.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/countries.h"
#include "outbreak/clock.h"
#include "outbreak/corpse.h"
#include "outbreak/human.h"
#include "outbreak/scenery.h"
#include "support/test_world.h"

namespace virus {
namespace {

// Steps the outbreak clock either through whole frames or by calling the tick directly, which
// spares the 30 frames between ticks. A tick moves the clock, drains and raises the vaccine, makes
// weather and, once no human is left, scores the win and sends the game to room_win. Each test
// therefore decides first whether to keep a human alive. Game state carries over when the screen
// is reopened, so loops reset the flags and stats they check. The last tests watch the background
// and the speed toggle on the same screen.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { open(3, {}); }
  // An outbreak screen holding only what the test asks for.
  void open(double county, std::vector<Placement> layout) {
    // The one frame is spent on room_secret, so the outbreak screen is entered with its layout
    // already set and no frame of its own run yet.
    g.s().county = county;
    g.enter(room_secret);
    g.frames(1);
    g.world().set_layout(room_game, std::move(layout));
    g.enter(room_game);
  }
  // This human stands far off the screen and is there only to hold back the win, which any tick
  // without humans would bring.
  void keep_one_human() { g.world().create<Human>(-500, -500); }
  void tick() { outbreak_clock_tick(g.game()); }
  // Collects the rows from 1 to 40 whose flag is exactly 1. A set keeps them sorted and lets a
  // test compare everything earned at once, so an unexpected award fails too.
  std::set<int> earned() {
    std::set<int> out;
    for (int n = 1; n <= 40; ++n)
      if (g.s().achivement_flag[static_cast<size_t>(n)] == 1) out.insert(n);
    return out;
  }
  test::TestGame g;
};

TEST_F(ClockTest, TicksEveryThirtyFramesOnlyOnTheOutbreakScreen) {
  keep_one_human();
  GameState& s = g.s();
  int ticks = 0;
  // Any 90 frames in a row hold three multiples of 30, so the count of three does not depend on
  // the frame the test starts from.
  for (int i = 0; i < 90; ++i) {
    const double t = s.time;
    g.frames(1);
    if (s.time == t) continue;
    ++ticks;
    EXPECT_EQ(g.world().frame() % 30, 0u);
  }
  EXPECT_EQ(ticks, 3);
  g.enter(room_menu);
  s.time = 7;
  g.frames(90);
  EXPECT_EQ(s.time, 7);
}

TEST_F(ClockTest, MinuteJump) {
  keep_one_human();
  GameState& s = g.s();
  struct Case {
    double time_2_before, jump;
  };
  // The jump is ten times the number of the minute just completed: ending the first adds 10,
  // ending the tenth adds 100.
  for (const Case& c : {Case{0, 10}, Case{1, 20}, Case{2, 30}, Case{3, 40}, Case{9, 100}}) {
    // Starting at 58 gives one tick that must leave the vaccine alone before the one that
    // completes the minute.
    s.time = 58, s.time_2 = c.time_2_before, s.antidote = 1;
    tick();
    EXPECT_EQ(s.time, 59);
    EXPECT_EQ(s.antidote, 1);
    tick();
    EXPECT_EQ(s.time, 0);
    EXPECT_EQ(s.time_2, c.time_2_before + 1);
    EXPECT_EQ(s.antidote, 1 + c.jump);
  }
  // Four minutes of jumps alone: 100.
  s.time = 0, s.time_2 = 0, s.antidote = 0;
  // 240 ticks are four minutes, and 10 + 20 + 30 + 40 = 100.
  for (int i = 0; i < 240; ++i) tick();
  EXPECT_EQ(s.time_2, 4);
  EXPECT_EQ(s.antidote, 100);
}

TEST_F(ClockTest, BlueDrainComesBeforeTheJump) {
  keep_one_human();
  GameState& s = g.s();
  s.c = 2;
  s.antidote = 5;
  tick();
  EXPECT_DOUBLE_EQ(s.antidote, 4.75);
  // Less than one drain of 0.25 is left, so the vaccine must stop at 0 and not go below.
  s.antidote = 0.1;
  tick();
  EXPECT_EQ(s.antidote, 0);
  // These numbers tell the order apart: draining first gives 0 and then 10, while jumping first
  // would give 10.1 - 0.25 = 9.85.
  s.antidote = 0.1, s.time = 59, s.time_2 = 0;
  tick();
  EXPECT_EQ(s.antidote, 10);
  // Other colours are never drained.
  for (double c : {1, 3, 4, 5}) {
    s.c = c, s.antidote = 5;
    tick();
    EXPECT_EQ(s.antidote, 5);
  }
}

TEST_F(ClockTest, WeatherInTropicAndColdCountries) {
  struct Case {
    double county;
    const char* key;  // nullptr: no weather
  };
  const Case cases[] = {{1, "rain small blue above"},
                        {2, "snow small white above"},
                        {3, nullptr},
                        {4, nullptr},
                        {5, nullptr}};
  for (const Case& c : cases) {
    open(c.county, {});
    keep_one_human();
    g.s().effects = 0;  // the weather ignores it
    std::map<long, int> per_tick;
    long total = 0;
    const int ticks = 6000;
    for (int i = 0; i < ticks; ++i) {
      // Taken as a copy, since the tick below changes the backend's own counts.
      const auto before = g.backend.effect_counts();
      tick();
      const auto& after = g.backend.effect_counts();
      long n = 0;
      // Sums the growth over all effects, so a wrong kind is caught as well: the check below wants
      // the whole of it under the country's own key.
      for (const auto& [key, count] : after) n += count - (before.count(key) ? before.at(key) : 0);
      if (c.key) {
        const long mine = after.count(c.key) ? after.at(c.key) : 0;
        const long was = before.count(c.key) ? before.at(c.key) : 0;
        EXPECT_EQ(mine - was, n);
      }
      ++per_tick[n];
      total += n;
    }
    if (!c.key) {
      EXPECT_EQ(total, 0) << c.county;
      continue;
    }
    // A tick makes 0 to 5 effects. The shares are those of a uniform number from 0 to 5 rounded to
    // the nearest: 0 and 5 get half an interval each, 0.1, and the inner counts 0.2.
    EXPECT_EQ(per_tick.size(), 6u);
    EXPECT_NEAR(per_tick[0] / double(ticks), 0.1, 0.02);
    EXPECT_NEAR(per_tick[5] / double(ticks), 0.1, 0.02);
    EXPECT_NEAR(per_tick[2] / double(ticks), 0.2, 0.025);
  }
}

TEST_F(ClockTest, WinAtTheFirstTickWithNoHumanLeft) {
  GameState& s = g.s();
  s.time = 24;
  // Runs up to the frame just before the next multiple of 30, so that the single frame further
  // down is the one that ticks.
  g.frames(29 - static_cast<int>(g.world().frame() % 30));
  EXPECT_EQ(g.game().room(), room_game);
  g.frames(1);
  EXPECT_EQ(g.game().room(), room_win);
  EXPECT_EQ(s.time, 25);
  // The next tick comes on room_win and does nothing: one win per outbreak.
  const double lvl = s.lvl, honor = s.honor;
  g.frames(60);
  EXPECT_EQ(s.lvl, lvl);
  EXPECT_EQ(s.honor, honor);
  EXPECT_EQ(s.time, 25);
}

// The first win of a new game in country 3 at 0.25.
TEST_F(ClockTest, FirstWinOfANewGame) {
  GameState& s = g.s();
  s.time = 24;
  const double free = s.free;
  tick();
  EXPECT_EQ(s.honor, 1);
  // Row 3 is the country's. The tick ends at 0.25, quick enough for all the time rows, 11 to 15.
  EXPECT_EQ(earned(), (std::set<int>{3, 28, 29, 30, 11, 12, 13, 14, 15}));
  EXPECT_EQ(s.achivement, 9);
  EXPECT_EQ(s.lvl, 11);
  // The nine awards and the level step give one each: 9 + 1 = 10.
  EXPECT_EQ(s.free, free + 10);
  EXPECT_EQ(g.count("o_new_ach"), 9);
  EXPECT_EQ(g.events("sound", "sound_bonus"), 9u);
  // The win inside the tick only asks for the new room; the next frame is on it.
  g.frames(1);
  EXPECT_EQ(g.game().room(), room_win);
}

TEST_F(ClockTest, TimeRowsUseTheClockAfterTheTick) {
  struct Case {
    double time_2, time;  // before the tick
    std::set<int> rows;
  };
  // Each row starts one second before the time that counts. Row 13 still holds at 0.30 and is lost
  // at 0.31, row 12 holds at 0.45 and is lost at 0.46. Rows 11, 14 and 15 are gone at 1.0, 2.0 and
  // 3.0.
  const Case cases[] = {
      {0, 29, {11, 12, 13, 14, 15}},
      {0, 30, {11, 12, 14, 15}},
      {0, 44, {11, 12, 14, 15}},
      {0, 45, {11, 14, 15}},
      {0, 59, {14, 15}},
      {1, 58, {14, 15}},
      {1, 59, {15}},
      {2, 30, {15}},
      {2, 59, {}},
      {5, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.time_2) + "." + std::to_string(c.time));
    open(3, {});
    GameState& s = g.s();
    // Flags earned by the row before would still be set, so the five time rows are cleared first.
    for (int n = 11; n <= 15; ++n) s.achivement_flag[static_cast<size_t>(n)] = 0;
    s.time_2 = c.time_2, s.time = c.time;
    tick();
    std::set<int> time_rows;
    for (int n : earned())
      if (n >= 11 && n <= 15) time_rows.insert(n);
    EXPECT_EQ(time_rows, c.rows);
  }
}

TEST_F(ClockTest, HonorRowsSeeThisWinsHonor) {
  GameState& s = g.s();
  // Stats of 2 keep the lowest-stat rows out of the result, and minute 5 does the same for the
  // time rows.
  s.acid = s.infections = s.spread = s.resist = s.difficulty = 2;
  s.time_2 = 5;
  open(4, {});
  tick();
  EXPECT_EQ(s.honor, 8000);
  EXPECT_EQ(earned(), (std::set<int>{4, 36, 37}));
  open(5, {});
  tick();
  // Honor adds up over wins, 8000 + 15000 here, and the rows are checked after adding: 38 comes
  // with this very win, not the next.
  EXPECT_EQ(s.honor, 23000);
  EXPECT_EQ(earned(), (std::set<int>{4, 5, 36, 37, 38}));
  // A country from 11 on earns 20 plus its number.
  open(11, {});
  tick();
  EXPECT_EQ(s.honor, 23250);
  EXPECT_TRUE(earned().count(21));
}

TEST_F(ClockTest, LevelStepAndTheColourRow) {
  GameState& s = g.s();
  s.time_2 = 5;
  s.acid = s.infections = s.spread = s.resist = s.difficulty = 2;
  // The country's row is marked as earned beforehand, so the win adds only the colour row to the
  // count of free.
  s.achivement_flag[3] = 1, s.achivement = 1;
  s.lvl = 199, s.c = 4;
  double free = s.free;
  tick();
  EXPECT_EQ(s.lvl, 200);
  EXPECT_EQ(earned(), (std::set<int>{3, 19}));
  EXPECT_EQ(s.free, free + 2);  // the level step's and the award's
  // At level 200 the step gives nothing; a colour row already earned stays earned.
  open(3, {});
  free = s.free;
  tick();
  EXPECT_EQ(s.lvl, 200);
  EXPECT_EQ(s.free, free);
  // From 29 to 30: no upgrade flag.
  open(3, {});
  // State is carried over from the wins above, so the level is set by hand to step across 30.
  s.lvl = 29;
  tick();
  EXPECT_EQ(s.lvl, 30);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.virus_up[static_cast<size_t>(i)], 0);
}

TEST_F(ClockTest, LowestStatRows) {
  GameState& s = g.s();
  s.time_2 = 5;
  // Three stats at 1 earn rows 26, 27 and 29. Rows 28 and 30 stay out, with spread at 3 and
  // difficulty at 40.
  s.acid = 1, s.infections = 1, s.spread = 3, s.resist = 1, s.difficulty = 40;
  tick();
  EXPECT_EQ(earned(), (std::set<int>{3, 26, 27, 29}));
}

// ---------------------------------------------------------------- background

TEST_F(ClockTest, BackgroundImageBySetting) {
  struct Case {
    double back, county;
    const char* image;  // nullptr: no background
  };
  // With back at 0 the country chooses, though not by its own number: country 3 takes the first
  // image. 1 removes the background, and a value without an image, such as 6, leaves the kind's
  // own.
  const Case cases[] = {{0, 3, "s_back_1"},  {0, 1, "s_back_2"},  {0, 2, "s_back_3"},
                        {0, 4, "s_back_4"},  {0, 5, "s_back_5"},  {1, 3, nullptr},
                        {2, 2, "s_back_22"}, {3, 5, "s_back_33"}, {6, 5, "s_back"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image ? c.image : "none");
    // This has to come before the screen opens, because the background picks its image or removes
    // itself as it is created.
    g.s().back = c.back;
    open(c.county, {{"o_back", 300, 400}});
    if (!c.image) {
      EXPECT_EQ(g.count("o_back"), 0);
      continue;
    }
    ASSERT_EQ(g.count("o_back"), 1);
    EXPECT_EQ(g.nth("o_back")->image_name(), c.image);
  }
}

TEST_F(ClockTest, BackgroundShowsAsCorpsesGather) {
  GameState& s = g.s();
  s.lvl = 200;
  open(3, {{"o_back", 300, 400}});
  Entity* back = g.nth("o_back");
  EXPECT_EQ(back->alpha, 0);
  // 77 humans make the shares easy to follow: 20 corpses give 20/77, 77 give exactly 1, and 127
  // must still give 1.
  for (int i = 0; i < 77; ++i) g.world().create<Human>(-100, -100);
  g.frames(1);
  EXPECT_EQ(back->alpha, 0);
  for (int i = 0; i < 20; ++i) g.world().create<Corpse>(10, 10);
  g.frames(1);
  EXPECT_DOUBLE_EQ(back->alpha, 20.0 / 77);
  for (int i = 0; i < 57; ++i) g.world().create<Corpse>(10, 10);
  g.frames(1);
  EXPECT_EQ(back->alpha, 1);
  for (int i = 0; i < 50; ++i) g.world().create<Corpse>(10, 10);
  g.frames(1);
  EXPECT_EQ(back->alpha, 1);
  // With nobody left it keeps its last opacity.
  std::vector<Entity*> all;
  // The pointers are gathered first and used after the walk, so that no human is destroyed while
  // the world is going through them.
  g.world().for_each(kind_of<Human>(), [&](Entity& e) { all.push_back(&e); });
  // Starts at 1 to leave one human alive; the last is destroyed separately below.
  for (int i = 1; i < 77; ++i) all[static_cast<size_t>(i)]->destroy();
  g.frames(1);
  EXPECT_EQ(back->alpha, 1);
  const double before = back->alpha;
  all[0]->destroy();
  g.frames(1);
  EXPECT_EQ(back->alpha, before);
}

// The background goes by the corpses still lying there. With show_kill at 1 none stay, so 30
// deaths leave it unseen.
TEST_F(ClockTest, NoDarkeningWhenCorpsesRemoveThemselves) {
  GameState& s = g.s();
  s.lvl = 200, s.show_kill = 1;
  open(3, {{"o_back", 300, 400}});
  g.world().create<Human>(-100, -100);
  for (int i = 0; i < 30; ++i) g.world().create<Corpse>(10, 10);
  g.frames(1);
  EXPECT_EQ(g.nth("o_back")->alpha, 0);
}

// ---------------------------------------------------------------- speed toggle

TEST_F(ClockTest, SpeedToggleHeldSwitchesEveryThirtyFrames) {
  keep_one_human();
  SpeedToggle* t = g.world().create<SpeedToggle>(480, 752);
  g.hold_on(*t);
  // The guard starts closed and opens after 30 frames, and each switch closes it again. A button
  // held down therefore switches on frames 30 and 60 and not in between.
  g.frames(29);
  EXPECT_EQ(g.world().frame_rate(), 30);
  g.frames(1);
  EXPECT_EQ(g.world().frame_rate(), 60);
  EXPECT_EQ(t->guard.ch, 0);
  g.frames(29);
  EXPECT_EQ(g.world().frame_rate(), 60);
  g.frames(1);
  EXPECT_EQ(g.world().frame_rate(), 30);
  EXPECT_EQ(g.backend.effect_counts().at("ring medium black above"), 1);
  EXPECT_EQ(g.backend.effect_counts().at("ring medium gray above"), 1);
  // 60 frames: twelve turns of 5 degrees clockwise.
  EXPECT_EQ(t->angle, -30);
  // No rings with effects off; at another rate a press does nothing.
  g.s().effects = 0;
  g.frames(30);
  EXPECT_EQ(g.world().frame_rate(), 60);
  EXPECT_EQ(g.backend.effect_counts().at("ring medium black above"), 1);
  // 45 is neither of the two speeds, so there is nothing to switch to, even over three guard
  // periods.
  g.world().set_frame_rate(45);
  g.frames(90);
  EXPECT_EQ(g.world().frame_rate(), 45);
}

TEST_F(ClockTest, SpeedToggleGuardReopensWithoutAPress) {
  keep_one_human();
  SpeedToggle* t = g.world().create<SpeedToggle>(480, 752);
  EXPECT_EQ(t->guard.ch, 0);
  // The guard opens by the passing of frames alone and stays open until a press uses it.
  g.frames(30);
  EXPECT_EQ(t->guard.ch, 1);
  g.frames(100);
  g.hold_on(*t);
  g.frames(1);  // open long since: the first held frame switches
  EXPECT_EQ(g.world().frame_rate(), 60);
}

}  // namespace
}  // namespace virus
