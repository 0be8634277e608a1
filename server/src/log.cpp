/*
 * Writes each event at or above the current level as one JSON line to standard error. log_event
 * tests the level first, then builds and serializes the object outside the mutex, and holds the
 * lock just for the write.
 */
#include "log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace board {

namespace {
std::atomic<int> g_level{static_cast<int>(LogLevel::info)};
std::mutex g_mutex;
constexpr const char* kNames[] = {"debug", "info", "warn", "error"};

std::string utc_now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps the part below a second: 1700000000123 ms leaves 123.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms.count()));
  return buf;
}
}  // namespace

void set_log_level(LogLevel level) {
  g_level = static_cast<int>(level);
}
bool log_enabled(LogLevel level) {
  return static_cast<int>(level) >= g_level;
}

void log_event(LogLevel level, std::string_view event, nlohmann::json fields) {
  if (!log_enabled(level)) return;
  nlohmann::json line = {
      {"ts", utc_now()}, {"level", kNames[static_cast<int>(level)]}, {"event", event}};
  // A caller's field named ts, level or event replaces the value set above.
  line.update(fields);
  // Replace rather than throw on bytes that are not UTF-8 (a path is outside input).
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Held over write and flush, so lines from different threads do not mix.
  std::lock_guard lock(g_mutex);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace board
