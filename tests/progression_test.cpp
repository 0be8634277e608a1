// DNA pickups, level milestones, stat buttons and the controller's held keys.
#include <gtest/gtest.h>

#include "core/game.h"
#include "progression/dna.h"
#include "progression/keys.h"
#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

// An empty screen, so a press meets nothing but what a test creates.
void quiet_screen(TestGame& g) {
  // The layout is cleared before the room is entered, so entry finds nothing to build.
  g.world().set_layout(room_secret, {});
  g.enter(room_secret);
}

// Creates a pickup, presses it for one frame and lets go.
void take(TestGame& g, std::string_view kind) {
  // The pointer goes up only after the frame, so on return the drawn texts and events are still
  // those of the press itself.
  Entity* e = g.world().create(kind, 300, 400);
  g.hold_on(*e);
  g.frames(1);
  g.release();
}

TEST(DnaTest, PickupStepsOverMilestonesAndStopsAtTheCap) {
  struct Case {
    double lvl, c;
    bool colour_row_earned;
    double lvl_after, free_gain;
    int flag;         // upgrade flag raised, 0 none
    int achievement;  // row awarded, 0 none
  };
  // From 29 one pickup would land on milestone 30, so it steps on to 31: two levels, two points
  // and flag 1. From 199 with colour 1 it gives one point for level 200 and one for row 15 + 1 =
  // 16. At 200 a row not yet earned still pays its point.
  const Case cases[] = {
      {10, 1, false, 11, 1, 0, 0},    {29, 1, false, 31, 2, 1, 0},
      {59, 1, false, 61, 2, 2, 0},    {89, 1, false, 91, 2, 3, 0},
      {179, 1, false, 181, 2, 4, 0},  {30, 1, false, 31, 1, 0, 0},  // a level the win left on 30
      {199, 1, false, 200, 2, 0, 16}, {199, 4, false, 200, 2, 0, 19},
      {200, 1, true, 200, 0, 0, 0},   {200, 3, false, 200, 1, 0, 18},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "level " << k.lvl << " colour " << k.c);
    TestGame g;
    quiet_screen(g);
    GameState& s = g.s();
    s.lvl = k.lvl;
    s.c = k.c;
    s.free = 0;
    if (k.colour_row_earned) {
      // The row's flag and the total are set together, as if the row had been awarded earlier; the
      // pickup must then leave both alone and give no point.
      s.achivement_flag[static_cast<size_t>(15 + k.c)] = 1;
      s.achivement = 1;
    }
    const double ach_before = s.achivement;
    take(g, "o_dna");
    EXPECT_EQ(s.lvl, k.lvl_after);
    EXPECT_EQ(s.free, k.free_gain);
    // The other three flags are checked too, so raising a wrong one fails as well as missing the
    // right one.
    for (int f = 1; f <= 4; ++f) EXPECT_EQ(s.virus_up[static_cast<size_t>(f)], f == k.flag ? 1 : 0);
    EXPECT_EQ(s.achivement, ach_before + (k.achievement ? 1 : 0));
    if (k.achievement) {
      EXPECT_EQ(s.achivement_flag[static_cast<size_t>(k.achievement)], 1);
    }
    EXPECT_EQ(g.count("o_new_ach"), k.achievement ? 1 : 0);
    EXPECT_EQ(g.count("o_dna"), 0);
    // Ring and sound also at the cap.
    EXPECT_EQ(g.backend.effect_counts().at("ring small yellow above"), 1);
    // The pickup plays the sound once, and the notification of an awarded row plays it a second
    // time.
    EXPECT_EQ(g.events("sound", "sound_bonus"), k.achievement ? 2u : 1u);
  }
}

// The texts drawn in the last frame.
bool drew(TestGame& g, std::string_view text) {
  // Whole strings are compared, so "+2 level" would not be found in a drawn "+2 levels".
  for (const auto& t : g.backend.texts())
    if (t.text == text) return true;
  return false;
}

TEST(DnaTest, PickupFloatsWhatItGaveForAMoment) {
  struct Case {
    double lvl, lang;
    const char* text;
  };
  // The text counts levels really gained: 29 skips over 30 and shows two, while 200 gains nothing
  // and shows the cap text instead of a zero.
  const Case cases[] = {
      {10, 1, "+1 level"},   {29, 1, "+2 levels"}, {200, 1, "Max level"},
      {10, 2, "+1 уровень"}, {89, 2, "+2 уровня"}, {200, 2, "Макс. уровень"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TestGame g;
    quiet_screen(g);
    g.s().lvl = k.lvl;
    g.s().lang = k.lang;
    take(g, "o_dna");
    EXPECT_TRUE(drew(g, k.text));
    // The press frame already drew the text, so this many further frames must be enough to remove
    // it.
    g.frames(kFloatFrames);
    EXPECT_FALSE(drew(g, k.text));
  }
}

TEST(DnaTest, PickupsTakenTogetherAddUpInOneText) {
  TestGame g;
  quiet_screen(g);
  g.s().lvl = 197;
  // All four lie on one point, so a single held frame takes them together and their gains must be
  // summed within that frame.
  for (int i = 0; i < 4; ++i) g.world().create("o_dna", 300, 400);
  g.hold_on(*g.nth("o_dna"));
  g.frames(1);
  // 197 to the cap: three levels, the fourth pickup gave none.
  EXPECT_EQ(g.s().lvl, 200);
  EXPECT_TRUE(drew(g, "+3 levels"));
  EXPECT_FALSE(drew(g, "+1 level"));
}

TEST(DnaTest, RussianLevelCountsTakeTheirPluralForm) {
  const std::pair<double, const char*> cases[] = {
      {1, "+1 уровень"},   {3, "+3 уровня"},    {5, "+5 уровней"},  {11, "+11 уровней"},
      {12, "+12 уровней"}, {21, "+21 уровень"}, {22, "+22 уровня"}, {0, "Макс. уровень"}};
  // The last digit picks the form, as in 21 and 22, except that 11 and 12 take the form of 5. Zero
  // has no count at all and gives the cap text.
  for (const auto& [n, text] : cases) EXPECT_EQ(level_gain_text(n, true), text);
}

TEST(DnaTest, ColourOutsideTheFiveEarnsNoRow) {
  TestGame g;
  quiet_screen(g);
  g.s().lvl = 199;
  // The row is 15 plus the colour, and 15 + 6 = 21 is still a valid index, so only a check on the
  // colour itself keeps that row from being awarded.
  g.s().c = 6;  // would name row 21, a country's
  take(g, "o_dna");
  EXPECT_EQ(g.s().lvl, 200);
  EXPECT_EQ(g.s().achivement, 0);
  EXPECT_EQ(g.s().achivement_flag[21], 0);
}

TEST(DnaTest, SuperPickupGivesPointAndHonorAtAnyLevel) {
  TestGame g;
  quiet_screen(g);
  GameState& s = g.s();
  s.lvl = 200;
  s.free = 2;
  s.honor = 99500;
  take(g, "o_super_dna");
  EXPECT_EQ(s.lvl, 200);
  EXPECT_EQ(s.free, 3);
  // The pickup adds 1000 honor, which takes the total past 100000.
  EXPECT_EQ(s.honor, 100500);
  EXPECT_EQ(s.achivement, 0);  // honor rows wait for a win
  EXPECT_EQ(g.count("o_super_dna"), 0);
  EXPECT_EQ(g.backend.effect_counts().at("ring large purple above"), 1);
  EXPECT_EQ(g.events("sound", "sound_bonus"), 1u);
}

TEST(KeysTest, KeyOneMakesAPickupPerFrameBelowTheCap) {
  TestGame g;
  quiet_screen(g);
  GameState& s = g.s();
  s.lvl = 199;
  s.free = 0;
  g.world().input().set_key(Key::one, true);
  // The key acts while held, not just when it goes down: three frames make three pickups. Lying
  // untouched they raise no level, so the level stays below the cap throughout.
  g.frames(3);
  g.world().input().set_key(Key::one, false);
  ASSERT_EQ(g.count("o_dna"), 3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g.nth("o_dna", i)->x, kKeyDnaX);
    EXPECT_EQ(g.nth("o_dna", i)->y, kKeyDnaY);
  }
  // One press on the point takes them all; only the first gives anything.
  g.hold_on(*g.nth("o_dna"));
  g.frames(1);
  g.release();
  EXPECT_EQ(g.count("o_dna"), 0);
  EXPECT_EQ(s.lvl, 200);
  EXPECT_EQ(s.free, 2);  // the level and the red row
  EXPECT_EQ(g.backend.effect_counts().at("ring small yellow above"), 3);

  // Now at level 200, the same held key makes nothing.
  g.world().input().set_key(Key::one, true);
  g.frames(5);
  EXPECT_EQ(g.count("o_dna"), 0);
}

TEST(KeysTest, KeyPointMissesEveryControlAndHuman) {
  for (Room r : {room_menu, room_county, room_game}) {
    SCOPED_TRACE(kRoomNames[r]);
    TestGame g;
    g.enter(r);
    g.frames(1);
    g.world().input().set_key(Key::one, true);
    g.frames(1);
    g.world().input().set_key(Key::one, false);
    Entity* dna = g.nth("o_dna");
    ASSERT_NE(dna, nullptr);
    for (Entity* e : g.world().live()) {
      // The pickup itself and the two background kinds are left out; whatever else is live must
      // not cover the point, or a press there would reach it too.
      if (e == dna || e->kind_name() == "o_backdrop" || e->kind_name() == "o_back") continue;
      EXPECT_FALSE(e->contains(kKeyDnaX, kKeyDnaY)) << e->kind_name();
    }
  }
}

TEST(KeysTest, ArrowsRaiseAndClearHonor) {
  TestGame g;
  g.s().honor = 10;
  g.world().input().set_key(Key::up, true);
  g.frames(4);
  // Each held frame adds 250, so four frames turn 10 into 1010.
  EXPECT_EQ(g.s().honor, 1010);
  g.world().input().set_key(Key::up, false);
  g.world().input().set_key(Key::down, true);
  g.frames(1);
  EXPECT_EQ(g.s().honor, 0);
}

TEST(StatButtonTest, EachButtonRaisesItsOwnStat) {
  const char* fields[] = {"acid", "infections", "spread", "resist", "difficulty"};
  for (int n = 1; n <= 5; ++n) {
    TestGame g;
    quiet_screen(g);
    GameState& s = g.s();
    s.free = 1;
    Entity* b = g.world().create("o_p_" + std::to_string(n), 300, 400);
    g.frames(10);  // the guard opens
    // The copy is taken after the waiting frames, so the comparison covers the press frame alone.
    const GameState before = s;
    g.hold_on(*b);
    g.frames(1);
    EXPECT_EQ(s.free, 0);
    for (int k = 1; k <= 5; ++k) {
      // field_ptr takes a non-const reference, hence the cast; the copy is only read.
      const double was = *field_ptr(const_cast<GameState&>(before), fields[k - 1]);
      EXPECT_EQ(*field_ptr(s, fields[k - 1]), was + (k == n ? 1 : 0)) << n << " " << fields[k - 1];
    }
    EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
  }
}

TEST(StatButtonTest, HeldButtonSpendsOnePointEveryTenFramesThenFades) {
  TestGame g;
  quiet_screen(g);
  GameState& s = g.s();
  s.free = 3;
  s.resist = 1;
  Entity* b = g.world().create("o_p_4", 300, 400);
  g.hold_on(*b);  // held from its creation: the guard opens 10 frames later
  std::vector<int> spent_at;
  // Fifteen frames run past the last purchase, long enough for a fourth at frame 40 to show if the
  // button ignored the empty balance.
  for (int f = 1; f <= 45; ++f) {
    const double before = s.free;
    g.frames(1);
    if (s.free < before) spent_at.push_back(f);
    // The fade comes in the same frame that spends the last point, frame 30, not one frame later.
    EXPECT_EQ(b->alpha, s.free > 0 ? 1 : 0.25) << f;
  }
  EXPECT_EQ(spent_at, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(s.free, 0);
  EXPECT_EQ(s.resist, 4);
  EXPECT_EQ(g.events("sound", "sound_ok"), 3u);
}

TEST(StatButtonTest, NothingWithoutFreePoints) {
  TestGame g;
  quiet_screen(g);
  g.s().free = 0;
  Entity* b = g.world().create("o_p_1", 300, 400);
  const double acid = g.s().acid;
  g.hold_on(*b);
  // Thirty frames would be time for three purchases, so it is the lack of points and not a closed
  // guard that stops the button.
  g.frames(30);
  EXPECT_EQ(g.s().acid, acid);
  EXPECT_EQ(g.s().free, 0);
  EXPECT_EQ(b->alpha, 0.25);
  EXPECT_EQ(g.events("sound", "sound_ok"), 0u);
}

}  // namespace
}  // namespace virus
