// Touch that forgives, on the outbreak's crowd and the menu: a touch on nothing lands on the
// nearest control within its target, a touch on something or out of reach stays where it is.
#include "services/touch_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/test_world.h"

namespace virus {
namespace {

// 44 CSS px on a 390 px wide phone, where the game is drawn at 0.65.
const double kPhoneTarget = touch_target_size(0.65);

class TouchTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.frames(1);
    g.enter(room_game);
    g.frames(2);
  }
  bool pressable_at(double x, double y) {
    for (Entity* e : g.world().live())
      if ((KindRegistry::instance().handlers(e->kind()) & handler::press) && e->contains(x, y))
        return true;
    return false;
  }
  test::TestGame g;
};

TEST_F(TouchTargetTest, ATouchOnAHumanStaysWhereItIs) {
  const Entity* h = g.nth("o_human", 0);
  ASSERT_NE(h, nullptr);
  const TouchPoint p = touch_target(g.world(), std::floor(h->x), std::floor(h->y), kPhoneTarget);
  EXPECT_TRUE(p.hits);
  EXPECT_FALSE(p.moved);
  EXPECT_EQ(p.x, std::floor(h->x));
}

TEST_F(TouchTargetTest, ATouchBetweenHumansLandsOnTheNearest) {
  // Just right of the first human's box, and between two rows below it.
  const Entity* h = g.nth("o_human", 0);
  ASSERT_NE(h, nullptr);
  const Box b = h->box();
  struct Case {
    double x, y;
  };
  int gaps = 0;
  for (const Case c :
       {Case{std::floor(b.r) + 1, std::floor(h->y)}, Case{std::floor(h->x), std::floor(b.b) + 1}}) {
    if (pressable_at(c.x, c.y)) continue;  // the crowd left no gap here
    ++gaps;
    const TouchPoint p = touch_target(g.world(), c.x, c.y, kPhoneTarget);
    EXPECT_TRUE(p.moved) << c.x << "," << c.y;
    EXPECT_TRUE(p.hits);
    EXPECT_TRUE(pressable_at(p.x, p.y));
    EXPECT_EQ(p.x, std::floor(p.x));
    // Onto the edge nearest the touch, not across the crowd.
    EXPECT_LE(std::hypot(p.x - c.x, p.y - c.y), kPhoneTarget / 2);
  }
  EXPECT_GT(gaps, 0) << "the crowd has gaps between its humans";
}

TEST_F(TouchTargetTest, EveryPointOfTheCrowdReachesSomeone) {
  // The crowd's area: the boxes of its humans, end to end.
  double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
  g.world().for_each(KindRegistry::instance().find("o_human"), [&](Entity& e) {
    const Box x = e.box();
    l = std::min(l, x.l), t = std::min(t, x.t);
    r = std::max(r, x.r), b = std::max(b, x.b);
  });
  int misses = 0, points = 0;
  for (double y = std::ceil(t); y < b; y += 7)
    for (double x = std::ceil(l); x < r; x += 7, ++points)
      if (!touch_target(g.world(), x, y, kPhoneTarget).hits) ++misses;
  EXPECT_GT(points, 100);
  EXPECT_EQ(misses, 0);
}

TEST_F(TouchTargetTest, OutOfReachAndMiceAreNotMoved) {
  const Entity* h = g.nth("o_human", 0);
  ASSERT_NE(h, nullptr);
  const Box b = h->box();
  const double x = std::floor(b.r) + 1, y = std::floor(h->y);
  if (!pressable_at(x, y)) {
    const TouchPoint mouse = touch_target(g.world(), x, y, 0);
    EXPECT_FALSE(mouse.moved);
    EXPECT_FALSE(mouse.hits);
  }
  // The empty band between the HUD and the crowd is far from any control at the desktop's
  // reach (44 pixels), so nothing pulls a touch there.
  const TouchPoint far = touch_target(g.world(), 300, 2, 1);
  EXPECT_FALSE(far.moved);
}

}  // namespace
}  // namespace virus
