#pragma once
// Token buckets per key (an address's limit key, a player). The interface lets every server
// process share its buckets in Redis; the local one serves a single process and SQLite.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace board {

struct Rate {
  double per_second = 0;  // 0 switches the limit off
  double burst = 1;
};

class Limits {
 public:
  virtual ~Limits() = default;
  // 0 when allowed, else the whole seconds to wait before the next request can pass.
  // Throws StorageError when shared buckets cannot be reached.
  virtual int take(const std::string& key, Rate rate) = 0;
};

class LocalLimits final : public Limits {
 public:
  using Clock = std::chrono::steady_clock;
  int take(const std::string& key, Rate rate) override { return take(key, rate, Clock::now()); }
  int take(const std::string& key, Rate rate, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
    double full_after;  // seconds from `last` until the bucket is full again
  };
  void sweep(Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  static constexpr std::size_t kSweepAt = 100000;
};

}  // namespace board
