#pragma once
// The shared store: Redis sorted sets, so several server processes can serve one set of boards.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "storage.h"

struct redisContext;
struct redisReply;

namespace board {

class RedisStorage final : public Storage {
 public:
  // `prefix` starts every key, so installations (or tests) can share one Redis.
  RedisStorage(std::string host, int port, std::string prefix = "virus:", int pool = 16);
  ~RedisStorage() override;
  RedisStorage(const RedisStorage&) = delete;
  RedisStorage& operator=(const RedisStorage&) = delete;

  bool healthy() override;
  bool create_player(const Player& player) override;
  std::optional<Player> player_by_id(const std::string& id) override;
  std::optional<Player> player_by_token(const TokenHash& hash) override;
  PostResult post_score(Board board, const std::string& player_id, std::int64_t score,
                        std::optional<int> name_id) override;
  std::vector<Row> top(Board board, int limit) override;
  std::vector<Row> around(Board board, const std::string& player_id, int span) override;

 private:
  class Connection;
  class Lease;
  struct Script {
    const char* source;
    std::string sha;
  };
  Lease lease();
  std::string key(std::string_view kind, std::string_view id) const;
  std::vector<Row> rows(Board board, const std::string& mode, int count,
                        const std::string& player_id);

  std::string host_;
  int port_;
  std::string prefix_;
  std::size_t pool_size_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Connection*> idle_;
  std::size_t open_ = 0;
};

}  // namespace board
