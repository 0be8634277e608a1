#pragma once
// Where verified progress and the verification queue live, beside the boards: a table on
// SQLite, Redis Streams with a consumer group on Redis. One player's segments are applied in
// the order they were received, each exactly once: the write that applies a segment moves the
// verified state only from the state the segment was replayed from, and only while the segment
// is still waiting.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage.h"

namespace board::verify {

struct PlaySession {
  std::string id, player_id;
  std::uint64_t seed = 0;
  std::string start_digest, rules;
  std::int64_t issued_ms = 0;    // the server's clock, ms since the epoch
  std::int64_t frames_used = 0;  // by the session's segments applied so far
};

struct Progress {
  std::optional<std::string> record;  // none: no verified career yet
  std::string snapshot;  // the simulation (base64) when the state stands mid-game; else empty
  std::string digest = "new";
  std::int64_t next_seq = 1;           // the seq of the next segment to apply
  std::int64_t received = 0;           // segments received
  unsigned unranked = 0, lasting = 0;  // see Standing
  std::string reasons;
  bool slow = false;  // some verified play came in slow motion
};

enum class SegmentStatus { received, verified, refused };
const char* status_name(SegmentStatus s);

struct Segment {
  std::string id;  // the session's id, ':', the segment's index: its idempotency key
  std::string player_id, session_id;
  std::int64_t index = 0, seq = 0;
  std::string recording;
  std::int64_t wall_ms = 0, paused_ms = 0, received_ms = 0;
  std::string claim;  // the client's claimed totals, as JSON
  SegmentStatus status = SegmentStatus::received;
  std::string result;  // the outcome as JSON, once applied
  int deliveries = 0;
  std::string queue_id;  // the queue's entry it was claimed from (Redis)
  bool fresh = false;    // receive() kept it now (not sent before)
};

// What a worker decided for a segment.
struct Decision {
  bool verified = false;
  std::string from_digest;  // the verified state it was replayed from
  Progress next;            // the player's progress after it (when verified)
  std::int64_t frames = 0;  // played, for the session's allowance
  std::string result;       // JSON for the client
};

enum class Applied { applied, already_done, moved_on };

struct OutOfOrder : std::runtime_error {
  explicit OutOfOrder(std::int64_t expected)
      : std::runtime_error("segment out of order"), next_index(expected) {}
  std::int64_t next_index;
};

class VerifyStore {
 public:
  virtual ~VerifyStore() = default;
  virtual void create_session(const PlaySession& s) = 0;
  virtual std::optional<PlaySession> session(const std::string& player_id,
                                             const std::string& id) = 0;
  virtual Progress progress(const std::string& player_id) = 0;
  // Keeps the segment and queues it, giving it the player's next seq; a segment whose id was
  // received before is not queued again, and its stored copy comes back. A session's segments
  // come in the order of their indexes (each index picks a seed: none may be skipped); one
  // out of order throws OutOfOrder.
  virtual Segment receive(const Segment& s) = 0;
  virtual std::optional<Segment> segment(const std::string& player_id, const std::string& id) = 0;
  // The next segment whose predecessors are all done, leased to `worker` for `lease`; a
  // segment whose lease ran out (a killed worker) is handed out again, and counted.
  virtual std::optional<Segment> claim(const std::string& worker,
                                       std::chrono::milliseconds lease) = 0;
  // The worker still works on the segment: its lease runs `lease` from now again.
  virtual void renew_lease(const Segment& s, const std::string& worker,
                           std::chrono::milliseconds lease) = 0;
  // Exactly once: applies `d` only while the segment waits and the player's verified state is
  // still d.from_digest (a refusal needs only the first).
  virtual Applied apply(const Segment& s, const Decision& d) = 0;
  // The verified recording kept for a row, and which segment a board's best came from.
  virtual void set_watch(Board b, const std::string& player_id, const std::string& segment_id) = 0;
  virtual void drop_watch(Board b, const std::string& player_id) = 0;
  virtual std::optional<std::string> watch_recording(Board b, const std::string& player_id) = 0;
  // Forgets the recordings of the player's segments but the last `keep` and those a row shows.
  virtual void prune_recordings(const std::string& player_id, int keep) = 0;
  // Linking a second device: a one-time code (its digest) that names the player until it
  // expires, and the tokens of the devices linked.
  virtual void add_link(const TokenHash& code, const std::string& player_id,
                        std::int64_t expires_ms) = 0;
  // The player, once: a code taken is gone.
  virtual std::optional<std::string> take_link(const TokenHash& code, std::int64_t now_ms) = 0;
  virtual void add_device(const TokenHash& token, const std::string& player_id) = 0;
  virtual std::optional<std::string> device_owner(const TokenHash& token) = 0;
  // A new career: the verified state back to a first start, ranked on every board again.
  virtual void reset_progress(const std::string& player_id) = 0;
  // Everything kept of a player: progress, sessions, segments, marks.
  virtual void forget_player(const std::string& player_id) = 0;
  // Rows posted raw (unverified), by player, for marking them.
  virtual void mark_unverified(Board b, const std::string& player_id) = 0;
  virtual std::vector<std::string> unverified_among(Board b,
                                                    const std::vector<std::string>& ids) = 0;
};

}  // namespace board::verify

namespace board {
class RedisClient;
namespace verify {
// The queue as a Redis Stream with a consumer group, progress in hashes by player (one slot).
std::unique_ptr<VerifyStore> make_redis_verify_store(RedisClient& client, const std::string& prefix,
                                                     int max_deliveries = 3);
}  // namespace verify
}  // namespace board
