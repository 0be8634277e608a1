// Blobs, splashes and the infection test, blood marks, click markers, speech bubbles and corpses.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "outbreak/agents.h"
#include "outbreak/corpse.h"
#include "outbreak/human.h"
#include "progression/achievements.h"
#include "support/test_world.h"

namespace virus {
namespace {

// Checks the outbreak's agents by placing them on an otherwise empty screen, setting fields of the
// shared game state and running a counted number of frames. Infection is first tested as a bare
// chance rule, then through splashes that add load and blood marks to the humans they overlap.
// Corpses do their counting as they are created, so most of their tests run no frame at all.
// Reopening the screen clears its entities, but the backend's records run on for the whole test,
// so loops compare with counts saved beforehand.
class AgentsTest : public ::testing::Test {
 protected:
  void SetUp() override { open(3); }
  void open(double county) {
    // A bare screen of its own: the outbreak clock would end an empty outbreak screen.
    g.s().county = county;
    g.world().set_layout(room_secret, {});
    g.enter(room_secret);
    g.frames(1);
    g.s().speak = 1;
  }
  // A splash made inside a frame, as a bursting blob makes it, so it meets that frame's overlap
  // tests.
  void splash(double x = 300, double y = 400) { make<SpreadBubble>(x, y)->set_timer(0, 1); }
  // The world owns what it creates. The pointer serves while the entity lives, so checks made
  // after an entity's end go by count() instead.
  template <class T>
  T* make(double x = 300, double y = 400) {
    return g.world().create<T>(x, y);
  }
  test::TestGame g;
};

TEST(InfectionTest, ChanceFollowsTheClosedForm) {
  struct Case {
    double d, chance;
  };
  const Case cases[] = {{-30, 1},       {0, 1},         {25, 0.96875}, {50, 0.875},
                        {100, 0.5},     {149, 0.13005}, {150, 0.125},  {180, 0.02},
                        {199, 0.00005}, {200, 0},       {260, 0}};
  // The fixed seed repeats the same draws on each run, so the share below cannot pass once and
  // fail the next time by luck.
  Rng rng(2024);
  const int trials = 200000;
  for (const Case& c : cases) {
    SCOPED_TRACE("d = " + std::to_string(c.d));
    EXPECT_NEAR(infection_chance(c.d), c.chance, 1e-12);
    int hits = 0;
    // The test takes the human's and the virus's resist; only their difference counts.
    for (int i = 0; i < trials; ++i) hits += infection_test(rng, 40 + c.d, 40);
    const double share = static_cast<double>(hits) / trials;
    // The share of 200000 trials scatters by about 0.0011 at worst, so the tolerance is more than
    // four times that.
    EXPECT_NEAR(share, c.chance, 0.005);
    // The certain ends need exact counts: a tolerance of 0.005 alone would let 1000 wrong draws
    // through.
    if (c.chance == 1) {
      EXPECT_EQ(hits, trials);
    }
    if (c.chance == 0) {
      EXPECT_EQ(hits, 0);
    }
  }
}

// One splash over a crowd stacked on one point tests each of them once.
TEST_F(AgentsTest, SplashTestsEveryOverlappedHumanOnce) {
  GameState& s = g.s();
  // The virus's resist is not zero, so the crowd's 61 gives d = 50 only if the difference is
  // taken.
  s.resist = 11;
  s.acid = 7;
  const int n = 3000;
  for (int i = 0; i < n; ++i) make<Human>()->resist = 11 + 50;  // d = 50
  // Both bystanders have d = 0 - 11 = -11, a sure infection, so their load shows purely whether
  // the splash reached them. The splash is 96 wide and reaches 48 from its centre; with 16 for the
  // human the edge lies at 64, and the two stand at 65 and 63.
  Human* far = make<Human>(300 + 49 + 16, 400);  // just outside the double-size splash
  far->resist = 0;
  Human* near = make<Human>(300 + 47 + 16, 400);
  near->resist = 0;
  splash();
  g.frames(1);
  int infected = 0;
  g.world().for_each(kind_of<Human>(), [&](Entity& e) {
    const auto& h = static_cast<const Human&>(e);
    if (&h == far || &h == near) return;
    // A human tested twice could carry 14, so a load other than 0 or 7 betrays a repeated test.
    EXPECT_TRUE(h.acid == 0 || h.acid == 7);
    infected += h.acid > 0;
  });
  // The share among 3000 humans scatters by about 0.006, which leaves the tolerance about four
  // times as wide.
  EXPECT_NEAR(static_cast<double>(infected) / n, 0.875, 0.025);
  EXPECT_EQ(far->acid, 0);
  EXPECT_EQ(near->acid, 7);
  // The extra mark is the one on near; far gets none.
  EXPECT_EQ(g.count("o_blood"), infected + 1);
  // The splash lasts one frame.
  EXPECT_EQ(g.count("o_acid"), 1);
  g.frames(1);
  EXPECT_EQ(g.count("o_acid"), 0);
}

// An infected human can be hit again. Two splashes in one frame add 6 each, with a mark for each,
// and a third one a frame later brings 12 to 18.
TEST_F(AgentsTest, EverySuccessAddsToTheLoad) {
  GameState& s = g.s();
  s.acid = 6;
  Human* h = make<Human>();
  h->resist = 0;  // d <= 0: always infected
  splash();
  splash();
  g.frames(1);
  EXPECT_EQ(h->acid, 12);
  EXPECT_EQ(g.count("o_blood"), 2);
  splash();
  g.frames(1);
  EXPECT_EQ(h->acid, 18);
}

TEST_F(AgentsTest, BlobBurstsByItsTimerSilentlyWithARing) {
  GameState& s = g.s();
  // Effects are switched off to show that the burst's ring does not depend on that setting.
  s.effects = 0;
  Human* h = make<Human>();
  h->resist = 0;
  SpreadBubble* b = make<SpreadBubble>();
  EXPECT_EQ(b->alpha, 0.75);
  EXPECT_EQ(b->image_name(), "s_b_spread_1");
  g.frames(10);
  EXPECT_EQ(b->angle, 10);
  // 10 + 439 = 449 frames, the last one the blob lives through with the human still unharmed.
  g.frames(439);
  EXPECT_EQ(g.count("o_b_spread"), 1);
  EXPECT_EQ(h->acid, 0);
  g.frames(1);  // the 450th frame: the splash joins that frame's overlap tests
  EXPECT_EQ(g.count("o_b_spread"), 0);
  EXPECT_EQ(h->acid, s.acid);
  EXPECT_EQ(g.events("sound"), 0u);
  EXPECT_EQ(g.backend.effect_counts().at("ring small red above"), 1);
}

// A press ends the blob in the same frame, long before its timer would. The splash appears where
// the blob was, twice 48 wide, and unlike a burst by the timer this one is heard.
TEST_F(AgentsTest, PressedBlobBurstsWithItsSound) {
  SpreadBubble* b = make<SpreadBubble>(200, 200);
  g.hold_on(*b);
  g.frames(1);
  EXPECT_EQ(g.count("o_b_spread"), 0);
  EXPECT_EQ(g.count("o_acid"), 1);
  EXPECT_EQ(g.nth("o_acid")->x, 200);
  EXPECT_EQ(g.nth("o_acid")->width(), 2 * 48);
  EXPECT_EQ(g.events("sound", "sound_spread"), 1u);
}

TEST_F(AgentsTest, DisplayColourChoosesImagesAndRing) {
  struct Case {
    double c, fake;
    const char* blob;
    const char* blood;
    const char* ring;  // nullptr: no ring
  };
  // fake_colour wins when it is a display colour, otherwise c decides: {1, 3} shows colour 3, and
  // {3, 9} falls back on c, which is 3.
  const Case cases[] = {
      {1, 0, "s_b_spread_1", "s_v_1", "ring small red above"},
      {2, 0, "s_b_spread_2", "s_v_2", "ring small blue above"},
      {4, 0, "s_b_spread_4", "s_v_4", "ring small green above"},
      {5, 0, "s_b_spread_5", "s_v_5", "ring small black above"},
      {1, 3, "s_b_spread_3", "s_v_3", "ring small purple above"},
      {5, 2, "s_b_spread_2", "s_v_2", "ring small blue above"},
      {3, 9, "s_b_spread_3", "s_v_3", "ring small purple above"},  // 9 is no display colour
      {7, 0, "s_b_spread", "s_v", nullptr},  // none: the kinds' own images, no ring
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blob);
    open(3);
    // Both colours are set before anything is made, because the images are read straight after
    // creation with no frame in between.
    g.s().c = c.c;
    g.s().fake_colour = c.fake;
    EXPECT_EQ(make<SpreadBubble>()->image_name(), c.blob);
    EXPECT_EQ(make<InfectionMark>()->image_name(), c.blood);
    // This must be a copy: the backend's counts go on growing through all the rows, and only the
    // growth caused by this one blob matters.
    const auto before = g.backend.effect_counts();
    g.nth("o_b_spread")->destroy();
    const auto after = g.backend.effect_counts();
    if (c.ring) {
      // A ring not seen before has no entry in the earlier map, so it counts as 0 there.
      EXPECT_EQ(after.at(c.ring) - (before.count(c.ring) ? before.at(c.ring) : 0), 1);
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

// Both marks lose 0.01 a frame, so 0.5 lasts 50 frames and 0.75 lasts 75. The last steps add up to
// that: 50 + 24 + 1.
TEST_F(AgentsTest, MarksFadeAway) {
  InfectionMark* blood = make<InfectionMark>();
  PressMark* target = make<PressMark>();
  EXPECT_EQ(blood->alpha, 0.5);
  EXPECT_EQ(target->alpha, 0.75);
  g.frames(49);
  EXPECT_EQ(g.count("o_blood"), 1);
  EXPECT_NEAR(blood->alpha, 0.01, 1e-9);
  g.frames(1);
  EXPECT_EQ(g.count("o_blood"), 0);
  g.frames(24);
  EXPECT_EQ(g.count("o_target"), 1);
  g.frames(1);
  EXPECT_EQ(g.count("o_target"), 0);
}

// The bubble first drops from 0.95 to 0.75 in 400 steps of 0.0005, then goes quickly at 0.01 a
// frame.
TEST_F(AgentsTest, BubbleStaysThenFades) {
  Remark* b = make<Remark>();
  EXPECT_EQ(b->alpha, 0.95);
  g.frames(400);
  EXPECT_NEAR(b->alpha, 0.74, 1e-6);  // 400 slow steps, then the first quick one
  // Counting starts at the frames already run, and the loop's bound of 1000 makes a bubble that
  // stays fail the test instead of hanging it.
  int frames = 400;
  while (g.count("o_said") == 1 && frames < 1000) g.frames(1), ++frames;
  // The 400th update reaches 0.75 and takes the first quick step too: 74 more to go.
  EXPECT_EQ(frames, 474);
}

TEST_F(AgentsTest, BubbleGoesWhenPressedOrOutside) {
  Remark* b = make<Remark>(100, 100);
  g.hold_on(*b);
  g.frames(1);
  EXPECT_EQ(g.count("o_said"), 0);
  // The pointer is let go first, so that only the place off the left edge can remove the second
  // bubble.
  g.release();
  Remark* away = make<Remark>(-200, 100);
  g.frames(1);
  EXPECT_EQ(g.count("o_said"), 0);
  (void)away;
  EXPECT_EQ(g.events("sound"), 0u);
}

// Which remarks a country's humans make; and how often none matches outside the five countries.
TEST_F(AgentsTest, BubbleImagesByCountry) {
  // Makes n remarks in a country and returns the set of numbered images seen, while own counts
  // those that kept the kind's plain image. Each remark is destroyed at once so that thousands do
  // not pile up. Every call overwrites own, so its share must be read before the next one.
  auto images = [&](double county, int n, int& own) {
    open(county);
    std::set<std::string> seen;
    own = 0;
    for (int i = 0; i < n; ++i) {
      Remark* b = make<Remark>();
      if (b->image_name() == "s_said")
        ++own;
      else
        seen.insert(b->image_name());
      b->destroy();
    }
    return seen;
  };
  int own = 0;
  const auto morocco = images(3, 4000, own);
  EXPECT_NEAR(own / 4000.0, 0.534, 0.03);
  for (const char* only :
       {"s_said_7", "s_said_9", "s_said_10", "s_said_11", "s_said_12", "s_said_17", "s_said_21",
        "s_said_24", "s_said_25", "s_said_26", "s_said_27", "s_said_30"})
    EXPECT_EQ(morocco.count(only), 0u) << only;
  // About 1864 of the 4000 remarks get a numbered image, some 98 for each of the 19 on average,
  // enough for all of them to turn up.
  EXPECT_EQ(morocco.size(), 19u);
  const auto usa = images(5, 4000, own);
  for (const char* here : {"s_said_9", "s_said_17", "s_said_21"}) EXPECT_EQ(usa.count(here), 1u);
  EXPECT_EQ(usa.count("s_said_7"), 0u);
  EXPECT_EQ(images(2, 4000, own).count("s_said_26"), 1u);
  EXPECT_EQ(images(9, 4000, own).count("s_said_30"), 1u);
  EXPECT_EQ(images(7, 4000, own).count("s_said_7"), 1u);
}

// ---------------------------------------------------------------- corpses

TEST_F(AgentsTest, CorpseCountsTheKillAndEmptiesTheCountry) {
  GameState& s = g.s();
  // At level 200 corpses drop no DNA, which keeps extra entities and random draws out of the
  // corpse tests.
  s.lvl = 200;
  county_pop(s, 3) = 2;
  make<Corpse>();
  EXPECT_EQ(s.kill, 1);
  EXPECT_EQ(county_pop(s, 3), 1);
  EXPECT_EQ(s.win, 0);
  make<Corpse>();
  EXPECT_EQ(county_pop(s, 3), 0);
  EXPECT_EQ(s.win, 1);
  make<Corpse>();  // an empty country stays empty and is not cleared again
  EXPECT_EQ(s.kill, 3);
  EXPECT_EQ(county_pop(s, 3), 0);
  EXPECT_EQ(s.win, 1);
  // Deaths are taken from the current country only; this neighbour keeps its people.
  EXPECT_EQ(county_pop(s, 4), 1000);
}

TEST_F(AgentsTest, ScreamAtTheFiftiethCorpse) {
  g.s().lvl = 200;
  for (int i = 0; i < 49; ++i) make<Corpse>();
  EXPECT_EQ(g.events("sound", "sound_scream"), 0u);
  make<Corpse>();
  EXPECT_EQ(g.events("sound", "sound_scream"), 1u);
  // The scream belongs to the moment the count reaches 50: going on to 110 corpses gives no second
  // one.
  for (int i = 0; i < 60; ++i) make<Corpse>();
  EXPECT_EQ(g.events("sound", "sound_scream"), 1u);
}

TEST_F(AgentsTest, KillAchievementsAtTheirThresholds) {
  GameState& s = g.s();
  s.lvl = 200;
  // One corpse brings this to 4999, just short, and the second to 5000, where flag 31 is due.
  s.kill = 4998;
  make<Corpse>();
  EXPECT_EQ(s.achivement_flag[31], 0);
  make<Corpse>();
  EXPECT_EQ(s.achivement_flag[31], 1);
  EXPECT_EQ(s.achivement, 1);
  // Far past several unearned thresholds: the next corpse earns them all.
  s.kill = 40000;
  // Each award adds one to free, so three at once add 3. The four notices and sounds below include
  // the earlier award of flag 31.
  const double free = s.free;
  make<Corpse>();
  for (int n : {32, 33, 34}) EXPECT_EQ(s.achivement_flag[static_cast<size_t>(n)], 1) << n;
  EXPECT_EQ(s.achivement_flag[35], 0);
  EXPECT_EQ(s.free, free + 3);
  EXPECT_EQ(g.count("o_new_ach"), 4);
  EXPECT_EQ(g.events("sound", "sound_bonus"), 4u);
}

TEST_F(AgentsTest, DnaThresholds) {
  struct Case {
    double lvl, c, county, threshold;
  };
  // The rows fit 50 + lvl / 2, with 10 more for colours 2 and 4 and 70 less in country 5: level
  // 199 there gives 50 + 99.5 - 70 = 79.5, and colour 4 makes it 89.5.
  const Case cases[] = {{10, 1, 3, 55},    {10, 2, 3, 65},   {199, 1, 5, 79.5},
                        {199, 4, 5, 89.5}, {198, 1, 3, 149}, {10, 1, 5, -15}};
  for (const Case& c : cases) {
    open(c.county);
    GameState& s = g.s();
    s.lvl = c.lvl, s.c = c.c;
    EXPECT_DOUBLE_EQ(dna_threshold(s), c.threshold);
  }
}

TEST_F(AgentsTest, DnaDropsByChanceBelowLevel200) {
  GameState& s = g.s();
  const int n = 4000;
  for (int i = 0; i < n; ++i) make<Corpse>(i % 600, 300);
  // The threshold here is 55, which leaves 45 chances in 100.
  EXPECT_NEAR(g.count("o_dna") / static_cast<double>(n), 0.45, 0.03);  // red, level 10, dev 0.6
  // At level 200 no draw is made at all.
  s.lvl = 200;
  // A copy of the generator stands still while the corpse is made; if both then give the same next
  // number, the corpse drew none.
  Rng before = g.world().rng();
  make<Corpse>();
  EXPECT_EQ(g.world().rng().next(), before.next());
  open(5);
  s.lvl = 10;  // threshold -15: every corpse drops one
  for (int i = 0; i < 50; ++i) make<Corpse>();
  EXPECT_EQ(g.count("o_dna"), 50);
}

TEST_F(AgentsTest, CorpseDisplaySettings) {
  struct Case {
    double show_kill;
    const char* image;  // nullptr: the corpse removes itself
  };
  // Values other than 1, 2 and 3 fall back on the plain image. The kill and the population are
  // counted in every row, even when the corpse removes itself.
  const Case cases[] = {{0, "s_dead"},   {1, nullptr},  {2, "s_dead_2"},
                        {3, "s_dead_3"}, {4, "s_dead"}, {-1, "s_dead"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show_kill);
    open(3);
    GameState& s = g.s();
    s.lvl = 200;
    s.show_kill = c.show_kill;
    const double kill = s.kill, pop = county_pop(s, 3);
    for (int i = 0; i < 50; ++i) make<Corpse>();
    EXPECT_EQ(s.kill, kill + 50);
    EXPECT_EQ(county_pop(s, 3), pop - 50);
    if (c.image) {
      EXPECT_EQ(g.count("o_dead"), 50);
      EXPECT_EQ(g.nth("o_dead")->image_name(), c.image);
    } else {
      EXPECT_EQ(g.count("o_dead"), 0);
    }
  }
  // Under show_kill 1 the count never reaches 50: no scream.
  EXPECT_EQ(g.events("sound", "sound_scream"), 5u);
}

// Holding the press leaves one mark per frame, not one per press. Marks last 75 frames, so all
// four are still there to count.
TEST_F(AgentsTest, PressOnACorpseMarksEveryFrame) {
  g.s().lvl = 200;
  Corpse* d = make<Corpse>(150, 150);
  g.hold_on(*d);
  g.frames(4);
  EXPECT_EQ(g.count("o_target"), 4);
  EXPECT_EQ(g.nth("o_target")->x, 150);
}

}  // namespace
}  // namespace virus
