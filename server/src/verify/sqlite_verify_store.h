/*
 * Declares the SQLite side of VerifyStore, which holds play sessions, queued segments, verified
 * progress, watchable recordings, link codes and device tokens. Work enters through create_session
 * and receive; a worker takes it with claim, holds it with renew_lease and settles it with apply.
 * The methods share one connection handle and one mutex.
 */
#pragma once
// Verified progress and the queue in the SQLite file of the boards, tables of their own on a
// connection of their own (WAL lets it sit beside the boards' connections).
#include <memory>
#include <mutex>
#include <string>

#include "verify/verify_store.h"

// A forward declaration is enough for the pointer below, so code that includes this header needs
// no SQLite header.
struct sqlite3;

namespace board::verify {

class SqliteVerifyStore final : public VerifyStore {
 public:
  explicit SqliteVerifyStore(const std::string& file, int max_deliveries = 3);
  ~SqliteVerifyStore() override;
  // A copy would hold the same raw handle behind a different mutex, so copying is off.
  SqliteVerifyStore(const SqliteVerifyStore&) = delete;
  SqliteVerifyStore& operator=(const SqliteVerifyStore&) = delete;

  void create_session(const PlaySession& s) override;
  std::optional<PlaySession> session(const std::string& player_id, const std::string& id) override;
  Progress progress(const std::string& player_id) override;
  // May throw OutOfOrder, which the HTTP side answers with 409; the returned row's fresh flag
  // picks 202 or 200 there.
  Segment receive(const Segment& s) override;
  std::optional<Segment> segment(const std::string& player_id, const std::string& id) override;
  std::optional<Segment> claim(const std::string& worker, std::chrono::milliseconds lease) override;
  Applied apply(const Segment& s, const Decision& d) override;
  void renew_lease(const Segment& s, const std::string& worker,
                   std::chrono::milliseconds lease) override;
  void set_watch(Board b, const std::string& player_id, const std::string& segment_id) override;
  void drop_watch(Board b, const std::string& player_id) override;
  std::optional<std::string> watch_recording(Board b, const std::string& player_id) override;
  void prune_recordings(const std::string& player_id, int keep) override;
  void mark_unverified(Board b, const std::string& player_id) override;
  void forget_player(const std::string& player_id) override;
  void reset_progress(const std::string& player_id) override;
  void add_link(const TokenHash& code, const std::string& player_id,
                std::int64_t expires_ms) override;
  // The caller passes the clock in, as epoch milliseconds like add_link's expires_ms.
  std::optional<std::string> take_link(const TokenHash& code, std::int64_t now_ms) override;
  void add_device(const TokenHash& token, const std::string& player_id) override;
  std::optional<std::string> device_owner(const TokenHash& token) override;
  std::vector<std::string> unverified_among(Board b, const std::vector<std::string>& ids) override;

 private:
  sqlite3* db_ = nullptr;
  int max_deliveries_;
  std::mutex mutex_;  // one connection, one caller at a time
};

}  // namespace board::verify
