// The banner, the leaderboard button and the two links over the service interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace virus {
namespace {

using test::TestGame;

// Service calls and browser opens after the first `from` events, as "name" or "name arg...".
std::vector<std::string> calls(TestGame& g, size_t from = 0) {
  // Entries keep event order, so a test that compares the whole list also checks the order of the
  // calls and that no others were made.
  std::vector<std::string> out;
  const auto& events = g.session.events().events();
  for (size_t i = from; i < events.size(); ++i) {
    const Event& e = events[i];
    if (e.type == "browser") {
      out.push_back("browser " + e.name);
    } else if (e.type == "service" && e.name != "ads.remove_banner") {
      // Removing a banner never gets here, so leaving the menu adds nothing to the lists the tests
      // compare.
      std::string line = e.name;
      for (const auto& a : e.args)
        line += " " + (std::holds_alternative<double>(a) ? number_text(std::get<double>(a))
                                                         : std::get<std::string>(a));
      // One event can stand for several equal calls, so it is written out `count` times; a count
      // of 2 gives two equal lines.
      for (std::uint64_t k = 0; k < e.count; ++k) out.push_back(line);
    }
  }
  return out;
}

// Take this just before the action under test and pass it to `calls` as `from`, so that events of
// the setup stay out of the comparison.
size_t mark(TestGame& g) {
  return g.session.events().events().size();
}

// A leaderboard whose login state and availability a test sets apart.
class FakeBoard final : public LeaderboardService {
 public:
  // `login` leaves both flags alone, so a board can stay logged out and still be available.
  bool logged_in = false, available = false;
  std::vector<std::string> log;
  // The comma operator logs the question first and then returns the flag, so questions and actions
  // share one ordered log.
  bool is_logged_in() override { return log.push_back("logged in?"), logged_in; }
  void login() override { log.push_back("log in"); }
  bool is_available() override { return log.push_back("available?"), available; }
  void post_score(std::string_view board, double value) override {
    log.push_back("post " + std::string(board) + " " + number_text(value));
  }
  void show() override { log.push_back("show"); }
  void logout() override { log.push_back("log out"); }
};

TEST(BannerTest, MenuAsksForABannerFromLevelFifty) {
  TestGame g;
  g.s().lvl = 49;
  g.enter(room_menu);
  g.frames(1);
  EXPECT_EQ(g.events("service", "ads.add_banner"), 0u);
  g.s().lvl = 50;
  g.frames(1);  // the level is tested only when the menu opens
  EXPECT_EQ(g.events("service", "ads.add_banner"), 0u);
  // The menu has to be left first, since only a fresh opening tests the level again.
  g.enter(room_help);
  g.frames(1);
  // Marked before the menu opens, because the request is made during `enter` itself; no frame runs
  // before the check.
  const size_t at = mark(g);
  g.enter(room_menu);
  EXPECT_EQ(calls(g, at), (std::vector<std::string>{"ads.add_banner " +
                                                    g.game().settings.ad_unit_id + " 1 0 0"}));
  EXPECT_TRUE(g.backend.banner_shown());
  g.enter(room_help);
  g.frames(1);
  EXPECT_FALSE(g.backend.banner_shown());
}

// The banner is the studio's own: the menu draws it at the top-left in the player's language,
// and a tap on it opens the developer page, at most once every 15 frames of a held press. Its
// ad calls stay exactly those of a banner that nobody taps.
TEST(BannerTest, HouseBannerShowsInThePlayersLanguageAndATapOpensTheDeveloperPage) {
  // Gives the name of the banner image drawn, or an empty string if there is none. The prefix
  // covers both language variants, and the position is checked on the way.
  auto banner_drawn = [](TestGame& g) {
    std::string name;
    for (const DrawnImage& d : g.backend.images()) {
      const std::string& n = g.world().images().name(d.image);
      // A reverse search from position 0 can only match at the start, so this is a prefix test.
      if (n.rfind("s_house_banner", 0) == 0) {
        EXPECT_EQ(d.x, 160);
        EXPECT_EQ(d.y, 25);
        name = n;
      }
    }
    return name;
  };
  const std::string page = "browser " + build_service_settings().developer_page_url;
  struct Row {
    double lvl, lang;
    const char* image;  // empty: no banner, and a tap there opens nothing
  };
  // 49 is the last level without a banner and 50 the first with one; the third row changes the
  // language.
  const Row rows[] = {{49, 1, ""}, {50, 1, "s_house_banner"}, {120, 2, "s_house_banner_ru"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "level " << row.lvl << " lang " << row.lang);
    TestGame g;
    g.s().lvl = row.lvl;
    g.s().lang = row.lang;
    g.enter(room_menu);
    // Marked after the menu opened, so its banner request is left out and only the browser opens
    // remain to be compared.
    const size_t at = mark(g);
    g.frames(20);
    EXPECT_EQ(banner_drawn(g), row.image);
    g.world().input().x = 250;
    g.world().input().y = 30;
    g.world().input().held = true;
    // Acts fall in frames 1, 16 and 31 of the hold, so 31 is the shortest hold that gives three.
    g.frames(31);  // the tap guard is open by now: acts at once, then 15 and 30 frames later
    g.release();
    g.frames(1);
    // An empty name starts with the terminating zero, which makes this an empty list for the row
    // without a banner.
    const std::vector<std::string> opened(row.image[0] ? 3 : 0, page);
    EXPECT_EQ(calls(g, at), opened);
    g.enter(room_help);
    g.frames(1);
    EXPECT_EQ(banner_drawn(g), "");
  }
}

TEST(LeaderboardTest, LoggedOutPressAsksForLoginAndPostsNothingUntilAvailable) {
  TestGame g;
  // The button's guard takes 15 frames to open, so the single held frame below is enough for
  // exactly one act.
  g.frames(15);
  const size_t at = mark(g);
  g.hold_on(*g.nth("o_share_online"));
  g.frames(1);
  g.release();
  // Availability is asked twice, once before posting and once before showing; both answers are no,
  // so neither follows.
  EXPECT_EQ(calls(g, at),
            (std::vector<std::string>{"leaderboard.is_logged_in", "leaderboard.login",
                                      "leaderboard.is_available", "leaderboard.is_available"}));
  EXPECT_EQ(g.events("sound"), 0u);
}

TEST(LeaderboardTest, AvailablePressPostsTheCurrentTotalsAndShowsTheBoards) {
  TestGame g;
  // This one switch makes the backend count as logged in too, as no login call is expected below.
  // Setting the two apart takes FakeBoard.
  g.backend.set_service_available(true);
  g.s().kill = 1500;
  g.s().honor = 250;
  g.s().achivement = 7;
  g.frames(15);
  const size_t at = mark(g);
  g.hold_on(*g.nth("o_share_online"));
  g.frames(1);
  const ServiceSettings& ids = g.game().settings;
  EXPECT_EQ(calls(g, at),
            (std::vector<std::string>{"leaderboard.is_logged_in", "leaderboard.is_available",
                                      "leaderboard.post_score " + ids.leaderboard_kill_id + " 1500",
                                      "leaderboard.post_score " + ids.leaderboard_honor_id + " 250",
                                      "leaderboard.post_score " + ids.leaderboard_ach_id + " 7",
                                      "leaderboard.is_available", "leaderboard.show"}));
}

TEST(LeaderboardTest, WholeOrderWhenLoggedOutButAvailable) {
  TestGame g(1, false);
  FakeBoard board;
  board.available = true;
  // Only the leaderboard is swapped; the other services stay those of the test backend.
  Backend b = g.backend.backend();
  b.leaderboard = &board;
  g.session.start(b, 1);
  g.s().kill = 3;
  g.frames(15);
  g.hold_on(*g.nth("o_share_online"));
  g.frames(1);
  const ServiceSettings& ids = g.game().settings;
  // The board still reports logged out after the login call, yet the scores go out: posting
  // depends on availability alone. Honor and achievements were not set, so they post 0.
  EXPECT_EQ(board.log,
            (std::vector<std::string>{
                "logged in?", "log in", "available?", "post " + ids.leaderboard_kill_id + " 3",
                "post " + ids.leaderboard_honor_id + " 0", "post " + ids.leaderboard_ach_id + " 0",
                "available?", "show"}));
}

TEST(LeaderboardTest, ResetsByTheConsoleSendZeroNext) {
  TestGame g;
  g.backend.set_service_available(true);
  g.s().kill = 90;
  g.s().honor = 4000;
  g.s().achivement = 2;
  // Two flags are set to agree with the total of 2 above.
  g.s().achivement_flag[5] = g.s().achivement_flag[6] = 1;
  g.frames(15);
  for (double code : {66601.0, 66602.0, 66603.0}) {
    // The answer must be queued before the press, which opens the dialog that takes it.
    g.backend.queue_answer({DialogAnswer::Kind::number, code});
    g.hold_on(*g.nth("o_code"));
    g.frames(1);
    g.release();
  }
  const size_t at = mark(g);
  g.hold_on(*g.nth("o_share_online"));
  g.frames(1);
  // Keeps just the value, the text after the last space of each post, in the order the scores were
  // sent.
  std::vector<std::string> posts;
  for (const auto& c : calls(g, at))
    if (c.rfind("leaderboard.post_score", 0) == 0) posts.push_back(c.substr(c.rfind(' ') + 1));
  EXPECT_EQ(posts, (std::vector<std::string>{"0", "0", "0"}));
}

TEST(OnlineButtonsTest, EachActsAtMostOnceEveryFifteenFramesWhileHeld) {
  const ServiceSettings ids = build_service_settings();
  struct Case {
    const char* button;
    std::string act;  // the call that marks one act
  };
  const Case cases[] = {{"o_share_online", "leaderboard.is_logged_in"},
                        {"o_rate_game", "browser " + ids.developer_page_url},
                        {"o_youtube", "browser " + ids.video_channel_url}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    TestGame g;
    // Held from before the first frame, so the first act shows when the guard opens.
    g.hold_on(*g.nth(c.button));
    std::vector<int> acted_at;
    // Runs one frame past the fourth act at 60, so an act that came again straight away would
    // show.
    for (int f = 1; f <= 61; ++f) {
      // A new mark each frame ties every call to the frame `f` that made it.
      const size_t at = mark(g);
      g.frames(1);
      const auto now = calls(g, at);
      const auto n = std::count(now.begin(), now.end(), c.act);
      ASSERT_LE(n, 1);
      if (n == 1) acted_at.push_back(f);
      // A link press opens its page and nothing else.
      if (n == 1 && c.act.rfind("browser", 0) == 0) {
        // The leaderboard button is exempt, since one press of it makes several service calls.
        EXPECT_EQ(now.size(), 1u);
      }
    }
    EXPECT_EQ(acted_at, (std::vector<int>{15, 30, 45, 60}));
  }
}

}  // namespace
}  // namespace virus
