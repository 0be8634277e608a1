#pragma once
// A small Redis client over hiredis for one server or a Redis Cluster. hiredis 0.14 knows
// nothing of clusters, so this layer keeps the slot map itself and follows the cluster's MOVED
// and ASK redirects. Connections are pooled per node; every call blocks, so callers run it off
// the I/O threads.
#include <hiredis/hiredis.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "storage.h"

namespace board {

struct ReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// Redis answered with an error reply (as opposed to not answering at all).
struct RedisError : StorageError {
  using StorageError::StorageError;
};

// The cluster slot of a key: CRC16 of the key, or of its {hash tag} when it has one.
std::uint16_t key_slot(std::string_view key);

class RedisClient {
 public:
  RedisClient(std::string host, int port, int pool_per_node = 16,
              std::chrono::milliseconds timeout = std::chrono::seconds(2));
  ~RedisClient();
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  // On the node that serves `key` (on any node when empty). Error replies throw RedisError.
  Reply command(const std::vector<std::string>& args, std::string_view key = {});
  // A Lua script by its digest, sent whole once to a node that lacks it. Every key must be
  // declared in `keys`, and all of them must share one slot.
  Reply eval(const std::string& source, const std::vector<std::string>& keys,
             const std::vector<std::string>& args);
  // On one node ("host:port"), whatever it serves.
  Reply command_at(const std::string& node, const std::vector<std::string>& args);

  bool cluster();
  // "host:port" of every node that serves slots (the one server outside a cluster).
  std::vector<std::string> masters();
  // Redirects followed so far, for tests and metrics.
  std::uint64_t redirects() const { return redirects_; }

 private:
  struct Node;
  Node& node(const std::string& host, int port);
  Node& node_for(std::string_view key);
  void discover();
  Reply run(Node& n, const std::vector<std::string>& args, bool asking);

  std::string seed_host_;
  int seed_port_;
  std::size_t pool_per_node_;
  std::chrono::milliseconds timeout_;
  Node* seed_ = nullptr;
  enum class Mode { unknown, single, cluster } mode_ = Mode::unknown;
  std::shared_mutex topology_;
  std::map<std::string, std::unique_ptr<Node>> nodes_;
  std::array<Node*, 16384> slots_{};
  std::mutex scripts_mutex_;
  std::map<std::string, std::string> shas_;  // source -> digest
  std::atomic<std::uint64_t> redirects_{0};
};

}  // namespace board
