/*
 * Keeps verification state in one SQLite file. Each public method holds mutex_ while it works,
 * runs its SQL through Stmt, and wraps steps that belong together in a Txn. receive numbers a
 * player's segments in order of arrival, claim leases the one whose seq equals the player's
 * next_seq, and apply stores the outcome and moves next_seq on. A lease that runs out makes the
 * segment claimable again, so a worker that dies does not block the player.
 */
#include "verify/sqlite_verify_store.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

namespace board::verify {

// The names are also the values of the status column, and status_of reads them back. The last
// return serves a value outside the enum.
const char* status_name(SegmentStatus s) {
  switch (s) {
    case SegmentStatus::received:
      return "received";
    case SegmentStatus::verified:
      return "verified";
    case SegmentStatus::refused:
      return "refused";
  }
  return "received";
}

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

SegmentStatus status_of(const std::string& s) {
  if (s == "verified") return SegmentStatus::verified;
  if (s == "refused") return SegmentStatus::refused;
  return SegmentStatus::received;
}

// One statement, bound by position; errors become StorageError.
class Stmt {
 public:
  // If this throws, the destructor does not run, and it need not: sqlite3_prepare_v2 leaves st_
  // null on an error.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
  }
  ~Stmt() { sqlite3_finalize(st_); }
  // A copy would finalize the same statement twice.
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
  // SQLite take its own copy, so a temporary such as the result of dump() may be gone by the time
  // step runs.
  Stmt& bind(int i, const std::string& s) {
    return check(sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
  }
  Stmt& bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(st_, i, v)); }
  Stmt& bind(int i, const TokenHash& h) {
    return check(sqlite3_bind_blob(st_, i, h.data(), static_cast<int>(h.size()), SQLITE_TRANSIENT));
  }
  Stmt& bind_null(int i) { return check(sqlite3_bind_null(st_, i)); }
  // True while there is a row to read, false once the statement has finished. A lock that outlasts
  // the busy timeout ends up in fail() like other errors.
  bool step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
  }
  std::int64_t integer(int c) { return sqlite3_column_int64(st_, c); }
  bool is_null(int c) { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
  std::string text(int c) {
    // Text is fetched before its size is asked for, since the fetch may convert the value and
    // change its byte count. Null comes back as an empty string, so callers that must tell the two
    // apart ask is_null.
    const auto* p = sqlite3_column_text(st_, c);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(st_, c)))
             : std::string();
  }

 private:
  // sqlite3_errmsg describes the latest call on the connection, so this has to follow the failed
  // one directly.
  [[noreturn]] void fail() { throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_)); }
  Stmt& check(int rc) {
    if (rc != SQLITE_OK) fail();
    return *this;
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // Copied before sqlite3_free, because SQLite allocated the message and the throw would
    // otherwise lose the pointer.
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw StorageError("sqlite: " + msg);
  }
}

// Rolls back unless committed.
class Txn {
 public:
  // IMMEDIATE takes the write lock at the start, so what a transaction reads cannot be changed by
  // another connection before it writes.
  explicit Txn(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
  ~Txn() {
    // Called directly and not through exec, which could throw; an exception leaving a destructor
    // ends the program.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    exec(db_, "COMMIT");
    // Reached only when COMMIT succeeded, so a failed one is still rolled back.
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// Run at every start, hence IF NOT EXISTS. lease_until 0 means not leased, and a null recording
// means pruned. next_seq starts at 1 because the first segment gets seq 1, and verify_order
// refuses a second segment with the same seq for a player.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS verify_progress (
  player_id TEXT PRIMARY KEY, record TEXT, snapshot TEXT NOT NULL DEFAULT '',
  digest TEXT NOT NULL DEFAULT 'new',
  next_seq INTEGER NOT NULL DEFAULT 1, received INTEGER NOT NULL DEFAULT 0,
  unranked INTEGER NOT NULL DEFAULT 0, lasting INTEGER NOT NULL DEFAULT 0,
  reasons TEXT NOT NULL DEFAULT '', slow INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS verify_sessions (
  id TEXT PRIMARY KEY, player_id TEXT NOT NULL, seed INTEGER NOT NULL, start_digest TEXT NOT NULL,
  rules TEXT NOT NULL, issued_ms INTEGER NOT NULL, frames_used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS verify_segments (
  id TEXT PRIMARY KEY, player_id TEXT NOT NULL, session_id TEXT NOT NULL, idx INTEGER NOT NULL,
  seq INTEGER NOT NULL, recording TEXT, wall_ms INTEGER NOT NULL, paused_ms INTEGER NOT NULL,
  received_ms INTEGER NOT NULL, claim TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'received',
  result TEXT NOT NULL DEFAULT '', deliveries INTEGER NOT NULL DEFAULT 0,
  lease_until INTEGER NOT NULL DEFAULT 0, worker TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS verify_waiting ON verify_segments (player_id, seq)
  WHERE status = 'received';
CREATE UNIQUE INDEX IF NOT EXISTS verify_order ON verify_segments (player_id, seq);
CREATE TABLE IF NOT EXISTS verify_watch (
  board INTEGER NOT NULL, player_id TEXT NOT NULL, segment_id TEXT NOT NULL,
  PRIMARY KEY (board, player_id));
CREATE TABLE IF NOT EXISTS verify_links (
  code BLOB PRIMARY KEY, player_id TEXT NOT NULL, expires_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS verify_devices (token BLOB PRIMARY KEY, player_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS verify_unverified (
  board INTEGER NOT NULL, player_id TEXT NOT NULL, PRIMARY KEY (board, player_id));
)";

// segment_row reads these by number, 0 for id up to 12 for deliveries, so both must change
// together.
constexpr const char* kSegmentColumns =
    "id, player_id, session_id, idx, seq, recording, wall_ms, paused_ms, received_ms, claim, "
    "status, result, deliveries";

// Needs a statement that stands on a row. fresh has no column, so receive sets it itself.
Segment segment_row(Stmt& q) {
  Segment s;
  s.id = q.text(0);
  s.player_id = q.text(1);
  s.session_id = q.text(2);
  s.index = q.integer(3);
  s.seq = q.integer(4);
  s.recording = q.text(5);
  s.wall_ms = q.integer(6);
  s.paused_ms = q.integer(7);
  s.received_ms = q.integer(8);
  s.claim = q.text(9);
  s.status = status_of(q.text(10));
  s.result = q.text(11);
  s.deliveries = static_cast<int>(q.integer(12));
  return s;
}

// Takes no lock: the caller must hold mutex_. Inside a transaction it sees what that transaction
// has written so far.
Progress read_progress(sqlite3* db, const std::string& player_id) {
  Stmt q(db,
         "SELECT record, digest, next_seq, received, unranked, lasting, reasons, slow, snapshot "
         "FROM verify_progress WHERE player_id = ?");
  q.bind(1, player_id);
  Progress p;
  if (!q.step()) return p;
  if (!q.is_null(0)) p.record = q.text(0);
  p.digest = q.text(1);
  p.next_seq = q.integer(2);
  p.received = q.integer(3);
  p.unranked = static_cast<unsigned>(q.integer(4));
  p.lasting = static_cast<unsigned>(q.integer(5));
  p.reasons = q.text(6);
  p.slow = q.integer(7) != 0;
  p.snapshot = q.text(8);
  return p;
}

}  // namespace

SqliteVerifyStore::SqliteVerifyStore(const std::string& file, int max_deliveries) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and has to be closed;
    // it is null only when memory ran out. The text is copied before the close.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StorageError("sqlite: cannot open " + file + ": " + msg);
  }
  // Another connection's lock is waited for up to 10 seconds before a statement fails.
  sqlite3_busy_timeout(db_, 10000);
  // With WAL, readers go on while one connection writes. Under NORMAL a power cut can lose the
  // latest commits but does not damage the file.
  exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  exec(db_, kSchema);
  max_deliveries_ = max_deliveries;
}

SqliteVerifyStore::~SqliteVerifyStore() {
  sqlite3_close(db_);
}

void SqliteVerifyStore::create_session(const PlaySession& s) {
  std::lock_guard lock(mutex_);
  Stmt q(db_,
         "INSERT INTO verify_sessions (id, player_id, seed, start_digest, rules, issued_ms) "
         "VALUES (?, ?, ?, ?, ?, ?)");
  // SQLite integers are signed, so a seed of 18446744073709551615 is stored as -1; the cast back
  // in session restores it.
  q.bind(1, s.id).bind(2, s.player_id).bind(3, static_cast<std::int64_t>(s.seed));
  q.bind(4, s.start_digest).bind(5, s.rules).bind(6, s.issued_ms);
  q.step();
}

std::optional<PlaySession> SqliteVerifyStore::session(const std::string& player_id,
                                                      const std::string& id) {
  std::lock_guard lock(mutex_);
  // Both ids must match, so a session of another player reads as not found.
  Stmt q(db_,
         "SELECT seed, start_digest, rules, issued_ms, frames_used FROM verify_sessions "
         "WHERE id = ? AND player_id = ?");
  q.bind(1, id).bind(2, player_id);
  if (!q.step()) return std::nullopt;
  PlaySession s;
  s.id = id;
  s.player_id = player_id;
  s.seed = static_cast<std::uint64_t>(q.integer(0));
  s.start_digest = q.text(1);
  s.rules = q.text(2);
  s.issued_ms = q.integer(3);
  s.frames_used = q.integer(4);
  return s;
}

Progress SqliteVerifyStore::progress(const std::string& player_id) {
  std::lock_guard lock(mutex_);
  return read_progress(db_, player_id);
}

Segment SqliteVerifyStore::receive(const Segment& s) {
  std::lock_guard lock(mutex_);
  // Opened before the first read, so the count, the number and the insert belong together. The
  // early return and the throw below leave it uncommitted, and it rolls back.
  Txn txn(db_);
  {
    Stmt q(db_, (std::string("SELECT ") + kSegmentColumns +
                 " FROM verify_segments WHERE id = ? AND player_id = ?")
                    .c_str());
    q.bind(1, s.id).bind(2, s.player_id);
    if (q.step()) return segment_row(q);  // sent twice: the first stands
  }
  {
    Stmt q(db_, "SELECT COUNT(*) FROM verify_segments WHERE session_id = ? AND player_id = ?");
    q.bind(1, s.session_id).bind(2, s.player_id);
    q.step();
    // Indexes start at 0, so the number of segments stored is the index expected next: with 2
    // stored, index 3 throws OutOfOrder(2).
    if (q.integer(0) != s.index) throw OutOfOrder(q.integer(0));
  }
  Segment out = s;
  {
    // Creates the player's row with received 1 or raises the count by one, and the new count
    // becomes the seq. A player at 4 gets 5.
    Stmt up(db_,
            "INSERT INTO verify_progress (player_id, received) VALUES (?, 1) "
            "ON CONFLICT (player_id) DO UPDATE SET received = received + 1 RETURNING received");
    up.bind(1, s.player_id);
    up.step();
    out.seq = up.integer(0);
    // RETURNING hands out its row before the statement is finished; stepping on completes it.
    while (up.step()) {
    }
  }
  // out began as a copy of the caller's segment. These two are set to what the new row holds by
  // default, as the INSERT below leaves them out.
  out.status = SegmentStatus::received;
  out.deliveries = 0;
  out.fresh = true;
  {
    Stmt ins(
        db_,
        "INSERT INTO verify_segments (id, player_id, session_id, idx, seq, recording, wall_ms, "
        "paused_ms, received_ms, claim) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, out.id).bind(2, out.player_id).bind(3, out.session_id).bind(4, out.index);
    ins.bind(5, out.seq).bind(6, out.recording).bind(7, out.wall_ms).bind(8, out.paused_ms);
    ins.bind(9, out.received_ms).bind(10, out.claim);
    ins.step();
  }
  txn.commit();
  return out;
}

std::optional<Segment> SqliteVerifyStore::segment(const std::string& player_id,
                                                  const std::string& id) {
  std::lock_guard lock(mutex_);
  Stmt q(db_, (std::string("SELECT ") + kSegmentColumns +
               " FROM verify_segments WHERE id = ? AND player_id = ?")
                  .c_str());
  q.bind(1, id).bind(2, player_id);
  if (!q.step()) return std::nullopt;
  return segment_row(q);
}

// Leases one segment, or refuses those that used up their handouts and looks again. The whole
// search is one transaction, so two workers cannot lease the same row.
std::optional<Segment> SqliteVerifyStore::claim(const std::string& worker,
                                                std::chrono::milliseconds lease) {
  std::lock_guard lock(mutex_);
  const std::int64_t now = now_ms();
  Txn txn(db_);
  for (;;) {
    std::optional<Segment> next;
    {
      // Only the segment whose seq is the player's next_seq qualifies, so a player has at most one
      // on offer and order is kept. Among players the one received first goes first. A lease_until
      // below now covers both 0 and a lease that ran out.
      Stmt q(db_, (std::string("SELECT ") + kSegmentColumns +
                   " FROM verify_segments s WHERE status = 'received' AND lease_until < ? AND "
                   "seq = (SELECT next_seq FROM verify_progress p WHERE p.player_id = "
                   "s.player_id) ORDER BY received_ms LIMIT 1")
                      .c_str());
      q.bind(1, now);
      if (q.step()) next = segment_row(q);
    }
    if (!next) break;
    // deliveries counts the handouts before this one: with a limit of 3, a segment handed out
    // three times is refused here instead of going out a fourth time.
    if (next->deliveries >= max_deliveries_) {
      // Handed out this often without an answer, it has killed its workers: refused, so that
      // the player's next segments can go on.
      Stmt r(db_,
             "UPDATE verify_segments SET status = 'refused', lease_until = 0, result = ? "
             "WHERE id = ?");
      r.bind(1, nlohmann::json{{"status", "refused"},
                               {"code", "gave_up"},
                               {"reason", "the segment could not be replayed within its caps"}}
                    .dump());
      r.bind(2, next->id);
      r.step();
      // In the same transaction as the refusal, so the next pass can already find the player's
      // following segment.
      Stmt p(db_, "UPDATE verify_progress SET next_seq = next_seq + 1 WHERE player_id = ?");
      p.bind(1, next->player_id);
      p.step();
      continue;
    }
    // With now at 1000 and a lease of 30000 ms, the segment is claimable again after 31000 unless
    // renew_lease moves that on.
    Stmt u(db_,
           "UPDATE verify_segments SET lease_until = ?, worker = ?, deliveries = deliveries + 1 "
           "WHERE id = ?");
    u.bind(1, now + lease.count()).bind(2, worker).bind(3, next->id);
    u.step();
    // The row was read before the update, so the copy is raised to match it.
    next->deliveries += 1;
    txn.commit();
    return next;
  }
  // Nothing is left to hand out, but refusals made in the loop must be kept; without the commit
  // they would be rolled back.
  txn.commit();
  return std::nullopt;
}

void SqliteVerifyStore::renew_lease(const Segment& s, const std::string& worker,
                                    std::chrono::milliseconds lease) {
  std::lock_guard lock(mutex_);
  // The worker must still be the one named in the row. If the lease ran out and another worker
  // took the segment, or it is settled, no row matches and nothing changes.
  Stmt q(db_,
         "UPDATE verify_segments SET lease_until = ? WHERE id = ? AND worker = ? AND "
         "status = 'received'");
  q.bind(1, now_ms() + lease.count()).bind(2, s.id).bind(3, worker);
  q.step();
}

Applied SqliteVerifyStore::apply(const Segment& s, const Decision& d) {
  std::lock_guard lock(mutex_);
  Txn txn(db_);
  {
    Stmt q(db_, "SELECT status FROM verify_segments WHERE id = ? AND player_id = ?");
    q.bind(1, s.id).bind(2, s.player_id);
    // The segment is unknown or settled already, for example by a second worker after the lease
    // ran out. The transaction ends without a change.
    if (!q.step() || q.text(0) != "received") return Applied::already_done;
  }
  Progress now = read_progress(db_, s.player_id);
  // Not this segment's turn, so its outcome must not touch the progress.
  if (now.next_seq != s.seq) return Applied::already_done;
  bool verified = d.verified;
  Applied applied = Applied::applied;
  std::string result = d.result;
  // The replay began from a state that is no longer the stored one, so its result cannot build on
  // it. The segment is refused with a reason of its own, and the caller learns this from moved_on.
  if (verified && now.digest != d.from_digest) {
    verified = false;
    applied = Applied::moved_on;
    result = nlohmann::json{{"status", "refused"},
                            {"code", "stale_start"},
                            {"reason", "the verified state moved while the segment replayed"}}
                 .dump();
  }
  if (verified) {
    Stmt q(db_,
           "UPDATE verify_progress SET record = ?, digest = ?, next_seq = next_seq + 1, "
           "unranked = ?, lasting = ?, reasons = ?, slow = ?, snapshot = ? WHERE player_id = ? AND "
           "digest = ? AND next_seq = ?");
    // Null stands for "no record", which read_progress tells from an empty one.
    if (d.next.record)
      q.bind(1, *d.next.record);
    else
      q.bind_null(1);
    q.bind(2, d.next.digest).bind(3, std::int64_t{d.next.unranked});
    q.bind(4, std::int64_t{d.next.lasting}).bind(5, d.next.reasons);
    q.bind(6, std::int64_t{d.next.slow}).bind(7, d.next.snapshot).bind(8, s.player_id);
    q.bind(9, d.from_digest).bind(10, s.seq);
    q.step();
    // Frames are added to the session only for a verified segment; a refused one leaves
    // frames_used as it was.
    Stmt f(db_, "UPDATE verify_sessions SET frames_used = frames_used + ? WHERE id = ?");
    f.bind(1, d.frames).bind(2, s.session_id);
    f.step();
  } else {
    // A refusal uses up the turn too: if seq 4 is refused, next_seq becomes 5. Otherwise claim
    // would find nothing more for this player.
    Stmt q(db_, "UPDATE verify_progress SET next_seq = next_seq + 1 WHERE player_id = ?");
    q.bind(1, s.player_id);
    q.step();
  }
  Stmt q(db_,
         "UPDATE verify_segments SET status = ?, result = ?, lease_until = 0 WHERE id = ? AND "
         "status = 'received'");
  q.bind(1, std::string(verified ? "verified" : "refused")).bind(2, result).bind(3, s.id);
  q.step();
  txn.commit();
  return applied;
}

void SqliteVerifyStore::set_watch(Board b, const std::string& player_id,
                                  const std::string& segment_id) {
  std::lock_guard lock(mutex_);
  // The primary key is board and player, so a new watch takes the place of the old one.
  Stmt q(db_,
         "INSERT INTO verify_watch (board, player_id, segment_id) VALUES (?, ?, ?) "
         "ON CONFLICT (board, player_id) DO UPDATE SET segment_id = excluded.segment_id");
  q.bind(1, static_cast<std::int64_t>(b)).bind(2, player_id).bind(3, segment_id);
  q.step();
}

void SqliteVerifyStore::drop_watch(Board b, const std::string& player_id) {
  std::lock_guard lock(mutex_);
  Stmt q(db_, "DELETE FROM verify_watch WHERE board = ? AND player_id = ?");
  q.bind(1, static_cast<std::int64_t>(b)).bind(2, player_id);
  q.step();
}

std::optional<std::string> SqliteVerifyStore::watch_recording(Board b,
                                                              const std::string& player_id) {
  std::lock_guard lock(mutex_);
  // The join gives no row when the watched segment is gone, and the null test drops one whose
  // recording was pruned.
  Stmt q(db_,
         "SELECT s.recording FROM verify_watch w JOIN verify_segments s ON s.id = w.segment_id "
         "WHERE w.board = ? AND w.player_id = ? AND s.recording IS NOT NULL");
  q.bind(1, static_cast<std::int64_t>(b)).bind(2, player_id);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

void SqliteVerifyStore::prune_recordings(const std::string& player_id, int keep) {
  std::lock_guard lock(mutex_);
  // With the highest seq at 10 and keep 3, recordings up to seq 7 go, except those waiting or
  // watched. Only the recording is cleared: receive counts a session's rows to check the index and
  // finds resends by id, so the rows must stay. NOT IN depends on segment_id being NOT NULL, as a
  // null in the list would stop every match.
  Stmt q(db_,
         "UPDATE verify_segments SET recording = NULL WHERE player_id = ?1 AND status != "
         "'received' AND recording IS NOT NULL AND seq <= (SELECT MAX(seq) FROM verify_segments "
         "WHERE player_id = ?1) - ?2 AND id NOT IN (SELECT segment_id FROM verify_watch WHERE "
         "player_id = ?1)");
  q.bind(1, player_id).bind(2, std::int64_t{keep});
  q.step();
}

void SqliteVerifyStore::forget_player(const std::string& player_id) {
  std::lock_guard lock(mutex_);
  Txn txn(db_);
  // Names each table of kSchema; a new table with a player_id has to be added here. One
  // transaction makes the removal whole or not at all.
  for (const char* sql : {"DELETE FROM verify_progress WHERE player_id = ?",
                          "DELETE FROM verify_sessions WHERE player_id = ?",
                          "DELETE FROM verify_segments WHERE player_id = ?",
                          "DELETE FROM verify_watch WHERE player_id = ?",
                          "DELETE FROM verify_unverified WHERE player_id = ?",
                          "DELETE FROM verify_links WHERE player_id = ?",
                          "DELETE FROM verify_devices WHERE player_id = ?"}) {
    Stmt q(db_, sql);
    q.bind(1, player_id);
    q.step();
  }
  txn.commit();
}

void SqliteVerifyStore::reset_progress(const std::string& player_id) {
  std::lock_guard lock(mutex_);
  // next_seq and received are left alone. Counting from 0 again would hand out seqs that existing
  // segments hold, and verify_order would refuse them. A player without a row stays without one.
  Stmt q(db_,
         "UPDATE verify_progress SET record = NULL, snapshot = '', digest = 'new', unranked = 0, "
         "lasting = 0, reasons = '', slow = 0 WHERE player_id = ?");
  q.bind(1, player_id);
  q.step();
}

void SqliteVerifyStore::add_link(const TokenHash& code, const std::string& player_id,
                                 std::int64_t expires_ms) {
  std::lock_guard lock(mutex_);
  Stmt q(db_, "INSERT OR REPLACE INTO verify_links (code, player_id, expires_ms) VALUES (?, ?, ?)");
  q.bind(1, code).bind(2, player_id).bind(3, expires_ms);
  q.step();
}

std::optional<std::string> SqliteVerifyStore::take_link(const TokenHash& code,
                                                        std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  Txn txn(db_);
  std::optional<std::string> out;
  {
    // Reading and deleting are one statement, so a code works once. An expired one is deleted as
    // well but yields no player; a link whose expiry equals now_ms counts as expired, here and in
    // the cleanup below.
    Stmt q(db_, "DELETE FROM verify_links WHERE code = ? RETURNING player_id, expires_ms");
    q.bind(1, code);
    if (q.step() && q.integer(1) > now_ms) out = q.text(0);
    while (q.step()) {
    }
  }
  {
    // SQLite does not expire rows by itself, so each call also clears the links of others that ran
    // out.
    Stmt old(db_, "DELETE FROM verify_links WHERE expires_ms <= ?");
    old.bind(1, now_ms);
    old.step();
  }
  txn.commit();
  return out;
}

void SqliteVerifyStore::add_device(const TokenHash& token, const std::string& player_id) {
  std::lock_guard lock(mutex_);
  // A token hash belongs to one player; adding it again moves it to the player given last.
  Stmt q(db_, "INSERT OR REPLACE INTO verify_devices (token, player_id) VALUES (?, ?)");
  q.bind(1, token).bind(2, player_id);
  q.step();
}

std::optional<std::string> SqliteVerifyStore::device_owner(const TokenHash& token) {
  std::lock_guard lock(mutex_);
  Stmt q(db_, "SELECT player_id FROM verify_devices WHERE token = ?");
  q.bind(1, token);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

void SqliteVerifyStore::mark_unverified(Board b, const std::string& player_id) {
  std::lock_guard lock(mutex_);
  // Marking a board twice is no error: the second insert is ignored.
  Stmt q(db_, "INSERT OR IGNORE INTO verify_unverified (board, player_id) VALUES (?, ?)");
  q.bind(1, static_cast<std::int64_t>(b)).bind(2, player_id);
  q.step();
}

std::vector<std::string> SqliteVerifyStore::unverified_among(Board b,
                                                             const std::vector<std::string>& ids) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& id : ids) {
    // Prepared anew for each id, so no reset or old binding has to be cleared between rounds.
    // Matches come back in the order of ids.
    Stmt one(db_, "SELECT 1 FROM verify_unverified WHERE board = ? AND player_id = ?");
    one.bind(1, static_cast<std::int64_t>(b)).bind(2, id);
    if (one.step()) out.push_back(id);
  }
  return out;
}

}  // namespace board::verify
