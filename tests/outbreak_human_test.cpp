// The human: creation by country and adaptation, the tick and its order, images, presses and
// death.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/countries.h"
#include "outbreak/agents.h"
#include "outbreak/corpse.h"
#include "outbreak/human.h"
#include "support/test_world.h"

namespace virus {
namespace {

// An outbreak screen with no crowd: each test places the humans it needs.
class HumanTest : public ::testing::Test {
 protected:
  void SetUp() override { open(3); }
  void open(double county) {
    g.s().county = county;
    g.enter(room_secret);
    g.frames(1);  // the country's climate, dev and land follow
    g.world().set_layout(room_game, {});
    g.enter(room_game);
    g.s().speak = 1;  // no bubbles unless a test asks
  }
  Human* human(double x = 300, double y = 400) { return g.world().create<Human>(x, y); }
  test::TestGame g;
};

TEST_F(HumanTest, CreationFollowsClimateAndAdaptation) {
  // Country, climate, base and range of hp_max; resist and toxic unadapted / adapted.
  struct Case {
    int county;
    double hp_per_dev, hp_range;
  };
  const Case cases[] = {{3, 110, 150}, {1, 90, 130}, {2, 120, 160}, {4, 100, 140}, {5, 80, 120}};
  for (const Case& c : cases) {
    for (bool adapted : {false, true}) {
      SCOPED_TRACE("county " + std::to_string(c.county) + (adapted ? " adapted" : " not adapted"));
      open(c.county);
      GameState& s = g.s();
      const Country& row = country(c.county);
      ASSERT_EQ(s.country_climate, row.climate);
      s.climate = adapted ? row.climate : (row.climate % 5) + 1;
      s.spread = 7;
      Rng replay = g.world().rng();
      const Human* h = human();
      const double nation = draw_nation(row, replay);
      const double hp_max = c.hp_per_dev * row.dev + replay.whole(c.hp_range);
      const double resist = (adapted ? 40 : 50) * row.dev + replay.whole(adapted ? 100 : 120);
      const double toxic = (adapted ? 70 : 80) * row.land + replay.whole(adapted ? 70 : 80) - 7;
      EXPECT_EQ(h->nation, nation);
      EXPECT_DOUBLE_EQ(h->hp_max, hp_max);
      EXPECT_DOUBLE_EQ(h->hp, hp_max);
      EXPECT_DOUBLE_EQ(h->resist, resist);
      EXPECT_DOUBLE_EQ(h->toxic, toxic);
      EXPECT_EQ(h->acid, 0);
      EXPECT_EQ(h->guard.ch, 0);
    }
  }
}

TEST_F(HumanTest, CreationRangesOverManyHumans) {
  // Desert, adapted (the defaults): hp_max 66..216, resist 24..124, toxic 55..125 with spread 1.
  double lo = 1e9, hi = -1e9, sum = 0;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    const Human* h = human();
    const double off = h->hp_max - 66;
    EXPECT_EQ(off, std::floor(off));
    lo = std::min(lo, off), hi = std::max(hi, off), sum += off;
    EXPECT_GE(h->resist, 24);
    EXPECT_LE(h->resist, 124);
    EXPECT_GE(h->toxic, 55 - 1e-9);
    EXPECT_LE(h->toxic, 125 + 1e-9);
  }
  EXPECT_LE(lo, 2);  // both ends are reached
  EXPECT_GE(hi, 148);
  EXPECT_NEAR(sum / n, 75, 4);
}

TEST_F(HumanTest, FirstTickAfterThirtyFramesThenEveryTen) {
  Human* h = human();
  h->acid = 20;
  h->nation = 3;  // not the virus's nation: acid / 20 a tick
  const double hp = h->hp;
  g.frames(29);
  EXPECT_DOUBLE_EQ(h->hp, hp);
  g.frames(1);
  EXPECT_DOUBLE_EQ(h->hp, hp - 1);
  g.frames(9);
  EXPECT_DOUBLE_EQ(h->hp, hp - 1);
  g.frames(1);
  EXPECT_DOUBLE_EQ(h->hp, hp - 2);
}

TEST_F(HumanTest, HealthLossIsTwiceAsFastInTheAdaptedNation) {
  Human* same = human();
  Human* other = human(100, 100);
  same->nation = 1, other->nation = 2;  // GameState nation is 1
  same->acid = other->acid = 12;
  const double a = same->hp, b = other->hp;
  same->tick();
  other->tick();
  EXPECT_NEAR(a - same->hp, 1.2, 1e-9);
  EXPECT_NEAR(b - other->hp, 0.6, 1e-9);
  // A healthy human loses nothing.
  Human* healthy = human(200, 200);
  const double c = healthy->hp;
  healthy->tick();
  EXPECT_EQ(healthy->hp, c);
}

TEST_F(HumanTest, SpreadCountdownReleasesABlobAndRestartsAt500) {
  Human* h = human();
  h->toxic = 0;  // Spread at least as large as the rest of the formula
  h->tick();     // healthy: no countdown
  EXPECT_EQ(g.count("o_b_spread"), 0);
  EXPECT_EQ(h->toxic, 0);
  h->acid = 1;
  h->hp = 1e9;
  h->tick();
  EXPECT_EQ(g.count("o_b_spread"), 1);
  EXPECT_EQ(h->toxic, 500);
  for (int i = 0; i < 499; ++i) h->tick();
  EXPECT_EQ(g.count("o_b_spread"), 1);
  h->tick();
  EXPECT_EQ(g.count("o_b_spread"), 2);
}

// The three contributions, each tested by itself, in country 3 (dev 0.6, land 0.8).
TEST_F(HumanTest, VaccineContributions) {
  struct Case {
    bool infected;
    int corpses;
    double time_2, difficulty, added;
  };
  const double d = 0.6, l = 0.8;
  const Case cases[] = {
      {false, 0, 0, 1, 0},
      {true, 0, 0, 1, 0.005 * d * (1 - 1.0 / 200) / l},
      {false, 1, 0, 1, 0.001 * d * (1 - 1.0 / 200) / l},
      {true, 1, 3, 1, 0.006 * d * (1 - 1.0 / 200) / l},
      {false, 50, 0, 1, 0.001 * d * (1 - 1.0 / 200) / l},
      {false, 50, 2, 1, 0.001 * d * (1 - 1.0 / 200) / l + 0.003 * d * 2 / l},
      {true, 50, 2, 200, 0.003 * d * 2 / l},
      {true, 0, 0, 300, 0.005 * d * (1 - 300.0 / 200) / l},  // lowers the vaccine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.corpses) + " corpses, minute " + std::to_string(c.time_2));
    open(3);
    GameState& s = g.s();
    s.lvl = 200;  // no DNA from the corpses
    for (int i = 0; i < c.corpses; ++i) g.world().create<Corpse>(10, 10);
    Human* h = human();
    h->acid = c.infected ? 1 : 0;
    s.time_2 = c.time_2;
    s.difficulty = c.difficulty;
    s.antidote = 5;
    h->tick();
    EXPECT_NEAR(s.antidote - 5, c.added, 1e-12);
  }
}

TEST_F(HumanTest, DeathInTheSameTickAsTheLossRequest) {
  GameState& s = g.s();
  Human* a = human(100, 100);
  Human* b = human(200, 100);
  for (Human* h : {a, b}) h->acid = 100, h->hp = 1, h->nation = 1;
  Human* survivor = human(300, 100);
  s.antidote = 99.999;
  const double kills = s.kill;
  g.frames(30);  // the first ticks of all three
  // The first human's tick asked for the loss; both deaths of that frame still happened.
  EXPECT_EQ(g.game().room(), room_lost);
  EXPECT_EQ(s.kill, kills + 2);
  EXPECT_EQ(g.events("room", "room_lost"), 1u);
  (void)survivor;
}

TEST_F(HumanTest, VaccineAtHundredLosesAtTheNextTickOfAnyHuman) {
  human();
  g.s().antidote = 100;
  g.frames(29);
  EXPECT_EQ(g.game().room(), room_game);
  g.frames(1);
  EXPECT_EQ(g.game().room(), room_lost);
}

TEST_F(HumanTest, ImageByNationImmunityAndHealth) {
  struct Case {
    double nation, resist, hp, hp_max;
    const char* image;
  };
  const Case cases[] = {
      {1, 49, 100, 100, "s_human_2_100"}, {1, 50, 76, 100, "s_human_1_100"},
      {1, 99, 75, 100, "s_human_1_75"},   {1, 100, 51, 100, "s_human_3_75"},
      {2, 0, 50, 100, "s_human_4_50"},    {2, 60, 26, 100, "s_human_5_50"},
      {2, 150, 25, 100, "s_human_6_25"},  {3, 10, -5, 100, "s_human_7_25"},
      {3, 75, 100, 100, "s_human_8_100"}, {3, 120, 0.5, 100, "s_human_9_25"},
      {3, 0, 75, 60, "s_human_7_100"},  // the purple power above hp_max
  };
  // Countries whose crowds are nearly all of one nation: Russia, Japan, Morocco.
  const double crowd_of[] = {0, 2, 7, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    g.s().county = crowd_of[static_cast<int>(c.nation)];
    Human* h = human();
    while (h->nation != c.nation) h = human();
    h->resist = c.resist, h->hp = c.hp, h->hp_max = c.hp_max;
    g.frames(1);
    EXPECT_EQ(h->image_name(), c.image);
  }
}

TEST_F(HumanTest, PressPlacesOneFirstInfectionPerOpenGuard) {
  GameState& s = g.s();
  s.toxic = 2;
  Human* h = human();
  h->resist = 1000;  // the splash never infects it
  g.hold_on(*h);
  g.frames(14);  // guard still closed: markers only
  EXPECT_EQ(s.toxic, 2);
  EXPECT_EQ(g.count("o_target"), 14);
  EXPECT_EQ(g.count("o_b_spread"), 0);
  g.frames(1);  // the guard opens in the timer phase, before the press
  EXPECT_EQ(s.toxic, 1);
  EXPECT_EQ(g.count("o_b_spread"), 1);
  EXPECT_EQ(h->guard.ch, 0);
  g.frames(1);  // the blob lies under the pointer: it bursts with its sound
  EXPECT_EQ(g.count("o_b_spread"), 0);
  EXPECT_EQ(g.count("o_acid"), 1);
  EXPECT_EQ(g.events("sound", "sound_spread"), 1u);
  EXPECT_EQ(h->acid, 0);
  g.frames(13);
  EXPECT_EQ(s.toxic, 1);
  g.frames(1);  // 15 frames after the placement
  EXPECT_EQ(s.toxic, 0);
  g.frames(30);  // none left: markers only
  EXPECT_EQ(s.toxic, 0);
  EXPECT_EQ(g.count("o_b_spread"), 0);
  EXPECT_EQ(g.events("sound", "sound_spread"), 2u);
}

TEST_F(HumanTest, PressingAnInfectedHumanOnlyMarks) {
  g.s().toxic = 5;
  Human* h = human();
  h->acid = 6;
  h->hp = 1e9;
  g.frames(20);
  g.hold_on(*h);
  g.frames(3);
  EXPECT_EQ(g.s().toxic, 5);
  EXPECT_EQ(g.count("o_b_spread"), 0);
  EXPECT_EQ(g.count("o_target"), 3);
  EXPECT_EQ(g.events("sound"), 0u);  // the human plays nothing
}

TEST_F(HumanTest, DestructionLeavesACorpseAndRedSmoke) {
  Human* h = human(123, 321);
  h->destroy();
  ASSERT_EQ(g.count("o_dead"), 1);
  EXPECT_EQ(g.nth("o_dead")->x, 123);
  EXPECT_EQ(g.nth("o_dead")->y, 321);
  EXPECT_EQ(g.backend.effect_counts().at("smoke medium red above"), 1);
  g.s().effects = 0;
  human()->destroy();
  EXPECT_EQ(g.count("o_dead"), 2);
  EXPECT_EQ(g.backend.effect_counts().at("smoke medium red above"), 1);
}

// Each power strikes on a draw above its threshold, only for its colour. The rates are checked
// against a fixed seed with a wide tolerance.
TEST_F(HumanTest, ColourPowers) {
  GameState& s = g.s();
  const int ticks = 50000;
  auto purple_strikes = [&](double colour) {
    s.c = colour;
    Human* h = human();
    int strikes = 0;
    for (int i = 0; i < ticks; ++i) {
      h->resist = 80, h->hp = 200;
      h->tick();
      if (h->resist == 0) {
        ++strikes;
        EXPECT_EQ(h->hp, 75);
      }
    }
    return strikes;
  };
  EXPECT_EQ(purple_strikes(1), 0);
  EXPECT_NEAR(purple_strikes(3), ticks * 0.003, 50);
  EXPECT_GT(g.backend.effect_counts().at("ring small purple above"), 30);

  auto green_blobs = [&](double acid) {
    s.c = 4;
    Human* h = human();
    h->acid = acid, h->toxic = 1e9;
    const int before = g.count("o_b_spread");
    for (int i = 0; i < ticks; ++i) h->hp = 1e9, h->tick();
    return g.count("o_b_spread") - before;
  };
  EXPECT_EQ(green_blobs(6), 0);  // only healthy humans release one
  EXPECT_NEAR(green_blobs(0), ticks * 0.001, 28);

  // Black: one tick for each of many humans, healthy ones included.
  s.c = 5;
  s.lvl = 200;
  const int n = 20000;
  for (int i = 0; i < n; ++i) human()->tick();
  EXPECT_NEAR(g.count("o_dead"), n * 0.002, 25);
  EXPECT_GT(g.count("o_dead"), 0);
}

TEST_F(HumanTest, HighImmunityHumansSometimesTalk) {
  GameState& s = g.s();
  s.speak = 0;
  Human* low = human();
  Human* high = human(100, 100);
  low->resist = 99;
  high->resist = 100;
  for (int i = 0; i < 100000; ++i) {
    low->hp = high->hp = 100;
    low->tick();
    high->tick();
  }
  // 0.05 percent of the high one's ticks, none of the low one's.
  const int bubbles = g.count("o_said");
  EXPECT_NEAR(bubbles, 50, 28);
  g.world().for_each(kind_of<Remark>(), [&](Entity& e) { EXPECT_EQ(e.x, 100); });
  s.speak = 1;
  for (int i = 0; i < 40000; ++i) high->tick();
  EXPECT_EQ(g.count("o_said"), bubbles);
}

}  // namespace
}  // namespace virus
