// The controls as a player's thumb meets them: a held press never carries into the menu's Quit,
// the stat buttons take presses on their whole thumb-sized area, and the questions that destroy
// progress default to the safe answer.
#include <gtest/gtest.h>

#include <cmath>

#include "core/game.h"
#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

// Back (or Play, which also leads to the menu) held for many frames: the menu opens under the
// finger, and nothing there may end the game.
TEST(HeldPressTest, NoControlCarriesIntoTheMenusQuit) {
  struct Row {
    Room room;
    const char* kind;
  };
  const Row rows[] = {
      {room_county, "o_quit"}, {room_game, "o_quit"},    {room_win, "o_quit"},
      {room_lost, "o_quit"},   {room_ach, "o_quit"},     {room_help, "o_quit"},
      {room_secret, "o_quit"}, {room_lvl_15, "o_quit"},  {room_lvl_30, "o_quit"},
      {room_lvl_60, "o_quit"}, {room_lvl_180, "o_quit"}, {room_lvl_15, "o_play"},
      {room_lvl_30, "o_play"}, {room_lvl_60, "o_play"},  {room_lvl_180, "o_play"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind << " on " << kRoomNames[row.room]);
    TestGame g;
    g.enter(row.room);
    Entity* control = g.nth(row.kind);
    ASSERT_NE(control, nullptr);
    g.hold_on(*control);
    bool reached_menu = false;
    for (int f = 0; f < 200 && !g.world().ended(); ++f) {
      g.frames(1);
      reached_menu = reached_menu || g.game().room() == room_menu;
    }
    EXPECT_TRUE(reached_menu);
    EXPECT_FALSE(g.world().ended());
    EXPECT_EQ(g.events("end"), 0u);
  }
}

// The drawn "+" is 40 px across, the area that takes a press 48: a thumb landing just off the
// drawing still buys the point, and the button's centre stays where it stood.
TEST(StatButtonTest, PressAreaIsThumbSizedAroundTheSameCentre) {
  TestGame probe;
  probe.enter(room_menu);
  for (int n = 1; n <= 5; ++n) {
    const Entity* b = probe.nth("o_p_" + std::to_string(n));
    ASSERT_NE(b, nullptr);
    EXPECT_GE(b->width(), 48);
    EXPECT_GE(b->height(), 48);
  }
  struct Row {
    double dx, dy;
    bool takes;
  };
  const Row rows[] = {{0, 0, true},    {22, 0, true},  {-22, 0, true}, {0, 22, true},
                      {0, -22, true},  {21, 21, true}, {26, 0, false}, {-26, 0, false},
                      {0, -26, false}, {0, 26, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "offset " << row.dx << ", " << row.dy);
    TestGame g;
    g.enter(room_menu);
    g.s().free = 10;
    g.frames(12);  // the guards open
    const double spread = g.s().spread;
    const Entity* plus = g.nth("o_p_3");
    // The layout's spot for the third stat button, beside the Spread label's row.
    EXPECT_EQ(plus->x, 310);
    EXPECT_EQ(plus->y, 420);
    g.world().input().x = plus->x + row.dx;
    g.world().input().y = plus->y + row.dy;
    g.world().input().held = true;
    g.frames(1);
    g.release();
    // Its own stat: a press further off may land on the next row's button.
    EXPECT_EQ(g.s().spread, spread + (row.takes ? 1 : 0));
  }
}

// Unanswered, a reset question answers No and changes nothing; the event it leaves is the one
// it always left, while the dialog is worded in the player's language.
TEST(ResetQuestionTest, DefaultIsNoAndTheLogIsUnchanged) {
  struct Row {
    Room room;
    const char* kind;
    const char* question;
    double lang;
    const char* yes;
    const char* no;
  };
  const Row rows[] = {
      {room_menu, "o_re", "Reset all DNA?", 1, "Yes", "No"},
      {room_menu, "o_re", "Reset all DNA?", 2, "Да", "Нет"},
      {room_county, "o_re_state", "Reset county's stats?", 1, "Yes", "No"},
      {room_county, "o_re_state", "Reset county's stats?", 2, "Да", "Нет"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.question << " lang " << row.lang);
    TestGame g;
    g.s().lang = row.lang;
    g.s().lvl = 40;
    g.s().county_pop[1] = 10;
    g.enter(row.room);
    g.frames(12);
    g.hold_on(*g.nth(row.kind));
    g.frames(1);
    g.release();
    EXPECT_EQ(g.s().lvl, 40);
    EXPECT_EQ(g.s().county_pop[1], 10);
    const Event* asked = nullptr;
    for (const Event& e : g.session.events().events())
      if (e.type == "dialog") asked = &e;
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->dialog, "yes_no");
    EXPECT_EQ(asked->text, row.question);
    EXPECT_EQ(asked->answer, "no");
    EXPECT_TRUE(asked->args.empty());
    const auto& wording = g.backend.last_wording();
    EXPECT_EQ(wording.yes, row.yes);
    EXPECT_EQ(wording.no, row.no);
    EXPECT_FALSE(wording.detail.empty());
  }
}

// A control under a held press is drawn smaller and a little lower; the entity itself keeps its
// scale and place, and what has no press handler is drawn as it is.
TEST(PressedLookTest, OnlyAControlUnderTheHeldPressSinksIn) {
  TestGame g;
  g.enter(room_menu);
  g.frames(2);
  auto drawn = [&](const Entity& e) {
    for (const DrawnImage& d : g.backend.images())
      if (d.image == e.image() && std::abs(d.x - e.x) < 1e-9) return d;
    ADD_FAILURE() << "not drawn: " << e.kind_name();
    return DrawnImage{};
  };
  struct Row {
    const char* kind;
    bool sinks;
  };
  // Play and a stat label take presses; the logo is only a picture.
  const Row rows[] = {{"o_play", true}, {"o_damage", true}, {"o_logo", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    const Entity* e = g.nth(row.kind);
    ASSERT_NE(e, nullptr);
    g.hold_on(*e);
    g.frames(1);
    const DrawnImage held = drawn(*e);
    EXPECT_EQ(held.xscale, row.sinks ? Entity::kPressedScale : 1.0);
    EXPECT_EQ(held.yscale, row.sinks ? Entity::kPressedScale : 1.0);
    EXPECT_EQ(held.y, e->y + (row.sinks ? Entity::kPressedDrop : 0));
    EXPECT_EQ(e->xscale, 1);
    g.release();
    g.frames(1);
    EXPECT_EQ(drawn(*e).xscale, 1);
  }
}

}  // namespace
}  // namespace virus
