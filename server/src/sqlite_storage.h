#pragma once
// The embedded store: one SQLite file in WAL mode, nothing to set up.
#include <memory>
#include <mutex>
#include <string>

#include "storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace board {

class SqliteStorage final : public Storage {
 public:
  // `full_sync` also survives a power cut; without it a commit survives a killed process.
  explicit SqliteStorage(const std::string& file, bool full_sync = false);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  bool healthy() override;
  bool create_player(const Player& player) override;
  std::optional<Player> player_by_id(const std::string& id) override;
  std::optional<Player> player_by_token(const TokenHash& hash) override;
  PostResult post_score(Board board, const std::string& player_id, std::int64_t score,
                        std::optional<int> name_id) override;
  std::vector<Row> top(Board board, int limit) override;
  std::vector<Row> around(Board board, const std::string& player_id, int span) override;

 private:
  class Statement;
  void exec(const char* sql);
  std::vector<Row> rows_from(Board board, std::int64_t offset, std::int64_t count);
  std::optional<Player> read_player(Statement& st);

  sqlite3* db_ = nullptr;
  std::mutex mutex_;  // one connection, used by one request at a time
};

}  // namespace board
