#pragma once
// Token buckets per key (an address or a token's hash), kept in this process only: a limit is
// a guard against floods, not part of any board.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // `per_second` 0 switches the limit off.
  RateLimiter(double per_second, double burst) : rate_(per_second), burst_(burst) {}

  // 0 when allowed, else the whole seconds to wait before the next request can pass.
  int take(const std::string& key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  void sweep(Clock::time_point now);

  double rate_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  static constexpr std::size_t kSweepAt = 100000;
};

}  // namespace board
