/*
 * Answers the HTTP endpoints of verified play: sessions, segments, progress, device links and
 * recordings to watch. The path picks the endpoint, the method is checked next, and handlers that
 * act for a player first resolve the Authorization header, then use that player's id in their
 * store calls. A client opens a session to get a seed and a starting state, then posts segments by
 * index. Nothing is replayed here: a posted segment is stored, the workers are woken, and the
 * client asks for the result later.
 */
#include "verify/verify_api.h"

#include <sodium.h>

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "log.h"
#include "protocol/board_protocol.h"
#include "sim/rules_data.h"
#include "tokens.h"
#include "verify/assists.h"
#include "verify/worker.h"

namespace board::verify {

using nlohmann::json;
namespace proto = virus::protocol;

namespace {

constexpr std::string_view kSessions = proto::sessions_path;  // "/v1/play/sessions"
// A session id in a path must be url-safe text of this length; it is checked before any lookup.
constexpr std::size_t kSessionIdLength = 22;

// Uses the wall clock, not a steady one, because these values go into the store and must keep
// their meaning after a restart.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Response reply(int status, const json& body) {
  // Bodies can echo text from the client, such as an unknown rules version. Bytes that are not
  // valid UTF-8 are replaced, where the default handler would throw.
  return {status, body.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

// The whole text must be digits: "", "-1", "+5", "12a" and values beyond 64 bits give none, while
// "007" gives 7.
std::optional<std::int64_t> count_of(std::string_view s) {
  std::int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || n < 0) return std::nullopt;
  return n;
}

// An absent field, a negative number, a fraction and a non-number all give none, so callers can't
// tell them apart. Even 3.0 is refused, since JSON parsing makes it a float.
std::optional<std::int64_t> whole_field(const json& doc, const char* key) {
  if (!doc.contains(key)) return std::nullopt;
  const json& v = doc[key];
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  // An unsigned value above INT64_MAX also gets here, since unsigned counts as an integer; read as
  // signed it turns negative and is refused.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return v.get<std::int64_t>();
  return std::nullopt;
}

// The rules a recording's header names, without parsing the rest.
std::string recording_rules(const std::string& text) {
  std::size_t at = 0;
  // Looks at the first eight lines at most, so the cost does not grow with the number of lines. An
  // empty result means no rules line was found there.
  for (int line = 0; line < 8 && at < text.size(); ++line) {
    std::size_t end = text.find('\n', at);
    std::string_view l(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
    if (l.starts_with("rules ")) return std::string(l.substr(6));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

Response update_the_game(const std::string& theirs) {
  json body = {{"error", "rules_version"},
               {"message", "update the game: this server verifies the rules " +
                               virus::rules_version() + ", not " + theirs},
               {"wanted_rules", virus::rules_version()}};
  return reply(409, body);
}

json standing_json(const Progress& p) {
  Standing s;
  s.unranked = p.unranked;
  s.lasting = p.lasting;
  s.reasons = Standing::split_reasons(p.reasons);
  json ranked = json::object();
  // Board i is asked for as bit i, so the board at index 2 has mask 4; the order of kBoardNames
  // must match those bits.
  for (std::size_t i = 0; i < kBoardNames.size(); ++i) ranked[kBoardNames[i]] = s.ranked(1u << i);
  return {{"ranked", ranked}, {"reasons", s.reasons}, {"how_to_rank", how_to_rank_again(s)}};
}

std::uint64_t random_seed() {
  std::uint64_t seed = 0;
  randombytes_buf(&seed, sizeof seed);
  // Dropping 12 bits leaves 52, and adding 1 gives a range from 1 to 2^52: never zero, and below
  // 2^53, up to which a double holds each whole number exactly.
  return (seed >> 12) + 1;  // well inside what a recording's header and JSON carry exactly
}

}  // namespace

bool VerifyApi::handles(std::string_view path) const {
  if (path == proto::progress_path || path.starts_with(kSessions) ||
      path.starts_with(proto::link_path))
    return true;
  // A board path belongs here just when it ends in the recording suffix; for other board paths the
  // answer is false.
  return path.starts_with(proto::boards_path) && path.ends_with(proto::recording_suffix);
}

// Takes the path apart from the left and calls a handler once both shape and method fit. In the
// board and session branches the shape is tested first, so a malformed path gets its 404 whatever
// the method.
Response VerifyApi::handle(const Request& r) {
  std::string_view path = r.path;
  auto wrong_method = [](const char* want) {
    Response res = error_response(405, "method_not_allowed", std::string("use ") + want);
    res.headers = {{"Allow", std::string(want) + ", OPTIONS"}};
    return res;
  };
  auto preflight = [](const char* methods) {
    Response res{204, "", {}};
    res.headers = {{"Access-Control-Allow-Methods", std::string(methods) + ", OPTIONS"},
                   {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                   {"Access-Control-Max-Age", "600"}};
    return res;
  };
  // Empty means the method fits and handling goes on. Otherwise it holds the finished answer: 204
  // for a preflight, 405 for another method.
  auto expect = [&](const char* method) -> std::optional<Response> {
    if (r.method == "OPTIONS") return preflight(method);
    if (r.method != method) return wrong_method(method);
    return std::nullopt;
  };
  if (path == proto::progress_path) {
    // This path takes two methods, so its preflight is answered here to name both; expect knows
    // just one.
    if (r.method == "OPTIONS") return preflight("GET, DELETE");
    if (r.method == "DELETE") return new_career(r);
    if (auto early = expect("GET")) return *early;
    return progress(r);
  }
  if (path == proto::link_path) {
    if (auto early = expect("POST")) return *early;
    return new_link(r);
  }
  if (path.starts_with(proto::link_path) &&
      path.substr(proto::link_path.size()) == proto::claim_suffix) {
    if (auto early = expect("POST")) return *early;
    return claim_link(r);
  }
  if (path.starts_with(proto::boards_path)) {
    // /v1/boards/{board}/top/{rank}/recording
    std::string_view rest = path.substr(proto::boards_path.size());
    // For /v1/boards/kills/top/3/recording the name is "kills", the rank is "3", and what follows
    // the rank must be exactly the recording suffix.
    std::string_view name = rest.substr(0, rest.find('/'));
    rest.remove_prefix(name.size());
    std::string_view top = proto::top_suffix;
    // The size test demands at least one character after the slash and also makes the index in the
    // last test valid.
    if (!rest.starts_with(top) || rest.size() <= top.size() + 1 || rest[top.size()] != '/')
      return error_response(404, "not_found", "no such endpoint");
    rest.remove_prefix(top.size() + 1);
    std::string_view rank = rest.substr(0, rest.find('/'));
    if (rest.substr(rank.size()) != proto::recording_suffix)
      return error_response(404, "not_found", "no such endpoint");
    auto b = board_from_name(name);
    if (!b) return error_response(404, "bad_board", "boards are kills, honor and achievements");
    if (auto early = expect("GET")) return *early;
    return recording(*b, std::string(rank));
  }
  // /v1/play/sessions[/{id}/segments[/{index}]]
  std::string_view rest = path.substr(kSessions.size());
  if (rest.empty()) {
    if (auto early = expect("POST")) return *early;
    return new_session(r);
  }
  if (rest[0] != '/') return error_response(404, "not_found", "no such endpoint");
  rest.remove_prefix(1);
  // Without a further slash the id runs to the end, and the rest is empty and fails the segments
  // test below.
  std::string id(rest.substr(0, rest.find('/')));
  rest.remove_prefix(id.size());
  if (!is_url_safe(id, kSessionIdLength))
    return error_response(404, "unknown_session", "no such session");
  if (!rest.starts_with(proto::segments_suffix))
    return error_response(404, "not_found", "no such endpoint");
  rest.remove_prefix(proto::segments_suffix.size());
  if (rest.empty()) {
    if (auto early = expect("POST")) return *early;
    return post_segment(r, id);
  }
  // "/3" passes, while "/3/" and "/3/x" are refused; whether the index is a number is left to
  // segment_status.
  if (rest[0] != '/' || rest.find('/', 1) != std::string_view::npos)
    return error_response(404, "not_found", "no such endpoint");
  if (auto early = expect("GET")) return *early;
  return segment_status(r, id, std::string(rest.substr(1)));
}

Response VerifyApi::new_session(const Request& r) {
  Player p = owner_(r.authorization);
  // The body is optional. Without one, or without a rules field, the session opens with no version
  // comparison; the recording's own header is compared when a segment is posted.
  if (!r.body.empty()) {
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object, so
    // one test covers both cases.
    json doc = json::parse(r.body, nullptr, false);
    if (!doc.is_object()) return error_response(400, "bad_json", "the body must be a JSON object");
    for (const auto& [k, v] : doc.items())
      if (k != proto::field_rules)
        return error_response(400, "unknown_field", "unknown field: " + k);
    if (doc.contains(proto::field_rules)) {
      if (!doc[proto::field_rules].is_string())
        return error_response(400, "bad_request", "rules must be text");
      std::string theirs = doc[proto::field_rules].get<std::string>();
      // Tells an outdated client before it plays a session whose segments would be refused.
      if (theirs != virus::rules_version()) return update_the_game(theirs);
    }
  }
  // Read once, so the stored start digest and the record and snapshot in the reply describe the
  // same state.
  Progress progress = store_.progress(p.id);
  PlaySession s;
  s.id = new_player_id();  // the same random, url-safe form
  s.player_id = p.id;
  s.seed = random_seed();
  s.start_digest = progress.digest;
  s.rules = virus::rules_version();
  s.issued_ms = now_ms();
  store_.create_session(s);
  // A null record tells the client that the career has not begun; the snapshot field is left out
  // when there is none.
  json body = {{proto::field_session_id, s.id},
               {proto::field_seed, s.seed},
               {proto::field_start_digest, s.start_digest},
               {proto::field_rules, s.rules},
               {proto::field_record, progress.record ? json(*progress.record) : json(nullptr)}};
  if (!progress.snapshot.empty()) body[proto::field_snapshot] = progress.snapshot;
  body.update(standing_json(progress));
  return reply(201, body);
}

// Checks and stores a segment without replaying it, so the usual reply has a status but no result.
// Posting the same index again builds the same segment id.
Response VerifyApi::post_segment(const Request& r, const std::string& session_id) {
  Player p = owner_(r.authorization);
  json doc = json::parse(r.body, nullptr, false);
  if (!doc.is_object()) return error_response(400, "bad_json", "the body must be a JSON object");
  for (const auto& [k, v] : doc.items())
    if (k != proto::field_index && k != proto::field_recording && k != proto::field_frames &&
        k != proto::field_wall_ms && k != proto::field_paused_ms && k != proto::field_claimed)
      return error_response(400, "unknown_field", "unknown field: " + k);
  auto index = whole_field(doc, "index");
  if (!index || *index > 1000000)
    return error_response(400, "bad_request", "index must be a whole number from 0");
  if (!doc.contains(proto::field_recording) || !doc[proto::field_recording].is_string())
    return error_response(400, "bad_request", "recording is required");
  // The lookup takes the player's id too, so another player's session gets the same 404 as one
  // that does not exist.
  auto session = store_.session(p.id, session_id);
  if (!session) return error_response(404, "unknown_session", "no such session of this player");
  Segment s;
  s.recording = doc[proto::field_recording].get<std::string>();
  std::string rules = recording_rules(s.recording);
  // A recording with no rules line near its top goes on to the queue, where the replay's parser
  // judges it.
  if (!rules.empty() && rules != virus::rules_version()) return update_the_game(rules);
  // segment_status builds the same id from its path, so the two formats must change together.
  s.id = session_id + ":" + std::to_string(*index);
  s.player_id = p.id;
  s.session_id = session_id;
  s.index = *index;
  // Missing or unusable times become 0 and do not refuse the segment.
  s.wall_ms = whole_field(doc, "wall_ms").value_or(0);
  s.paused_ms = whole_field(doc, "paused_ms").value_or(0);
  s.received_ms = now_ms();
  // The claim is kept as JSON text beside the recording; frames is left out when it is not a whole
  // number, and claimed when it is not an object.
  json claim = json::object();
  if (auto f = whole_field(doc, "frames")) claim["frames"] = *f;
  if (doc.contains(proto::field_claimed) && doc[proto::field_claimed].is_object())
    claim["claimed"] = doc[proto::field_claimed];
  s.claim = claim.dump(-1, ' ', false, json::error_handler_t::replace);
  Segment stored;
  try {
    stored = store_.receive(s);
  } catch (const OutOfOrder& e) {
    Response res = error_response(409, "out_of_order",
                                  "segment " + std::to_string(s.index) +
                                      " skips ahead: this session waits for segment " +
                                      std::to_string(e.next_index));
    return res;
  }
  // Comes after the segment is stored, so a woken worker can find it. The pointer may be null, and
  // then the segment just stays queued.
  if (workers_) workers_->wake();
  json body = {{"segment_id", stored.id},
               {proto::field_index, stored.index},
               {proto::field_status, status_name(stored.status)}};
  if (!stored.result.empty()) body["result"] = json::parse(stored.result, nullptr, false);
  // 202 is for a segment stored now, 200 for one the store already had, whose result, if settled,
  // is in the body.
  return reply(stored.fresh ? 202 : 200, body);
}

Response VerifyApi::segment_status(const Request& r, const std::string& session_id,
                                   const std::string& index) {
  Player p = owner_(r.authorization);
  auto n = count_of(index);
  if (!n) return error_response(404, "unknown_segment", "no such segment");
  // Built from the parsed number, so "007" finds segment 7.
  auto s = store_.segment(p.id, session_id + ":" + std::to_string(*n));
  if (!s) return error_response(404, "unknown_segment", "no such segment");
  json body = {{"segment_id", s->id},
               {proto::field_index, s->index},
               {proto::field_status, status_name(s->status)}};
  if (!s->result.empty()) {
    json result = json::parse(s->result, nullptr, false);
    // The result's fields are merged into the top level and replace fields of the same name, while
    // post_segment nests them under "result".
    if (result.is_object()) body.update(result);
  }
  return reply(200, body);
}

Response VerifyApi::progress(const Request& r) {
  Player p = owner_(r.authorization);
  Progress progress = store_.progress(p.id);
  json body = {{proto::field_start_digest, progress.digest},
               {proto::field_record, progress.record ? json(*progress.record) : json(nullptr)},
               {"waiting", progress.received - (progress.next_seq - 1)}};
  if (progress.record) {
    Totals t = record_totals(*progress.record);
    body["totals"] = {{"kills", t.kills}, {"honor", t.honor}, {"achievements", t.achievements}};
  }
  body.update(standing_json(progress));
  return reply(200, body);
}

// The store's progress goes first, then the row and the watchable recording on each board. The
// reply comes from progress, which reads the store again and so shows the state after the reset.
Response VerifyApi::new_career(const Request& r) {
  Player p = owner_(r.authorization);
  store_.reset_progress(p.id);
  for (std::size_t i = 0; i < kBoardNames.size(); ++i) {
    // The cast needs the Board values to count from 0 in the order of kBoardNames.
    boards_.remove_row(static_cast<Board>(i), p.id);
    store_.drop_watch(static_cast<Board>(i), p.id);
  }
  log_event(LogLevel::info, "new_career", {{"player_id", p.id}});
  return progress(r);
}

Response VerifyApi::new_link(const Request& r) {
  Player p = owner_(r.authorization);
  std::string code;
  for (std::int64_t i = 0; i < proto::link_code_length; ++i)
    code += kTagAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kTagAlphabet.size()))];
  // The store gets just the hash and the expiry time; the code itself leaves in this reply and
  // cannot be shown again.
  store_.add_link(hash_token(code), p.id, now_ms() + proto::link_code_ms);
  log_event(LogLevel::info, "link_code", {{"player_id", p.id}});  // never the code
  return reply(201, {{proto::field_code, code}, {"expires_in_ms", proto::link_code_ms}});
}

// Reads no Authorization header: the new device has no token yet, and the code stands for the
// player.
Response VerifyApi::claim_link(const Request& r) {
  json doc = json::parse(r.body, nullptr, false);
  if (!doc.is_object() || !doc.contains(proto::field_code) || !doc[proto::field_code].is_string())
    return error_response(400, "bad_request", "code is required");
  // As a player may type it: any case, blanks and dashes between.
  std::string code;
  // "ab-c d" becomes "ABCD". The result must equal the text new_link hashed, so the code alphabet
  // can hold no lower-case letters, blanks or dashes.
  for (char c : doc[proto::field_code].get<std::string>()) {
    if (c == ' ' || c == '-') continue;
    code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // A code of the wrong length is turned away without asking the store.
  auto player_id = code.size() == static_cast<std::size_t>(proto::link_code_length)
                       ? store_.take_link(hash_token(code), now_ms())
                       : std::nullopt;
  auto player = player_id ? boards_.player_by_id(*player_id) : std::nullopt;
  // A code whose player no longer exists gets the same answer as an unknown one.
  if (!player) return error_response(404, "unknown_code", "the code is not valid, or was used");
  const std::string token = new_token();
  // Adds a token for this device and leaves existing ones alone; as with codes, the store is given
  // the hash and the reply carries the token.
  store_.add_device(hash_token(token), player->id);
  log_event(LogLevel::info, "device_linked", {{"player_id", player->id}});
  Progress progress = store_.progress(player->id);
  json body = {{proto::field_player_id, player->id},
               {proto::field_token, token},
               {proto::field_tag, player->tag},
               {proto::field_name_id, player->name_id},
               {proto::field_start_digest, progress.digest},
               {proto::field_record, progress.record ? json(*progress.record) : json(nullptr)}};
  if (!progress.snapshot.empty()) body[proto::field_snapshot] = progress.snapshot;
  return reply(200, body);
}

// Takes no request, so no player is identified and the recording is open to anyone who can reach
// the endpoint.
Response VerifyApi::recording(Board b, const std::string& rank) {
  auto n = count_of(rank);
  if (!n || *n < 1 || *n > proto::watched_rows)
    return error_response(
        400, "bad_rank",
        "rank must be a whole number from 1 to " + std::to_string(proto::watched_rows));
  // Asks for the top n rows and uses the last: rank 3 needs three rows and reads index 2. A
  // shorter board gives 404.
  auto rows = boards_.top(b, static_cast<int>(*n));
  if (static_cast<std::int64_t>(rows.size()) < *n)
    return error_response(404, "no_row", "the board has no row of that rank");
  auto text = store_.watch_recording(b, rows[static_cast<std::size_t>(*n - 1)].player_id);
  // A row can stand on the board with no recording kept for it, so this case has its own error
  // code.
  if (!text) return error_response(404, "no_recording", "no verified recording is kept for it");
  Response res{200, *text, {}};
  res.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  return res;
}

}  // namespace board::verify
