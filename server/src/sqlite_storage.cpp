/*
 * Keeps players, their best score on each board and a tally of offending addresses in SQLite, and
 * finds ranks without counting a whole board. Once constructed, the store writes through one
 * connection under write_mutex_, while reads borrow a pooled connection from reader(), or the
 * writer under that same mutex when the pool limit is zero. A change to a scores row is paired
 * with block_insert or block_remove in one transaction, because rank_of adds up the counts in
 * rank_blocks. The constructor creates the schema, checks those counts and then starts a
 * checkpoint thread, which the destructor joins.
 */
#include "sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

namespace board {

// The index in kBoardNames is cast straight to Board, so the enum and the array must keep the same
// order. The match is exact, case included.
std::optional<Board> board_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kBoardNames.size(); ++i)
    if (name == kBoardNames[i]) return static_cast<Board>(i);
  return std::nullopt;
}

namespace {
// Reads the connection's latest error, so it has to run before another call on that connection
// replaces the message.
[[noreturn]] void fail(sqlite3* db) {
  throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db));
}
}  // namespace

// One connection and its prepared statements, used by one thread at a time.
class SqliteStorage::Connection {
 public:
  Connection(const std::string& file, int flags) {
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must keep it to one
    // thread, by write_mutex_ or by borrowing it from the pool.
    if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      // A failed open can still hand back a handle. Its message is copied before the close frees
      // it, and the close happens here because a throwing constructor never reaches the
      // destructor.
      std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      throw StorageError("sqlite: cannot open " + file + ": " + msg);
    }
    // Waits up to five seconds for a lock held by another connection before the call fails as
    // busy.
    sqlite3_busy_timeout(db, 5000);
  }
  ~Connection() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, st] : cache) sqlite3_finalize(st.stmt);
    sqlite3_close(db);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw StorageError("sqlite: " + msg);
    }
  }

  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    // True while a Statement holds stmt; a second user of the same text must not reset it midway.
    bool busy = false;
  };
  sqlite3* db = nullptr;
  std::int64_t block_rows = 1024;  // see the rank blocks below
  // Keyed by the text's address: every statement is a literal.
  std::unordered_map<const char*, Cached> cache;
};

namespace {

using Connection = SqliteStorage::Connection;

// A prepared statement borrowed from its connection's cache; errors become StorageError.
class Statement {
 public:
  Statement(Connection& c, const char* sql) : db_(c.db) {
    // References into an unordered_map survive a rehash, so cached_ stays valid while later
    // statements add entries.
    auto& slot = c.cache[sql];
    if (!slot.busy) {
      // The slot is prepared on first use. If that fails, stmt stays null and busy stays false, so
      // the next use simply tries again.
      if (!slot.stmt && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot.stmt,
                                           nullptr) != SQLITE_OK)
        fail(db_);
      slot.busy = true;
      cached_ = &slot;
      st_ = slot.stmt;
    } else if (sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr) != SQLITE_OK) {
      // A text already in use on this connection gets a statement of its own, which the destructor
      // finalizes instead of giving back.
      fail(db_);
    }
  }
  ~Statement() {
    if (cached_) {
      // The reset ends the statement's hold on its read or write, and clearing the bindings drops
      // the copied values, so the next borrower starts from nulls.
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
      cached_->busy = false;
    } else {
      sqlite3_finalize(st_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string, as in top(), may die
    // right after the bind.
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
    // Constraint is not a StorageError, so a caller that expects a duplicate or a missing parent
    // row can catch it apart from real failures.
    if (rc == SQLITE_CONSTRAINT) throw Constraint{};
    fail(db_);
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
  std::string text(int col) {
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its length. SQL NULL becomes an empty string.
    const auto* p = sqlite3_column_text(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
             : std::string();
  }
  TokenHash hash(int col) {
    TokenHash h{};
    // Copies only a blob of exactly the digest's size, so memcpy cannot read past a shorter one.
    if (sqlite3_column_bytes(st_, col) == static_cast<int>(h.size()))
      std::memcpy(h.data(), sqlite3_column_blob(st_, col), h.size());
    return h;
  }
  struct Constraint {};

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_);
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  Connection::Cached* cached_ = nullptr;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  Transaction(Connection& c, const char* begin) : c_(c) { c_.exec(begin); }
  ~Transaction() {
    // Errors are ignored here because a destructor may be running during another exception.
    if (!done_) sqlite3_exec(c_.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    c_.exec("COMMIT");
    // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

// Ranks without counting every row above: the rows of a board, in rank order, are cut into
// blocks, each named by its first row's (score, seq) and holding its row count. A rank is the
// counts of the blocks before the row's own plus the rows ahead of it inside that block, so it
// costs about N/B + 2*B steps (B = 1024), not N. A block past 2*B rows splits in two, a
// nearly empty one joins the block before it. An order-statistic tree would be O(log N) but
// needs a node per row and its upkeep in SQL on every write; at a million rows these few
// thousand index steps stay well under a millisecond and live in one plain table.
constexpr std::int64_t kTopScore = INT64_MAX;  // the first block's name, ahead of every row

// A place in rank order: higher score first, then lower seq. So (50, 3) stands before (50, 7), and
// both before (40, 1).
struct Key {
  std::int64_t score;
  std::int64_t seq;
};
struct Block {
  Key key;
  std::int64_t n;
};

// The block holding `k`: the last block name at or before it in rank order.
Block block_of(Connection& c, const std::string& b, Key k, bool strictly_before = false) {
  {
    // Looks first among blocks named with the same score. With names (90, 4) and (50, 10), the key
    // (50, 12) finds (50, 10) here, while (50, 7) finds nothing and falls through to (90, 4). The
    // strict form skips a block named exactly `k`, which yields its predecessor.
    Statement st(c, strictly_before
                        ? "SELECT score, seq, n FROM rank_blocks WHERE board = ? AND score = ?"
                          " AND seq < ? ORDER BY seq DESC LIMIT 1"
                        : "SELECT score, seq, n FROM rank_blocks WHERE board = ? AND score = ?"
                          " AND seq <= ? ORDER BY seq DESC LIMIT 1");
    st.bind(1, b).bind(2, k.score).bind(3, k.seq);
    if (st.step()) return {{st.integer(0), st.integer(1)}, st.integer(2)};
  }
  // The nearest higher score, and the last name within it. The first block's name stands before
  // every row, so an empty answer means that block is missing.
  Statement st(c,
               "SELECT score, seq, n FROM rank_blocks WHERE board = ? AND score > ?"
               " ORDER BY score ASC, seq DESC LIMIT 1");
  st.bind(1, b).bind(2, k.score);
  if (st.step()) return {{st.integer(0), st.integer(1)}, st.integer(2)};
  throw StorageError("sqlite: the rank blocks are damaged");
}

// The single number a statement answers, its parameters bound from ?2 on after the board.
template <typename... Args>
std::int64_t count(Connection& c, const char* sql, const std::string& b, Args... args) {
  Statement st(c, sql);
  st.bind(1, b);
  // The comma fold runs left to right, so the arguments land on ?2, ?3 and so on in the order
  // given.
  int i = 2;
  (st.bind(i++, std::int64_t{args}), ...);
  // The statements passed here are aggregates without GROUP BY, which give one row even over an
  // empty table.
  st.step();
  return st.integer(0);
}

// Rows r with from <= r < to in rank order, `to` inside the block named `from`.
std::int64_t rows_between(Connection& c, const std::string& b, Key from, Key to) {
  // When both keys share a score, a single seq range covers the gap; the three-part sum below
  // would count rows outside it.
  if (from.score == to.score)
    return count(c,
                 "SELECT COUNT(*) FROM scores WHERE board = ?1 AND score = ?2 AND seq >= ?3"
                 " AND seq < ?4",
                 b, from.score, from.seq, to.seq);
  // Adds the rest of from's score, all scores in between, and the start of to's score. From (90,
  // 4) to (50, 12) over rows (90, 4), (90, 9), (70, 2), (50, 8), (50, 12) that is 2 + 1 + 1 = 4,
  // the last row left out.
  return count(c, "SELECT COUNT(*) FROM scores WHERE board = ?1 AND score = ?2 AND seq >= ?3", b,
               from.score, from.seq) +
         count(c, "SELECT COUNT(*) FROM scores WHERE board = ?1 AND score < ?2 AND score > ?3", b,
               from.score, to.score) +
         count(c, "SELECT COUNT(*) FROM scores WHERE board = ?1 AND score = ?2 AND seq < ?3", b,
               to.score, to.seq);
}

// 1 for the first row.
std::int64_t rank_of(Connection& c, const std::string& b, Key k) {
  // Relies on the block counts being current, so post_score calls this after block_insert. If the
  // blocks ahead hold 1024 rows and 10 rows precede `k` in its own block, the rank is 1024 + 10 +
  // 1 = 1035.
  Block blk = block_of(c, b, k);
  std::int64_t before =
      count(c,
            "SELECT (SELECT COALESCE(SUM(n), 0) FROM rank_blocks WHERE board = ?1 AND score > ?2)"
            " + (SELECT COALESCE(SUM(n), 0) FROM rank_blocks WHERE board = ?1 AND score = ?2"
            " AND seq < ?3)",
            b, blk.key.score, blk.key.seq);
  return before + rows_between(c, b, blk.key, k) + 1;
}

void set_block_count(Connection& c, const std::string& b, Key k, std::int64_t n) {
  Statement st(c, "UPDATE rank_blocks SET n = ? WHERE board = ? AND score = ? AND seq = ?");
  st.bind(1, n).bind(2, b).bind(3, k.score).bind(4, k.seq).step();
}

void drop_block(Connection& c, const std::string& b, Key k) {
  Statement st(c, "DELETE FROM rank_blocks WHERE board = ? AND score = ? AND seq = ?");
  st.bind(1, b).bind(2, k.score).bind(3, k.seq).step();
}

void add_block(Connection& c, const std::string& b, Key k, std::int64_t n) {
  Statement st(c, "INSERT INTO rank_blocks (board, score, seq, n) VALUES (?, ?, ?, ?)");
  st.bind(1, b).bind(2, k.score).bind(3, k.seq).bind(4, n).step();
}

// The row `offset` places after the block name `from`, in rank order.
Key row_after(Connection& c, const std::string& b, Key from, std::int64_t offset) {
  {
    // Offset 0 is the first row at or after the name, which may itself belong to no row. This
    // query answers when the target still has from's score.
    Statement st(c,
                 "SELECT score, seq FROM scores WHERE board = ? AND score = ? AND seq >= ?"
                 " ORDER BY seq LIMIT 1 OFFSET ?");
    st.bind(1, b).bind(2, from.score).bind(3, from.seq).bind(4, offset);
    if (st.step()) return {st.integer(0), st.integer(1)};
  }
  // The rows sharing from's score are taken off the offset before searching lower scores. With
  // (90, 4), (90, 9), (70, 2), (50, 8) and offset 3, two rows share the score, so offset 1 below
  // 90 gives (50, 8).
  std::int64_t same =
      count(c, "SELECT COUNT(*) FROM scores WHERE board = ?1 AND score = ?2 AND seq >= ?3", b,
            from.score, from.seq);
  Statement st(c,
               "SELECT score, seq FROM scores WHERE board = ? AND score < ?"
               " ORDER BY score DESC, seq ASC LIMIT 1 OFFSET ?");
  st.bind(1, b).bind(2, from.score).bind(3, offset - same);
  if (st.step()) return {st.integer(0), st.integer(1)};
  throw StorageError("sqlite: the rank blocks are damaged");
}

// After the row `k` went into the scores table.
void block_insert(Connection& c, const std::string& b, Key k) {
  // The row must already be in scores, because a split walks the real rows to find its middle.
  Block blk = block_of(c, b, k);
  std::int64_t n = blk.n + 1;
  if (n <= 2 * c.block_rows) return set_block_count(c, b, blk.key, n);
  // With 1024 block rows the limit is 2048. At 2049 the old block keeps 1024 and the row at offset
  // 1024 names a new block of 1025, so the total is unchanged.
  Key middle = row_after(c, b, blk.key, n / 2);
  set_block_count(c, b, blk.key, n / 2);
  add_block(c, b, middle, n - n / 2);
}

// Before the row `k` leaves the scores table.
void block_remove(Connection& c, const std::string& b, Key k) {
  // Takes the key the row is still stored under; once its score or seq is overwritten, its block
  // can no longer be found.
  Block blk = block_of(c, b, k);
  std::int64_t n = blk.n - 1;
  bool first = blk.key.score == kTopScore;
  // The first block is never merged away, since block_of needs it as the fallback for the highest
  // rows.
  if (!first && n < c.block_rows / 4) {
    Block prev = block_of(c, b, blk.key, true);
    // The merge must not exceed the split limit. With 1024 block rows, 255 rows join a block of
    // 1500 to make 1755, but stay apart from one of 1900, as 2155 is over 2048.
    if (prev.n + n <= 2 * c.block_rows) {
      drop_block(c, b, blk.key);
      set_block_count(c, b, prev.key, prev.n + n);
      return;
    }
  }
  // A name need not be a row's: the seq of a row that left is never given again.
  if (!first && n == 0) return drop_block(c, b, blk.key);
  set_block_count(c, b, blk.key, n);
}

std::optional<Key> key_of(Connection& c, const std::string& b, const std::string& player_id) {
  Statement st(c, "SELECT score, seq FROM scores WHERE board = ? AND player_id = ?");
  st.bind(1, b).bind(2, player_id);
  if (!st.step()) return std::nullopt;
  return Key{st.integer(0), st.integer(1)};
}

bool remove_score(Connection& c, const std::string& b, const std::string& player_id) {
  auto k = key_of(c, b, player_id);
  if (!k) return false;
  // The count is lowered while the row's key is known, then the row goes. Callers hold a
  // transaction, so both changes land together or not at all.
  block_remove(c, b, *k);
  Statement st(c, "DELETE FROM scores WHERE board = ? AND player_id = ?");
  st.bind(1, b).bind(2, player_id).step();
  return true;
}

// Expects the columns player_id, name_id, tag, score in that order. The rank is left for the
// caller to fill in.
Row read_row(Statement& st) {
  Row r;
  r.player_id = st.text(0);
  r.name_id = static_cast<int>(st.integer(1));
  r.tag = st.text(2);
  r.score = st.integer(3);
  return r;
}

// Up to `count` rows next to `k` (itself excluded), nearest first, without an OFFSET.
std::vector<Row> neighbours(Connection& c, const std::string& b, Key k, int count, bool above) {
  std::vector<Row> rows;
  {
    // Rows tied with `k` are the nearest, so they come first, walking away from its seq in either
    // direction.
    Statement st(c, above ? "SELECT s.player_id, p.name_id, p.tag, s.score FROM scores s"
                            " JOIN players p ON p.id = s.player_id WHERE s.board = ?"
                            " AND s.score = ? AND s.seq < ? ORDER BY s.seq DESC LIMIT ?"
                          : "SELECT s.player_id, p.name_id, p.tag, s.score FROM scores s"
                            " JOIN players p ON p.id = s.player_id WHERE s.board = ?"
                            " AND s.score = ? AND s.seq > ? ORDER BY s.seq ASC LIMIT ?");
    st.bind(1, b).bind(2, k.score).bind(3, k.seq).bind(4, std::int64_t{count});
    while (st.step()) rows.push_back(read_row(st));
  }
  // Fills what is left from other scores. Going up, the lowest higher score comes first and,
  // within it, the highest seq: above (50, 7), the row (70, 9) is nearer than (70, 2).
  if (static_cast<int>(rows.size()) < count) {
    Statement st(c, above ? "SELECT s.player_id, p.name_id, p.tag, s.score FROM scores s"
                            " JOIN players p ON p.id = s.player_id WHERE s.board = ?"
                            " AND s.score > ? ORDER BY s.score ASC, s.seq DESC LIMIT ?"
                          : "SELECT s.player_id, p.name_id, p.tag, s.score FROM scores s"
                            " JOIN players p ON p.id = s.player_id WHERE s.board = ?"
                            " AND s.score < ? ORDER BY s.score DESC, s.seq ASC LIMIT ?");
    st.bind(1, b)
        .bind(2, k.score)
        .bind(3, static_cast<std::int64_t>(count) - static_cast<std::int64_t>(rows.size()));
    while (st.step()) rows.push_back(read_row(st));
  }
  return rows;
}

// Expects id, token_hash, tag, name_id in that order. One step is enough, because both lookups are
// by a unique column.
std::optional<Player> read_player(Statement& st) {
  if (!st.step()) return std::nullopt;
  Player p;
  p.id = st.text(0);
  p.token_hash = st.hash(1);
  p.tag = st.text(2);
  p.name_id = static_cast<int>(st.integer(3));
  return p;
}

}  // namespace

// A read connection borrowed for one call (or the writer, for a ":memory:" file).
class SqliteStorage::Reader {
 public:
  Reader(SqliteStorage& owner, std::unique_ptr<Connection> c)
      : owner_(owner), c_(std::move(c)), lock_(owner.write_mutex_, std::defer_lock) {
    // Without a connection of its own the reader shares the writer, so it holds write_mutex_ for
    // its whole life. A caller already holding that mutex would deadlock.
    if (!c_) lock_.lock();
  }
  ~Reader() {
    if (!c_) return;
    // Callers declare statements and transactions after the Reader, so those are reset and ended
    // before the connection reaches another thread.
    std::lock_guard lock(owner_.read_mutex_);
    owner_.idle_readers_.push_back(std::move(c_));
    owner_.reader_freed_.notify_one();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  Connection& operator*() { return c_ ? *c_ : *owner_.writer_; }

 private:
  SqliteStorage& owner_;
  std::unique_ptr<Connection> c_;
  std::unique_lock<std::mutex> lock_;
};

SqliteStorage::Reader SqliteStorage::reader() {
  if (reader_limit_ == 0) return Reader(*this, nullptr);
  std::unique_lock lock(read_mutex_);
  // readers_open_ counts idle and lent connections together; at the limit, callers wait for one to
  // come back.
  reader_freed_.wait(lock, [&] { return !idle_readers_.empty() || readers_open_ < reader_limit_; });
  if (!idle_readers_.empty()) {
    auto c = std::move(idle_readers_.back());
    idle_readers_.pop_back();
    return Reader(*this, std::move(c));
  }
  // The place is reserved before unlocking, so threads opening connections at the same time cannot
  // pass the limit, and a slow open does not hold up the pool.
  ++readers_open_;
  lock.unlock();
  try {
    auto c = std::make_unique<Connection>(file_, SQLITE_OPEN_READWRITE);
    c->exec("PRAGMA query_only=ON");
    return Reader(*this, std::move(c));
  } catch (...) {
    // Gives the reserved place back and wakes a waiter; otherwise each failed open would shrink
    // the pool for good.
    std::lock_guard relock(read_mutex_);
    --readers_open_;
    reader_freed_.notify_one();
    throw;
  }
}

// An in-memory or unnamed database is private to the connection that opened it, so its pool limit
// is zero and reads go through the writer.
SqliteStorage::SqliteStorage(const std::string& file, bool full_sync, int readers,
                             std::int64_t block_rows)
    : file_(file),
      writer_(std::make_unique<Connection>(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)),
      reader_limit_(file == ":memory:" || file.empty() ? 0 : static_cast<std::size_t>(readers)) {
  auto& w = *writer_;
  // At least 2, so a split leaves rows on both sides. Readers keep the default, as finding a rank
  // does not use this value.
  w.block_rows = std::max<std::int64_t>(2, block_rows);
  w.exec("PRAGMA journal_mode=WAL");
  w.exec(full_sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  // SQLite's usual default is off, and the setting belongs to the connection. post_score depends
  // on it to refuse a score for an unknown player.
  w.exec("PRAGMA foreign_keys=ON");
  // scores_order holds rank order itself. The counter has one row, kept across restarts by INSERT
  // OR IGNORE, so seq goes on rising and later scores lose ties.
  w.exec(
      "CREATE TABLE IF NOT EXISTS players ("
      " id TEXT PRIMARY KEY, token_hash BLOB NOT NULL UNIQUE,"
      " tag TEXT NOT NULL, name_id INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS scores ("
      " board TEXT NOT NULL, player_id TEXT NOT NULL REFERENCES players(id),"
      " score INTEGER NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (board, player_id));"
      "CREATE INDEX IF NOT EXISTS scores_order ON scores (board, score DESC, seq ASC);"
      "CREATE TABLE IF NOT EXISTS counter (id INTEGER PRIMARY KEY CHECK (id = 1),"
      " seq INTEGER NOT NULL);"
      "INSERT OR IGNORE INTO counter VALUES (1, 0);"
      "CREATE TABLE IF NOT EXISTS rank_blocks (board TEXT NOT NULL, score INTEGER NOT NULL,"
      " seq INTEGER NOT NULL, n INTEGER NOT NULL, PRIMARY KEY (board, score, seq))"
      " WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS offenders (address TEXT PRIMARY KEY,"
      " refused INTEGER NOT NULL, created INTEGER NOT NULL, last INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS offenders_order ON offenders (refused DESC, created DESC);"
      "CREATE TABLE IF NOT EXISTS probe (id INTEGER PRIMARY KEY CHECK (id = 1), at INTEGER);");
  rebuild_blocks_if_stale();
  if (reader_limit_ > 0) {
    w.exec("PRAGMA wal_autocheckpoint=0");
    // Started last, so an exception earlier in the constructor leaves no running thread behind.
    checkpointer_ = std::thread([this] {
      std::unique_ptr<Connection> c;
      std::unique_lock lock(checkpoint_mutex_);
      // A timeout returns false and runs a round; stopping_ ends the loop at once.
      while (!checkpoint_wake_.wait_for(lock, std::chrono::milliseconds(500),
                                        [&] { return stopping_; })) {
        // Unlocked during the checkpoint, so the destructor can set stopping_ without waiting for
        // the disk.
        lock.unlock();
        try {
          if (!c) c = std::make_unique<Connection>(file_, SQLITE_OPEN_READWRITE);
          // A passive checkpoint copies what it can without waiting for readers or writers; frames
          // it has to leave are taken up by a later round.
          sqlite3_wal_checkpoint_v2(c->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } catch (const StorageError&) {
          c.reset();  // tried again on the next round
        }
        lock.lock();
      }
    });
  }
}

SqliteStorage::~SqliteStorage() {
  if (checkpointer_.joinable()) {
    {
      std::lock_guard lock(checkpoint_mutex_);
      // Set under the mutex, so the change cannot slip in between the thread's test and its wait
      // and lose the wake-up.
      stopping_ = true;
    }
    checkpoint_wake_.notify_one();
    // The thread uses this object's members, so it must end before they are destroyed.
    checkpointer_.join();
  }
}

// A file written before the blocks existed (or by an older server) gets them anew: a check
// of every board's counts at start, and one pass over the rows where they differ.
void SqliteStorage::rebuild_blocks_if_stale() {
  auto& w = *writer_;
  Transaction tx(w, "BEGIN IMMEDIATE");
  for (const char* name : kBoardNames) {
    std::string b = name;
    std::int64_t rows = count(w, "SELECT COUNT(*) FROM scores WHERE board = ?1", b);
    std::int64_t counted =
        count(w, "SELECT COALESCE(SUM(n), 0) FROM rank_blocks WHERE board = ?1", b);
    std::int64_t top =
        count(w, "SELECT COUNT(*) FROM rank_blocks WHERE board = ?1 AND score = ?2 AND seq = ?3", b,
              kTopScore, 0);
    // Compares totals, not each block. A new, empty board has 0 rows and 0 counted but no top
    // block, so it goes on to get one with a count of 0.
    if (rows == counted && top == 1) continue;
    {
      Statement st(w, "DELETE FROM rank_blocks WHERE board = ?");
      st.bind(1, b).step();
    }
    // Counter values start at 1, so seq 0 puts this name ahead even of a row with the highest
    // possible score.
    Key name_of{kTopScore, 0};
    std::int64_t n = 0;
    std::vector<Block> blocks;
    Statement st(w, "SELECT score, seq FROM scores WHERE board = ? ORDER BY score DESC, seq ASC");
    st.bind(1, b);
    while (st.step()) {
      // A full block is closed when the next row arrives, and that row names the new one. At 1024
      // per block, 2500 rows give 1024, 1024 and 452, each with room to grow before it splits.
      if (n == w.block_rows) {
        blocks.push_back({name_of, n});
        name_of = {st.integer(0), st.integer(1)};
        n = 0;
      }
      ++n;
    }
    blocks.push_back({name_of, n});
    for (const auto& blk : blocks) add_block(w, b, blk.key, blk.n);
  }
  tx.commit();
}

bool SqliteStorage::healthy() {
  try {
    std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    {
      std::lock_guard lock(write_mutex_);
      Statement st(*writer_, "INSERT OR REPLACE INTO probe (id, at) VALUES (1, ?)");
      st.bind(1, now).step();
    }
    // The write lock is released by now; reader() may take the same mutex, which is not recursive.
    auto r = reader();
    Statement st(*r, "SELECT at FROM probe WHERE id = 1");
    // Comparing with this call's own timestamp keeps an older probe value from passing as a
    // success.
    return st.step() && st.integer(0) == now;
  } catch (const StorageError&) {
    return false;
  }
}

bool SqliteStorage::create_player(const Player& p) {
  std::lock_guard lock(write_mutex_);
  Statement st(*writer_, "INSERT INTO players (id, token_hash, tag, name_id) VALUES (?, ?, ?, ?)");
  st.bind(1, p.id).bind(2, p.token_hash).bind(3, p.tag).bind(4, std::int64_t{p.name_id});
  try {
    st.step();
  } catch (const Statement::Constraint&) {
    // Either the id or the token digest is already in the table, as both are unique.
    return false;
  }
  return true;
}

std::optional<Player> SqliteStorage::player_by_id(const std::string& id) {
  auto r = reader();
  Statement st(*r, "SELECT id, token_hash, tag, name_id FROM players WHERE id = ?");
  st.bind(1, id);
  return read_player(st);
}

std::optional<Player> SqliteStorage::player_by_token(const TokenHash& hash) {
  auto r = reader();
  Statement st(*r, "SELECT id, token_hash, tag, name_id FROM players WHERE token_hash = ?");
  st.bind(1, hash);
  return read_player(st);
}

// Settles the name, the best score and the rank in one transaction, so the returned rank includes
// this post and no other write falls in between.
PostResult SqliteStorage::post_score(Board board, const std::string& player_id, std::int64_t score,
                                     std::optional<int> name_id) {
  std::lock_guard lock(write_mutex_);
  auto& w = *writer_;
  const std::string b = board_name(board);
  Transaction tx(w, "BEGIN IMMEDIATE");
  // The name changes even when the score is no improvement.
  if (name_id) {
    Statement st(w, "UPDATE players SET name_id = ? WHERE id = ?");
    st.bind(1, std::int64_t{*name_id}).bind(2, player_id).step();
  }
  std::optional<Key> key = key_of(w, b, player_id);
  PostResult r;
  // An equal score is not an improvement: the row keeps its old seq and so its place ahead of
  // later ties.
  if (!key || score > key->score) {
    // The old key leaves its block before the upsert overwrites it.
    if (key) block_remove(w, b, *key);
    // SQLite makes the whole update before returning its first row, so one step both advances the
    // counter and reads it. A later failure rolls the number back with the rest.
    Statement next(w, "UPDATE counter SET seq = seq + 1 WHERE id = 1 RETURNING seq");
    next.step();
    key = Key{score, next.integer(0)};
    Statement st(w,
                 "INSERT INTO scores (board, player_id, score, seq) VALUES (?, ?, ?, ?)"
                 " ON CONFLICT (board, player_id) DO UPDATE SET score = excluded.score,"
                 " seq = excluded.seq");
    st.bind(1, b).bind(2, player_id).bind(3, score).bind(4, key->seq);
    try {
      st.step();
    } catch (const Statement::Constraint&) {
      throw StorageError("sqlite: score for an unknown player");
    }
    // Comes after the upsert, because a split looks for its middle row in scores.
    block_insert(w, b, *key);
    r.improved = true;
  }
  r.best = key->score;
  r.rank = rank_of(w, b, *key);
  tx.commit();
  return r;
}

std::vector<Row> SqliteStorage::top(Board board, int limit) {
  auto c = reader();
  Statement st(*c,
               "SELECT s.player_id, p.name_id, p.tag, s.score FROM scores s"
               " JOIN players p ON p.id = s.player_id WHERE s.board = ?"
               " ORDER BY s.score DESC, s.seq ASC LIMIT ?");
  st.bind(1, std::string(board_name(board))).bind(2, std::int64_t{limit});
  std::vector<Row> rows;
  while (st.step()) {
    rows.push_back(read_row(st));
    // The list starts at the top of the board, so a row's position is its rank.
    rows.back().rank = static_cast<std::int64_t>(rows.size());
  }
  return rows;
}

std::vector<Row> SqliteStorage::around(Board board, const std::string& player_id, int span) {
  auto c = reader();
  const std::string b = board_name(board);
  // One read transaction, so the rank and the rows come from the same moment.
  Transaction tx(*c, "BEGIN");
  std::vector<Row> rows;
  auto key = key_of(*c, b, player_id);
  // Leaving early is fine for the open transaction, which its destructor rolls back before the
  // connection returns to the pool.
  if (!key) return rows;
  std::int64_t rank = rank_of(*c, b, *key);
  rows = neighbours(*c, b, *key, span, true);
  // The rows above arrive nearest first and are turned round into rank order.
  std::reverse(rows.begin(), rows.end());
  // Uses the number of rows found, not span. At rank 10 with three above, numbering starts at 7;
  // at rank 2 only one exists, so it starts at 1.
  std::int64_t first = rank - static_cast<std::int64_t>(rows.size());
  {
    Statement st(*c,
                 "SELECT s.player_id, p.name_id, p.tag, s.score FROM scores s"
                 " JOIN players p ON p.id = s.player_id WHERE s.board = ? AND s.player_id = ?");
    st.bind(1, b).bind(2, player_id);
    if (st.step()) rows.push_back(read_row(st));
  }
  for (auto& row : neighbours(*c, b, *key, span, false)) rows.push_back(std::move(row));
  for (auto& row : rows) row.rank = first++;
  tx.commit();
  return rows;
}

bool SqliteStorage::remove_player(const std::string& player_id) {
  std::lock_guard lock(write_mutex_);
  auto& w = *writer_;
  Transaction tx(w, "BEGIN IMMEDIATE");
  // Scores go before the player, since the foreign key refuses to delete a player whose rows
  // remain.
  for (const char* b : kBoardNames) remove_score(w, b, player_id);
  Statement st(w, "DELETE FROM players WHERE id = ?");
  st.bind(1, player_id).step();
  // Counts the rows of the last completed delete, the one on players, so removed scores do not
  // affect the answer.
  bool removed = sqlite3_changes(w.db) > 0;
  tx.commit();
  return removed;
}

bool SqliteStorage::remove_row(Board board, const std::string& player_id) {
  std::lock_guard lock(write_mutex_);
  Transaction tx(*writer_, "BEGIN IMMEDIATE");
  bool removed = remove_score(*writer_, board_name(board), player_id);
  tx.commit();
  return removed;
}

void SqliteStorage::add_offenses(const std::vector<Offender>& counts) {
  std::lock_guard lock(write_mutex_);
  auto& w = *writer_;
  Transaction tx(w, "BEGIN IMMEDIATE");
  std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  for (const auto& o : counts) {
    // Adds to what is stored, so 5 refusals and 3 new ones become 8, while last is replaced. An
    // address listed twice in one batch is added twice.
    Statement st(w,
                 "INSERT INTO offenders (address, refused, created, last) VALUES (?, ?, ?, ?)"
                 " ON CONFLICT (address) DO UPDATE SET refused = refused + excluded.refused,"
                 " created = created + excluded.created, last = excluded.last");
    st.bind(1, o.address).bind(2, o.refused).bind(3, o.created).bind(4, now).step();
  }
  tx.commit();
}

std::vector<Offender> SqliteStorage::offenders(int limit) {
  auto r = reader();
  Statement st(*r,
               "SELECT address, refused, created FROM offenders"
               " ORDER BY refused DESC, created DESC LIMIT ?");
  st.bind(1, std::int64_t{limit});
  // The selected columns follow the field order of Offender, which the braces below fill by
  // position.
  std::vector<Offender> out;
  while (st.step()) out.push_back({st.text(0), st.integer(1), st.integer(2)});
  return out;
}

void SqliteStorage::backup(const std::string& to) {
  // VACUUM cannot run inside a transaction; holding the mutex means none is open on the writer.
  // Posts wait until the copy is done.
  std::lock_guard lock(write_mutex_);
  // Prepared directly rather than through Statement, whose cache is keyed by the address of a
  // literal; this string's address dies with the call.
  std::string sql = "VACUUM INTO ?";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(writer_->db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    fail(writer_->db);
  sqlite3_bind_text(st, 1, to.c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(st);
  // Finalized before the result is tested, because fail throws and would leak the statement.
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(writer_->db);
}

}  // namespace board
