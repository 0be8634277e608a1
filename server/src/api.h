#pragma once
// The protocol, apart from any HTTP library: a request in, a response out. The HTTP adapter and
// the fuzz target both drive this one function, so everything outside input can reach is here.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "metrics.h"
#include "rate_limit.h"
#include "storage.h"

namespace board {

// The largest whole number a double holds exactly: the game keeps its totals in doubles, and
// Redis keeps scores in them too.
inline constexpr std::int64_t kLargestWhole = virus::protocol::kBoards[0].largest_score;
inline constexpr std::size_t kBodyLimit = virus::protocol::body_limit;
inline constexpr int kNameCount = virus::protocol::name_count;

struct ApiConfig {
  // Per board, in the order of kBoardNames.
  std::array<std::int64_t, 3> max_score = {virus::protocol::kBoards[0].largest_score,
                                           virus::protocol::kBoards[1].largest_score,
                                           virus::protocol::kBoards[2].largest_score};
  double address_rate = 20, address_burst = 60;  // requests a second per client address
  double token_rate = 5, token_burst = 30;       // authenticated requests a second per player
  // New identities a day per address: making players costs a script its address's day.
  double players_per_day = 20;
  std::string cors_origin = "*";  // empty: no cross-origin header
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string path;
  std::string query;          // the raw text after '?', still percent-encoded
  std::string authorization;  // the header as sent, empty when absent
  std::string body;
  std::string remote_addr;  // the client: the peer, or who a trusted proxy says it serves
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
  // Without `limits` the buckets are this process's own.
  Api(Storage& storage, ApiConfig config, Limits* limits = nullptr);
  // Blocks on the store unless needs_store() says it does not.
  Response handle(const Request& request);
  // False for what is answered from memory (liveness, metrics, preflights), which the HTTP
  // front may then answer on its own threads.
  static bool needs_store(const Request& request);
  // The headers every answer carries (CORS, no caching).
  void decorate(Response& response) const;
  const ApiConfig& config() const { return config_; }
  Metrics& metrics() { return metrics_; }
  // Sends the offenders counted since the last time to the store (also every few seconds
  // from handle()); call it once more before the store goes.
  void flush_offenses();

 private:
  Response route(const Request& r, const std::string& who);
  // The player whose Bearer token this is, or a 401.
  Player token_owner(const std::string& authorization);
  // The player named in a request, proven by its token, or a 401.
  Player named_player(const std::string& authorization, const std::string& player_id);
  Response readyz();
  Response create_player(const Request& r, const std::string& who);
  Response delete_player(const Request& r, const std::string& player_id);
  Response post_score(const Request& r, Board b);
  Response top(const Request& r, const Fields& query, Board b);
  Response around(const Request& r, const Fields& query, Board b);

  void count_offense(const std::string& who, bool refused);

  Storage& storage_;
  ApiConfig config_;
  std::unique_ptr<Limits> own_limits_;
  Limits& limits_;
  Metrics metrics_;

  std::mutex ready_mutex_;
  std::chrono::steady_clock::time_point ready_at_{};
  bool ready_ = false;

  std::mutex offense_mutex_;
  std::unordered_map<std::string, Offender> offenses_;
  std::chrono::steady_clock::time_point offenses_flushed_ = std::chrono::steady_clock::now();
};

}  // namespace board
