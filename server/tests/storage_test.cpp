// One suite for every store: the embedded SQLite file and a real Redis on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "api.h"
#include "redis_process.h"
#include "redis_storage.h"
#include "sqlite_storage.h"
#include "tokens.h"

namespace board {
namespace {

using testing::RedisProcess;

RedisProcess* shared_redis() {
  static std::unique_ptr<RedisProcess> redis =
      testing::redis_installed() ? std::make_unique<RedisProcess>() : nullptr;
  return redis && redis->ready() ? redis.get() : nullptr;
}

class StorageSuite : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    init_crypto();
    static int counter = 0;
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    if (GetParam() == "sqlite") {
      file_ = std::filesystem::temp_directory_path() / (name + ".sqlite");
      store_ = std::make_unique<SqliteStorage>(file_.string());
    } else {
      RedisProcess* redis = shared_redis();
      if (!redis) GTEST_SKIP() << "redis-server is not installed";
      store_ = std::make_unique<RedisStorage>("127.0.0.1", redis->port(), name + ":");
    }
  }
  void TearDown() override {
    store_.reset();
    if (!file_.empty())
      for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
  }

  std::string player(int name_id = 1) {
    Player p{new_player_id(), new_tag(), name_id, hash_token(new_token())};
    EXPECT_TRUE(store_->create_player(p));
    return p.id;
  }
  std::vector<std::string> ids(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.player_id);
    return out;
  }

  std::filesystem::path file_;
  std::unique_ptr<Storage> store_;
};

TEST_P(StorageSuite, PlayersAreFoundByIdAndByTokenHashOnly) {
  Player p{new_player_id(), "K7QF", 17, hash_token("secret")};
  ASSERT_TRUE(store_->create_player(p));
  EXPECT_FALSE(store_->create_player(p)) << "an id is given once";

  auto by_id = store_->player_by_id(p.id);
  ASSERT_TRUE(by_id);
  EXPECT_EQ(by_id->tag, "K7QF");
  EXPECT_EQ(by_id->name_id, 17);
  EXPECT_TRUE(same_hash(by_id->token_hash, p.token_hash));
  auto by_token = store_->player_by_token(hash_token("secret"));
  ASSERT_TRUE(by_token);
  EXPECT_EQ(by_token->id, p.id);

  EXPECT_FALSE(store_->player_by_token(hash_token("secreT")));
  EXPECT_FALSE(store_->player_by_id(new_player_id()));
  EXPECT_TRUE(store_->healthy());
}

TEST_P(StorageSuite, KeepsEachPlayersBestAndTheLastName) {
  std::string a = player(3);
  auto first = store_->post_score(Board::kills, a, 10, std::nullopt);
  EXPECT_EQ(first.best, 10);
  EXPECT_EQ(first.rank, 1);
  EXPECT_TRUE(first.improved);

  auto lower = store_->post_score(Board::kills, a, 5, 9);
  EXPECT_EQ(lower.best, 10);
  EXPECT_FALSE(lower.improved);
  auto equal = store_->post_score(Board::kills, a, 10, std::nullopt);
  EXPECT_FALSE(equal.improved);

  auto higher = store_->post_score(Board::kills, a, kLargestWhole, std::nullopt);
  EXPECT_TRUE(higher.improved);
  EXPECT_EQ(higher.best, kLargestWhole) << "the largest score comes back exactly";

  auto rows = store_->top(Board::kills, 10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].score, kLargestWhole);
  EXPECT_EQ(rows[0].name_id, 9) << "a name sent with a lower score still becomes the name";
  EXPECT_TRUE(store_->top(Board::honor, 10).empty()) << "boards are separate";
}

TEST_P(StorageSuite, EqualScoresRankWhoReachedThemFirst) {
  std::string a = player(), b = player(), c = player(), d = player();
  store_->post_score(Board::honor, a, 100, std::nullopt);
  store_->post_score(Board::honor, b, 100, std::nullopt);
  store_->post_score(Board::honor, c, 150, std::nullopt);
  EXPECT_EQ(store_->post_score(Board::honor, d, 50, std::nullopt).rank, 4);
  // Posting the same score again does not move a player back in the queue.
  EXPECT_EQ(store_->post_score(Board::honor, a, 100, std::nullopt).rank, 2);
  EXPECT_EQ(store_->post_score(Board::honor, b, 90, std::nullopt).rank, 3);

  auto rows = store_->top(Board::honor, 10);
  EXPECT_EQ(ids(rows), (std::vector<std::string>{c, a, b, d}));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].rank, std::int64_t(i) + 1);

  // d reaches 100 last: below a and b, above nobody else.
  EXPECT_EQ(store_->post_score(Board::honor, d, 100, std::nullopt).rank, 4);
  EXPECT_EQ(ids(store_->top(Board::honor, 2)), (std::vector<std::string>{c, a}));
}

TEST_P(StorageSuite, AroundGivesTheRowsAboveAndBelowWithinTheBoard) {
  std::vector<std::string> players;
  for (int i = 0; i < 9; ++i) {
    players.push_back(player());
    store_->post_score(Board::achievements, players.back(), 40 - i, std::nullopt);
  }
  auto middle = store_->around(Board::achievements, players[4], 2);
  EXPECT_EQ(ids(middle), (std::vector<std::string>(players.begin() + 2, players.begin() + 7)));
  EXPECT_EQ(middle.front().rank, 3);
  EXPECT_EQ(middle.back().rank, 7);

  auto at_top = store_->around(Board::achievements, players[0], 3);
  EXPECT_EQ(ids(at_top), (std::vector<std::string>(players.begin(), players.begin() + 4)));
  auto at_bottom = store_->around(Board::achievements, players[8], 50);
  EXPECT_EQ(at_bottom.size(), 9u);
  EXPECT_EQ(at_bottom.back().rank, 9);

  EXPECT_TRUE(store_->around(Board::kills, players[0], 5).empty()) << "no score on that board";
  EXPECT_TRUE(store_->around(Board::achievements, player(), 5).empty());
}

TEST_P(StorageSuite, AScoreOfAnUnknownPlayerIsRefused) {
  EXPECT_THROW(store_->post_score(Board::kills, new_player_id(), 1, std::nullopt), StorageError);
  EXPECT_TRUE(store_->top(Board::kills, 10).empty());
}

TEST_P(StorageSuite, ConcurrentPostsKeepTheBestAndAConsistentOrder) {
  constexpr int kThreads = 8, kPosts = 40;
  std::vector<std::string> players;
  for (int i = 0; i <= kThreads; ++i) players.push_back(player());
  const std::string shared = players.back();
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // Every thread posts for its own player and for the shared one.
        const std::int64_t score = (t + 1) * 1000 + i;
        auto mine = store_->post_score(Board::kills, players[std::size_t(t)], score, std::nullopt);
        if (mine.best != score) ++failures;
        store_->post_score(Board::kills, shared, i * kThreads + t, std::nullopt);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  auto rows = store_->top(Board::kills, 100);
  ASSERT_EQ(rows.size(), std::size_t(kThreads) + 1);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_GT(rows[i].score, rows[i + 1].score);
  EXPECT_EQ(rows.back().player_id, shared);
  EXPECT_EQ(rows.back().score, (kPosts - 1) * kThreads + kThreads - 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, StorageSuite, ::testing::Values("sqlite", "redis"),
                         [](const auto& param) { return param.param; });

TEST(RedisStorage, AStoreThatCannotBeReachedIsUnhealthyAndRefusesWithAStorageError) {
  init_crypto();
  RedisStorage store("127.0.0.1", testing::free_loopback_port(), "x:", 2);
  EXPECT_FALSE(store.healthy());
  EXPECT_THROW(store.top(Board::kills, 10), StorageError);
}

}  // namespace
}  // namespace board
