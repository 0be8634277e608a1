// The help pages and the language buttons.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

// The one help page on the screen: its number, or 0 when there is not exactly one.
int page(TestGame& g) {
  int found = 0, pages = 0;
  for (int n = 1; n <= 5; ++n)
    if (int k = g.count("o_help_" + std::to_string(n)); k > 0) found = n, pages += k;
  return pages == 1 ? found : 0;
}

Entity* page_entity(TestGame& g) {
  return g.nth("o_help_" + std::to_string(page(g)));
}

TEST(HelpPagesTest, HeldPressTurnsOnePageEveryFifteenFramesUpToTheLast) {
  TestGame g;
  g.enter(room_help);
  ASSERT_EQ(page(g), 1);
  const double x = page_entity(g)->x, y = page_entity(g)->y;
  g.hold_on(*page_entity(g));
  std::vector<int> turned_at;
  int last = 1;
  for (int f = 1; f <= 120; ++f) {
    g.frames(1);
    ASSERT_NE(page(g), 0) << "frame " << f;
    if (page(g) != last) turned_at.push_back(f), last = page(g);
  }
  EXPECT_EQ(turned_at, (std::vector<int>{15, 30, 45, 60}));
  EXPECT_EQ(page(g), 5);
  EXPECT_EQ(page_entity(g)->x, x);
  EXPECT_EQ(page_entity(g)->y, y);
  EXPECT_EQ(g.events("sound"), 0u);
  // Coming back starts from the first page.
  g.release();
  g.enter(room_menu);
  g.enter(room_help);
  EXPECT_EQ(page(g), 1);
}

TEST(HelpPagesTest, PageShowsItsNumberInTheCurrentLanguage) {
  TestGame g;
  g.enter(room_help);
  g.hold_on(*page_entity(g));
  g.frames(15);  // page 2
  g.release();
  g.frames(1);
  ASSERT_EQ(page(g), 2);
  EXPECT_EQ(page_entity(g)->image_name(), "s_en_help_2");
  g.s().lang = 2;
  g.frames(1);
  EXPECT_EQ(page_entity(g)->image_name(), "s_ru_help_2");
  g.s().lang = 3;  // no such language: the image stays
  g.frames(1);
  EXPECT_EQ(page_entity(g)->image_name(), "s_ru_help_2");
  // A page created while Russian is on starts Russian.
  g.s().lang = 2;
  g.hold_on(*page_entity(g));
  g.frames(15);
  ASSERT_EQ(page(g), 3);
  EXPECT_EQ(page_entity(g)->image_name(), "s_ru_help_3");
}

TEST(LanguageButtonTest, ButtonsSetTheLanguageAndShowWhichIsOn) {
  TestGame g;
  g.frames(1);
  Entity* en = g.nth("o_en_help");
  Entity* ru = g.nth("o_ru_help");
  ASSERT_NE(en, nullptr);
  ASSERT_NE(ru, nullptr);
  EXPECT_EQ(en->alpha, 1);
  EXPECT_EQ(ru->alpha, 0.25);
  g.hold_on(*en);  // the current language: nothing changes
  g.frames(3);
  EXPECT_EQ(g.s().lang, 1);
  EXPECT_EQ(en->alpha, 1);
  g.hold_on(*ru);
  g.frames(1);
  EXPECT_EQ(g.s().lang, 2);
  EXPECT_EQ(en->alpha, 0.25);
  EXPECT_EQ(ru->alpha, 1);
  g.hold_on(*en);
  g.frames(1);
  EXPECT_EQ(g.s().lang, 1);
  EXPECT_EQ(g.events("sound"), 0u);
}

using Frame = std::pair<std::vector<std::tuple<std::string, double, double, double>>,
                        std::vector<std::tuple<std::string, Font, double, double>>>;

Frame drawn(TestGame& g) {
  Frame f;
  for (const auto& i : g.backend.images())
    f.first.emplace_back(g.world().images().name(i.image), i.x, i.y, i.alpha);
  for (const auto& t : g.backend.texts()) f.second.emplace_back(t.text, t.font, t.x, t.y);
  return f;
}

// The frame in which a language button is pressed draws exactly what the same frame draws when
// the screen was opened in that language: every text and image follows in the frame of the press.
TEST(LanguageButtonTest, EveryTextAndImageFollowsInTheFrameOfThePress) {
  struct Case {
    Room room;
    const char* button;
    double from, to;
  };
  const Case cases[] = {{room_menu, "o_ru_help", 1, 2},
                        {room_menu, "o_en_help", 2, 1},
                        {room_help, "o_ru_help", 1, 2},
                        {room_help, "o_en_help", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << kRoomNames[c.room] << " " << c.button);
    auto play = [&](double lang) {
      TestGame g(4);
      g.s().lang = lang;
      g.enter(c.room);
      g.s().info = 2;  // a menu line to show
      g.frames(5);
      const Frame before = drawn(g);
      g.hold_on(*g.nth(c.button));
      g.frames(1);
      EXPECT_EQ(g.s().lang, c.to);
      return std::pair{before, drawn(g)};
    };
    const auto [before, pressed] = play(c.from);
    const auto [unused, reference] = play(c.to);
    EXPECT_EQ(pressed, reference);
    EXPECT_NE(pressed, before);
  }
}

}  // namespace
}  // namespace virus
