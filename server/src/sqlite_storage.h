#pragma once
// The embedded store: one SQLite file in WAL mode, nothing to set up. Writes go through one
// connection; reads take connections of their own, so in WAL they never wait for a write.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage.h"

struct sqlite3;

namespace board {

class SqliteStorage final : public Storage {
 public:
  // `full_sync` also survives a power cut; without it a commit survives a killed process.
  // `block_rows` sizes the rank blocks (tests make them small to split and merge often).
  explicit SqliteStorage(const std::string& file, bool full_sync = false, int readers = 8,
                         std::int64_t block_rows = 1024);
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
  bool remove_player(const std::string& player_id) override;
  bool remove_row(Board board, const std::string& player_id) override;
  void add_offenses(const std::vector<Offender>& counts) override;
  std::vector<Offender> offenders(int limit) override;

  // A consistent copy of the whole file, taken while the server runs.
  void backup(const std::string& to);

  class Connection;

 private:
  class Reader;
  Reader reader();
  void rebuild_blocks_if_stale();

  std::string file_;
  std::unique_ptr<Connection> writer_;
  std::mutex write_mutex_;
  // Read connections; none for a ":memory:" file, which only the writer can see.
  std::size_t reader_limit_;
  std::size_t readers_open_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_readers_;
  std::mutex read_mutex_;
  std::condition_variable reader_freed_;
  // Copies the write-ahead log back into the file on a connection of its own, so no post
  // waits for a checkpoint (and its fsync) at the end of its commit.
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_wake_;
  bool stopping_ = false;
  std::thread checkpointer_;
};

}  // namespace board
