// The achievement table, the award with its point and notification, clearing, the icons and the
// text line of the achievements screen.
#include "progression/achievements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace virus {
namespace {

class AchievementsTest : public ::testing::Test {
 protected:
  void SetUp() override { g.frames(1); }
  test::TestGame g;
};

TEST(AchievementTable, TextsAsTheGameShowsThem) {
  struct Row {
    int n;
    const char* en;
    const char* ru;
  };
  const Row rows[] = {
      {1, "Kill Turkey", "Уничтожьте Турцию"},
      {3, "Kill Morocco", "Уничтожьте Морокко"},
      {9, "Kill China", "Уничтожьте Китай"},
      {11, "Win for less then 1 min", "Выйграйте за 1 минуту"},
      {14, "Win for less then 2 min", "Выйграйте за 2 минуты"},
      {18, "Get 200th lvl with Purple Virus", "Получите фиолетовый вирус 200го уровня"},
      {21, "Kill UK", "Уничтожьте Великобританию"},
      {22, "Kill South Korea", "Уничтожьте Южную Корею"},
      {25, "Kill UAE", "Уничтожьте ОАЭ"},
      {27, "Win with 1 infections", "Выйграйте имея 1 инфекцию"},
      {29, "Win with 1 reduction", "Выйграйте имея 1 силы"},
      {33, "Kill 15k Zombies", "Убейте 15k зомби"},
      {40, "Get 90k honor", "Получите 90к чести"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(achievement(r.n).number, r.n);
    EXPECT_EQ(achievement(r.n).en, r.en);
    EXPECT_EQ(achievement(r.n).ru, r.ru);
    EXPECT_EQ(achievement(r.n).info(), 25 + r.n);
  }
  // The kill rows carry a Latin k in Russian, the honor rows a Cyrillic к.
  for (int n = 31; n <= 35; ++n) EXPECT_NE(achievement(n).ru.find("k "), std::string_view::npos);
  for (int n = 36; n <= 40; ++n) {
    EXPECT_NE(achievement(n).ru.find("к чести"), std::string_view::npos);
    EXPECT_EQ(achievement(n).ru.find('k'), std::string_view::npos);
  }
  for (int n = 1; n <= kAchievementCount; ++n) {
    EXPECT_FALSE(achievement(n).en.empty()) << n;
    EXPECT_FALSE(achievement(n).ru.empty()) << n;
  }
}

TEST_F(AchievementsTest, AwardOnceWithPointAndNotification) {
  GameState& s = g.s();
  award_achievement(g.game(), 12);
  EXPECT_EQ(s.achivement_flag[12], 1);
  EXPECT_EQ(s.achivement, 1);
  EXPECT_EQ(s.free, 1);
  ASSERT_EQ(g.count("o_new_ach"), 1);
  const Entity* note = g.nth("o_new_ach");
  EXPECT_EQ(note->x, kNotificationX);
  EXPECT_EQ(note->y, kNotificationY);
  EXPECT_EQ(note->alpha, 0.75);
  EXPECT_EQ(g.events("sound", "sound_bonus"), 1u);
  award_achievement(g.game(), 12);  // already earned: nothing
  EXPECT_EQ(s.achivement, 1);
  EXPECT_EQ(s.free, 1);
  EXPECT_EQ(g.count("o_new_ach"), 1);
  EXPECT_EQ(g.events("sound", "sound_bonus"), 1u);
  // A flag holding anything but 0 is never awarded.
  s.achivement_flag[13] = 2;
  award_achievement(g.game(), 13);
  EXPECT_EQ(s.achivement_flag[13], 2);
  EXPECT_EQ(s.achivement, 1);
  // Rows outside the table are ignored.
  award_achievement(g.game(), 0);
  award_achievement(g.game(), 41);
  EXPECT_EQ(s.achivement, 1);
}

TEST_F(AchievementsTest, NotificationSparksForItsWholeLife) {
  g.s().effects = 0;  // it sparks all the same
  award_achievement(g.game(), 1);
  const std::string key = "spark large yellow below";
  g.frames(149);
  EXPECT_EQ(g.count("o_new_ach"), 1);
  EXPECT_EQ(g.backend.effect_counts().at(key), 149);
  g.frames(1);
  EXPECT_EQ(g.count("o_new_ach"), 0);
  g.frames(5);
  EXPECT_EQ(g.backend.effect_counts().at(key), 149);
}

// The lines of text drawn in the last frame.
std::vector<std::string> drawn(test::TestGame& g) {
  std::vector<std::string> out;
  for (const auto& t : g.backend.texts()) out.push_back(t.text);
  return out;
}
bool has(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST_F(AchievementsTest, CardsOfAWinShowOneAfterAnotherOnTheOutcome) {
  g.world().set_layout(room_game, {});
  g.world().set_layout(room_win, {});
  g.enter(room_game);
  for (const int n : {3, 28, 11}) award_achievement(g.game(), n);
  g.game().goto_room(room_win);  // as the win asks, in the frame of its awards
  g.frames(1);
  ASSERT_EQ(g.world().room(), room_win);
  EXPECT_EQ(g.count("o_new_ach"), 0);  // the notices went with their screen; their cards stay
  auto lines = drawn(g);
  EXPECT_TRUE(has(lines, "Kill Morocco"));
  EXPECT_TRUE(has(lines, "+2"));  // two more waiting
  EXPECT_FALSE(has(lines, "Win with 1 spread"));
  g.frames(kNoticeFrames);
  lines = drawn(g);
  EXPECT_FALSE(has(lines, "Kill Morocco"));
  EXPECT_TRUE(has(lines, "Win with 1 spread"));
  g.frames(kNoticeFrames);
  lines = drawn(g);
  EXPECT_TRUE(has(lines, "Win for less") && has(lines, "then 1 min"));  // two lines
  g.frames(kNoticeFrames);
  EXPECT_TRUE(drawn(g).empty());
}

TEST_F(AchievementsTest, CardTextFitsInTwoLinesOfThePlayersLanguage) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(notice_lines(1, 1), Lines{"Kill Turkey"});
  EXPECT_EQ(notice_lines(1, 2), Lines{"Уничтожьте Турцию"});
  EXPECT_EQ(notice_lines(18, 1), (Lines{"Get 200th lvl", "with Purple Virus"}));
  EXPECT_EQ(notice_lines(18, 2), (Lines{"Получите фиолетовый", "вирус 200го уровня"}));
  EXPECT_TRUE(notice_lines(1, 3).empty());
  EXPECT_TRUE(notice_lines(41, 1).empty());
}

TEST_F(AchievementsTest, ClearKeepsTheFreePoints) {
  GameState& s = g.s();
  for (int n : {3, 11, 36}) award_achievement(g.game(), n);
  EXPECT_EQ(s.free, 3);
  const auto sounds = g.events("sound");
  clear_achievements(s);
  EXPECT_EQ(s.achivement, 0);
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(s.achivement_flag[static_cast<size_t>(n)], 0);
  EXPECT_EQ(s.free, 3);
  EXPECT_EQ(g.events("sound"), sounds);
  award_achievement(g.game(), 11);  // earned again, with another point
  EXPECT_EQ(s.achivement, 1);
  EXPECT_EQ(s.free, 4);
}

TEST_F(AchievementsTest, ScreenIconsAndTextLine) {
  GameState& s = g.s();
  // The texts under the title and count at the top.
  auto lines = [&] {
    std::vector<DrawnText> out;
    for (const auto& t : g.backend.texts())
      if (t.y > 80) out.push_back(t);
    return out;
  };
  g.enter(room_ach);
  for (int n = 1; n <= 40; ++n) ASSERT_EQ(g.count("o_ach_" + std::to_string(n)), 1) << n;
  // Every icon lies on the screen, clear of the others and of the text line at the bottom.
  for (int n = 1; n <= 40; ++n) {
    const Entity* a = g.nth("o_ach_" + std::to_string(n));
    EXPECT_EQ(a->width(), 72);
    EXPECT_GE(a->x - 36, 0);
    EXPECT_LE(a->x + 36, kScreenWidth);
    EXPECT_GE(a->y - 36, 0);
    EXPECT_LE(a->y + 36, 730);
    for (int m = n + 1; m <= 40; ++m)
      EXPECT_FALSE(a->overlaps(*g.nth("o_ach_" + std::to_string(m))));
  }
  s.achivement_flag[7] = 1;
  s.achivement_flag[8] = 2;  // only an edited save gives one: stays faded
  g.frames(1);
  EXPECT_EQ(g.nth("o_ach_7")->alpha, 1);
  EXPECT_EQ(g.nth("o_ach_8")->alpha, 0.25);
  EXPECT_EQ(g.nth("o_ach_9")->alpha, 0.25);
  // info -666 after a start: no line.
  EXPECT_TRUE(lines().empty());

  g.hold_on(*g.nth("o_ach_18"));
  g.frames(1);
  EXPECT_EQ(s.info, 43);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].text, "Get 200th lvl with Purple Virus");
  EXPECT_EQ(lines()[0].font, Font::f_1);
  EXPECT_EQ(lines()[0].colour, colours::black);
  EXPECT_GT(lines()[0].y, 670);
  g.release();
  EXPECT_EQ(g.events("sound"), 0u);  // icons play nothing

  s.lang = 2;
  g.frames(1);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].text, "Получите фиолетовый вирус 200го уровня");
  EXPECT_EQ(lines()[0].font, Font::f_1ru);

  // Another language, or an info outside 26..65, draws nothing.
  s.lang = 3;
  g.frames(1);
  EXPECT_TRUE(lines().empty());
  s.lang = 1;
  for (double info : {25.0, 66.0, 30.5, 12.0}) {
    s.info = info;
    g.frames(1);
    EXPECT_TRUE(lines().empty()) << info;
  }
  // The line stays with info across visits, and only on this screen.
  s.info = 26;
  g.enter(room_menu);
  g.frames(1);
  for (const auto& t : lines()) EXPECT_NE(t.text, "Kill Turkey");
  g.enter(room_ach);
  g.frames(1);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].text, "Kill Turkey");
}

}  // namespace
}  // namespace virus
