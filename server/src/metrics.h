#pragma once
// Counters for /metrics in the Prometheus text format. Lock-free to update: every request
// touches them, from the I/O threads and the store's pool at once.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace board {

enum class Route : std::uint8_t {
  healthz,
  readyz,
  metrics,
  players,
  player,
  scores,
  top,
  around,
  other
};
inline constexpr std::size_t kRouteCount = 9;
Route route_of(std::string_view path);

class Metrics {
 public:
  void request(Route route, int status, double seconds);
  void store_error() { store_errors_.fetch_add(1, std::memory_order_relaxed); }
  void refused_busy() { busy_.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<std::int64_t> open_connections{0};
  std::atomic<std::int64_t> queue_depth{0};
  std::string render() const;

 private:
  static constexpr std::array<double, 12> kBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                     0.05,   0.1,   0.25,   0.5,   1,    5};
  struct PerRoute {
    std::array<std::atomic<std::uint64_t>, 600> by_status{};
    std::array<std::atomic<std::uint64_t>, kBounds.size() + 1> buckets{};
    std::atomic<std::uint64_t> micros{0};
  };
  std::array<PerRoute, kRouteCount> routes_{};
  std::atomic<std::uint64_t> store_errors_{0};
  std::atomic<std::uint64_t> busy_{0};
};

}  // namespace board
