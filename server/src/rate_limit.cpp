/*
 * Keeps a token bucket per key under one mutex, refills it from the time elapsed when its key is
 * next asked for, and drops refilled buckets once the map grows large.
 */
#include "rate_limit.h"

#include <algorithm>
#include <cmath>

namespace board {

int LocalLimits::take(const std::string& key, Rate rate, Clock::time_point now) {
  if (rate.per_second <= 0) return 0;
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= kSweepAt) sweep(now);
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{rate.burst, now, 0});
  Bucket& b = it->second;
  if (!fresh) {
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(rate.burst, b.tokens + elapsed * rate.per_second);
    b.last = now;
  }
  int wait = 0;
  if (b.tokens >= 1) {
    b.tokens -= 1;
  } else {
    // With 0.25 tokens at 0.5 a second, 0.75 / 0.5 = 1.5 rounds up to 2 seconds.
    wait = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate.per_second)));
  }
  // Recomputed after each take, because sweep() relies on it.
  b.full_after = (rate.burst - b.tokens) / rate.per_second;
  return wait;
}

// A full bucket says nothing that a fresh one would not, so it can go.
void LocalLimits::sweep(Clock::time_point now) {
  std::erase_if(buckets_, [&](const auto& kv) {
    return std::chrono::duration<double>(now - kv.second.last).count() >= kv.second.full_after;
  });
}

}  // namespace board
