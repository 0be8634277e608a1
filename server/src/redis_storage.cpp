#include "redis_storage.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>

namespace board {

namespace {

// A player's identity: one key, so it lives on one node.
constexpr const char* kCreatePlayer = R"(
if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end
redis.call('HSET', KEYS[1], 'token', ARGV[1], 'name', ARGV[2], 'tag', ARGV[3])
return 1
)";

// The player's display name, renamed first when asked; an error for an unknown player.
constexpr const char* kPlayerName = R"(
if redis.call('EXISTS', KEYS[1]) == 0 then return redis.error_reply('unknown player') end
if ARGV[1] ~= '' then redis.call('HSET', KEYS[1], 'name', ARGV[1]) end
return redis.call('HMGET', KEYS[1], 'name', 'tag')
)";

// Drops the token's key only while it still names this player.
constexpr const char* kDropToken = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0
)";

// Deletes an identity and answers the token digest it had.
constexpr const char* kDropPlayer = R"(
local t = redis.call('HGET', KEYS[1], 'token')
if not t then return false end
redis.call('DEL', KEYS[1])
return t
)";

// KEYS: board, members, seq. A member is the inverted post sequence, then the player id: equal
// scores then sort the earlier post first in ZREVRANGE, as members of equal score sort by their
// bytes. Answers {best, rank, improved}.
constexpr const char* kBest = R"(
local function best(board, members, seq, id, score)
  local m = redis.call('HGET', members, id)
  local top = m and redis.call('ZSCORE', board, m)
  local improved = 0
  if not top or tonumber(score) > tonumber(top) then
    local n = redis.call('INCR', seq)
    local member = string.format('%016d', 9007199254740992 - n) .. ':' .. id
    if m then redis.call('ZREM', board, m) end
    redis.call('ZADD', board, score, member)
    redis.call('HSET', members, id, member)
    m = member
    top = score
    improved = 1
  end
  return {top, redis.call('ZREVRANK', board, m) + 1, improved}
end
)";

// A token bucket on one key, on the server's clock so every process agrees: the seconds to wait.
constexpr const char* kBucket = R"(
local function take(key, rate, burst)
  local t = redis.call('TIME')
  local now = tonumber(t[1]) + tonumber(t[2]) / 1000000
  local b = redis.call('HMGET', key, 'tokens', 'at')
  local tokens = tonumber(b[1]) or burst
  local at = tonumber(b[2]) or now
  tokens = math.min(burst, tokens + math.max(0, now - at) * rate)
  local wait = 0
  if tokens >= 1 then tokens = tokens - 1 else wait = math.max(1, math.ceil((1 - tokens) / rate)) end
  redis.call('HSET', key, 'tokens', string.format('%.6f', tokens), 'at', string.format('%.6f', now))
  redis.call('PEXPIRE', key, math.ceil((burst - tokens) / rate * 1000) + 1000)
  return wait
end
)";

// KEYS: board, members, seq, names, tokens. The display name and tag go with the boards, so
// reading rows needs no other slot: ARGV[3] renames (keeping the tag kept here), ARGV[4] gives
// the tag for a first post; without either on a first post the answer is NONAME. ARGV[5], when
// given, is the token digest the caller checked against the identity, kept beside the boards.
const std::string kPostScore = std::string(kBest) + R"(
local cur = redis.call('HGET', KEYS[4], ARGV[1])
if ARGV[4] ~= '' then
  redis.call('HSET', KEYS[4], ARGV[1], ARGV[3] .. ':' .. ARGV[4])
elseif not cur then
  return redis.error_reply('NONAME')
elseif ARGV[3] ~= '' then
  local tag = string.sub(cur, string.find(cur, ':', 1, true) + 1)
  redis.call('HSET', KEYS[4], ARGV[1], ARGV[3] .. ':' .. tag)
end
if ARGV[5] ~= '' then redis.call('HSET', KEYS[5], ARGV[1], ARGV[5]) end
return best(KEYS[1], KEYS[2], KEYS[3], ARGV[1], ARGV[2])
)";

// KEYS: board, members, seq, names, tokens, the player's bucket. ARGV: id, score, name (empty
// or the one asked for), token digest, rate, burst. A post in one call when the boards' copy of
// the token digest matches: {best, rank, improved, renamed}, or {wait} when the bucket is
// empty; UNCHECKED, with nothing written, when there is no copy or it differs.
const std::string kPostChecked = std::string(kBest) + kBucket + R"(
local cur = redis.call('HGET', KEYS[4], ARGV[1])
if not cur or redis.call('HGET', KEYS[5], ARGV[1]) ~= ARGV[4] then
  return redis.error_reply('UNCHECKED')
end
if tonumber(ARGV[5]) > 0 then
  local wait = take(KEYS[6], tonumber(ARGV[5]), tonumber(ARGV[6]))
  if wait > 0 then return {wait} end
end
local renamed = 0
local colon = string.find(cur, ':', 1, true)
if ARGV[3] ~= '' and ARGV[3] ~= string.sub(cur, 1, colon - 1) then
  redis.call('HSET', KEYS[4], ARGV[1], ARGV[3] .. string.sub(cur, colon))
  renamed = 1
end
local r = best(KEYS[1], KEYS[2], KEYS[3], ARGV[1], ARGV[2])
r[4] = renamed
return r
)";

// KEYS: board, members, names. {first rank, id, score, name, tag, ...} in one round trip.
constexpr const char* kRows = R"(
local first, last
if ARGV[1] == 'top' then
  first = 0
  last = tonumber(ARGV[2]) - 1
else
  local m = redis.call('HGET', KEYS[2], ARGV[3])
  if not m then return {} end
  local r = redis.call('ZREVRANK', KEYS[1], m)
  first = math.max(0, r - tonumber(ARGV[2]))
  last = r + tonumber(ARGV[2])
end
local items = redis.call('ZREVRANGE', KEYS[1], first, last, 'WITHSCORES')
local out = {first + 1}
if #items == 0 then return out end
local ids = {}
for i = 1, #items, 2 do ids[#ids + 1] = string.sub(items[i], 18) end
local names = redis.call('HMGET', KEYS[3], unpack(ids))
for i = 1, #ids do
  local n = names[i] or '1:'
  local colon = string.find(n, ':', 1, true)
  out[#out + 1] = ids[i]
  out[#out + 1] = items[2 * i]
  out[#out + 1] = string.sub(n, 1, colon - 1)
  out[#out + 1] = string.sub(n, colon + 1)
end
return out
)";

// KEYS: board 1..3, members 1..3, names, tokens. Drops the player's row on the boards named in
// ARGV.
constexpr const char* kDropRows = R"(
local dropped = 0
for i = 1, 3 do
  if ARGV[i + 1] == '1' then
    local m = redis.call('HGET', KEYS[i + 3], ARGV[1])
    if m then
      redis.call('ZREM', KEYS[i], m)
      redis.call('HDEL', KEYS[i + 3], ARGV[1])
      dropped = dropped + 1
    end
  end
end
if ARGV[5] == '1' then
  redis.call('HDEL', KEYS[7], ARGV[1])
  redis.call('HDEL', KEYS[8], ARGV[1])
end
return dropped
)";

const std::string kTake =
    std::string(kBucket) + "return take(KEYS[1], tonumber(ARGV[1]), tonumber(ARGV[2]))";

std::string hex(const TokenHash& h) {
  std::string out(h.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), h.data(), h.size());
  out.pop_back();
  return out;
}

TokenHash unhex(const std::string& s) {
  TokenHash h{};
  if (sodium_hex2bin(h.data(), h.size(), s.data(), s.size(), nullptr, nullptr, nullptr) != 0)
    throw StorageError("redis: a stored token hash is damaged");
  return h;
}

std::string text(const redisReply* r) {
  if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)
    return std::string(r->str, r->len);
  if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
  throw StorageError("redis: unexpected reply");
}

std::int64_t number(const redisReply* r) {
  if (r->type == REDIS_REPLY_INTEGER) return r->integer;
  // Sorted-set scores come back as text of a double; every board value is exact in one.
  std::string s = text(r);
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0') throw StorageError("redis: a stored number is damaged");
  return static_cast<std::int64_t>(d);
}

PostResult post_result(const redisReply* r) {
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 3) throw StorageError("redis: bad reply");
  return {number(r->element[0]), number(r->element[1]), number(r->element[2]) == 1};
}

// A player's bucket sits beside the boards, so a post takes from it in the board's own call;
// the others (addresses, new players) each on a key of their own.
std::string bucket_key(const std::string& prefix, const std::string& key) {
  return prefix + (key.starts_with("p:") ? "{boards}:limit:" : "limit:") + key;
}

}  // namespace

RedisStorage::RedisStorage(std::string host, int port, std::string prefix, int pool)
    : client_(std::move(host), port, pool), prefix_(std::move(prefix)) {
  if (prefix_.find_first_of("{}") != std::string::npos)
    throw StorageError("redis: the key prefix may not hold braces");
}

RedisStorage::~RedisStorage() = default;

std::string RedisStorage::key(std::string_view kind, std::string_view id) const {
  std::string k = prefix_;
  k += kind;
  if (!id.empty()) k.append(":").append(id);
  return k;
}

std::string RedisStorage::boards_key(std::string_view kind, std::string_view board) const {
  std::string k = prefix_ + "{boards}:";
  k += kind;
  if (!board.empty()) k.append(":").append(board);
  return k;
}

void RedisStorage::migrate() {
  if (client_.cluster()) return;  // the old layout never ran on a cluster
  auto exists = [&](const std::string& k) {
    return client_.command({"EXISTS", k}, k)->integer == 1;
  };
  if (!exists(key("seq", "")) || exists(boards_key("seq"))) return;
  for (const char* b : kBoardNames) {
    if (exists(key("board", b)))
      client_.command({"RENAME", key("board", b), boards_key("board", b)});
    if (exists(key("member", b)))
      client_.command({"RENAME", key("member", b), boards_key("member", b)});
  }
  // The names come from each player's identity, once.
  for (const char* b : kBoardNames) {
    std::string cursor = "0";
    do {
      auto r = client_.command({"HSCAN", boards_key("member", b), cursor, "COUNT", "500"});
      if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) throw StorageError("redis: bad reply");
      cursor = text(r->element[0]);
      const redisReply* items = r->element[1];
      for (std::size_t i = 0; i + 1 < items->elements; i += 2) {
        std::string id = text(items->element[i]);
        auto p = client_.command({"HMGET", key("player", id), "name", "tag"});
        if (p->elements != 2 || p->element[0]->type == REDIS_REPLY_NIL) continue;
        client_.command(
            {"HSET", boards_key("names"), id, text(p->element[0]) + ":" + text(p->element[1])});
      }
    } while (cursor != "0");
  }
  client_.command({"RENAME", key("seq", ""), boards_key("seq")});
}

std::string RedisStorage::persistence_problem() {
  std::string problems;
  for (const auto& node : client_.masters()) {
    auto aof = client_.command_at(node, {"CONFIG", "GET", "appendonly"});
    auto save = client_.command_at(node, {"CONFIG", "GET", "save"});
    bool appends = aof->elements == 2 && text(aof->element[1]) == "yes";
    bool snapshots = save->elements == 2 && !text(save->element[1]).empty();
    if (!appends && !snapshots)
      problems += (problems.empty() ? "" : ", ") + node + " keeps neither an AOF nor snapshots";
  }
  return problems;
}

bool RedisStorage::healthy() {
  try {
    static const std::string mark = std::to_string(getpid());
    static std::atomic<std::uint64_t> probes{0};
    std::string k = key("ready", mark);
    std::string value = std::to_string(++probes);
    client_.command({"SET", k, value, "PX", "10000"}, k);
    return text(client_.command({"GET", k}, k).get()) == value;
  } catch (const StorageError&) {
    return false;
  }
}

bool RedisStorage::create_player(const Player& p) {
  // Two steps, as the two keys live in different slots: the token is claimed first, so a
  // crash in between leaves a token that names nobody, never an identity nobody can prove.
  std::string token_key = key("token", hex(p.token_hash));
  auto claimed = client_.command({"SET", token_key, p.id, "NX"}, token_key);
  if (claimed->type == REDIS_REPLY_NIL) return false;
  std::string player_key = key("player", p.id);
  auto r = client_.eval(kCreatePlayer, {player_key},
                        {hex(p.token_hash), std::to_string(p.name_id), p.tag});
  if (number(r.get()) == 1) return true;
  client_.eval(kDropToken, {token_key}, {p.id});
  return false;
}

std::optional<Player> RedisStorage::player_by_id(const std::string& id) {
  std::string k = key("player", id);
  auto r = client_.command({"HMGET", k, "token", "name", "tag"}, k);
  if (r->type != REDIS_REPLY_ARRAY || r->elements != 3) throw StorageError("redis: bad reply");
  if (r->element[0]->type == REDIS_REPLY_NIL) return std::nullopt;
  Player p;
  p.id = id;
  p.token_hash = unhex(text(r->element[0]));
  p.name_id = static_cast<int>(number(r->element[1]));
  p.tag = text(r->element[2]);
  return p;
}

std::optional<Player> RedisStorage::player_by_token(const TokenHash& hash) {
  std::string k = key("token", hex(hash));
  auto r = client_.command({"GET", k}, k);
  if (r->type == REDIS_REPLY_NIL) return std::nullopt;
  auto p = player_by_id(text(r.get()));
  if (!p || p->token_hash != hash) return std::nullopt;
  return p;
}

PostResult RedisStorage::post_score(Board board, const std::string& player_id, std::int64_t score,
                                    std::optional<int> name_id) {
  std::string b = board_name(board);
  std::string rename = name_id ? std::to_string(*name_id) : "";
  // The identity's own key (its own slot): renamed when asked, and its name and tag read.
  auto identity = [&] {
    Reply who;
    try {
      who = client_.eval(kPlayerName, {key("player", player_id)}, {rename});
    } catch (const RedisError& e) {
      throw StorageError(std::string(e.what()));
    }
    if (who->type != REDIS_REPLY_ARRAY || who->elements != 2)
      throw StorageError("redis: bad reply");
    return std::pair{text(who->element[0]), text(who->element[1])};
  };
  auto post = [&](const std::string& name, const std::string& tag) {
    return client_.eval(kPostScore, post_keys(b),
                        {player_id, std::to_string(score), name, tag, ""});
  };
  // One call for most posts. The board's copy of the name goes first: should the identity's
  // rename fail after it, the server still sees the old name there and sends the new one again.
  Reply r;
  try {
    r = post(rename, "");
    if (name_id) identity();
  } catch (const RedisError& e) {
    if (std::string_view(e.what()).find("NONAME") == std::string_view::npos) throw;
    auto [name, tag] = identity();  // the player's first post on any board
    r = post(name, tag);
  }
  return post_result(r.get());
}

std::vector<std::string> RedisStorage::post_keys(const std::string& board) const {
  return {boards_key("board", board), boards_key("member", board), boards_key("seq"),
          boards_key("names"), boards_key("tokens")};
}

CheckedPost RedisStorage::post_checked(Board board, const std::string& player_id,
                                       const TokenHash& hash, std::int64_t score,
                                       std::optional<int> name_id, double rate, double burst) {
  std::string b = board_name(board);
  std::string digest = hex(hash);
  auto keys = post_keys(b);
  keys.push_back(bucket_key(prefix_, "p:" + player_id));
  char per_second[64], most[64];
  std::snprintf(per_second, sizeof per_second, "%.9g", rate);
  std::snprintf(most, sizeof most, "%.9g", burst);
  Reply r;
  try {
    r = client_.eval(kPostChecked, keys,
                     {player_id, std::to_string(score), name_id ? std::to_string(*name_id) : "",
                      digest, per_second, most});
  } catch (const RedisError& e) {
    if (std::string_view(e.what()).find("UNCHECKED") == std::string_view::npos) throw;
    // No copy of the digest beside the boards yet (a new player, or one from before it was
    // kept there), or a wrong token: the identity decides, and a match is copied for the next
    // post.
    auto p = player_by_id(player_id);
    if (p && sodium_memcmp(p->token_hash.data(), hash.data(), hash.size()) == 0)
      client_.command({"HSET", boards_key("tokens"), player_id, digest}, boards_key("tokens"));
    return {};
  }
  if (r->type == REDIS_REPLY_ARRAY && r->elements == 1)
    return {CheckedPost::Outcome::limited, {}, static_cast<int>(number(r->element[0]))};
  PostResult done = post_result(r.get());
  // The identity follows the boards' copy, as in post_score; rows read the copy.
  if (r->elements == 4 && number(r->element[3]) == 1) {
    try {
      client_.eval(kPlayerName, {key("player", player_id)}, {std::to_string(*name_id)});
    } catch (const RedisError& e) {
      throw StorageError(std::string(e.what()));
    }
  }
  return {CheckedPost::Outcome::posted, done, 0};
}

std::vector<Row> RedisStorage::rows(Board board, const std::string& mode, int count,
                                    const std::string& player_id) {
  std::string b = board_name(board);
  auto r =
      client_.eval(kRows, {boards_key("board", b), boards_key("member", b), boards_key("names")},
                   {mode, std::to_string(count), player_id});
  if (r->type != REDIS_REPLY_ARRAY) throw StorageError("redis: bad reply");
  std::vector<Row> out;
  if (r->elements == 0) return out;
  std::int64_t rank = number(r->element[0]);
  for (std::size_t i = 1; i + 4 <= r->elements; i += 4) {
    Row row;
    row.rank = rank++;
    row.player_id = text(r->element[i]);
    row.score = number(r->element[i + 1]);
    row.name_id = static_cast<int>(number(r->element[i + 2]));
    row.tag = text(r->element[i + 3]);
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<Row> RedisStorage::top(Board board, int limit) {
  return rows(board, "top", limit, "");
}

std::vector<Row> RedisStorage::around(Board board, const std::string& player_id, int span) {
  return rows(board, "around", span, player_id);
}

std::vector<std::string> RedisStorage::rows_keys() const {
  std::vector<std::string> keys;
  for (const char* b : kBoardNames) keys.push_back(boards_key("board", b));
  for (const char* b : kBoardNames) keys.push_back(boards_key("member", b));
  keys.push_back(boards_key("names"));
  keys.push_back(boards_key("tokens"));
  return keys;
}

bool RedisStorage::remove_player(const std::string& player_id) {
  client_.eval(kDropRows, rows_keys(), {player_id, "1", "1", "1", "1"});
  auto token = client_.eval(kDropPlayer, {key("player", player_id)}, {});
  if (token->type == REDIS_REPLY_NIL) return false;
  client_.eval(kDropToken, {key("token", text(token.get()))}, {player_id});
  return true;
}

bool RedisStorage::remove_row(Board board, const std::string& player_id) {
  std::vector<std::string> args = {player_id, "0", "0", "0", "0"};
  args[static_cast<std::size_t>(board) + 1] = "1";
  return number(client_.eval(kDropRows, rows_keys(), args).get()) > 0;
}

void RedisStorage::add_offenses(const std::vector<Offender>& counts) {
  std::string refused = prefix_ + "{offenders}:refused";
  std::string created = prefix_ + "{offenders}:created";
  for (const auto& o : counts) {
    if (o.refused)
      client_.command({"ZINCRBY", refused, std::to_string(o.refused), o.address}, refused);
    if (o.created)
      client_.command({"ZINCRBY", created, std::to_string(o.created), o.address}, created);
  }
  // Only the worst are kept: an attack from many addresses must not grow these for ever.
  for (const auto& k : {refused, created})
    client_.command({"ZREMRANGEBYRANK", k, "0", "-10001"}, k);
}

std::vector<Offender> RedisStorage::offenders(int limit) {
  std::string refused = prefix_ + "{offenders}:refused";
  std::string created = prefix_ + "{offenders}:created";
  std::map<std::string, Offender> found;
  for (const auto& k : {refused, created}) {
    auto r = client_.command({"ZREVRANGE", k, "0", std::to_string(limit - 1), "WITHSCORES"}, k);
    for (std::size_t i = 0; i + 1 < r->elements; i += 2) {
      std::string addr = text(r->element[i]);
      Offender& o = found[addr];
      o.address = addr;
      (k == refused ? o.refused : o.created) = number(r->element[i + 1]);
    }
  }
  for (auto& [addr, o] : found) {  // the other count of each
    auto r = client_.command({"ZSCORE", o.refused ? created : refused, addr}, refused);
    if (r->type != REDIS_REPLY_NIL) (o.refused ? o.created : o.refused) = number(r.get());
  }
  std::vector<Offender> out;
  for (auto& [addr, o] : found) out.push_back(o);
  std::sort(out.begin(), out.end(), [](const Offender& a, const Offender& b) {
    return a.refused != b.refused ? a.refused > b.refused : a.created > b.created;
  });
  if (out.size() > static_cast<std::size_t>(limit)) out.resize(static_cast<std::size_t>(limit));
  return out;
}

int RedisLimits::take(const std::string& key, Rate rate) {
  if (rate.per_second <= 0) return 0;
  std::string k = bucket_key(prefix_, key);
  char per_second[64], burst[64];
  std::snprintf(per_second, sizeof per_second, "%.9g", rate.per_second);
  std::snprintf(burst, sizeof burst, "%.9g", rate.burst);
  auto r = client_.eval(kTake, {k}, {per_second, burst});
  return static_cast<int>(number(r.get()));
}

}  // namespace board
