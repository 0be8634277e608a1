// The desktop game's client against a real score server on loopback: posts go out in the
// background, wait on disk while the server is away, and go out once it is back.
#include "net/board_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "api.h"
#include "http_server.h"
#include "redis_process.h"
#include "sqlite_storage.h"
#include "tokens.h"

namespace {

namespace fs = std::filesystem;

// A score server on a given loopback port, with its boards in `file`.
class LocalServer {
 public:
  LocalServer(int port, const fs::path& file) : store_(file.string()) {
    board::ApiConfig config;
    config.address_rate = 0;
    config.token_rate = 0;
    api_ = std::make_unique<board::Api>(store_, config);
    server_ = std::make_unique<board::HttpServer>(*api_);
    EXPECT_EQ(server_->bind("127.0.0.1", port, false), port);
    thread_ = std::thread([this] { server_->serve(); });
    while (!server_->running()) std::this_thread::yield();
  }
  ~LocalServer() {
    server_->stop();
    thread_.join();
  }
  board::Storage& store() { return store_; }

 private:
  board::SqliteStorage store_;
  std::unique_ptr<board::Api> api_;
  std::unique_ptr<board::HttpServer> server_;
  std::thread thread_;
};

class BoardClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board::init_crypto();
    dir_ = fs::temp_directory_path() /
           ("board-client-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    port_ = board::testing::free_loopback_port();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<virus::BoardClient> client() { return client_in(dir_); }
  std::unique_ptr<virus::BoardClient> client_in(const fs::path& dir) {
    return std::make_unique<virus::BoardClient>(
        virus::BoardClient::Settings{"http://127.0.0.1:" + std::to_string(port_) + "/",
                                     dir,
                                     {{"board-kills", "kills"},
                                      {"board-honor", "honor"},
                                      {"board-achievements", "achievements"}},
                                     50});
  }
  std::string read(const fs::path& f) {
    std::ifstream in(f);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return done();
  }

  fs::path dir_;
  int port_ = 0;
};

TEST_F(BoardClientTest, PostsInTheBackgroundAndReadsTheSharedBoards) {
  LocalServer server(port_, dir_ / "server.sqlite");
  auto c = client();
  c->post("board-kills", 1500, 17);
  c->post("board-honor", 250, 17);
  c->post("board-achievements", 9, 17);
  c->post("an-unknown-board", 5, 17);  // not one of the game's boards: ignored
  ASSERT_TRUE(c->wait_idle(5000));
  EXPECT_TRUE(c->online());
  EXPECT_EQ(c->queued(), 0u);

  auto top = server.store().top(board::Board::kills, 10);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].score, 1500);
  EXPECT_EQ(top[0].name_id, 17);
  EXPECT_EQ(server.store().top(board::Board::achievements, 10).at(0).score, 9);

  auto kills = c->board("board-kills");
  ASSERT_TRUE(kills);
  ASSERT_EQ(kills->top.size(), 1u);
  EXPECT_TRUE(kills->top[0].me);
  EXPECT_EQ(kills->top[0].tag, c->tag());
  ASSERT_EQ(kills->around.size(), 1u);

  // The player's secret is kept for the owner alone, and nowhere else in the data folder.
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "board_player.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(read(dir_ / "board_player.json").find("\"token\""), std::string::npos);
  EXPECT_EQ(read(dir_ / "board_queue.json"), "{}");
}

// A refresh asked for while a post is on its way is served by that same round; the sender must
// still come to rest, or the board a player opens never says it is up to date; and at rest it
// shows rows read after its last post, not before it.
TEST_F(BoardClientTest, EveryRoundOfPostsAndRefreshesComesToRest) {
  LocalServer server(port_, dir_ / "server.sqlite");
  auto c = client();
  ASSERT_TRUE(c->wait_idle(5000));
  int stuck = 0, stale = 0;
  for (int round = 1; round <= 40; ++round) {
    c->post("board-kills", 1000 + round, 17);
    // A second thread asks at the same time, as the leaderboard view does.
    std::thread viewer([&] { c->refresh(); });
    c->refresh();
    viewer.join();
    if (!c->wait_idle(2000)) ++stuck;
    // At rest, the rows it shows were read after its last post went out.
    auto kills = c->board("board-kills");
    if (!kills || kills->top.empty() || kills->top[0].score != 1000 + round) ++stale;
  }
  EXPECT_EQ(stuck, 0) << "rounds whose sender never came to rest";
  EXPECT_EQ(stale, 0) << "rounds that came to rest showing rows read before their post";
  EXPECT_EQ(server.store().top(board::Board::kills, 1).at(0).score, 1040);
  EXPECT_EQ(c->queued(), 0u);
}

// A post that comes while a round is under way (here a new player's first, registering) is
// sent by a later round, and the boards are read again after it: at rest, the new score shows.
TEST_F(BoardClientTest, APostDuringARoundIsReadBackAfterItIsSent) {
  LocalServer server(port_, dir_ / "server.sqlite");
  int stale = 0;
  for (int start = 1; start <= 20; ++start) {
    fs::create_directories(dir_ / std::to_string(start));
    auto c = client_in(dir_ / std::to_string(start));  // registers in its first round
    // The post lands at another point of that round each time.
    std::this_thread::sleep_for(std::chrono::microseconds(150 * start));
    c->post("board-kills", 100 + start, 17);
    ASSERT_TRUE(c->wait_idle(5000));
    auto kills = c->board("board-kills");
    if (!kills || kills->top.empty() || kills->top[0].score != 100 + start) ++stale;
  }
  EXPECT_EQ(stale, 0) << "starts that came to rest showing rows read before their post";
}

TEST_F(BoardClientTest, QueuesOnDiskWhileTheServerIsAwayAndSendsOnceItIsBack) {
  {
    auto c = client();
    c->post("board-kills", 40, 3);
    c->post("board-kills", 30, 3);  // the best waiting post is what goes out
    EXPECT_TRUE(c->wait_idle(3000));
    EXPECT_FALSE(c->online());
    EXPECT_EQ(c->queued(), 1u);
  }  // the game ends while the server is still away
  EXPECT_NE(read(dir_ / "board_queue.json").find("40"), std::string::npos);

  auto c = client();  // the next start
  LocalServer server(port_, dir_ / "server.sqlite");
  ASSERT_TRUE(eventually([&] { return c->queued() == 0 && c->online(); }));
  auto top = server.store().top(board::Board::kills, 10);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].score, 40);
  EXPECT_EQ(top[0].name_id, 3);
}

TEST_F(BoardClientTest, AServerThatForgotThePlayerSaysSoAndGetsANewOneOnlyWhenAsked) {
  auto c = client();
  {
    LocalServer first(port_, dir_ / "first.sqlite");
    c->post("board-honor", 10, 1);
    ASSERT_TRUE(c->wait_idle(5000));
  }
  const std::string old_player = read(dir_ / "board_player.json");
  LocalServer second(port_, dir_ / "second.sqlite");  // a fresh store: the token is unknown
  c->post("board-honor", 20, 1);
  ASSERT_TRUE(eventually([&] { return c->forgotten(); }));
  // Nothing changes behind the player's back: the identity and the waiting post are kept.
  ASSERT_TRUE(c->wait_idle(2000));
  EXPECT_FALSE(c->online());
  EXPECT_EQ(c->queued(), 1u);
  EXPECT_EQ(read(dir_ / "board_player.json"), old_player);
  EXPECT_TRUE(second.store().top(board::Board::honor, 1).empty());

  c->register_again();  // the player chose a new identity
  ASSERT_TRUE(eventually(
      [&] { return c->queued() == 0 && !second.store().top(board::Board::honor, 1).empty(); }));
  EXPECT_FALSE(c->forgotten());
  EXPECT_EQ(second.store().top(board::Board::honor, 1)[0].score, 20);
  EXPECT_NE(read(dir_ / "board_player.json"), old_player);
  EXPECT_EQ(read(dir_ / "board_player.json.forgotten"), old_player);
}

}  // namespace
