/*
 * Keeps verification state in Redis: hashes for progress, sessions and segments, and one stream
 * that hands waiting segments to a group of workers. receive numbers a segment by script and
 * queues it, claim takes a stream entry and returns its segment once that is the player's next,
 * and apply settles it by script and moves next_seq on. The stream only says where to look. A
 * segment's status and the player's next_seq decide, so a doubled or outdated entry is simply
 * dropped.
 */
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "redis_client.h"
#include "verify/verify_store.h"

namespace board::verify {

namespace {

// KEYS: progress, segment, the player's list of segments, the session. A segment received
// before comes back as it stands; a new one takes the player's next seq, unless it skips an
// index of its session ({-1, the index expected}).
constexpr const char* kReceive = R"(
if redis.call('EXISTS', KEYS[2]) == 1 then return 0 end
local expected = tonumber(redis.call('HGET', KEYS[4], 'segments') or '0')
if expected ~= tonumber(ARGV[4]) then return {-1, expected} end
redis.call('HINCRBY', KEYS[4], 'segments', 1)
local seq = redis.call('HINCRBY', KEYS[1], 'received', 1)
if not redis.call('HGET', KEYS[1], 'next_seq') then
  redis.call('HSET', KEYS[1], 'next_seq', 1, 'digest', 'new')
end
redis.call('HSET', KEYS[2], 'id', ARGV[1], 'player_id', ARGV[2], 'session_id', ARGV[3],
  'idx', ARGV[4], 'seq', seq, 'recording', ARGV[5], 'wall_ms', ARGV[6], 'paused_ms', ARGV[7],
  'received_ms', ARGV[8], 'claim', ARGV[9], 'status', 'received', 'result', '', 'deliveries', 0)
redis.call('ZADD', KEYS[3], seq, ARGV[1])
return seq
)";

// KEYS: progress, segment, session. Applies a decision only while the segment waits, is the
// player's next, and (for a verified one) the verified state is still the one it replayed from.
constexpr const char* kApply = R"(
if redis.call('HGET', KEYS[2], 'status') ~= 'received' then return 'done' end
local nxt = tonumber(redis.call('HGET', KEYS[1], 'next_seq') or '1')
if nxt ~= tonumber(ARGV[3]) then return 'done' end
local verified = ARGV[1] == '1'
local out = 'applied'
local result = ARGV[4]
if verified and (redis.call('HGET', KEYS[1], 'digest') or 'new') ~= ARGV[2] then
  verified = false
  out = 'moved'
  result = ARGV[12]
end
if verified then
  redis.call('HSET', KEYS[1], 'record', ARGV[5], 'has_record', 1, 'digest', ARGV[6],
    'unranked', ARGV[7], 'lasting', ARGV[8], 'reasons', ARGV[9], 'slow', ARGV[10],
    'snapshot', ARGV[13])
  redis.call('HINCRBY', KEYS[3], 'frames_used', ARGV[11])
end
redis.call('HSET', KEYS[1], 'next_seq', nxt + 1)
redis.call('HSET', KEYS[2], 'status', verified and 'verified' or 'refused', 'result', result)
return out
)";

// Turns a flat field, value, field, value reply into a map. HGETALL on a missing key replies with
// an empty array, so callers read an empty map as "not there". Strings are built with their
// length, so a zero byte inside does not cut them.
std::map<std::string, std::string> hash_of(const Reply& r) {
  std::map<std::string, std::string> out;
  if (!r || r->type != REDIS_REPLY_ARRAY) return out;
  for (std::size_t i = 0; i + 1 < r->elements; i += 2)
    out[std::string(r->element[i]->str, r->element[i]->len)] =
        std::string(r->element[i + 1]->str, r->element[i + 1]->len);
  return out;
}

// Falls back to d when the field is absent, empty, not a number or too large for 64 signed bits.
// Progress relies on this for next_seq, which starts at 1 and not 0.
std::int64_t num(const std::map<std::string, std::string>& h, const char* k, std::int64_t d = 0) {
  auto it = h.find(k);
  if (it == h.end() || it->second.empty()) return d;
  try {
    return std::stoll(it->second);
  } catch (const std::exception&) {
    return d;
  }
}

std::string str(const std::map<std::string, std::string>& h, const char* k) {
  auto it = h.find(k);
  return it == h.end() ? std::string() : it->second;
}

// Any other text, an absent status included, counts as still waiting.
SegmentStatus status_of(const std::string& s) {
  if (s == "verified") return SegmentStatus::verified;
  if (s == "refused") return SegmentStatus::refused;
  return SegmentStatus::received;
}

// fresh and queue_id are not kept in the hash: receive sets the first and claim the second.
Segment segment_of(const std::map<std::string, std::string>& h) {
  Segment s;
  s.id = str(h, "id");
  s.player_id = str(h, "player_id");
  s.session_id = str(h, "session_id");
  s.index = num(h, "idx");
  s.seq = num(h, "seq");
  s.recording = str(h, "recording");
  s.wall_ms = num(h, "wall_ms");
  s.paused_ms = num(h, "paused_ms");
  s.received_ms = num(h, "received_ms");
  s.claim = str(h, "claim");
  s.status = status_of(str(h, "status"));
  s.result = str(h, "result");
  s.deliveries = static_cast<int>(num(h, "deliveries"));
  return s;
}

class RedisVerifyStore final : public VerifyStore {
 public:
  RedisVerifyStore(RedisClient& c, std::string prefix, int max_deliveries)
      : c_(c), prefix_(std::move(prefix)), max_deliveries_(max_deliveries) {
    // The braces fix the cluster slot of the stream, which is shared by the segments of all
    // players.
    stream_ = prefix_ + "{verify}:queue";
    try {
      // Starting the group at 0 lets it read entries that were queued before it existed, and
      // MKSTREAM makes the stream when there is none yet.
      c_.command({"XGROUP", "CREATE", stream_, kGroup, "0", "MKSTREAM"}, stream_);
    } catch (const RedisError& e) {
      // BUSYGROUP means the group exists already, as after a restart; other errors go on to the
      // caller.
      if (std::string(e.what()).find("BUSYGROUP") == std::string::npos) throw;
    }
  }

  void create_session(const PlaySession& s) override {
    c_.command({"HSET", session_key(s.player_id, s.id), "seed", std::to_string(s.seed),
                "start_digest", s.start_digest, "rules", s.rules, "issued_ms",
                std::to_string(s.issued_ms), "frames_used", "0"},
               session_key(s.player_id, s.id));
  }

  std::optional<PlaySession> session(const std::string& player_id, const std::string& id) override {
    auto h =
        hash_of(c_.command({"HGETALL", session_key(player_id, id)}, session_key(player_id, id)));
    if (h.empty()) return std::nullopt;
    PlaySession s;
    s.id = id;
    s.player_id = player_id;
    // Read as unsigned, not through num: a seed above 9223372036854775807 does not fit a signed
    // 64-bit number, and num would turn it into 0.
    s.seed = std::stoull(str(h, "seed"));
    s.start_digest = str(h, "start_digest");
    s.rules = str(h, "rules");
    s.issued_ms = num(h, "issued_ms");
    s.frames_used = num(h, "frames_used");
    return s;
  }

  Progress progress(const std::string& player_id) override {
    auto h = hash_of(c_.command({"HGETALL", progress_key(player_id)}, progress_key(player_id)));
    Progress p;
    if (h.empty()) return p;
    // A hash field cannot hold null, so has_record tells "no record" from a record that is an
    // empty string.
    if (num(h, "has_record")) p.record = str(h, "record");
    // The same default as in kApply. If the two differed, a first decision would carry a
    // from_digest that the script takes for a changed state.
    p.digest = h.contains("digest") ? str(h, "digest") : "new";
    p.next_seq = num(h, "next_seq", 1);
    p.received = num(h, "received");
    p.unranked = static_cast<unsigned>(num(h, "unranked"));
    p.lasting = static_cast<unsigned>(num(h, "lasting"));
    p.reasons = str(h, "reasons");
    p.slow = num(h, "slow") != 0;
    p.snapshot = str(h, "snapshot");
    return p;
  }

  Segment receive(const Segment& s) override {
    // The script runs as one step, so two requests cannot take the same seq. It replies 0 for a
    // segment it knows, the new seq for a fresh one, or a pair for a gap: with segments 0 and 1
    // received, index 3 gives {-1, 2} and OutOfOrder(2). Known segments are tested first, since a
    // resend's index is already behind the count.
    Reply kept = c_.eval(kReceive,
                         {progress_key(s.player_id), segment_key(s.player_id, s.id),
                          list_key(s.player_id), session_key(s.player_id, s.session_id)},
                         {s.id, s.player_id, s.session_id, std::to_string(s.index), s.recording,
                          std::to_string(s.wall_ms), std::to_string(s.paused_ms),
                          std::to_string(s.received_ms), s.claim});
    if (kept && kept->type == REDIS_REPLY_ARRAY && kept->elements == 2)
      throw OutOfOrder(kept->element[1]->integer);
    // Read back instead of returning s, so a resend gets the seq, status and result of the copy
    // that was stored first.
    auto stored = segment(s.player_id, s.id);
    if (!stored) throw StorageError("redis: the segment was not kept");
    stored->fresh = kept && kept->type == REDIS_REPLY_INTEGER && kept->integer > 0;
    // Queued again when sent again while it waits: a lost XADD must not lose the segment, and
    // a second entry is a no-op for the worker that meets it.
    if (stored->status == SegmentStatus::received)
      c_.command({"XADD", stream_, "*", "player", s.player_id, "segment", s.id}, stream_);
    return *stored;
  }

  std::optional<Segment> segment(const std::string& player_id, const std::string& id) override {
    auto h =
        hash_of(c_.command({"HGETALL", segment_key(player_id, id)}, segment_key(player_id, id)));
    if (h.empty()) return std::nullopt;
    return segment_of(h);
  }

  // Each pass takes one stream entry and returns its segment, drops it, puts it at the back or
  // refuses it. The limit of 16 passes keeps one call from working through a long run of outdated
  // entries.
  std::optional<Segment> claim(const std::string& worker,
                               std::chrono::milliseconds lease) override {
    for (int tries = 0; tries < 16; ++tries) {
      // A killed worker's entry first, once its lease ran out; then a new one.
      Reply r = c_.command({"XAUTOCLAIM", stream_, kGroup, worker, std::to_string(lease.count()),
                            "0-0", "COUNT", "1"},
                           stream_);
      // XAUTOCLAIM replies with a cursor first and the claimed entries second.
      const redisReply* entries =
          r && r->type == REDIS_REPLY_ARRAY && r->elements >= 2 ? r->element[1] : nullptr;
      // Declared outside the block that fills it, because entries points into this reply for the
      // rest of the pass.
      Reply fresh;
      if (!entries || entries->elements == 0) {
        fresh = c_.command(
            {"XREADGROUP", "GROUP", kGroup, worker, "COUNT", "1", "STREAMS", stream_, ">"},
            stream_);
        // Without BLOCK the read does not wait: no new entry gives a nil reply, and the worker
        // gets nothing this time.
        if (!fresh || fresh->type != REDIS_REPLY_ARRAY || fresh->elements == 0) return std::nullopt;
        // The reply lists streams, each as its name and its entries. One stream was asked for, so
        // its entries are at [0][1].
        entries = fresh->element[0]->element[1];
        if (entries->elements == 0) return std::nullopt;
      }
      const redisReply* entry = entries->element[0];
      if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 2 ||
          entry->element[1]->type != REDIS_REPLY_ARRAY)
        continue;  // deleted under us
      std::string entry_id(entry->element[0]->str, entry->element[0]->len);
      auto fields = hash_of(Reply(nullptr));
      const redisReply* kv = entry->element[1];
      for (std::size_t i = 0; i + 1 < kv->elements; i += 2)
        fields[std::string(kv->element[i]->str, kv->element[i]->len)] =
            std::string(kv->element[i + 1]->str, kv->element[i + 1]->len);
      const std::string player = str(fields, "player"), id = str(fields, "segment");
      auto s = segment(player, id);
      // The segment is gone or settled, for example through another entry that a resend had
      // queued.
      if (!s || s->status != SegmentStatus::received) {
        done_with(entry_id);
        continue;
      }
      const Progress p = progress(player);
      // The player's turn has passed this seq, so apply would only answer already_done.
      if (s->seq < p.next_seq) {
        done_with(entry_id);
        continue;
      }
      if (s->seq > p.next_seq) {
        // Its predecessor is not done: to the back of the queue.
        c_.command({"XADD", stream_, "*", "player", player, "segment", id}, stream_);
        // Dropped only after the copy was added: a crash between the two leaves two entries, while
        // the other order could leave none and strand the segment.
        done_with(entry_id);
        // With seq 5 waiting for 4, the first two passes try another entry and the third stops.
        // Otherwise a queue of segments that all wait for a predecessor would be turned over again
        // and again in one call.
        if (tries >= 2) return std::nullopt;
        continue;
      }
      // Counted in the segment's hash and not by the stream, since an entry put at the back is a
      // new one whose stream count starts over. Waiting for a predecessor does not count, because
      // this line is reached only on the segment's turn.
      s->deliveries =
          static_cast<int>(c_.command({"HINCRBY", segment_key(player, id), "deliveries", "1"},
                                      segment_key(player, id))
                               ->integer);
      // Set before apply can be called below, which acknowledges the entry by this id.
      s->queue_id = entry_id;
      // The count includes this handout: with a limit of 3, the third is still returned and the
      // fourth ends here.
      if (s->deliveries > max_deliveries_) {
        Decision gave_up;
        gave_up.result = nlohmann::json{
            {"status", "refused"},
            {"code", "gave_up"},
            {"reason",
             "the segment could not be replayed within "
             "its caps"}}.dump();
        // Settling it moves next_seq on, so the player's later segments are not held up behind
        // this one.
        apply(*s, gave_up);
        continue;
      }
      return s;
    }
    return std::nullopt;
  }

  // The lease length is not needed here. Redis keeps only how long an entry has been idle, and the
  // lease given to claim decides when that is too long.
  void renew_lease(const Segment& s, const std::string& worker,
                   std::chrono::milliseconds) override {
    // Claimed again by the same worker: its idle time starts over, and JUSTID leaves the
    // delivery count alone.
    if (!s.queue_id.empty())
      c_.command({"XCLAIM", stream_, kGroup, worker, "0", s.queue_id, "JUSTID"}, stream_);
  }

  Applied apply(const Segment& s, const Decision& d) override {
    // Built for every call, because only the script finds out whether the digest has changed, and
    // it then stores this text in place of d.result.
    const std::string moved = nlohmann::json{
        {"status", "refused"},
        {"code", "stale_start"},
        {"reason",
         "the verified state moved while the "
         "segment replayed"}}.dump();
    // The arguments are read by position, ARGV[1] to ARGV[13], so their order must match kApply. A
    // decision that comes late changes nothing. One replayed from an outdated digest still uses up
    // the turn: at seq 4 the segment is refused with stale_start and next_seq becomes 5.
    Reply r = c_.eval(kApply,
                      {progress_key(s.player_id), segment_key(s.player_id, s.id),
                       session_key(s.player_id, s.session_id)},
                      {d.verified ? "1" : "0", d.from_digest, std::to_string(s.seq), d.result,
                       d.next.record.value_or(""), d.next.digest, std::to_string(d.next.unranked),
                       std::to_string(d.next.lasting), d.next.reasons, d.next.slow ? "1" : "0",
                       std::to_string(d.frames), moved, d.next.snapshot});
    // Only after the script has run: if the worker dies before this, the entry stays pending, and
    // a later claim finds the segment settled and drops it.
    if (!s.queue_id.empty()) done_with(s.queue_id);
    std::string out = r && r->str ? std::string(r->str, r->len) : "";
    return out == "applied" ? Applied::applied
           : out == "moved" ? Applied::moved_on
                            : Applied::already_done;
  }

  // One hash a player, with the board's number as field, so setting a watch replaces the board's
  // earlier one.
  void set_watch(Board b, const std::string& player_id, const std::string& segment_id) override {
    c_.command({"HSET", watch_key(player_id), std::to_string(static_cast<int>(b)), segment_id},
               watch_key(player_id));
  }
  void drop_watch(Board b, const std::string& player_id) override {
    c_.command({"HDEL", watch_key(player_id), std::to_string(static_cast<int>(b))},
               watch_key(player_id));
  }
  std::optional<std::string> watch_recording(Board b, const std::string& player_id) override {
    Reply r = c_.command({"HGET", watch_key(player_id), std::to_string(static_cast<int>(b))},
                         watch_key(player_id));
    if (!r || r->type != REDIS_REPLY_STRING) return std::nullopt;
    const std::string id(r->str, r->len);
    Reply rec =
        c_.command({"HGET", segment_key(player_id, id), "recording"}, segment_key(player_id, id));
    // prune_recordings empties a recording instead of removing the field, so an empty one counts
    // as none.
    if (!rec || rec->type != REDIS_REPLY_STRING || rec->len == 0) return std::nullopt;
    return std::string(rec->str, rec->len);
  }

  void prune_recordings(const std::string& player_id, int keep) override {
    auto watched = hash_of(c_.command({"HGETALL", watch_key(player_id)}, watch_key(player_id)));
    // The list is ordered by seq, and a negative end counts from its back: keep 3 gives -4, which
    // takes everything but the newest three. With three or fewer segments the range is empty.
    Reply old = c_.command({"ZRANGE", list_key(player_id), "0", std::to_string(-keep - 1)},
                           list_key(player_id));
    if (!old || old->type != REDIS_REPLY_ARRAY) return;
    for (std::size_t i = 0; i < old->elements; ++i) {
      const std::string id(old->element[i]->str, old->element[i]->len);
      bool shown = false;
      // One segment may be shown on several boards; a single match is enough to keep its
      // recording.
      for (const auto& [board, seg] : watched) shown = shown || seg == id;
      if (shown) continue;
      auto s = segment(player_id, id);
      // A waiting segment still has to be replayed from its recording.
      if (s && s->status == SegmentStatus::received) continue;
      // The hash itself stays, because kReceive knows a resent segment by its key; without it the
      // resend would be judged as a new one.
      c_.command({"HSET", segment_key(player_id, id), "recording", ""}, segment_key(player_id, id));
      // Off the list, so the next pruning does not visit it again.
      c_.command({"ZREM", list_key(player_id), id}, list_key(player_id));
    }
  }

  void forget_player(const std::string& player_id) override {
    // The list and the device set hold the names of other keys, so both are read here before the
    // last loop deletes them.
    Reply ids = c_.command({"ZRANGE", list_key(player_id), "0", "-1"}, list_key(player_id));
    for (std::size_t i = 0; ids && i < ids->elements; ++i) {
      const std::string id(ids->element[i]->str, ids->element[i]->len);
      c_.command({"DEL", segment_key(player_id, id)}, segment_key(player_id, id));
      // The session id is the part of a segment id before the first colon, "abc" in "abc:2".
      // Segments of one session repeat the delete, which does nothing the second time.
      const std::string session = id.substr(0, id.find(':'));
      c_.command({"DEL", session_key(player_id, session)}, session_key(player_id, session));
    }
    Reply devices =
        c_.command({"SMEMBERS", tagged("vdevices", player_id)}, tagged("vdevices", player_id));
    // The members are whole keys, as add_device stored them, not bare tokens.
    for (std::size_t i = 0; devices && i < devices->elements; ++i) {
      const std::string key(devices->element[i]->str, devices->element[i]->len);
      c_.command({"DEL", key}, key);
    }
    for (const auto& key : {progress_key(player_id), list_key(player_id), watch_key(player_id),
                            unverified_key(player_id), tagged("vdevices", player_id)})
      c_.command({"DEL", key}, key);
  }

  // next_seq and received stay as they are, so segments already numbered keep their turn. One that
  // was replayed from an older digest is then refused by kApply as a stale start.
  void reset_progress(const std::string& player_id) override {
    c_.command({"HSET", progress_key(player_id), "digest", "new", "has_record", "0", "record", "",
                "unranked", "0", "lasting", "0", "reasons", "", "slow", "0", "snapshot", ""},
               progress_key(player_id));
  }

  void add_link(const TokenHash& code, const std::string& player_id,
                std::int64_t expires_ms) override {
    // Redis refuses an expiry of 0 or less, so a link already past its time gets 1 ms: expiring at
    // 5000 with the clock at 5200 gives -200, raised to 1.
    const std::int64_t ttl = std::max<std::int64_t>(1, expires_ms - wall_ms());
    c_.command({"SET", link_key(code), player_id, "PX", std::to_string(ttl)}, link_key(code));
  }
  // The caller's time is not used, since the key disappears by its own expiry.
  std::optional<std::string> take_link(const TokenHash& code, std::int64_t) override {
    Reply r = c_.command({"GETDEL", link_key(code)}, link_key(code));  // once, and expiring
    if (!r || r->type != REDIS_REPLY_STRING) return std::nullopt;
    return std::string(r->str, r->len);
  }
  void add_device(const TokenHash& token, const std::string& player_id) override {
    c_.command({"SET", device_key(token), player_id}, device_key(token));
    // The set leads from the player back to the device keys, which forget_player could not find
    // otherwise: they are named by token hash alone.
    c_.command({"SADD", tagged("vdevices", player_id), device_key(token)},
               tagged("vdevices", player_id));
  }
  std::optional<std::string> device_owner(const TokenHash& token) override {
    Reply r = c_.command({"GET", device_key(token)}, device_key(token));
    if (!r || r->type != REDIS_REPLY_STRING) return std::nullopt;
    return std::string(r->str, r->len);
  }

  void mark_unverified(Board b, const std::string& player_id) override {
    c_.command({"SADD", unverified_key(player_id), std::to_string(static_cast<int>(b))},
               unverified_key(player_id));
  }
  // Asks once for each id, because every player has a set of their own. The answer keeps the order
  // of ids.
  std::vector<std::string> unverified_among(Board b, const std::vector<std::string>& ids) override {
    std::vector<std::string> out;
    for (const auto& id : ids) {
      Reply r = c_.command({"SISMEMBER", unverified_key(id), std::to_string(static_cast<int>(b))},
                           unverified_key(id));
      if (r && r->integer == 1) out.push_back(id);
    }
    return out;
  }

 private:
  static constexpr const char* kGroup = "verifiers";
  // XACK takes the entry off the group's pending list, so XAUTOCLAIM no longer offers it; XDEL
  // removes it from the stream, which would otherwise keep growing.
  void done_with(const std::string& entry_id) {
    c_.command({"XACK", stream_, kGroup, entry_id}, stream_);
    c_.command({"XDEL", stream_, entry_id}, stream_);
  }
  // A player's keys share the slot of its {tag}.
  std::string tagged(const char* kind, const std::string& player_id) const {
    // For example "vwatch:{x}" after the prefix. Redis Cluster hashes only the part in braces, and
    // it runs a script only when its keys share a slot, as those of kReceive and kApply must.
    return prefix_ + kind + ":{" + player_id + "}";
  }
  static std::string hex(const TokenHash& h) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // High half first, so the byte 63 becomes "3f" and each byte takes two characters.
    for (unsigned char c : h) out += digits[c >> 4], out += digits[c & 15];
    return out;
  }
  static std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  // No player in the key: a code or token arrives before anyone knows whose it is, and the value
  // gives the answer.
  std::string link_key(const TokenHash& code) const { return prefix_ + "vlink:" + hex(code); }
  std::string device_key(const TokenHash& t) const { return prefix_ + "vdevice:" + hex(t); }
  std::string progress_key(const std::string& p) const { return tagged("vprogress", p); }
  std::string list_key(const std::string& p) const { return tagged("vsegments", p); }
  std::string watch_key(const std::string& p) const { return tagged("vwatch", p); }
  std::string unverified_key(const std::string& p) const { return tagged("vraw", p); }
  std::string session_key(const std::string& p, const std::string& id) const {
    return tagged("vsession", p) + ":" + id;
  }
  std::string segment_key(const std::string& p, const std::string& id) const {
    return tagged("vsegment", p) + ":" + id;
  }

  // Held by reference, so the client must outlive the store.
  RedisClient& c_;
  std::string prefix_;
  std::string stream_;
  int max_deliveries_;
};

}  // namespace

std::unique_ptr<VerifyStore> make_redis_verify_store(RedisClient& client, const std::string& prefix,
                                                     int max_deliveries) {
  return std::make_unique<RedisVerifyStore>(client, prefix, max_deliveries);
}

}  // namespace board::verify
