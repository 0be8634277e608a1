// The desktop game's local leaderboard file: posts are kept per board, best first, with dates,
// and survive a restart.
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_world.h"

#ifdef VIRUS_HAVE_SDL
#include "persist/local_leaderboard.h"

namespace virus {
namespace {

std::vector<double> values(const LocalLeaderboard& lb, const std::string& board) {
  std::vector<double> out;
  for (const auto& e : lb.board(board)) out.push_back(e.value);
  return out;
}

TEST(LeaderboardFile, PostsAreKeptBestFirstPerBoardAndSurviveARestart) {
  test::TempDir dir;
  const auto file = dir.path() / "leaderboard.ini";
  {
    LocalLeaderboard lb(file);
    EXPECT_FALSE(lb.logged_in());
    lb.login();
    lb.post("board-kills", 120, "2026-12-01 10:00");
    lb.post("board-kills", 300, "2026-12-02 11:00");
    lb.post("board-kills", 45.5, "2026-12-03 12:00");
    lb.post("board-honor", 7, "2026-12-04 13:00");
    lb.post("board-kills", 120, "2026-12-05 14:00");  // already listed: keeps its first date
  }
  LocalLeaderboard again(file);
  EXPECT_TRUE(again.logged_in());
  EXPECT_FALSE(again.player().empty());
  EXPECT_EQ(values(again, "board-kills"), (std::vector<double>{300, 120, 45.5}));
  EXPECT_EQ(again.board("board-kills")[1].date, "2026-12-01 10:00");
  EXPECT_EQ(values(again, "board-honor"), (std::vector<double>{7}));
  EXPECT_TRUE(again.board("board-achievements").empty());
}

TEST(LeaderboardFile, KeepsOnlyTheBestAndDatesNewPosts) {
  test::TempDir dir;
  const auto file = dir.path() / "leaderboard.ini";
  LocalLeaderboard lb(file);
  lb.login();
  for (int v = 1; v <= 15; ++v) lb.post("board-kills", v * 10);
  LocalLeaderboard again(file);
  const auto kept = values(again, "board-kills");
  ASSERT_EQ(kept.size(), LocalLeaderboard::kKeptPerBoard);
  EXPECT_EQ(kept.front(), 150);
  EXPECT_EQ(kept.back(), 60);
  EXPECT_EQ(again.board("board-kills")[0].date.size(), std::string("2026-12-22 21:30").size());
}

TEST(LeaderboardFile, LogoutIsRememberedAndScoresStay) {
  test::TempDir dir;
  const auto file = dir.path() / "leaderboard.ini";
  {
    LocalLeaderboard lb(file);
    lb.login();
    lb.post("board-honor", 250);
    lb.logout();
  }
  LocalLeaderboard again(file);
  EXPECT_FALSE(again.logged_in());
  EXPECT_EQ(values(again, "board-honor"), (std::vector<double>{250}));
}

TEST(LeaderboardFile, ADamagedFileReadsAsWhatCanBeRead) {
  test::TempDir dir;
  const auto file = dir.path() / "leaderboard.ini";
  std::ofstream(file) << "[profile]\nplayer=ann\nlogged_in=1\nboards=board-kills,bad]id\n"
                         "[board-kills]\ncount=3\nscore_1=80\ndate_1=x\nscore_2=oops\n";
  LocalLeaderboard lb(file);
  EXPECT_TRUE(lb.logged_in());
  EXPECT_EQ(values(lb, "board-kills"), (std::vector<double>{80}));
  lb.post("board-kills", 90, "d");
  EXPECT_EQ(values(LocalLeaderboard(file), "board-kills"), (std::vector<double>{90, 80}));
}

}  // namespace
}  // namespace virus

#else
TEST(LeaderboardFile, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without the desktop backend";
}
#endif
