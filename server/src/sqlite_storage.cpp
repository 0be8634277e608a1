#include "sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace board {

std::optional<Board> board_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kBoardNames.size(); ++i)
    if (name == kBoardNames[i]) return static_cast<Board>(i);
  return std::nullopt;
}

// A prepared statement that finalizes itself; errors become StorageError.
class SqliteStorage::Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, const std::string& s) {
    check(sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(st_, i, v));
    return *this;
  }
  Statement& bind(int i, const TokenHash& h) {
    check(sqlite3_bind_blob(st_, i, h.data(), static_cast<int>(h.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is ready.
  bool step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if (rc == SQLITE_CONSTRAINT) throw Constraint{};
    fail();
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
  std::string text(int col) {
    const auto* p = sqlite3_column_text(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
             : std::string();
  }
  TokenHash hash(int col) {
    TokenHash h{};
    if (sqlite3_column_bytes(st_, col) == static_cast<int>(h.size()))
      std::memcpy(h.data(), sqlite3_column_blob(st_, col), h.size());
    return h;
  }
  struct Constraint {};

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail();
  }
  [[noreturn]] void fail() { throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

SqliteStorage::SqliteStorage(const std::string& file, bool full_sync) {
  if (sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StorageError("sqlite: cannot open " + file + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec(full_sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  exec("PRAGMA foreign_keys=ON");
  exec(
      "CREATE TABLE IF NOT EXISTS players ("
      " id TEXT PRIMARY KEY, token_hash BLOB NOT NULL UNIQUE,"
      " tag TEXT NOT NULL, name_id INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS scores ("
      " board TEXT NOT NULL, player_id TEXT NOT NULL REFERENCES players(id),"
      " score INTEGER NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (board, player_id));"
      "CREATE INDEX IF NOT EXISTS scores_order ON scores (board, score DESC, seq ASC);"
      "CREATE TABLE IF NOT EXISTS counter (id INTEGER PRIMARY KEY CHECK (id = 1),"
      " seq INTEGER NOT NULL);"
      "INSERT OR IGNORE INTO counter VALUES (1, 0);");
}

SqliteStorage::~SqliteStorage() {
  sqlite3_close(db_);
}

void SqliteStorage::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw StorageError("sqlite: " + msg);
  }
}

bool SqliteStorage::healthy() {
  std::lock_guard lock(mutex_);
  try {
    Statement st(db_, "SELECT 1");
    return st.step();
  } catch (const StorageError&) {
    return false;
  }
}

bool SqliteStorage::create_player(const Player& p) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "INSERT INTO players (id, token_hash, tag, name_id) VALUES (?, ?, ?, ?)");
  st.bind(1, p.id).bind(2, p.token_hash).bind(3, p.tag).bind(4, std::int64_t{p.name_id});
  try {
    st.step();
  } catch (const Statement::Constraint&) {
    return false;
  }
  return true;
}

std::optional<Player> SqliteStorage::read_player(Statement& st) {
  if (!st.step()) return std::nullopt;
  Player p;
  p.id = st.text(0);
  p.token_hash = st.hash(1);
  p.tag = st.text(2);
  p.name_id = static_cast<int>(st.integer(3));
  return p;
}

std::optional<Player> SqliteStorage::player_by_id(const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "SELECT id, token_hash, tag, name_id FROM players WHERE id = ?");
  st.bind(1, id);
  return read_player(st);
}

std::optional<Player> SqliteStorage::player_by_token(const TokenHash& hash) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "SELECT id, token_hash, tag, name_id FROM players WHERE token_hash = ?");
  st.bind(1, hash);
  return read_player(st);
}

PostResult SqliteStorage::post_score(Board board, const std::string& player_id, std::int64_t score,
                                     std::optional<int> name_id) {
  std::lock_guard lock(mutex_);
  const std::string b = board_name(board);
  exec("BEGIN IMMEDIATE");
  try {
    if (name_id) {
      Statement st(db_, "UPDATE players SET name_id = ? WHERE id = ?");
      st.bind(1, std::int64_t{*name_id}).bind(2, player_id).step();
    }
    std::optional<std::int64_t> best, seq;
    {
      Statement st(db_, "SELECT score, seq FROM scores WHERE board = ? AND player_id = ?");
      st.bind(1, b).bind(2, player_id);
      if (st.step()) best = st.integer(0), seq = st.integer(1);
    }
    PostResult r;
    if (!best || score > *best) {
      Statement next(db_, "UPDATE counter SET seq = seq + 1 WHERE id = 1 RETURNING seq");
      next.step();
      seq = next.integer(0);
      Statement st(db_,
                   "INSERT INTO scores (board, player_id, score, seq) VALUES (?, ?, ?, ?)"
                   " ON CONFLICT (board, player_id) DO UPDATE SET score = excluded.score,"
                   " seq = excluded.seq");
      st.bind(1, b).bind(2, player_id).bind(3, score).bind(4, *seq);
      try {
        st.step();
      } catch (const Statement::Constraint&) {
        throw StorageError("sqlite: score for an unknown player");
      }
      best = score;
      r.improved = true;
    }
    r.best = *best;
    Statement rank(db_,
                   "SELECT COUNT(*) FROM scores WHERE board = ?1 AND"
                   " (score > ?2 OR (score = ?2 AND seq < ?3))");
    rank.bind(1, b).bind(2, *best).bind(3, *seq);
    rank.step();
    r.rank = rank.integer(0) + 1;
    exec("COMMIT");
    return r;
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<Row> SqliteStorage::rows_from(Board board, std::int64_t offset, std::int64_t count) {
  Statement st(db_,
               "SELECT s.player_id, p.name_id, p.tag, s.score FROM scores s"
               " JOIN players p ON p.id = s.player_id WHERE s.board = ?"
               " ORDER BY s.score DESC, s.seq ASC LIMIT ? OFFSET ?");
  st.bind(1, std::string(board_name(board))).bind(2, count).bind(3, offset);
  std::vector<Row> rows;
  while (st.step()) {
    Row r;
    r.rank = offset + static_cast<std::int64_t>(rows.size()) + 1;
    r.player_id = st.text(0);
    r.name_id = static_cast<int>(st.integer(1));
    r.tag = st.text(2);
    r.score = st.integer(3);
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<Row> SqliteStorage::top(Board board, int limit) {
  std::lock_guard lock(mutex_);
  return rows_from(board, 0, limit);
}

std::vector<Row> SqliteStorage::around(Board board, const std::string& player_id, int span) {
  std::lock_guard lock(mutex_);
  // One read transaction, so the rank and the rows come from the same moment.
  exec("BEGIN");
  try {
    Statement st(db_,
                 "SELECT (SELECT COUNT(*) FROM scores o WHERE o.board = s.board AND"
                 " (o.score > s.score OR (o.score = s.score AND o.seq < s.seq)))"
                 " FROM scores s WHERE s.board = ? AND s.player_id = ?");
    st.bind(1, std::string(board_name(board))).bind(2, player_id);
    std::vector<Row> rows;
    if (st.step()) {
      std::int64_t index = st.integer(0);  // 0-based
      std::int64_t first = std::max<std::int64_t>(0, index - span);
      rows = rows_from(board, first, index - first + span + 1);
    }
    exec("COMMIT");
    return rows;
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace board
