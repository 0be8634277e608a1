// Country selection: locks by level, selection and opacity, the DNA chance, the selected
// country's numbers, the population bars and the countries' reset.
#include "screens/county.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/countries.h"
#include "core/game.h"
#include "screens/captions.h"
#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;
namespace cs = county_screen;

// Runs the country selection screen in a simulated game and checks it through what the backend
// drew and what the state holds afterwards. A test sets level, selection or populations, enters
// the room, runs a frame and then looks up texts by position, bars by their place under a card and
// cards by their entity name. Presses are made by holding a card or control for a frame. The
// expected positions come from the screen's own constants, so a moved layout keeps most checks
// valid.
std::optional<DrawnText> text_at(TestGame& g, double x, double y) {
  for (const DrawnText& t : g.backend.texts())
    if (t.x == x && t.y == y) return t;
  return std::nullopt;
}

// Looks up the card by country number, from 1 to kCountryCount.
Entity* card(TestGame& g, int n) {
  return g.nth("o_state_" + std::to_string(n));
}

// The rows fit 50 minus half the level, plus 70 for country 5, minus 10 when c is not 1. Level 198
// with c at 2 on country 3 gives 50 - 99 - 10 = -59, so below level 200 the text may be negative
// or exceed 100. A half goes up: 34.5 shows as 35% and 20.5 as 21%. At level 200 the text is a red
// 0% whatever the other values.
TEST(CountyChanceTest, ChanceByLevelColourAndCountry) {
  struct Case {
    double lvl, c, county;
    const char* text;
    Colour colour;
  };
  const Case cases[] = {
      {10, 1, 3, "45%", colours::black},   {10, 2, 3, "35%", colours::black},
      {10, 5, 3, "35%", colours::black},   {198, 2, 3, "-59%", colours::black},
      {198, 1, 3, "-49%", colours::black}, {11, 2, 3, "35%", colours::black},  // 34.5
      {10, 1, 5, "115%", colours::black},  {199, 1, 5, "21%", colours::black},
      {200, 1, 3, "0%", colours::red},     {200, 4, 5, "0%", colours::red},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "level " << k.lvl << " colour " << k.c << " country " << k.county);
    TestGame g;
    g.s().lvl = k.lvl;
    g.s().c = k.c;
    g.s().county = k.county;
    g.enter(room_county);
    g.frames(1);
    // The lookup compares coordinates exactly, so it finds the text only where the screen draws it
    // at these same constants.
    const auto drawn = text_at(g, cs::kChanceX, cs::kChanceY);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->text, k.text);
    EXPECT_EQ(drawn->colour, k.colour);
    EXPECT_EQ(drawn->font, Font::f_1);
  }
}

TEST(CountyLockTest, EachCountryOpensAtItsUnlockLevel) {
  for (int n = 1; n <= kCountryCount; ++n) {
    // Country 3 unlocks at 0 and is the selection the game starts with, so it has no locked state
    // to test and a press on it would change nothing.
    if (n == 3) continue;
    const int unlock = country(n).unlock_level;
    SCOPED_TRACE(testing::Message() << "country " << n << " unlocks at " << unlock);
    TestGame g;
    g.s().lvl = unlock - 1;
    g.enter(room_county);
    g.frames(1);
    Entity* c = card(g, n);
    // The locked picture is named after the level and the open one after the country: country 1
    // shows s_state_lvl_25 at level 24 and s_state_1 at level 25.
    EXPECT_EQ(c->image_name(), "s_state_lvl_" + std::to_string(unlock));
    g.hold_on(*c);
    g.frames(1);
    g.release();
    EXPECT_EQ(g.s().county, 3);  // the press did nothing
    // The image follows the level in every frame.
    g.s().lvl = unlock;
    g.frames(1);
    EXPECT_EQ(c->image_name(), "s_state_" + std::to_string(n));
    g.hold_on(*c);
    g.frames(1);
    EXPECT_EQ(g.s().county, n);
  }
}

TEST(CountyLockTest, OnlyCountryThreeAtLevelTenAllAtTwoHundred) {
  for (double lvl : {10.0, 200.0}) {
    TestGame g;
    g.s().lvl = lvl;
    g.enter(room_county);
    g.frames(1);
    int open = 0;
    for (int n = 1; n <= kCountryCount; ++n) {
      Entity* c = card(g, n);
      // Another country is selected first, so that county equals n afterwards only if the press
      // was accepted.
      g.s().county = n == 3 ? 1 : 3;
      g.hold_on(*c);
      g.frames(1);
      g.release();
      open += g.s().county == n;
      if (n == 3) {
        EXPECT_EQ(c->image_name(), "s_state_3");
      }
    }
    // At level 10 only country 3 responds; at 200, the highest unlock level, all 15 do.
    EXPECT_EQ(open, lvl == 10 ? 1 : 15) << lvl;
  }
}

TEST(CountySelectTest, SelectedCardOpaqueOthersHalfAndNumbersFollowAtOnce) {
  TestGame g;
  g.s().lvl = 50;
  g.s().county_pop[8] = 734;
  g.enter(room_county);
  g.frames(1);
  for (int n = 1; n <= kCountryCount; ++n) EXPECT_EQ(card(g, n)->alpha, n == 3 ? 1 : 0.5) << n;
  EXPECT_EQ(text_at(g, cs::kDevX, cs::kDevY)->text, "[0.60]");
  EXPECT_EQ(text_at(g, cs::kLandX, cs::kDevY)->text, "[0.80]");
  EXPECT_EQ(text_at(g, cs::kDevX, cs::kPopY)->text, "1000 / 1000");
  // France: shown in the frame of the press.
  g.hold_on(*card(g, 8));
  g.frames(1);
  EXPECT_EQ(g.s().county, 8);
  EXPECT_EQ(text_at(g, cs::kDevX, cs::kDevY)->text, "[0.90]");
  EXPECT_EQ(text_at(g, cs::kLandX, cs::kDevY)->text, "[1.40]");
  EXPECT_EQ(text_at(g, cs::kDevX, cs::kPopY)->text, "734 / 1000");
  EXPECT_EQ(card(g, 8)->alpha, 1);
  EXPECT_EQ(card(g, 3)->alpha, 0.5);
  // USA: whole constants show bare.
  g.s().lvl = 200;
  // Country 5 opens at 200, so the level had to be raised before this press could select it.
  g.hold_on(*card(g, 5));
  g.frames(1);
  EXPECT_EQ(text_at(g, cs::kDevX, cs::kDevY)->text, "[2]");
  EXPECT_EQ(text_at(g, cs::kLandX, cs::kDevY)->text, "[1.80]");
}

TEST(CountyBarTest, FifteenBarsUnderTheCardsRedGrowingFromTheLeft) {
  TestGame g;
  g.s().county_pop[1] = 0;
  g.s().county_pop[7] = 250;
  g.enter(room_county);
  g.frames(1);
  const auto& bars = g.backend.bars();
  ASSERT_EQ(bars.size(), 15u);
  for (int n = 1; n <= kCountryCount; ++n) {
    SCOPED_TRACE(n);
    const Entity* c = card(g, n);
    // A bar's x is its left edge while a card's x is its centre, hence the half width taken off in
    // the search.
    const Bar* bar = nullptr;
    for (const Bar& b : bars)
      if (b.x == c->x - cs::kBarW / 2 && b.y == c->y + cs::kBarGap) bar = &b;
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->y, c->y + c->height() / 2);  // under the card
    // The amount is the population as a percentage of 1000, so 250 gives 25.
    EXPECT_EQ(bar->amount, n == 1 ? 0 : n == 7 ? 25 : 100);
    // The white fill stands for the people left and is anchored on the right, so the red behind it
    // shows from the left. Country 7 is red over its left three quarters.
    EXPECT_EQ(bar->back, colours::red);
    EXPECT_EQ(bar_fill_colour(*bar), colours::white);
    EXPECT_TRUE(bar->fill_from_right);
    EXPECT_TRUE(bar->show_back);
    EXPECT_TRUE(bar->show_border);
  }
}

TEST(CountyEmptyTest, EmptiedCountryShowsZeroAndHidesPlay) {
  TestGame g;
  g.s().county_pop[3] = 0;
  g.enter(room_county);
  g.frames(1);
  EXPECT_EQ(text_at(g, cs::kDevX, cs::kPopY)->text, "0 / 1000");
  // The button is still in the room and is only made fully transparent.
  EXPECT_EQ(g.nth("o_play")->alpha, 0);
}

TEST(CountyResetTest, AnsweredNoChangesNothingYesRefillsOnce) {
  TestGame g;
  GameState& s = g.s();
  s.county_pop[3] = 10;
  s.win = 4;
  s.lvl = 60;
  g.enter(room_county);
  Entity* re = g.nth("o_re_state");
  // Lets the button's guard open; a yes given earlier would have no effect.
  g.frames(10);
  g.backend.queue_answer({DialogAnswer::Kind::no});
  g.hold_on(*re);
  g.frames(1);
  g.release();
  EXPECT_EQ(s.county_pop[3], 10);
  EXPECT_EQ(s.win, 4);
  // The yes comes in the frame right after the no and still works, so a no does not start the
  // ten-frame wait again. A yes does, as the last part of this test shows.
  g.backend.queue_answer({DialogAnswer::Kind::yes});
  g.hold_on(*re);
  g.frames(1);
  EXPECT_EQ(s.county_pop[3], 1000);
  EXPECT_EQ(s.win, 0);
  EXPECT_EQ(s.lvl, 60);
  // Only the yes that took effect made a sound; the no before it was silent.
  EXPECT_EQ(g.events("sound", "sound_ok"), 1u);
  // Still held: asked again at once; a yes within 10 frames changes nothing.
  s.county_pop[3] = 10;
  g.backend.queue_answer({DialogAnswer::Kind::yes});
  g.frames(1);
  EXPECT_EQ(s.county_pop[3], 10);
  // The yes that came too early was still asked for and logged, so the guard holds back the reset
  // and not the question.
  EXPECT_EQ(g.events("dialog"), 3u);
  for (const auto& e : g.session.events().events()) {
    if (e.type == "dialog") {
      EXPECT_EQ(e.text, "Reset county's stats?");
    }
  }
}

TEST(CountyLayoutTest, CardsBarsAndControlsDoNotOverlap) {
  TestGame g;
  g.enter(room_county);
  g.frames(1);
  std::vector<Entity*> shown;
  // The backdrop is left out because it lies behind the rest and would overlap it; entities
  // without an image take up no visible space.
  for (Entity* e : g.world().live())
    if (e->image() != kNoImage && e->kind_name() != "o_backdrop") shown.push_back(e);
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i]->overlaps(*shown[j]))
          << shown[i]->kind_name() << " and " << shown[j]->kind_name();
    // The bars lie in the gaps, clear of every card and control.
    const Entity& e = *shown[i];
    // Entities are measured from their centre and bars from their top left corner. The comparisons
    // are strict, so edges that only touch do not count as overlapping.
    for (const Bar& b : g.backend.bars())
      EXPECT_FALSE(b.x < e.x + e.width() / 2 && e.x - e.width() / 2 < b.x + b.w &&
                   b.y < e.y + e.height() / 2 && e.y - e.height() / 2 < b.y + b.h)
          << e.kind_name();
  }
}

}  // namespace
}  // namespace virus

namespace virus {
namespace {

// Each card names its country in the player's language (the Russian title in its dictionary
// form, not the achievement's), or while locked the level it opens at; the drawn line sits
// under the card's bar.
TEST(CountyCaptionTest, CardsNameTheirCountryOrTheirUnlockLevel) {
  struct Row {
    int n;
    double lvl, lang;
    const char* caption;
  };
  const Row rows[] = {
      {1, 25, 1, "Turkey"},       {1, 25, 2, "Турция"},          {1, 24, 1, "From level 25"},
      {1, 24, 2, "С уровня 25"},  {3, 1, 2, "Марокко"},          {11, 200, 2, "Великобритания"},
      {12, 75, 1, "South Korea"}, {5, 199, 1, "From level 200"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.n << " at " << row.lvl << " lang " << row.lang);
    // card_caption needs only the state, so the wording is checked without opening the screen.
    GameState s;
    s.lvl = row.lvl;
    s.lang = row.lang;
    EXPECT_EQ(card_caption(s, row.n), row.caption);
  }
  test::TestGame g;
  // Level 30 is past country 1's unlock level of 25, so its card shows the name and not the level.
  g.s().lvl = 30;
  g.s().lang = 2;
  g.enter(room_county);
  g.frames(2);
  const Entity* turkey = g.nth("o_state_1");
  bool drawn = false;
  for (const DrawnText& t : g.backend.texts())
    if (t.text == "Турция") {
      drawn = true;
      // The line must start below the bar's lower edge, with 2 px of tolerance.
      EXPECT_GT(t.y, turkey->y + county_screen::kBarGap + county_screen::kBarH - 2);
      // The text's x is its left end, so half its width is added to compare its middle with the
      // card's centre.
      EXPECT_LT(std::abs(t.x + text_width(t.text, t.font) / 2 - turkey->x), 1e-9);
    }
  // Without this the test would pass when the caption was not drawn, since the checks in the loop
  // would not run.
  EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace virus
