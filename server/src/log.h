#pragma once
// Structured logs: one JSON object a line on standard error. Callers pass only what is safe to
// keep: never a token, an Authorization header or a request body.
#include <nlohmann/json.hpp>
#include <string_view>

namespace board {

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3 };

void set_log_level(LogLevel level);
bool log_enabled(LogLevel level);
void log_event(LogLevel level, std::string_view event,
               nlohmann::json fields = nlohmann::json::object());

}  // namespace board
