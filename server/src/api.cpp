/*
 * Turns one request into one response. handle checks the body size and the address's rate, route
 * matches the path and then the method, and the endpoint's handler validates input, finds the
 * player and calls the store. A refusal is thrown as Reject from any depth and a store failure as
 * StorageError; handle catches both, so these answers get the common headers as well. Requests
 * share the limits, the metrics, the offence counts and a short-lived readiness result, the last
 * two behind mutexes of their own. An optional extension may take over paths, recognise device
 * tokens and mark unverified rows.
 */
#include "api.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "address.h"
#include "log.h"
#include "protocol/board_protocol.h"
#include "tokens.h"

namespace board {

using nlohmann::json;

namespace {

// Any answer short of success, thrown from deep in a handler and turned into a response once.
struct Reject {
  int status;
  std::string code;
  std::string message;
  // Extra headers for the answer, such as Retry-After or Allow.
  Fields headers = {};
};

// Being noreturn, it lets callers go on to use a value they have just checked, with no return of
// their own.
[[noreturn]] void reject(int status, std::string code, std::string message) {
  throw Reject{status, std::move(code), std::move(message)};
}

// Messages may quote outside input, which need not be UTF-8: replace, never throw.
Response json_response(int status, const json& body) {
  return {status, body.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

// Strict parse: one JSON object, no repeated keys, UTF-8 only.
json parse_object(const std::string& body) {
  // One set of keys for each object still open, so a key counts as repeated only within its own
  // object: {"a":{"a":1}} passes and {"a":1,"a":2} does not.
  std::vector<std::set<std::string>> keys;
  bool repeated = false;
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == json::parse_event_t::key && !keys.empty() &&
        !keys.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    // Returning true keeps the value in the document. A repeat is only noted here and refused
    // after the parse, so broken JSON is reported as broken first.
    return true;
  };
  // The parser takes a NUL byte for the end of the text and would ignore what follows.
  if (body.find('\0') != std::string::npos) reject(400, "bad_json", "the body is not valid JSON");
  json doc;
  try {
    doc = json::parse(body, cb);
  } catch (const json::exception&) {
    reject(400, "bad_json", "the body is not valid JSON");
  }
  if (repeated) reject(400, "bad_json", "a field is given twice");
  if (!doc.is_object()) reject(400, "bad_json", "the body must be a JSON object");
  return doc;
}

void only_fields(const json& doc, std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : doc.items()) {
    bool known = false;
    for (auto a : allowed) known = known || key == a;
    if (!known) reject(400, "unknown_field", "unknown field: " + key);
  }
}

// A JSON integer only: no fraction, no exponent, nothing that a double had to round.
std::optional<std::int64_t> whole_number(const json& v) {
  // The library calls an unsigned value an integer too, so this test has to come first; otherwise
  // a number above INT64_MAX would be converted and come out wrong.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  // 1.0 and 1e3 end here because the parser stores them as floating point, as it does integers too
  // large for 64 bits.
  return std::nullopt;
}

int name_id_of(const json& v) {
  auto n = whole_number(v);
  // The range is checked on 64 bits before the cast, so a huge number cannot wrap into a valid id.
  if (!n || *n < 1 || *n > kNameCount)
    reject(400, "bad_name",
           "name_id must be a whole number from 1 to " + std::to_string(kNameCount));
  return static_cast<int>(*n);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must lie inside the text; when the first is missing or wrong the second is not
      // read. "%41" gives 4 * 16 + 1 = 65, the letter A.
      int hi = i + 2 < s.size() ? hex_digit(s[i + 1]) : -1;
      int lo = hi >= 0 ? hex_digit(s[i + 2]) : -1;
      if (lo < 0) reject(400, "bad_request", "the query is not well encoded");
      out += static_cast<char>(hi * 16 + lo);
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

Fields parse_query(std::string_view q) {
  Fields out;
  while (!q.empty()) {
    // The text is split at & and = before anything is decoded, so an encoded %26 or %3D stays part
    // of its value.
    std::string_view part = q.substr(0, q.find('&'));
    // The extra 1 drops the &. The last part has none, hence the min.
    q.remove_prefix(std::min(q.size(), part.size() + 1));
    if (part.empty()) continue;
    auto eq = part.find('=');
    // A name with no = has an empty value, the same as "name=".
    std::string_view value = eq == std::string_view::npos ? "" : part.substr(eq + 1);
    out.emplace_back(percent_decode(part.substr(0, eq)), percent_decode(value));
  }
  return out;
}

// Query parameters: each known at most once, nothing else.
std::optional<std::string> take_query(const Fields& query,
                                      std::initializer_list<std::string_view> allowed,
                                      std::string_view wanted) {
  // Every call looks at the whole query, so allowed must list all the endpoint's parameters, not
  // just the wanted one. A repeat is noticed only for the wanted name. With an empty list, any
  // parameter at all is refused.
  std::optional<std::string> found;
  for (const auto& [key, value] : query) {
    bool known = false;
    for (auto a : allowed) known = known || key == a;
    if (!known) reject(400, "unknown_field", "unknown query parameter: " + key);
    if (key == wanted) {
      if (found) reject(400, "bad_request", "query parameter given twice: " + key);
      found = value;
    }
  }
  return found;
}

int limit_of(const Fields& query, std::initializer_list<std::string_view> allowed, int fallback,
             int most) {
  auto text = take_query(query, allowed, "limit");
  // The fallback is for an absent limit only; "limit=" is given but empty, and is refused.
  if (!text) return fallback;
  int n = 0;
  const char* end = text->data() + text->size();
  auto [p, ec] = std::from_chars(text->data(), end, n);
  // The number must use up the whole text, so "10x" is refused, and "-5" parses but falls below 1.
  if (text->empty() || ec != std::errc() || p != end || n < 1 || n > most)
    reject(400, "bad_limit", "limit must be a whole number from 1 to " + std::to_string(most));
  return n;
}

// The token from "Authorization: Bearer <token>", or a 401.
std::string bearer_token(const std::string& header) {
  constexpr std::string_view scheme = "bearer ";
  if (header.empty()) reject(401, "unauthorized", "a Bearer token is required");
  // The header must be longer than the scheme, which also keeps header[i] in range below.
  bool bearer = header.size() > scheme.size();
  // The scheme's case is ignored, as HTTP has it; the token's case is left alone.
  for (std::size_t i = 0; bearer && i < scheme.size(); ++i)
    bearer = std::tolower(static_cast<unsigned char>(header[i])) == scheme[i];
  std::string token = bearer ? header.substr(scheme.size()) : std::string();
  // A wrong scheme has left the token empty, so it fails this length check and gets the same
  // answer as a malformed token.
  if (!is_url_safe(token, kTokenLength)) reject(401, "unauthorized", "the token is not valid");
  return token;
}

[[noreturn]] void limited(int wait, const char* message) {
  Reject refused{429, "rate_limited", message};
  // Retry-After is in seconds.
  refused.headers = {{"Retry-After", std::to_string(wait)}};
  throw refused;
}

void within_rate(Limits& limits, const std::string& key, Rate rate, const char* message) {
  // take returns 0 when the request may pass, otherwise how long to wait.
  if (int wait = limits.take(key, rate)) limited(wait, message);
}

json row_json(const Row& row, const std::string& me) {
  // The player id is compared but not sent, so readers of a board see no ids. An empty me, from a
  // request with no token, matches no real id.
  return {{"rank", row.rank},
          {"name_id", row.name_id},
          {"tag", row.tag},
          {"score", row.score},
          {"me", row.player_id == me}};
}

json rows_json(Board b, const std::vector<Row>& rows, const std::string& me) {
  json list = json::array();
  // The order of the rows is kept; Api::mark_unverified later finds the JSON rows by the same
  // index.
  for (const auto& row : rows) list.push_back(row_json(row, me));
  return {{"board", board_name(b)}, {"rows", std::move(list)}};
}

}  // namespace

// Errors carry both fields as strings, the form the fuzz target insists on for every 4xx.
Response error_response(int status, std::string_view code, std::string_view message) {
  return json_response(status, {{"error", code}, {"message", message}});
}

// Limits passed in are borrowed and must outlive the Api; with none, it makes local ones and owns
// them. The last initializer dereferences own_limits_, so the class must declare own_limits_
// before limits_, whatever the order written here.
Api::Api(Storage& storage, ApiConfig config, Limits* limits)
    : storage_(storage),
      config_(std::move(config)),
      own_limits_(limits ? nullptr : std::make_unique<LocalLimits>()),
      limits_(limits ? *limits : *own_limits_) {}

// False for preflights, /healthz and /metrics, which then skip both the address limit and the
// flush of offences in handle. /readyz does ask the store, so it counts as true and handle exempts
// it from the limit by name.
bool Api::needs_store(const Request& r) {
  if (r.method == "OPTIONS") return false;
  return r.path != "/healthz" && r.path != "/metrics";
}

void Api::decorate(Response& res) const {
  // With no origin configured, no CORS headers are sent. Retry-After has to be exposed by name or
  // a browser hides it from the page's script.
  if (!config_.cors_origin.empty()) {
    res.headers.emplace_back("Access-Control-Allow-Origin", config_.cors_origin);
    res.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
  }
  res.headers.emplace_back("Cache-Control", "no-store");
}

Response Api::handle(const Request& r) {
  Response res;
  // The address's key, used for its limits and for its offence count, so IPv6 clients in one /64
  // share both.
  std::string who = limit_key(r.remote_addr);
  try {
    // Size comes first, so an oversized body is refused before it takes from the address's
    // allowance or is parsed.
    if (r.body.size() > body_limit(r.path))
      reject(413, "too_large",
             "the body is larger than " + std::to_string(body_limit(r.path) / 1024) + " KiB");
    // Probes and preflights are never limited: a balancer's checks must not be refused.
    if (needs_store(r) && r.path != "/readyz")
      within_rate(limits_, "a:" + who, {config_.address_rate, config_.address_burst},
                  "too many requests from this address");
    res = route(r, who);
  } catch (const Reject& e) {
    res = error_response(e.status, e.code, e.message);
    // The headers of a refusal replace whatever was there, so decorate must come after this.
    res.headers = e.headers;
    // Any 429 counts against the address, also one given for a player's limit.
    if (e.status == 429) count_offense(who, true);
  } catch (const StorageError& e) {
    // The cause goes to the log and the metrics; the client gets a fixed message.
    metrics_.store_error();
    log_event(LogLevel::error, "storage", {{"message", e.what()}});
    res = error_response(503, "unavailable", "the score store cannot be reached");
  }
  decorate(res);
  // There is no timer: the first request to need the store more than 5 seconds after the last
  // flush carries the counts over, and on an idle server they wait in memory.
  if (needs_store(r) &&
      std::chrono::steady_clock::now() - offenses_flushed_ > std::chrono::seconds(5)) {
    try {
      flush_offenses();
    } catch (const StorageError&) {
      // The answer is already made, so a failed flush shows in the metrics and does not change it.
      metrics_.store_error();
    }
  }
  return res;
}

void Api::count_offense(const std::string& who, bool refused) {
  std::lock_guard lock(offense_mutex_);
  // At 10000 addresses new ones are dropped, which bounds the memory, while those already listed
  // go on counting.
  if (offenses_.size() >= 10000 && !offenses_.contains(who)) return;  // flooded: keep the first
  Offender& o = offenses_[who];
  o.address = who;
  (refused ? o.refused : o.created) += 1;
}

void Api::flush_offenses() {
  std::vector<Offender> counts;
  {
    std::lock_guard lock(offense_mutex_);
    // Set before the store is called, so that when the store is down the next try waits 5 seconds
    // too, instead of coming with every request.
    offenses_flushed_ = std::chrono::steady_clock::now();
    // The counts are copied and cleared under the lock and written after it is released; a slow
    // store then does not hold up count_offense.
    for (auto& [k, v] : offenses_) counts.push_back(v);
    offenses_.clear();
  }
  if (!counts.empty()) storage_.add_offenses(counts);
}

std::size_t Api::body_limit(std::string_view path) {
  namespace proto = virus::protocol;
  // An empty path asks for the largest limit of any endpoint.
  if (path.empty()) return static_cast<std::size_t>(proto::segment_body_limit);  // the largest
  // Both ends of the path must match; other paths under the sessions prefix keep the ordinary
  // limit.
  if (path.starts_with(proto::sessions_path) && path.ends_with(proto::segments_suffix))
    return static_cast<std::size_t>(proto::segment_body_limit);
  return kBodyLimit;
}

Response Api::route(const Request& r, const std::string& who) {
  // The extension is asked first and does its own method and query checks for its paths,
  // preflights included. The size and address limits have already been applied by handle.
  if (extension_ && extension_->handles(r.path)) return extension_->handle(r);
  // What a path leads to and the one method it takes besides OPTIONS. Finding it before looking at
  // the method is what lets a wrong method get a 405 and an unknown path a 404.
  struct Endpoint {
    std::string_view method;
    enum { health, ready, prometheus, players, player, scores, top_rows, around_me } what;
  };
  std::optional<Endpoint> found;
  std::optional<Board> board;
  std::string_view path = r.path;
  std::string player_id;
  constexpr std::string_view boards = virus::protocol::boards_path;
  constexpr std::string_view players = "/v1/players/";
  if (path == "/healthz") {
    found = Endpoint{"GET", Endpoint::health};
  } else if (path == "/readyz") {
    found = Endpoint{"GET", Endpoint::ready};
  } else if (path == "/metrics") {
    found = Endpoint{"GET", Endpoint::prometheus};
  } else if (path == virus::protocol::players_path) {
    found = Endpoint{"POST", Endpoint::players};
  } else if (path.starts_with(players) && path.find('/', players.size()) == path.npos) {
    // Matches only when no further slash follows the id, so a longer path falls through to the
    // 404.
    found = Endpoint{"DELETE", Endpoint::player};
    player_id = std::string(path.substr(players.size()));
  } else if (path.starts_with(boards)) {
    // For "kills/x" the name is "kills" and the tail "/x", slash included; for "kills" alone the
    // tail is empty and the endpoint is the rows around the player.
    std::string_view rest = path.substr(boards.size());
    std::string_view name = rest.substr(0, rest.find('/'));
    std::string_view tail = rest.substr(name.size());
    if (tail.empty()) found = Endpoint{"GET", Endpoint::around_me};
    if (tail == virus::protocol::top_suffix) found = Endpoint{"GET", Endpoint::top_rows};
    if (tail == virus::protocol::scores_suffix) found = Endpoint{"POST", Endpoint::scores};
    // The board's name is looked at only once the tail is known, so a wrong tail answers not_found
    // and a wrong name bad_board. Past this point the board is set for each endpoint that
    // dereferences it.
    if (found) {
      board = board_from_name(name);
      if (!board) reject(404, "bad_board", "boards are kills, honor and achievements");
    }
  }
  if (!found) reject(404, "not_found", "no such endpoint");

  // Answered after the path is matched, so the reply can name the path's real method and a
  // preflight for an unknown path still gets a 404.
  if (r.method == "OPTIONS") {  // a browser's preflight
    Response res{204, "", {}};
    res.headers = {{"Access-Control-Allow-Methods", std::string(found->method) + ", OPTIONS"},
                   {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                   {"Access-Control-Max-Age", "600"}};
    return res;
  }
  if (r.method != found->method) {
    Reject wrong{405, "method_not_allowed", "use " + std::string(found->method)};
    wrong.headers = {{"Allow", std::string(found->method) + ", OPTIONS"}};
    throw wrong;
  }
  Fields query = parse_query(r.query);
  switch (found->what) {
    case Endpoint::health:
      // The result is not needed; the call is made to refuse any query parameter.
      take_query(query, {}, "");
      return json_response(200, {{"status", "ok"}});
    case Endpoint::ready:
      take_query(query, {}, "");
      return readyz();
    case Endpoint::prometheus: {
      take_query(query, {}, "");
      Response res{200, metrics_.render(), {}};
      res.headers = {{"Content-Type", "text/plain; version=0.0.4"}};
      return res;
    }
    case Endpoint::players:
      take_query(query, {}, "");
      return create_player(r, who);
    case Endpoint::player:
      take_query(query, {}, "");
      return delete_player(r, player_id);
    case Endpoint::scores:
      take_query(query, {}, "");
      return post_score(r, *board);
    case Endpoint::top_rows:
      return top(r, query, *board);
    case Endpoint::around_me:
      return around(r, query, *board);
  }
  // Every case above returns; this closes the function for the compiler.
  reject(404, "not_found", "no such endpoint");
}

Player Api::token_owner(const std::string& authorization) {
  // The store is searched by hash, so the token itself never goes to it.
  TokenHash hash = hash_token(bearer_token(authorization));
  auto player = storage_.player_by_token(hash);
  // Device tokens are tried only when no player has this token as their own. A device token's hash
  // differs from the player's, so this path returns before the comparison below.
  if (!player && extension_)
    if (auto owner = extension_->device_owner(hash)) return named_by_device(*owner);
  if (!player || !same_hash(player->token_hash, hash))
    reject(401, "unauthorized", "the token is not valid");
  return *player;
}

Player Api::owner(const std::string& authorization) {
  Player player = token_owner(authorization);
  within_rate(limits_, "p:" + player.id, {config_.token_rate, config_.token_burst},
              "too many requests for this player");
  return player;
}

Player Api::named_by_device(const std::string& player_id) {
  auto player = storage_.player_by_id(player_id);
  // A device token may name a player the store no longer has; the answer is the one for any bad
  // token.
  if (!player) reject(401, "unauthorized", "the token is not valid");
  return *player;
}

// Checks that the token belongs to the player the request names, as their own or as one of their
// devices. Unlike token_owner it looks the player up by id, so an unknown player gets a code of
// its own.
Player Api::named_player(const std::string& authorization, const std::string& player_id) {
  TokenHash hash = hash_token(bearer_token(authorization));
  auto player = storage_.player_by_id(player_id);
  // Another player's token is refused like a forged one: the answer must not tell which
  // tokens are real.
  if (!player) reject(401, "unknown_player", "this server does not know this player");
  if (!same_hash(player->token_hash, hash)) {
    auto owner = extension_ ? extension_->device_owner(hash) : std::nullopt;
    // A device token of some other player is refused here as well.
    if (!owner || *owner != player_id) reject(401, "unauthorized", "the token is not valid");
  }
  return *player;
}

Response Api::readyz() {
  {
    // The lock is held while the store is asked, so probes that arrive together wait for one check
    // and share its result; the store is asked at most once a second.
    std::lock_guard lock(ready_mutex_);
    auto now = std::chrono::steady_clock::now();
    // A default time means it has not been asked yet.
    if (ready_at_ == std::chrono::steady_clock::time_point{} ||
        now - ready_at_ >= std::chrono::seconds(1)) {
      ready_ = storage_.healthy();
      ready_at_ = now;
    }
    if (ready_) return json_response(200, {{"status", "ok"}});
  }
  return json_response(503, {{"status", "unavailable"}});
}

Response Api::create_player(const Request& r, const std::string& who) {
  // An empty body is allowed and gives name 1, as does an object without name_id.
  int name_id = 1;
  if (!r.body.empty()) {
    json doc = parse_object(r.body);
    only_fields(doc, {"name_id"});
    if (doc.contains("name_id")) name_id = name_id_of(doc["name_id"]);
  }
  // The day's allowance is both the burst and, divided over 86400 seconds, the refill. It is taken
  // after the body is checked, so a malformed request costs nothing from it.
  within_rate(limits_, "n:" + who, {config_.players_per_day / 86400, config_.players_per_day},
              "too many new players from this address today");
  // Counts the creation for this address, in the created column rather than the refused one.
  count_offense(who, false);
  // Each attempt draws a new id, tag and token, so an id already taken is not tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Player p;
    p.id = new_player_id();
    p.tag = new_tag();
    p.name_id = name_id;
    std::string token = new_token();
    p.token_hash = hash_token(token);
    if (storage_.create_player(p)) {
      log_event(LogLevel::info, "player_created", {{"player_id", p.id}});
      // The one time the token leaves the server; the store has only its hash, so it cannot be
      // shown again.
      return json_response(201, {{"player_id", p.id}, {"token", token}, {"tag", p.tag}});
    }
  }
  // handle turns this into a 503.
  throw StorageError("could not find a free player id");
}

Response Api::delete_player(const Request& r, const std::string& player_id) {
  // An id of the wrong form cannot exist, so it is answered without asking the store.
  if (!is_url_safe(player_id, kPlayerIdLength))
    reject(404, "unknown_player", "this server does not know this player");
  // Called for its refusals; the player it returns is not needed. It must stay ahead of the
  // removal, as it is the only proof that the caller owns the account.
  named_player(r.authorization, player_id);
  storage_.remove_player(player_id);
  if (extension_) extension_->forget_player(player_id);
  log_event(LogLevel::info, "player_deleted", {{"player_id", player_id}});
  return {204, "", {}};
}

Response Api::post_score(const Request& r, Board b) {
  bearer_token(r.authorization);  // a missing or malformed token before the body's faults
  json doc = parse_object(r.body);
  only_fields(doc, {"player_id", "score", "name_id"});
  if (!doc.contains("player_id") || !doc["player_id"].is_string())
    reject(400, "bad_request", "player_id is required");
  std::string player_id = doc["player_id"].get<std::string>();
  if (!is_url_safe(player_id, kPlayerIdLength))
    reject(400, "bad_request", "player_id is not valid");
  if (!doc.contains("score")) reject(400, "bad_score", "score is required");
  auto score = whole_number(doc["score"]);
  // Each board has its own ceiling, indexed by the board's number.
  std::int64_t most = config_.max_score[static_cast<std::size_t>(b)];
  if (!score || *score < 0 || *score > most)
    reject(400, "bad_score", "score must be a whole number from 0 to " + std::to_string(most));
  std::optional<int> name_id;
  if (doc.contains("name_id")) name_id = name_id_of(doc["name_id"]);

  // Both paths below answer through this. score repeats what was sent, while best, rank and
  // improved come from the store, so best can be higher than score.
  auto answer = [&](const PostResult& result) {
    return json_response(200, {{"board", board_name(b)},
                               {"score", *score},
                               {"best", result.best},
                               {"rank", result.rank},
                               {"improved", result.improved}});
  };
  const char* too_many = "too many requests for this player";
  // Only a server told to take unverified numbers takes them (below, the refusal of the rest,
  // once the player is known); most of those posts in one call to the store.
  if (config_.accept_unverified) {
    CheckedPost checked =
        storage_.post_checked(b, player_id, hash_token(bearer_token(r.authorization)), *score,
                              name_id, config_.token_rate, config_.token_burst);
    if (checked.outcome == CheckedPost::Outcome::limited) limited(checked.wait, too_many);
    // Any other outcome falls through to the slower path, which gives the exact refusal or accepts
    // a device token.
    if (checked.outcome == CheckedPost::Outcome::posted) {
      if (extension_) extension_->mark_unverified(b, player_id);
      return answer(checked.result);
    }
  }

  // The player is checked before the 403 below, so a bad token gets its 401 on a server that takes
  // only verified play too.
  Player player = named_player(r.authorization, player_id);
  within_rate(limits_, "p:" + player_id, {config_.token_rate, config_.token_burst}, too_many);
  // A number is no proof of play: the boards take what the server's own replays verified.
  if (!config_.accept_unverified)
    reject(403, "unverified",
           "the boards rank verified play only: send the recording of a play session");
  // An unchanged name is dropped, so the store sees a name only when there is one to change.
  if (name_id == player.name_id) name_id.reset();  // clients send it with every post
  PostResult result = storage_.post_score(b, player_id, *score, name_id);
  if (extension_) extension_->mark_unverified(b, player_id);
  return answer(result);
}

// Rows a raw post made (only a server that accepts unverified scores has any) say so.
void Api::mark_unverified(Board b, const std::vector<Row>& rows, json& doc) {
  // Without an extension, or on a server that takes no raw posts, the store is spared the
  // question.
  if (!extension_ || !config_.accept_unverified) return;
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.player_id);
  auto raw = extension_->unverified_among(b, ids);
  // Row i of doc must be rows[i]; the field is added only where it is true and is left out
  // elsewhere.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (std::find(raw.begin(), raw.end(), rows[i].player_id) != raw.end())
      doc["rows"][i]["unverified"] = true;
}

Response Api::top(const Request& r, const Fields& query, Board b) {
  // 10 rows unless asked otherwise, at most 100.
  int limit = limit_of(query, {"limit"}, 10, 100);
  // A token is optional here; when one is sent it must be valid, and marks the player's row.
  std::string me = r.authorization.empty() ? "" : token_owner(r.authorization).id;
  auto found = storage_.top(b, limit);
  json rows = rows_json(b, found, me);
  mark_unverified(b, found, rows);
  return json_response(200, rows);
}

Response Api::around(const Request& r, const Fields& query, Board b) {
  // The query is read twice, here and for limit below, and both calls must allow both names or
  // each would refuse the other's parameter.
  auto who = take_query(query, {"around", "limit"}, "around");
  if (!who || *who != "me") reject(400, "bad_request", "ask with around=me");
  int limit = limit_of(query, {"around", "limit"}, 5, 50);
  // The token is resolved before the rate is taken because the rate is counted per player id.
  Player player = token_owner(r.authorization);
  within_rate(limits_, "p:" + player.id, {config_.token_rate, config_.token_burst},
              "too many requests for this player");
  auto found = storage_.around(b, player.id, limit);
  json rows = rows_json(b, found, player.id);
  mark_unverified(b, found, rows);
  return json_response(200, rows);
}

}  // namespace board
