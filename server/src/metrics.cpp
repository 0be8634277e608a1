/*
 * Counts answered requests by route and status, sorts their durations into histogram buckets, and
 * prints it all as Prometheus text. route_of() reduces a path to one of a fixed set of routes, so
 * ids and board names in paths never create new series. request() updates independent atomics with
 * relaxed order, and render() reads them without stopping writers, so one page may mix moments a
 * little apart.
 */
#include "metrics.h"

#include <cstdio>

namespace board {

namespace {
// Indexed by the numeric value of Route, so the order must match the enum, and a new route needs
// an entry here and a larger kRouteCount.
constexpr std::array<const char*, kRouteCount> kRouteNames = {
    "healthz", "readyz", "metrics", "players", "player", "scores", "top", "around", "other"};
}

Route route_of(std::string_view path) {
  if (path == "/healthz") return Route::healthz;
  if (path == "/readyz") return Route::readyz;
  if (path == "/metrics") return Route::metrics;
  if (path == "/v1/players") return Route::players;
  if (path.starts_with("/v1/players/")) return Route::player;
  if (path.starts_with("/v1/boards/")) {
    if (path.ends_with("/scores")) return Route::scores;
    if (path.ends_with("/top")) return Route::top;
    // Any other path under /v1/boards/ is counted here too, whatever its ending.
    return Route::around;
  }
  return Route::other;
}

void Metrics::request(Route route, int status, double seconds) {
  auto& r = routes_[static_cast<std::size_t>(route)];
  // by_status has 600 slots, so 599 is the highest code kept; anything outside the range is
  // counted under code 0.
  if (status < 0 || status >= static_cast<int>(r.by_status.size())) status = 0;
  r.by_status[static_cast<std::size_t>(status)].fetch_add(1, std::memory_order_relaxed);
  // Finds the first bound not below the time: 0.003 s passes 0.0005, 0.001 and 0.0025 and lands in
  // bucket 3, whose bound is 0.005. Times over 5 s land in the extra last bucket.
  std::size_t b = 0;
  while (b < kBounds.size() && seconds > kBounds[b]) ++b;
  r.buckets[b].fetch_add(1, std::memory_order_relaxed);
  // The sum is kept in whole microseconds, so an integer add is enough: 0.25 s adds 250000.
  r.micros.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

std::string Metrics::render() const {
  std::string out;
  char line[256];
  // Text beyond 255 characters is cut by the buffer, so each call has to stay shorter than that.
  auto add = [&](const char* fmt, auto... args) {
    std::snprintf(line, sizeof line, fmt, args...);
    out += line;
  };
  out +=
      "# HELP virus_board_requests_total Requests answered, by route and status.\n"
      "# TYPE virus_board_requests_total counter\n";
  for (std::size_t i = 0; i < kRouteCount; ++i)
    for (std::size_t s = 0; s < routes_[i].by_status.size(); ++s)
      if (auto n = routes_[i].by_status[s].load(std::memory_order_relaxed))
        add("virus_board_requests_total{route=\"%s\",code=\"%zu\"} %llu\n", kRouteNames[i], s,
            static_cast<unsigned long long>(n));
  out +=
      "# HELP virus_board_request_seconds Time from a whole request read to its answer.\n"
      "# TYPE virus_board_request_seconds histogram\n";
  for (std::size_t i = 0; i < kRouteCount; ++i) {
    const auto& r = routes_[i];
    std::uint64_t total = 0;
    for (std::size_t b = 0; b <= kBounds.size(); ++b) {
      // Buckets are stored separately, but the format wants running totals: counts of 2, 1 and 0
      // are printed as 2, 3 and 3.
      total += r.buckets[b].load(std::memory_order_relaxed);
      if (b < kBounds.size())
        add("virus_board_request_seconds_bucket{route=\"%s\",le=\"%g\"} %llu\n", kRouteNames[i],
            kBounds[b], static_cast<unsigned long long>(total));
    }
    add("virus_board_request_seconds_bucket{route=\"%s\",le=\"+Inf\"} %llu\n", kRouteNames[i],
        static_cast<unsigned long long>(total));
    add("virus_board_request_seconds_sum{route=\"%s\"} %.6f\n", kRouteNames[i],
        static_cast<double>(r.micros.load(std::memory_order_relaxed)) / 1e6);
    // Uses the same total as the +Inf bucket, so the two agree even when requests are counted
    // during the rendering.
    add("virus_board_request_seconds_count{route=\"%s\"} %llu\n", kRouteNames[i],
        static_cast<unsigned long long>(total));
  }
  add("# HELP virus_board_open_connections Client connections open now.\n"
      "# TYPE virus_board_open_connections gauge\n"
      "virus_board_open_connections %lld\n",
      static_cast<long long>(open_connections.load()));
  add("# HELP virus_board_queue_depth Requests waiting for or running on the store's pool.\n"
      "# TYPE virus_board_queue_depth gauge\n"
      "virus_board_queue_depth %lld\n",
      static_cast<long long>(queue_depth.load()));
  add("# HELP virus_board_store_errors_total Store calls that failed (answered 503).\n"
      "# TYPE virus_board_store_errors_total counter\n"
      "virus_board_store_errors_total %llu\n",
      static_cast<unsigned long long>(store_errors_.load()));
  add("# HELP virus_board_busy_total Requests refused because the store's queue was full.\n"
      "# TYPE virus_board_busy_total counter\n"
      "virus_board_busy_total %llu\n",
      static_cast<unsigned long long>(busy_.load()));
  return out;
}

}  // namespace board
