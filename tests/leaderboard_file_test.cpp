// The desktop game's local leaderboard file: posts are kept per board, best first, with dates,
// and survive a restart.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "support/test_world.h"

#ifdef VIRUS_HAVE_SDL
#include "persist/local_leaderboard.h"

namespace virus {
namespace {

// Keeps the order in which the board lists its entries, so comparing the result with a plain list
// checks the sorting as well as the scores.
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
    // The scores arrive as 120, 300, 45.5, neither rising nor falling, so the order 300, 120, 45.5
    // read back below can't be just the order of posting or its reverse.
    lb.post("board-kills", 120, "2026-12-01 10:00");
    lb.post("board-kills", 300, "2026-12-02 11:00");
    lb.post("board-kills", 45.5, "2026-12-03 12:00");
    lb.post("board-honor", 7, "2026-12-04 13:00");
    lb.post("board-kills", 120, "2026-12-05 14:00");  // already listed: keeps its first date
  }
  // The first object is gone by now, so everything checked from here on has come from the file.
  LocalLeaderboard again(file);
  EXPECT_TRUE(again.logged_in());
  EXPECT_FALSE(again.player().empty());
  EXPECT_EQ(values(again, "board-kills"), (std::vector<double>{300, 120, 45.5}));
  // Index 1 is the 120, behind the 300. Its date shows that the second post of 120 neither added
  // an entry nor replaced the date.
  EXPECT_EQ(again.board("board-kills")[1].date, "2026-12-01 10:00");
  EXPECT_EQ(values(again, "board-honor"), (std::vector<double>{7}));
  EXPECT_TRUE(again.board("board-achievements").empty());
}

TEST(LeaderboardFile, KeepsOnlyTheBestAndDatesNewPosts) {
  test::TempDir dir;
  const auto file = dir.path() / "leaderboard.ini";
  LocalLeaderboard lb(file);
  lb.login();
  // Every post beats the one before it, so the list must drop its lowest entry once it is full:
  // from 10 to 150, the values 150 down to 60 stay, which is ten.
  for (int v = 1; v <= 15; ++v) lb.post("board-kills", v * 10);
  LocalLeaderboard again(file);
  const auto kept = values(again, "board-kills");
  ASSERT_EQ(kept.size(), LocalLeaderboard::kKeptPerBoard);
  EXPECT_EQ(kept.front(), 150);
  EXPECT_EQ(kept.back(), 60);
  // No date was passed, so the class supplies one. It depends on the clock, and only its length
  // can be compared: 16 characters.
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
  // The count promises three entries, but score_2 is no number and score_3 is absent, so 80 alone
  // is left. The stream is a temporary that closes at the end of this statement, before the
  // leaderboard opens the file.
  std::ofstream(file) << "[profile]\nplayer=ann\nlogged_in=1\nboards=board-kills,bad]id\n"
                         "[board-kills]\ncount=3\nscore_1=80\ndate_1=x\nscore_2=oops\n";
  LocalLeaderboard lb(file);
  EXPECT_TRUE(lb.logged_in());
  EXPECT_EQ(values(lb, "board-kills"), (std::vector<double>{80}));
  // A post after a partial read must build on what was saved from it: 90 goes ahead of the 80, and
  // both are in the file.
  lb.post("board-kills", 90, "d");
  EXPECT_EQ(values(LocalLeaderboard(file), "board-kills"), (std::vector<double>{90, 80}));
}

// A file of the game's own with two boards, posted in two writes so that a backup exists.
void two_boards(const std::filesystem::path& file) {
  LocalLeaderboard lb(file);
  lb.login();
  lb.post("board-kills", 300, "a");
  lb.post("board-kills", 120, "b");
  // The honor post has to stay last. The backup lacks the newest post, and the repair test needs
  // both kills scores to be in it.
  lb.post("board-honor", 7, "c");
}

TEST(LeaderboardFile, ADamagedFileIsRepairedFromThePreviousOneAndTheOriginalKept) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // What the edits do: the first splits the key itself, as "boa", NUL, "rds="; the second lands
  // after the first digit of 300, searching from the kills heading because the honor board has a
  // score_1 too; the third leaves "[boar" as the last line; the fourth makes 300 into 3x0.
  const Case cases[] = {
      {"a NUL byte in the list of boards",
       [](std::string& t) { t.insert(t.find("boards=") + 3, 1, '\0'); }},
      {"a NUL byte in a score",
       [](std::string& t) { t.insert(t.find("score_1=", t.find("[board-kills]")) + 9, 1, '\0'); }},
      {"cut short", [](std::string& t) { t.resize(t.find("[board-kills]") + 5); }},
      {"a score that is no number", [](std::string& t) { t.replace(t.find("=300"), 4, "=3x0"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto file = dir.path() / "leaderboard.ini";
    two_boards(file);
    std::string text = test::read_file(file);
    c.damage(text);
    test::write_file(file, text);
    LocalLeaderboard lb(file);
    EXPECT_TRUE(lb.logged_in());
    // The backup is the file before the last post: 7 on the honor board may be all it lacks.
    EXPECT_EQ(values(lb, "board-kills"), (std::vector<double>{300, 120}));
    const auto notices = lb.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("kept as leaderboard.ini.damaged"), std::string::npos) << notices[0];
    lb.post("board-kills", 500, "d");
    // Compared after the new post on purpose: the write that follows a repair must leave the
    // set-aside copy with the damaged bytes unchanged.
    EXPECT_EQ(test::read_file(dir.path() / "leaderboard.ini.damaged"), text);
    EXPECT_EQ(values(LocalLeaderboard(file), "board-kills"), (std::vector<double>{500, 300, 120}));
  }
}

TEST(LeaderboardFile, AFailedWriteIsToldOnceAndTheScoresWrittenWithTheNext) {
  test::TempDir dir;
  const auto file = dir.path() / "leaderboard.ini";
  LocalLeaderboard lb(file);
  lb.login();
  lb.post("board-kills", 10, "a");
  EXPECT_TRUE(lb.take_notices().empty());
  // A file size limit fails the writes part of the way in, as a full disk does.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
  // error, which is the case under test.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  tight.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  lb.post("board-kills", 20, "b");
  lb.post("board-kills", 30, "c");
  // The limit holds for every file the process writes, so it is lifted before the expectations run
  // and can report anything.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  const auto notices = lb.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("could not be saved"), std::string::npos) << notices[0];
  // The scores 20 and 30 are so far held in memory only; this first write that succeeds must carry
  // them to the file along with the 40.
  lb.post("board-kills", 40, "d");
  EXPECT_TRUE(lb.take_notices().empty());
  EXPECT_EQ(values(LocalLeaderboard(file), "board-kills"), (std::vector<double>{40, 30, 20, 10}));
}

TEST(LeaderboardFile, LeftoverTemporariesGoWhenTheFolderIsOurs) {
  test::TempDir dir;
  const auto file = dir.path() / "leaderboard.ini";
  for (const char* name : {"leaderboard.ini.tmp-a1B2c3", "leaderboard.ini.bak.tmp-ZZZZZZ"})
    test::write_file(dir.path() / name, "x");
  LocalLeaderboard lb(file);  // not yet known to be the one copy that writes: nothing goes
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "leaderboard.ini.tmp-a1B2c3"));
  // The argument is what allows the clean-up. Both the temporary of the file and that of its
  // backup must go, though the test puts no leaderboard file beside them.
  lb.load(true);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "leaderboard.ini.tmp-a1B2c3"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "leaderboard.ini.bak.tmp-ZZZZZZ"));
}

}  // namespace
}  // namespace virus

#else
// Gives a build without SDL a visible skipped test in place of a suite that silently isn't there.
TEST(LeaderboardFile, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without the desktop backend";
}
#endif
