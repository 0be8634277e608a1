// One suite for every store: the embedded SQLite file and a real Redis on loopback.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "api.h"
#include "redis_process.h"
#include "redis_storage.h"
#include "sqlite_storage.h"
#include "tokens.h"

namespace board {
namespace {

using testing::RedisCluster;
using testing::RedisProcess;

// The server starts at the first call, is shared by the tests that ask for it and stops when the
// program exits. Its keys are not flushed between tests, so each test needs its own key prefix.
// Null means not installed or not answering, and callers skip.
RedisProcess* shared_redis() {
  static std::unique_ptr<RedisProcess> redis =
      testing::redis_installed() ? std::make_unique<RedisProcess>() : nullptr;
  return redis && redis->ready() ? redis.get() : nullptr;
}

// Started once because joining the nodes takes time. Unlike ready(), ok() does not ask again: it
// gives the state found while the cluster was starting.
RedisCluster* shared_cluster() {
  static std::unique_ptr<RedisCluster> cluster =
      testing::redis_installed() ? std::make_unique<RedisCluster>() : nullptr;
  return cluster && cluster->ok() ? cluster.get() : nullptr;
}

// Every TEST_P runs once for each store name, against an empty store reached only through the
// Storage interface, so one set of expectations binds them all. When SetUp skips, the test body
// does not run but TearDown still does, with store_ null.
class StorageSuite : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    init_crypto();
    // The process id and the counter together give each test its own file or key prefix, which
    // keeps data of earlier tests on the shared servers out of sight.
    static int counter = 0;
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    if (GetParam() == "sqlite") {
      file_ = std::filesystem::temp_directory_path() / (name + ".sqlite");
      store_ = std::make_unique<SqliteStorage>(file_.string());
    } else if (GetParam() == "redis") {
      RedisProcess* redis = shared_redis();
      if (!redis) GTEST_SKIP() << "redis-server is not installed";
      store_ = std::make_unique<RedisStorage>("127.0.0.1", redis->port(), name + ":");
    } else {
      RedisCluster* cluster = shared_cluster();
      if (!cluster) GTEST_SKIP() << "no Redis Cluster could be started";
      // Any node will do: the client learns the rest.
      store_ = std::make_unique<RedisStorage>(
          "127.0.0.1", cluster->port(static_cast<std::size_t>(counter % 3)), name + ":");
    }
  }
  void TearDown() override {
    // The store is closed before its files are deleted. For the Redis stores file_ is empty, and
    // without the check the loop would try to remove files named just "-wal" and "-shm" in the
    // working directory.
    store_.reset();
    if (!file_.empty())
      for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
  }

  // Returns only the id. The token is dropped after hashing, so a test that has to present a token
  // builds its own Player.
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

  // A change in the case of one letter gives another hash, and the lookup takes no near match.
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

  // The result tells the best score kept, 10, not the 5 just sent. The name 9 sent along is
  // checked further down.
  auto lower = store_->post_score(Board::kills, a, 5, 9);
  EXPECT_EQ(lower.best, 10);
  EXPECT_FALSE(lower.improved);
  auto equal = store_->post_score(Board::kills, a, 10, std::nullopt);
  EXPECT_FALSE(equal.improved);

  // Redis sorted sets hold scores as doubles, so the largest accepted value is where lost digits
  // would show.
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
  // After the first four posts the order is c 150, a 100, b 100, d 50: a stands before b only
  // because it got to 100 earlier.
  std::string a = player(), b = player(), c = player(), d = player();
  store_->post_score(Board::honor, a, 100, std::nullopt);
  store_->post_score(Board::honor, b, 100, std::nullopt);
  store_->post_score(Board::honor, c, 150, std::nullopt);
  EXPECT_EQ(store_->post_score(Board::honor, d, 50, std::nullopt).rank, 4);
  // Posting the same score again does not move a player back in the queue.
  EXPECT_EQ(store_->post_score(Board::honor, a, 100, std::nullopt).rank, 2);
  // 90 is below b's best, so the rank returned belongs to the 100 it keeps: third, behind c and a.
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
  // Scores run from 40 down to 32, so players[i] has rank i + 1.
  for (int i = 0; i < 9; ++i) {
    players.push_back(player());
    store_->post_score(Board::achievements, players.back(), 40 - i, std::nullopt);
  }
  // Two rows on each side of index 4 are indices 2 to 6, ranks 3 to 7. The end iterator at 7 is
  // exclusive.
  auto middle = store_->around(Board::achievements, players[4], 2);
  EXPECT_EQ(ids(middle), (std::vector<std::string>(players.begin() + 2, players.begin() + 7)));
  EXPECT_EQ(middle.front().rank, 3);
  EXPECT_EQ(middle.back().rank, 7);

  // Nothing stands above the first player, and the missing rows are not made up from below: the
  // result is the player and three more, four rows in all.
  auto at_top = store_->around(Board::achievements, players[0], 3);
  EXPECT_EQ(ids(at_top), (std::vector<std::string>(players.begin(), players.begin() + 4)));
  // A radius larger than the board is cut at both ends and gives the nine rows there are.
  auto at_bottom = store_->around(Board::achievements, players[8], 50);
  EXPECT_EQ(at_bottom.size(), 9u);
  EXPECT_EQ(at_bottom.back().rank, 9);

  EXPECT_TRUE(store_->around(Board::kills, players[0], 5).empty()) << "no score on that board";
  EXPECT_TRUE(store_->around(Board::achievements, player(), 5).empty());
}

TEST_P(StorageSuite, AScoreOfAnUnknownPlayerIsRefused) {
  // The post throws instead of creating an identity, and the empty board afterwards shows that no
  // row was left behind.
  EXPECT_THROW(store_->post_score(Board::kills, new_player_id(), 1, std::nullopt), StorageError);
  EXPECT_TRUE(store_->top(Board::kills, 10).empty());
}

TEST_P(StorageSuite, ConcurrentPostsKeepTheBestAndAConsistentOrder) {
  constexpr int kThreads = 8, kPosts = 40;
  std::vector<std::string> players;
  // The <= makes nine players for eight threads; the last one is shared by them all.
  for (int i = 0; i <= kThreads; ++i) players.push_back(player());
  const std::string shared = players.back();
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // Every thread posts for its own player and for the shared one.
        const std::int64_t score = (t + 1) * 1000 + i;
        // Thread t posts rising scores from (t + 1) * 1000 to 39 above that, and no other thread
        // posts for this player. Each post is therefore a new best and must come back unchanged,
        // whatever the other threads do meanwhile.
        auto mine = store_->post_score(Board::kills, players[std::size_t(t)], score, std::nullopt);
        if (mine.best != score) ++failures;
        // i * 8 + t gives every post for the shared player a different score, from 0 to 39 * 8 + 7
        // = 319. Whatever order the threads run in, 319 must win, and it stays below the lowest of
        // the other bests, 1039.
        store_->post_score(Board::kills, shared, i * kThreads + t, std::nullopt);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  auto rows = store_->top(Board::kills, 100);
  ASSERT_EQ(rows.size(), std::size_t(kThreads) + 1);
  // The bests are 8039, 7039 and so on down to 1039, then 319, so the order is strict with no
  // ties.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_GT(rows[i].score, rows[i + 1].score);
  EXPECT_EQ(rows.back().player_id, shared);
  EXPECT_EQ(rows.back().score, (kPosts - 1) * kThreads + kThreads - 1);
}

TEST_P(StorageSuite, RemovingAPlayerOrARowLeavesTheOthersInPlace) {
  std::string a = player(), b = player(), c = player();
  for (auto [who, score] : {std::pair{a, 30}, {b, 20}, {c, 10}}) {
    store_->post_score(Board::kills, who, score, std::nullopt);
    store_->post_score(Board::honor, who, score, std::nullopt);
  }
  // remove_row takes the player off one board only; b moves up to rank 1 there, while honor still
  // has three rows.
  EXPECT_TRUE(store_->remove_row(Board::kills, a));
  EXPECT_FALSE(store_->remove_row(Board::kills, a)) << "already gone";
  EXPECT_EQ(ids(store_->top(Board::kills, 10)), (std::vector<std::string>{b, c}));
  EXPECT_EQ(store_->top(Board::kills, 10)[0].rank, 1);
  EXPECT_EQ(store_->top(Board::honor, 10).size(), 3u) << "other boards keep the row";
  EXPECT_TRUE(store_->player_by_id(a)) << "the identity stays";

  // Removing the player clears its rows from both boards as well as the identity.
  EXPECT_TRUE(store_->remove_player(b));
  EXPECT_FALSE(store_->remove_player(b));
  EXPECT_FALSE(store_->player_by_id(b));
  EXPECT_EQ(ids(store_->top(Board::kills, 10)), (std::vector<std::string>{c}));
  EXPECT_EQ(ids(store_->top(Board::honor, 10)), (std::vector<std::string>{a, c}));
  // With b gone, honor holds a with 30 and c with 10. Posting the same 10 again improves nothing
  // but reports the new rank, 2 instead of 3.
  EXPECT_EQ(store_->post_score(Board::honor, c, 10, std::nullopt).rank, 2);
}

TEST_P(StorageSuite, APostInOneCallNeedsTheTokenTheIdentityConfirmed) {
  using Outcome = CheckedPost::Outcome;
  Player p{new_player_id(), new_tag(), 1, hash_token(new_token())};
  ASSERT_TRUE(store_->create_player(p));
  // By default the rate is 0, which turns the limit off, so the earlier calls use up nothing. The
  // last argument, 2, is the burst.
  auto checked = [&](const TokenHash& hash, std::int64_t score, std::optional<int> name = {},
                     double rate = 0) {
    return store_->post_checked(Board::kills, p.id, hash, score, name, rate, 2);
  };
  // A row from before the boards kept copies of the digests: the identity decides once.
  store_->post_score(Board::kills, p.id, 10, std::nullopt);
  // The hash is the right one and the answer is still unsure. So unsure is no refusal: it means
  // the score was not written and the identity has to be asked.
  EXPECT_EQ(checked(p.token_hash, 20).outcome, Outcome::unsure);
  if (GetParam() == "sqlite") return;  // no one-call path: every post goes the usual way
  EXPECT_EQ(store_->top(Board::kills, 1)[0].score, 10) << "nothing written when unsure";

  TokenHash forged = hash_token(new_token());
  // The forged 50 would beat the 40 posted next, so finding 40 on the board later proves it was
  // not written.
  EXPECT_EQ(checked(forged, 50).outcome, Outcome::unsure);
  CheckedPost done = checked(p.token_hash, 40);
  ASSERT_EQ(done.outcome, Outcome::posted);
  EXPECT_EQ(done.result.best, 40);
  EXPECT_EQ(done.result.rank, 1);
  EXPECT_TRUE(done.result.improved);
  // `posted` means accepted, not improved: 30 is below the best of 40, which stays.
  EXPECT_EQ(checked(p.token_hash, 30, 1).outcome, Outcome::posted) << "the name it has";
  EXPECT_EQ(store_->top(Board::kills, 1)[0].score, 40) << "not the forgery";
  // The score of 35 changes nothing, but the new name reaches both the board row and the player
  // record.
  EXPECT_EQ(checked(p.token_hash, 35, 7).outcome, Outcome::posted) << "a rename";
  EXPECT_EQ(store_->top(Board::kills, 1)[0].name_id, 7);
  EXPECT_EQ(store_->player_by_id(p.id)->name_id, 7) << "the identity follows";

  // The bucket is taken from only once the token holds.
  EXPECT_EQ(checked(forged, 1, {}, 0.01).outcome, Outcome::unsure);
  EXPECT_EQ(checked(p.token_hash, 1, {}, 0.01).outcome, Outcome::posted);
  EXPECT_EQ(checked(p.token_hash, 1, {}, 0.01).outcome, Outcome::posted);
  CheckedPost limited = checked(p.token_hash, 99, {}, 0.01);
  EXPECT_EQ(limited.outcome, Outcome::limited);
  EXPECT_GE(limited.wait, 1);
  // The limited post carried 99, and the best is still 40: a limited call writes no score.
  EXPECT_EQ(store_->top(Board::kills, 1)[0].score, 40);

  ASSERT_TRUE(store_->remove_player(p.id));
  // The hash that was accepted before no longer is, so removing a player also ends the one-call
  // path for its token.
  EXPECT_EQ(checked(p.token_hash, 70).outcome, Outcome::unsure) << "a removed player";
  EXPECT_TRUE(store_->top(Board::kills, 1).empty());
}

TEST_P(StorageSuite, OffendersAddUpAndTheMostRefusedComeFirst) {
  // The two calls overlap in one address, whose counts add up to 5 + 2 = 7 refused and 0 + 1 = 1
  // created. The order follows refused alone, 7, 1, 0; by created, 1, 7, 3, it would differ.
  store_->add_offenses({{"192.0.2.1", 5, 0}, {"2001:db8::/64", 1, 7}});
  store_->add_offenses({{"192.0.2.1", 2, 1}, {"198.51.100.2", 0, 3}});
  auto list = store_->offenders(10);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].address, "192.0.2.1");
  EXPECT_EQ(list[0].refused, 7);
  EXPECT_EQ(list[0].created, 1);
  EXPECT_EQ(list[1].address, "2001:db8::/64");
  EXPECT_EQ(list[1].created, 7);
  EXPECT_EQ(list[2].address, "198.51.100.2");
  EXPECT_EQ(store_->offenders(1).size(), 1u);
}

// The generator puts the store's name at the end of each test name, so a failure shows which store
// it came from.
INSTANTIATE_TEST_SUITE_P(Stores, StorageSuite, ::testing::Values("sqlite", "redis", "cluster"),
                         [](const auto& param) { return param.param; });

// Ranks on SQLite come from counted blocks: with blocks of a few rows, a few hundred posts
// split, merge and empty them many times over. Every rank is checked against a plain sort.
TEST(SqliteRanks, BlockedRanksAgreeWithCountingEveryRowThroughSplitsMergesAndReopening) {
  init_crypto();
  auto file =
      std::filesystem::temp_directory_path() / ("ranks" + std::to_string(getpid()) + ".sqlite");
  // `order` is the running number of the post that set this score. Among equal scores the smaller
  // number ranks higher.
  struct Entry {
    std::int64_t score;
    int order;
  };
  std::map<std::string, Entry> model;  // the board as it should be
  int order = 0;
  // Sorts the whole model anew at each call, higher scores first and then the earlier post. A
  // player's rank is its index here plus one.
  auto expected = [&] {
    std::vector<std::pair<std::string, Entry>> rows(model.begin(), model.end());
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
      return x.second.score != y.second.score ? x.second.score > y.second.score
                                              : x.second.order < y.second.order;
    });
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.first);
    return out;
  };
  std::vector<std::string> players;
  // The fixed seed repeats the same choice of players, removals and scores in each run, so a
  // failing step number can be reached again.
  std::mt19937 random(7);
  {
    // The last argument is the block size, here 3 rows, while the board can grow to 60.
    SqliteStorage store(file.string(), false, 2, 3);
    for (int i = 0; i < 60; ++i) {
      Player p{new_player_id(), new_tag(), 1, hash_token(new_token())};
      ASSERT_TRUE(store.create_player(p));
      players.push_back(p.id);
    }
    for (int step = 0; step < 600; ++step) {
      const std::string& who = players[random() % players.size()];
      if (random() % 10 == 0) {
        // erase returns 1 only if the model had the row, so this also checks that removing a
        // player who is not on the board gives false.
        EXPECT_EQ(store.remove_row(Board::kills, who), model.erase(who) == 1);
        continue;
      }
      // Scores fall between 0 and 24 for up to 60 players, so many places are decided by the order
      // of posts alone.
      std::int64_t score = random() % 25;  // many ties
      auto r = store.post_score(Board::kills, who, score, std::nullopt);
      auto it = model.find(who);
      // Only a first or strictly higher score takes a new order number. An equal one must leave
      // the player's place among the ties alone, or the model and the store would drift apart.
      if (it == model.end() || score > it->second.score) model[who] = {score, ++order};
      auto want = expected();
      auto at = std::find(want.begin(), want.end(), who) - want.begin() + 1;
      ASSERT_EQ(r.rank, at) << "step " << step;
      if (step % 25 == 0) {
        auto near = store.around(Board::kills, who, 4);
        // `at` counts from 1, while first and last are indices from 0 with last exclusive. For
        // rank 10 on a long board they are 5 and 14, which are ranks 6 to 14; for rank 3 first is
        // cut to 0, which gives ranks 1 to 7.
        auto first = std::max<std::ptrdiff_t>(0, at - 1 - 4);
        auto last = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(want.size()), at + 4);
        std::vector<std::string> got;
        for (auto& row : near) got.push_back(row.player_id);
        ASSERT_EQ(got, std::vector<std::string>(want.begin() + first, want.begin() + last))
            << "step " << step;
        for (std::size_t i = 0; i < near.size(); ++i)
          ASSERT_EQ(near[i].rank, first + std::int64_t(i) + 1);
      }
    }
  }
  // A file whose blocks are lost (or written by a server before them) gets them counted anew.
  for (std::int64_t block : {1024, 3}) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &raw), SQLITE_OK);
    // The store was closed by the end of its scope, so this connection has the file to itself.
    // Deleting every block with an even number leaves gaps while the rows stay complete. The
    // second pass damages the file again before opening it with the other size.
    sqlite3_exec(raw, "DELETE FROM rank_blocks WHERE seq % 2 = 0", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    SqliteStorage store(file.string(), false, 2, block);
    auto want = expected();
    // Every seventh place is probed. With a radius of 1 up to three rows come back, so the
    // player's own row is looked up by id before its rank is compared.
    for (std::size_t i = 0; i < want.size(); i += 7) {
      auto rows = store.around(Board::kills, want[i], 1);
      auto me = std::find_if(rows.begin(), rows.end(),
                             [&](const Row& row) { return row.player_id == want[i]; });
      ASSERT_NE(me, rows.end());
      EXPECT_EQ(me->rank, std::int64_t(i) + 1);
    }
  }
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

TEST(SqliteRanks, ReadsDoNotWaitForAWriteInProgress) {
  init_crypto();
  auto file =
      std::filesystem::temp_directory_path() / ("readers" + std::to_string(getpid()) + ".sqlite");
  SqliteStorage store(file.string());
  Player p{new_player_id(), new_tag(), 1, hash_token(new_token())};
  ASSERT_TRUE(store.create_player(p));
  store.post_score(Board::kills, p.id, 5, std::nullopt);
  {
    // Another writer holds the file's write lock; the store's readers still answer.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the update leaves an uncommitted change
    // behind it. All of this runs on one thread, so a read that waited for the lock could not be
    // freed by the ROLLBACK further down.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE players SET name_id = 2", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(store.top(Board::kills, 10).size(), 1u);
    EXPECT_EQ(store.around(Board::kills, p.id, 5).size(), 1u);
    EXPECT_TRUE(store.player_by_token(p.token_hash));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

TEST(RedisStorage, BoardsKeptInTheLayoutBeforeClusterSupportAreMovedAtStart) {
  RedisProcess* redis = shared_redis();
  if (!redis) GTEST_SKIP() << "redis-server is not installed";
  init_crypto();
  redisContext* c = redisConnect("127.0.0.1", redis->port());
  ASSERT_TRUE(c && !c->err);
  // Sends one command over the raw connection, beside the store, and drops the reply. Lengths go
  // with the pointers, so an argument may hold any bytes.
  auto run = [&](std::vector<std::string> args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (auto& a : args) argv.push_back(a.data()), lens.push_back(a.size());
    freeReplyObject(redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
  };
  // One player with a row, as the older server wrote them.
  TokenHash hash = hash_token("old token");
  // The 64 characters make room for the hex digits of a 32-byte digest. The call is given one more
  // byte for the closing zero, which lands on the terminator the string already has.
  std::string hex(64, '0');
  sodium_bin2hex(hex.data(), hex.size() + 1, hash.data(), hash.size());
  const std::string id = new_player_id();
  // The same member string goes into the sorted set and into the hash that finds it by player id,
  // so the two must match exactly.
  const std::string member = "9007199254740991:" + id;
  run({"HSET", "old:player:" + id, "token", hex, "name", "12", "tag", "ABCD"});
  run({"SET", "old:token:" + hex, id});
  run({"ZADD", "old:board:kills", "77", member});
  run({"HSET", "old:member:kills", id, member});
  run({"SET", "old:seq", "1"});
  redisFree(c);

  // The prefix has to be the one used in the keys above, or the store would find nothing to move.
  RedisStorage store("127.0.0.1", redis->port(), "old:");
  store.migrate();
  store.migrate();  // a second start finds nothing to move
  auto rows = store.top(Board::kills, 10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].player_id, id);
  EXPECT_EQ(rows[0].score, 77);
  // Name and tag were written only to the player's hash, not to the board, so seeing them here
  // shows that the row and its player are still joined after the move.
  EXPECT_EQ(rows[0].name_id, 12);
  EXPECT_EQ(rows[0].tag, "ABCD");
  ASSERT_TRUE(store.player_by_token(hash));
  Player other{new_player_id(), new_tag(), 1, hash_token("new")};
  ASSERT_TRUE(store.create_player(other));
  // 78 goes above the moved 77, which then drops to rank 2: the old row takes part in ranking and
  // in around() like a new one.
  EXPECT_EQ(store.post_score(Board::kills, other.id, 78, std::nullopt).rank, 1);
  EXPECT_EQ(store.around(Board::kills, id, 1).back().rank, 2);
}

TEST(RedisStorage, AStoreThatCannotBeReachedIsUnhealthyAndRefusesWithAStorageError) {
  init_crypto();
  // Nothing listens on this port, yet constructing the store does not throw. The failure shows at
  // use: healthy() reports it as false, while a read throws.
  RedisStorage store("127.0.0.1", testing::free_loopback_port(), "x:", 2);
  EXPECT_FALSE(store.healthy());
  EXPECT_THROW(store.top(Board::kills, 10), StorageError);
}

}  // namespace
}  // namespace board
