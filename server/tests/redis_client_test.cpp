// The Redis layer of its own: slots, the redirects of a cluster whose slots move, and the
// limits that every server process shares through it.
#include <gtest/gtest.h>

#include "redis_process.h"
#include "redis_storage.h"

namespace board {
namespace {

using testing::redis_answer;
using testing::RedisCluster;
using testing::RedisProcess;

TEST(RedisClient, KeySlotsFollowTheClusterRulesForHashTags) {
  struct Case {
    std::string key;
    std::uint16_t slot;
  };
  const std::vector<Case> cases = {
      {"123456789", 12739},          // the CRC16 check value
      {"foo", 12182},                //
      {"{foo}:anything", 12182},     // only the tag counts
      {"x{foo}y{bar}", 12182},       // the first tag
      {"{}foo", key_slot("{}foo")},  // an empty tag is no tag
  };
  for (const auto& c : cases) EXPECT_EQ(key_slot(c.key), c.slot) << c.key;
  EXPECT_NE(key_slot("{}foo"), key_slot("foo"));
  EXPECT_EQ(key_slot("foo{{bar}}"), key_slot("{bar"));
}

TEST(RedisClient, AScriptWhoseKeysSpanSlotsIsRefusedBeforeItIsSent) {
  RedisClient client("127.0.0.1", testing::free_loopback_port());  // nothing listens
  EXPECT_THROW(client.eval("return 1", {"{a}x", "{b}y"}, {}), std::logic_error);
}

// The slot of one key is moved from its node to another while the client works: first the
// importing node answers ASK for keys not yet moved, then every node answers MOVED.
TEST(RedisClient, FollowsAskAndMovedWhileASlotMigrates) {
  if (!testing::redis_installed()) GTEST_SKIP() << "redis-server is not installed";
  RedisCluster cluster;
  ASSERT_TRUE(cluster.ok());
  RedisClient client("127.0.0.1", cluster.port(0), 2);
  const std::string key = "{mig}old", fresh = "{mig}new";
  client.command({"SET", key, "1"}, key);
  EXPECT_TRUE(client.cluster());
  const auto slot = std::to_string(key_slot(key));

  // Which node serves the slot now, and which one it moves to.
  std::size_t from = 0;
  for (std::size_t i = 0; i < cluster.size(); ++i)
    if (redis_answer(cluster.port(i), {"GET", key}) == "1") from = i;
  std::size_t to = (from + 1) % cluster.size();
  std::string from_id = redis_answer(cluster.port(from), {"CLUSTER", "MYID"});
  std::string to_id = redis_answer(cluster.port(to), {"CLUSTER", "MYID"});
  ASSERT_EQ(redis_answer(cluster.port(to), {"CLUSTER", "SETSLOT", slot, "IMPORTING", from_id}),
            "OK");
  ASSERT_EQ(redis_answer(cluster.port(from), {"CLUSTER", "SETSLOT", slot, "MIGRATING", to_id}),
            "OK");

  auto before = client.redirects();
  client.command({"SET", fresh, "2"}, fresh);  // not on the old node: ASK
  EXPECT_GT(client.redirects(), before);
  EXPECT_EQ(client.command({"GET", key}, key)->str, std::string("1")) << "still on the old node";

  ASSERT_EQ(redis_answer(cluster.port(from), {"MIGRATE", "127.0.0.1",
                                              std::to_string(cluster.port(to)), key, "0", "5000"}),
            "OK");
  for (std::size_t i = 0; i < cluster.size(); ++i)
    redis_answer(cluster.port(i), {"CLUSTER", "SETSLOT", slot, "NODE", to_id});
  before = client.redirects();
  auto got = client.command({"GET", key}, key);  // the client still thinks the old node: MOVED
  ASSERT_EQ(got->type, REDIS_REPLY_STRING);
  EXPECT_EQ(std::string(got->str), "1");
  EXPECT_GT(client.redirects(), before);
  before = client.redirects();
  EXPECT_EQ(std::string(client.command({"GET", fresh}, fresh)->str), "2");
  EXPECT_EQ(client.redirects(), before) << "the new map is kept";
}

TEST(RedisLimits, ProcessesOnOneRedisShareTheirBuckets) {
  if (!testing::redis_installed()) GTEST_SKIP() << "redis-server is not installed";
  RedisProcess redis;
  ASSERT_TRUE(redis.ready());
  RedisClient one("127.0.0.1", redis.port()), two("127.0.0.1", redis.port());
  RedisLimits a(one, "lim:"), b(two, "lim:");
  Rate rate{0.01, 4};
  int passed = 0;
  for (int i = 0; i < 6; ++i) passed += (i % 2 ? a : b).take("n:192.0.2.1", rate) == 0;
  EXPECT_EQ(passed, 4) << "the burst is shared";
  EXPECT_GE(a.take("n:192.0.2.1", rate), 99) << "the wait until a token comes back";
  EXPECT_EQ(b.take("n:192.0.2.2", rate), 0) << "another address has its own";
  EXPECT_EQ(a.take("x", {0, 1}), 0) << "a rate of 0 is off";
}

}  // namespace
}  // namespace board
