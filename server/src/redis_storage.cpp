#include "redis_storage.h"

#include <hiredis/hiredis.h>
#include <sodium.h>

#include <charconv>
#include <cstdlib>
#include <memory>

namespace board {

namespace {

// Atomic on the Redis side, so concurrent servers never interleave half a post.
constexpr const char* kCreatePlayer = R"(
if redis.call('EXISTS', KEYS[1]) == 1 or redis.call('EXISTS', KEYS[2]) == 1 then return 0 end
redis.call('HSET', KEYS[1], 'token', ARGV[1], 'name', ARGV[2], 'tag', ARGV[3])
redis.call('SET', KEYS[2], ARGV[4])
return 1
)";

// A member is the inverted post sequence, then the player id: equal scores then sort the
// earlier post first in ZREVRANGE, as members of equal score sort by their bytes.
constexpr const char* kPostScore = R"(
if redis.call('EXISTS', KEYS[4]) == 0 then return redis.error_reply('unknown player') end
if ARGV[3] ~= '' then redis.call('HSET', KEYS[4], 'name', ARGV[3]) end
local m = redis.call('HGET', KEYS[2], ARGV[1])
local best = m and redis.call('ZSCORE', KEYS[1], m)
local improved = 0
if not best or tonumber(ARGV[2]) > tonumber(best) then
  local seq = redis.call('INCR', KEYS[3])
  local member = string.format('%016d', 9007199254740992 - seq) .. ':' .. ARGV[1]
  if m then redis.call('ZREM', KEYS[1], m) end
  redis.call('ZADD', KEYS[1], ARGV[2], member)
  redis.call('HSET', KEYS[2], ARGV[1], member)
  m = member
  best = ARGV[2]
  improved = 1
end
return {best, redis.call('ZREVRANK', KEYS[1], m) + 1, improved}
)";

// Rows with their display names in one round trip: {first rank, id, score, name, tag, ...}.
constexpr const char* kRows = R"(
local first, last
if ARGV[2] == 'top' then
  first = 0
  last = tonumber(ARGV[3]) - 1
else
  local m = redis.call('HGET', KEYS[2], ARGV[4])
  if not m then return {} end
  local r = redis.call('ZREVRANK', KEYS[1], m)
  first = math.max(0, r - tonumber(ARGV[3]))
  last = r + tonumber(ARGV[3])
end
local items = redis.call('ZREVRANGE', KEYS[1], first, last, 'WITHSCORES')
local out = {first + 1}
for i = 1, #items, 2 do
  local id = string.sub(items[i], 18)
  local p = redis.call('HMGET', ARGV[1] .. 'player:' .. id, 'name', 'tag')
  out[#out + 1] = id
  out[#out + 1] = items[i + 1]
  out[#out + 1] = p[1] or '1'
  out[#out + 1] = p[2] or ''
end
return out
)";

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

struct ReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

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

const char* kScriptSources[] = {kCreatePlayer, kPostScore, kRows};
enum ScriptId { create_player_script, post_score_script, rows_script };

}  // namespace

// One hiredis context with the scripts loaded; dropped after any connection error.
class RedisStorage::Connection {
 public:
  Connection(const std::string& host, int port) {
    timeval timeout{2, 0};
    ctx_ = redisConnectWithTimeout(host.c_str(), port, timeout);
    if (!ctx_ || ctx_->err) {
      std::string msg = ctx_ ? ctx_->errstr : "out of memory";
      redisFree(ctx_);
      throw StorageError("redis: cannot connect to " + host + ":" + std::to_string(port) + ": " +
                         msg);
    }
    redisSetTimeout(ctx_, timeout);
    load_scripts();
  }
  ~Connection() { redisFree(ctx_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool broken() const { return ctx_->err != 0; }

  Reply command(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& a : args) argv.push_back(a.data()), lens.push_back(a.size());
    auto* raw = static_cast<redisReply*>(
        redisCommandArgv(ctx_, static_cast<int>(args.size()), argv.data(), lens.data()));
    if (!raw) throw StorageError(std::string("redis: ") + ctx_->errstr);
    Reply reply(raw);
    if (reply->type == REDIS_REPLY_ERROR) throw ReplyError{std::string(reply->str, reply->len)};
    return reply;
  }

  Reply eval(ScriptId id, const std::vector<std::string>& keys,
             const std::vector<std::string>& args) {
    std::vector<std::string> cmd = {"EVALSHA", shas_[id], std::to_string(keys.size())};
    cmd.insert(cmd.end(), keys.begin(), keys.end());
    cmd.insert(cmd.end(), args.begin(), args.end());
    try {
      return command(cmd);
    } catch (const ReplyError& e) {
      if (!e.message.starts_with("NOSCRIPT")) throw StorageError("redis: " + e.message);
    }
    load_scripts();  // Redis was restarted or its scripts flushed
    cmd[1] = shas_[id];
    try {
      return command(cmd);
    } catch (const ReplyError& e) {
      throw StorageError("redis: " + e.message);
    }
  }

  struct ReplyError {
    std::string message;
  };

 private:
  void load_scripts() {
    for (std::size_t i = 0; i < shas_.size(); ++i) try {
        shas_[i] = text(command({"SCRIPT", "LOAD", kScriptSources[i]}).get());
      } catch (const ReplyError& e) {
        throw StorageError("redis: " + e.message);
      }
  }
  redisContext* ctx_ = nullptr;
  std::array<std::string, 3> shas_;
};

// A connection borrowed from the pool for one call.
class RedisStorage::Lease {
 public:
  Lease(RedisStorage& owner, Connection* c) : owner_(owner), c_(c) {}
  ~Lease() {
    std::lock_guard lock(owner_.mutex_);
    if (c_->broken()) {
      delete c_;
      --owner_.open_;
    } else {
      owner_.idle_.push_back(c_);
    }
    owner_.freed_.notify_one();
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Connection* operator->() { return c_; }

 private:
  RedisStorage& owner_;
  Connection* c_;
};

RedisStorage::RedisStorage(std::string host, int port, std::string prefix, int pool)
    : host_(std::move(host)),
      port_(port),
      prefix_(std::move(prefix)),
      pool_size_(static_cast<std::size_t>(std::max(1, pool))) {}

RedisStorage::~RedisStorage() {
  for (auto* c : idle_) delete c;
}

RedisStorage::Lease RedisStorage::lease() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !idle_.empty() || open_ < pool_size_; });
  if (!idle_.empty()) {
    Connection* c = idle_.back();
    idle_.pop_back();
    return Lease(*this, c);
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, new Connection(host_, port_));
  } catch (...) {
    std::lock_guard relock(mutex_);
    --open_;
    freed_.notify_one();
    throw;
  }
}

std::string RedisStorage::key(std::string_view kind, std::string_view id) const {
  std::string k = prefix_;
  k += kind;
  if (!id.empty()) k.append(":").append(id);
  return k;
}

bool RedisStorage::healthy() {
  try {
    auto c = lease();
    return text(c->command({"PING"}).get()) == "PONG";
  } catch (const StorageError&) {
    return false;
  } catch (const Connection::ReplyError&) {
    return false;
  }
}

bool RedisStorage::create_player(const Player& p) {
  auto c = lease();
  auto r = c->eval(create_player_script, {key("player", p.id), key("token", hex(p.token_hash))},
                   {hex(p.token_hash), std::to_string(p.name_id), p.tag, p.id});
  return number(r.get()) == 1;
}

std::optional<Player> RedisStorage::player_by_id(const std::string& id) {
  auto c = lease();
  try {
    auto r = c->command({"HMGET", key("player", id), "token", "name", "tag"});
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 3) throw StorageError("redis: bad reply");
    if (r->element[0]->type == REDIS_REPLY_NIL) return std::nullopt;
    Player p;
    p.id = id;
    p.token_hash = unhex(text(r->element[0]));
    p.name_id = static_cast<int>(number(r->element[1]));
    p.tag = text(r->element[2]);
    return p;
  } catch (const Connection::ReplyError& e) {
    throw StorageError("redis: " + e.message);
  }
}

std::optional<Player> RedisStorage::player_by_token(const TokenHash& hash) {
  std::string id;
  {
    auto c = lease();
    try {
      auto r = c->command({"GET", key("token", hex(hash))});
      if (r->type == REDIS_REPLY_NIL) return std::nullopt;
      id = text(r.get());
    } catch (const Connection::ReplyError& e) {
      throw StorageError("redis: " + e.message);
    }
  }
  return player_by_id(id);
}

PostResult RedisStorage::post_score(Board board, const std::string& player_id, std::int64_t score,
                                    std::optional<int> name_id) {
  std::string b = board_name(board);
  auto c = lease();
  auto r = c->eval(post_score_script,
                   {key("board", b), key("member", b), key("seq", ""), key("player", player_id)},
                   {player_id, std::to_string(score), name_id ? std::to_string(*name_id) : ""});
  if (r->type != REDIS_REPLY_ARRAY || r->elements != 3) throw StorageError("redis: bad reply");
  return {number(r->element[0]), number(r->element[1]), number(r->element[2]) == 1};
}

std::vector<Row> RedisStorage::rows(Board board, const std::string& mode, int count,
                                    const std::string& player_id) {
  std::string b = board_name(board);
  auto c = lease();
  auto r = c->eval(rows_script, {key("board", b), key("member", b)},
                   {prefix_, mode, std::to_string(count), player_id});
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

}  // namespace board
