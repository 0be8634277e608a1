#pragma once
// The protocol, apart from any HTTP library: a request in, a response out. The HTTP adapter and
// the fuzz target both drive this one function, so everything outside input can reach is here.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rate_limit.h"
#include "storage.h"

namespace board {

// The largest whole number a double holds exactly: the game keeps its totals in doubles, and
// Redis keeps scores in them too.
inline constexpr std::int64_t kLargestWhole = 9007199254740991;
inline constexpr std::size_t kBodyLimit = 4096;
inline constexpr int kNameCount = 38;

struct ApiConfig {
  // Per board, in the order of kBoardNames.
  std::array<std::int64_t, 3> max_score = {kLargestWhole, kLargestWhole, 40};
  double address_rate = 20, address_burst = 60;  // requests a second per client address
  double token_rate = 5, token_burst = 30;       // authenticated requests a second per player
  std::string cors_origin = "*";                 // empty: no cross-origin header
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string path;
  std::string query;          // the raw text after '?', still percent-encoded
  std::string authorization;  // the header as sent, empty when absent
  std::string body;
  std::string remote_addr;
};

struct Response {
  int status = 200;
  std::string body;
  Fields headers;  // besides Content-Type
};

// A JSON error body in the protocol's form.
Response error_response(int status, std::string_view code, std::string_view message);

class Api {
 public:
  Api(Storage& storage, ApiConfig config);
  Response handle(const Request& request);
  const ApiConfig& config() const { return config_; }

 private:
  Response route(const Request& r);
  // The player whose Bearer token this is, or a 401.
  Player token_owner(const std::string& authorization);
  Response healthz();
  Response create_player(const Request& r);
  Response post_score(const Request& r, Board b);
  Response top(const Request& r, const Fields& query, Board b);
  Response around(const Request& r, const Fields& query, Board b);

  Storage& storage_;
  ApiConfig config_;
  RateLimiter by_address_;
  RateLimiter by_token_;
};

}  // namespace board
