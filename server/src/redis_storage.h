#pragma once
// The shared store: Redis sorted sets, so several server processes can serve one set of boards,
// on one Redis or a Redis Cluster. Every script names all its keys, and the keys of one script
// share a hash slot: the boards, their members, display names, copies of the token digests and
// the players' request buckets under the {boards} tag, so a post is one call; a player's
// identity under its own key, its token's key apart (each reached on its own step).
#include <memory>
#include <string>
#include <vector>

#include "rate_limit.h"
#include "redis_client.h"
#include "storage.h"

namespace board {

class RedisStorage final : public Storage {
 public:
  // `prefix` starts every key, so installations (or tests) can share one Redis.
  RedisStorage(std::string host, int port, std::string prefix = "virus:", int pool = 16);
  ~RedisStorage() override;
  RedisStorage(const RedisStorage&) = delete;
  RedisStorage& operator=(const RedisStorage&) = delete;

  // Moves boards kept in the layout before Cluster support to their keys of today. Run at
  // start; does nothing when there is nothing to move.
  void migrate();
  // Empty when every node keeps its data (AOF or RDB snapshots); else what is missing.
  std::string persistence_problem();

  bool healthy() override;
  bool create_player(const Player& player) override;
  std::optional<Player> player_by_id(const std::string& id) override;
  std::optional<Player> player_by_token(const TokenHash& hash) override;
  PostResult post_score(Board board, const std::string& player_id, std::int64_t score,
                        std::optional<int> name_id) override;
  CheckedPost post_checked(Board board, const std::string& player_id, const TokenHash& hash,
                           std::int64_t score, std::optional<int> name_id, double rate,
                           double burst) override;
  std::vector<Row> top(Board board, int limit) override;
  std::vector<Row> around(Board board, const std::string& player_id, int span) override;
  bool remove_player(const std::string& player_id) override;
  bool remove_row(Board board, const std::string& player_id) override;
  void add_offenses(const std::vector<Offender>& counts) override;
  std::vector<Offender> offenders(int limit) override;

  RedisClient& client() { return client_; }
  const std::string& prefix() const { return prefix_; }

 private:
  std::string key(std::string_view kind, std::string_view id) const;
  std::string boards_key(std::string_view kind, std::string_view board = {}) const;
  std::vector<std::string> rows_keys() const;  // every board's keys, for deleting rows
  std::vector<std::string> post_keys(const std::string& board) const;  // the post scripts' keys
  std::vector<Row> rows(Board board, const std::string& mode, int count,
                        const std::string& player_id);

  RedisClient client_;
  std::string prefix_;
};

// Buckets every server process shares, one key each, refilled by Redis's own clock.
class RedisLimits final : public Limits {
 public:
  RedisLimits(RedisClient& client, std::string prefix)
      : client_(client), prefix_(std::move(prefix)) {}
  int take(const std::string& key, Rate rate) override;

 private:
  RedisClient& client_;
  std::string prefix_;
};

}  // namespace board
