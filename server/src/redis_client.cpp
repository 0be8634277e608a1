/*
 * Sends commands to one Redis or to a cluster over pooled hiredis connections. command() asks
 * node_for() for the node that serves the key's slot, run() borrows a connection there, and MOVED,
 * ASK or TRYAGAIN replies lead to another attempt. The first lookup triggers discover(), which
 * sets the mode and the slot map. topology_ guards the mode, slot map and node table, while each
 * node has its own mutex for its pool; network calls run with neither held.
 */
#include "redis_client.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace board {

// Only a non-empty part between the first "{" and the next "}" is hashed, so "{p1}:a" and "{p1}:b"
// share a slot, while "{}x" is hashed whole.
std::uint16_t key_slot(std::string_view key) {
  auto open = key.find('{');
  if (open != std::string_view::npos) {
    auto close = key.find('}', open + 1);
    if (close != std::string_view::npos && close > open + 1)
      key = key.substr(open + 1, close - open - 1);
  }
  std::uint16_t crc = 0;  // CRC16-CCITT (XMODEM), as the cluster specifies
  for (char ch : key) {
    auto c = static_cast<unsigned char>(ch);
    crc = static_cast<std::uint16_t>(crc ^ (c << 8));
    for (int i = 0; i < 8; ++i)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc % 16384;
}

// One server and its connection pool. `open` counts idle, borrowed and still connecting ones, and
// `mutex` guards both `idle` and `open`.
struct RedisClient::Node {
  std::string host;
  int port = 0;
  std::mutex mutex;
  std::condition_variable freed;
  std::vector<redisContext*> idle;
  std::size_t open = 0;
  ~Node() {
    for (auto* c : idle) redisFree(c);
  }
};

namespace {

std::string reply_text(const redisReply* r) {
  if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
      r->type == REDIS_REPLY_ERROR)
    return std::string(r->str, r->len);
  if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
  throw StorageError("redis: unexpected reply");
}

// "MOVED 3999 127.0.0.1:6381" -> host and port.
bool redirect_target(std::string_view msg, std::string& host, int& port) {
  // Reads from the end, so the same code serves MOVED and ASK, and the last colon leaves an IPv6
  // host whole.
  auto sp = msg.rfind(' ');
  if (sp == std::string_view::npos) return false;
  std::string_view addr = msg.substr(sp + 1);
  auto colon = addr.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = std::string(addr.substr(0, colon));
  auto p = addr.substr(colon + 1);
  return std::from_chars(p.data(), p.data() + p.size(), port).ec == std::errc();
}

}  // namespace

RedisClient::RedisClient(std::string host, int port, int pool_per_node,
                         std::chrono::milliseconds timeout)
    : seed_host_(std::move(host)),
      seed_port_(port),
      pool_per_node_(static_cast<std::size_t>(std::max(1, pool_per_node))),
      timeout_(timeout) {
  seed_ = &node(seed_host_, seed_port_);
}

RedisClient::~RedisClient() = default;

// Finds or creates the node. Nodes are held by pointer and nothing here removes them, so the
// returned reference stays valid while the client lives, even as the table grows.
RedisClient::Node& RedisClient::node(const std::string& host, int port) {
  std::string name = host + ":" + std::to_string(port);
  {
    std::shared_lock lock(topology_);
    auto it = nodes_.find(name);
    if (it != nodes_.end()) return *it->second;
  }
  std::unique_lock lock(topology_);
  auto& slot = nodes_[name];
  // Another thread may have added the node between the two locks, so it is created only if the
  // slot is still empty.
  if (!slot) {
    slot = std::make_unique<Node>();
    slot->host = host;
    slot->port = port;
  }
  return *slot;
}

// One call on a pooled connection; a connection that failed is dropped, not reused.
Reply RedisClient::run(Node& n, const std::vector<std::string>& args, bool asking) {
  redisContext* c = nullptr;
  {
    std::unique_lock lock(n.mutex);
    n.freed.wait(lock, [&] { return !n.idle.empty() || n.open < pool_per_node_; });
    if (!n.idle.empty()) {
      c = n.idle.back();
      n.idle.pop_back();
    } else {
      // Reserves a place in the pool while c stays null; the slow connect then happens after the
      // mutex is released.
      ++n.open;
    }
  }
  // Every way out after this point must call it exactly once, or the pool loses a place for good
  // and waiters may never wake.
  auto give_back = [&](bool keep) {
    std::lock_guard lock(n.mutex);
    if (keep) {
      n.idle.push_back(c);
    } else {
      if (c) redisFree(c);
      --n.open;
    }
    n.freed.notify_one();
  };
  if (!c) {
    auto secs = timeout_.count() / 1000;
    // 2500 ms becomes 2 s and 500000 microseconds.
    timeval tv{static_cast<time_t>(secs),
               static_cast<suseconds_t>((timeout_.count() % 1000) * 1000)};
    c = redisConnectWithTimeout(n.host.c_str(), n.port, tv);
    if (!c || c->err) {
      std::string msg = c ? c->errstr : "out of memory";
      give_back(false);
      throw StorageError("redis: cannot connect to " + n.host + ":" + std::to_string(n.port) +
                         ": " + msg);
    }
    redisSetTimeout(c, tv);
  }
  // Pointers with lengths carry values holding spaces or zero bytes unchanged. They point into
  // args, which outlives the call.
  std::vector<const char*> argv;
  std::vector<std::size_t> lens;
  for (const auto& a : args) argv.push_back(a.data()), lens.push_back(a.size());
  void* raw = nullptr;
  if (asking) {
    // ASKING holds for the next command on this connection only: send both at once.
    redisAppendCommand(c, "ASKING");
    redisAppendCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data());
    void* ok = nullptr;
    if (redisGetReply(c, &ok) == REDIS_OK) {
      freeReplyObject(ok);
      if (redisGetReply(c, &raw) != REDIS_OK) raw = nullptr;
    }
  } else {
    raw = redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data());
  }
  if (!raw) {
    std::string msg = c->errstr;
    give_back(false);
    throw StorageError("redis: " + msg);
  }
  // An error reply from Redis also arrives here: the connection itself is still in step, so it is
  // kept, and the caller examines the reply.
  give_back(true);
  return Reply(static_cast<redisReply*>(raw));
}

// Learns whether the seed is a cluster and, if so, which node serves which slot.
void RedisClient::discover() {
  Node* from = nullptr;
  {
    std::shared_lock lock(topology_);
    if (mode_ == Mode::cluster) {
      // Any node that answers knows the whole map; try the ones already known first.
      for (auto& [name, n] : nodes_) {
        from = n.get();
        break;
      }
    }
  }
  std::vector<Node*> tries;
  if (from) tries.push_back(from);
  // If the known node cannot be reached, the loop goes on to the seed.
  tries.push_back(seed_);
  std::string last_error;
  for (Node* n : tries) {
    Reply r;
    try {
      r = run(*n, {"CLUSTER", "SLOTS"}, false);
    } catch (const StorageError& e) {
      last_error = e.what();
      continue;
    }
    // A server without cluster support answers CLUSTER SLOTS with an error, which is taken as a
    // single Redis.
    if (r->type == REDIS_REPLY_ERROR) {
      std::unique_lock lock(topology_);
      mode_ = Mode::single;
      return;
    }
    if (r->type != REDIS_REPLY_ARRAY) throw StorageError("redis: bad CLUSTER SLOTS reply");
    // Filled aside and swapped in whole, so readers never see half a map. The lock cannot be held
    // here anyway, since node() takes topology_ itself.
    std::array<Node*, 16384> map{};
    for (std::size_t i = 0; i < r->elements; ++i) {
      const redisReply* range = r->element[i];
      if (range->type != REDIS_REPLY_ARRAY || range->elements < 3) continue;
      const redisReply* master = range->element[2];
      if (master->type != REDIS_REPLY_ARRAY || master->elements < 2) continue;
      std::string host = reply_text(master->element[0]);
      if (host.empty()) host = n->host;  // a node that does not know its own address
      Node& owner = node(host, static_cast<int>(master->element[1]->integer));
      // Both ends of a range are inclusive: 0 to 5460 covers 5461 slots.
      for (long long s = range->element[0]->integer; s <= range->element[1]->integer && s < 16384;
           ++s)
        map[static_cast<std::size_t>(s)] = &owner;
    }
    std::unique_lock lock(topology_);
    slots_ = map;
    mode_ = Mode::cluster;
    return;
  }
  throw StorageError(last_error.empty() ? "redis: no node answers" : last_error);
}

RedisClient::Node& RedisClient::node_for(std::string_view key) {
  // While the mode is still unknown, the first round falls through to discover() and the second
  // reads what it learned.
  for (int round = 0; round < 2; ++round) {
    {
      std::shared_lock lock(topology_);
      if (mode_ == Mode::single) return *seed_;
      if (mode_ == Mode::cluster) {
        if (!key.empty())
          if (Node* n = slots_[key_slot(key)]) return *n;
        // With no key, or no known owner of its slot, any node serving slots will do; a wrong
        // guess is answered with MOVED.
        for (Node* n : slots_)
          if (n) return *n;
      }
    }
    discover();
  }
  return *seed_;
}

Reply RedisClient::command(const std::vector<std::string>& args, std::string_view key) {
  Node* ask = nullptr;
  // Six sends at most, redirects and waits included.
  for (int attempt = 0; attempt < 6; ++attempt) {
    Node& n = ask ? *ask : node_for(key);
    Reply r = run(n, args, ask != nullptr);
    // An ASK redirect counts for one send; the next attempt goes by the slot map again.
    ask = nullptr;
    if (r->type != REDIS_REPLY_ERROR) return r;
    std::string_view msg(r->str, r->len);
    std::string host;
    int port = 0;
    if (msg.starts_with("MOVED ") && redirect_target(msg, host, port)) {
      ++redirects_;
      Node& to = node(host, port);
      {
        std::unique_lock lock(topology_);
        mode_ = Mode::cluster;
        // Recorded before the rediscovery, so the new owner is known even if that fails.
        if (!key.empty()) slots_[key_slot(key)] = &to;
      }
      try {
        discover();  // one slot moved: others likely did too
      } catch (const StorageError&) {
      }
      continue;
    }
    if (msg.starts_with("ASK ") && redirect_target(msg, host, port)) {
      ++redirects_;
      // The slot map stays as it is: during a migration the old node still owns the slot.
      ask = &node(host, port);
      continue;
    }
    if (msg.starts_with("TRYAGAIN")) {  // a multi-key call during a slot's migration
      // The pause doubles with the attempt number: 20 ms, 40, 80, up to 640.
      std::this_thread::sleep_for(std::chrono::milliseconds(20 << attempt));
      continue;
    }
    throw RedisError("redis: " + std::string(msg));
  }
  throw StorageError("redis: too many redirects");
}

// Runs a command on the node named "host:port", the form masters() returns. Redirects are not
// followed: any error reply is thrown.
Reply RedisClient::command_at(const std::string& name, const std::vector<std::string>& args) {
  auto colon = name.rfind(':');
  int port = 0;
  if (colon == std::string::npos ||
      std::from_chars(name.data() + colon + 1, name.data() + name.size(), port).ec != std::errc())
    throw StorageError("redis: bad node " + name);
  Reply r = run(node(name.substr(0, colon), port), args, false);
  if (r->type == REDIS_REPLY_ERROR) throw RedisError("redis: " + std::string(r->str, r->len));
  return r;
}

// Runs a script by its SHA, so the source is not sent on each call. The SHA is remembered per
// source for the whole client, though a node may not have the script yet; the fallback below
// covers that.
Reply RedisClient::eval(const std::string& source, const std::vector<std::string>& keys,
                        const std::vector<std::string>& args) {
  std::string_view key = keys.empty() ? std::string_view() : keys.front();
  for (const auto& k : keys)
    if (key_slot(k) != key_slot(key))
      throw std::logic_error("a script's keys must share one slot: " + k);
  std::string sha;
  {
    std::lock_guard lock(scripts_mutex_);
    // Creates an empty entry on first use. Two threads may then both load the script, which is
    // harmless, as the same source gives the same SHA.
    sha = shas_[source];
  }
  if (sha.empty()) {
    Reply r = command({"SCRIPT", "LOAD", source}, key);
    sha = reply_text(r.get());
    std::lock_guard lock(scripts_mutex_);
    shas_[source] = sha;
  }
  std::vector<std::string> cmd = {"EVALSHA", sha, std::to_string(keys.size())};
  cmd.insert(cmd.end(), keys.begin(), keys.end());
  cmd.insert(cmd.end(), args.begin(), args.end());
  try {
    return command(cmd, key);
  } catch (const RedisError& e) {
    if (std::string_view(e.what()).find("NOSCRIPT") == std::string_view::npos) throw;
  }
  cmd[0] = "EVAL";  // this node was restarted or never saw the script: EVAL also caches it
  cmd[1] = source;
  return command(cmd, key);
}

bool RedisClient::cluster() {
  // The lookup without a key is made for its side effect: it runs discover() if the mode is not
  // known yet.
  node_for({});
  std::shared_lock lock(topology_);
  return mode_ == Mode::cluster;
}

std::vector<std::string> RedisClient::masters() {
  bool is_cluster = cluster();
  std::vector<std::string> out;
  if (!is_cluster) return {seed_host_ + ":" + std::to_string(seed_port_)};
  std::shared_lock lock(topology_);
  // Many slots share an owner, so names already listed are skipped. Nodes that own no slot do not
  // appear.
  for (Node* n : slots_) {
    if (!n) continue;
    std::string name = n->host + ":" + std::to_string(n->port);
    if (out.empty() || std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

}  // namespace board
