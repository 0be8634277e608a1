// The outcome screens: the summary of the outbreak that ended, with its plot, and the record
// of the outbreak behind it.
#include "screens/results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outbreak/record.h"
#include "support/test_world.h"

namespace virus {
namespace {

bool drew_text(test::TestGame& g, std::string_view text) {
  for (const auto& t : g.backend.texts())
    if (t.text == text) return true;
  return false;
}
int images_named(test::TestGame& g, std::string_view name) {
  int n = 0;
  for (const auto& d : g.backend.images()) n += g.world().images().name(d.image) == name;
  return n;
}

// A new game's first outbreak in Morocco, every human gone 20 ticks in.
class OutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.frames(1);
    GameState& s = g.s();
    s.county = 3;
    s.lvl = 100;
    s.speak = 1;
    g.frames(1);
    g.enter(room_game);
    g.frames(600);
    start_kill = s.kill;
    g.world().for_each(kind_of_human(), [](Entity& e) { e.destroy(); });
    for (int i = 0; i < 40 && g.world().room() == room_game; ++i) g.frames(1);
  }
  static KindId kind_of_human() { return KindRegistry::instance().find("o_human"); }
  test::TestGame g;
  double start_kill = 0;
};

TEST_F(OutcomeTest, TheWinSummarisesTheOutbreak) {
  ASSERT_EQ(g.world().room(), room_win);
  const OutbreakRecord& rec = g.game().look.outbreak;
  g.frames(1);
  EXPECT_TRUE(drew_text(g, "Outbreak in Morocco"));
  EXPECT_TRUE(drew_text(g, "Kills 154"));
  EXPECT_TRUE(drew_text(g, "Dead 100%"));
  EXPECT_TRUE(drew_text(g, "Levels +1"));  // the win's step; no pickup was taken
  const size_t awards = rec.awards.size();
  EXPECT_GT(awards, 0u);
  EXPECT_TRUE(drew_text(g, "Achievements " + std::to_string(awards)));
  EXPECT_TRUE(drew_text(g, "DNA points +" + std::to_string(awards + 1)));
  EXPECT_TRUE(drew_text(g, "Time " + summary_time(g.s().time_2, g.s().time)));
  // One sample a clock tick, each joined to the next in both series.
  EXPECT_GE(rec.samples.size(), 20u);
  EXPECT_EQ(rec.samples.back().dead, 100);
  EXPECT_EQ(images_named(g, "s_plot_vaccine"), static_cast<int>(rec.samples.size()) - 1);
  EXPECT_EQ(images_named(g, "s_plot_dead"), static_cast<int>(rec.samples.size()) - 1);
  for (const int n : rec.awards) EXPECT_EQ(images_named(g, "s_ach_" + std::to_string(n)), 1);
  // The way back reads as "continue".
  EXPECT_EQ(images_named(g, "s_continue"), 1);
}

TEST_F(OutcomeTest, TheSummarySpeaksThePlayersLanguage) {
  g.s().lang = 2;
  g.game().goto_room(room_lost);
  g.frames(2);
  EXPECT_TRUE(drew_text(g, "Атака на Морокко"));
  EXPECT_TRUE(drew_text(g, "Убито 154"));
  EXPECT_TRUE(drew_text(g, "Вакцина"));
  EXPECT_FALSE(drew_text(g, "Vaccine"));
}

TEST(OutbreakRecordTest, ALongOutbreakKeepsItsWholeCourseInBoundedSamples) {
  test::TestGame g;
  g.frames(1);
  begin_outbreak_record(g.game());
  for (int tick = 0; tick < 1000; ++tick) {
    g.s().antidote = tick / 10.0;
    record_clock_tick(g.game());
  }
  const OutbreakRecord& rec = g.game().look.outbreak;
  EXPECT_LE(rec.samples.size(), OutbreakRecord::kMaxSamples);
  EXPECT_GE(rec.samples.size(), OutbreakRecord::kMaxSamples / 2);
  EXPECT_EQ(rec.samples.front().vaccine, 0);  // the start is still there
  EXPECT_GE(rec.samples.back().vaccine, 99 - rec.ticks_per_sample / 10.0);
}

TEST(SummaryTextTest, ClockAndTitle) {
  EXPECT_EQ(summary_time(0, 0), "0:00");
  EXPECT_EQ(summary_time(1, 5), "1:05");
  EXPECT_EQ(summary_time(12, 59), "12:59");
  EXPECT_EQ(summary_title(1, false), "Outbreak in Turkey");
  EXPECT_EQ(summary_title(1, true), "Атака на Турцию");
  EXPECT_EQ(summary_title(0, false), "Outbreak");
}

}  // namespace
}  // namespace virus
