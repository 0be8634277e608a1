// libFuzzer target: raw requests through the whole protocol layer (query, header and body
// parsing, validation, routing) over an in-memory store. Any answer but a well-formed 2xx/4xx
// is a finding.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api.h"
#include "sqlite_storage.h"
#include "tokens.h"

namespace {

struct World {
  board::SqliteStorage store{":memory:"};
  board::Api api{store, [] {
                   board::ApiConfig c;
                   c.address_rate = 0;
                   c.token_rate = 0;
                   return c;
                 }()};
  std::string player_id, token;
  World() {
    board::init_crypto();
    auto res = api.handle({"POST", "/v1/players", "", "", R"({"name_id":5})", "fuzz"});
    auto doc = nlohmann::json::parse(res.body);
    player_id = doc["player_id"];
    token = doc["token"];
  }
};

// Cuts the next field, up to a newline, off the input.
std::string_view field(std::string_view& in) {
  auto nl = in.find('\n');
  std::string_view f = in.substr(0, nl);
  in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
  return f;
}

std::string with_known(std::string_view s, const World& w) {
  // "@ID" and "@TOKEN" stand for the real player, so the fuzzer reaches past authentication.
  std::string out(s);
  for (auto [mark, value] :
       {std::pair<std::string_view, const std::string&>{"@ID", w.player_id}, {"@TOKEN", w.token}})
    for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
      out.replace(at, mark.size(), value);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  static constexpr const char* kMethods[] = {"GET", "POST", "OPTIONS", "DELETE", "PUT"};
  board::Request r;
  r.method = kMethods[in.empty() ? 0 : static_cast<unsigned char>(in[0]) % 5];
  if (!in.empty()) in.remove_prefix(1);
  r.path = std::string(field(in));
  r.query = with_known(field(in), world);
  r.authorization = with_known(field(in), world);
  r.body = with_known(in, world);
  r.remote_addr = "127.0.0.1";

  board::Response res = world.api.handle(r);
  bool ok_status =
      (res.status >= 200 && res.status < 300) || (res.status >= 400 && res.status < 500);
  if (!ok_status) std::abort();
  if (res.status == 204) return 0;
  auto doc = nlohmann::json::parse(res.body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) std::abort();
  if (res.status >= 400 && !(doc["error"].is_string() && doc["message"].is_string())) std::abort();
  return 0;
}
