// The protocol over real HTTP on loopback: every endpoint and every refusal.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "api.h"
#include "http_server.h"
#include "redis_process.h"
#include "redis_storage.h"
#include "sqlite_storage.h"
#include "tokens.h"

namespace board {
namespace {

using nlohmann::json;

// The base for the tests below, which tighten just the limit they are about.
ApiConfig unlimited() {
  ApiConfig c;
  c.address_rate = 0;
  c.token_rate = 0;
  c.accept_unverified = true;  // these tests post raw scores; the refusal has its own test
  return c;
}

// A server on a free loopback port over its own store, and a client for it.
class Served {
 public:
  // Without a store it makes a SQLite one in file_; with one given, file_ is a name that is never
  // opened. `limits` is not owned, so the caller has to keep it alive as long as this object.
  explicit Served(ApiConfig config = unlimited(), std::unique_ptr<Storage> store = nullptr,
                  HttpConfig http = {}, Limits* limits = nullptr) {
    init_crypto();
    static int counter = 0;
    file_ = std::filesystem::temp_directory_path() /
            ("proto" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".sqlite");
    store_ = store ? std::move(store) : std::make_unique<SqliteStorage>(file_.string());
    api_ = std::make_unique<Api>(*store_, config, limits);
    // Set after the caller's settings come in, so a store_threads value passed in `http` has no
    // effect.
    http.store_threads = 4;
    server_ = std::make_unique<HttpServer>(*api_, std::move(http));
    port_ = server_->bind("127.0.0.1", 0, false);
    thread_ = std::thread([this] { server_->serve(); });
    while (!server_->running()) std::this_thread::yield();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // A server that hangs makes a request fail after five seconds, which send() reports as status
    // 0, instead of blocking the test run.
    client_->set_read_timeout(5, 0);
  }
  ~Served() {
    // serve() has to return before the thread can be joined, and the server and store go before
    // the files they use. Removing a file that does not exist is no error, so this also suits a
    // store that is not SQLite.
    server_->stop();
    thread_.join();
    server_.reset();
    store_.reset();
    for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
  }

  struct Answer {
    int status = 0;
    json body;
    httplib::Headers headers;
  };
  // Status 0 means no HTTP answer came at all. Any method other than the three named goes out as
  // OPTIONS, and `body` is used by POST alone.
  Answer send(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& token = "", httplib::Headers headers = {}) {
    // An empty token sends no Authorization header, which is how the tests ask as a stranger.
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto res = method == "GET"      ? client_->Get(path, headers)
               : method == "POST"   ? client_->Post(path, headers, body, "application/json")
               : method == "DELETE" ? client_->Delete(path, headers)
                                    : client_->Options(path, headers);
    Answer a;
    if (!res) return a;
    a.status = res->status;
    a.headers = res->headers;
    // The `false` turns off exceptions: text that is not JSON gives a discarded value, and an
    // empty body such as a 204's gives null. Neither is an object, so calling value() on it throws
    // and fails the test there.
    a.body = res->body.empty() ? json() : json::parse(res->body, nullptr, false);
    return a;
  }
  struct NewPlayer {
    std::string id, token, tag;
  };
  // value() with a default keeps a refusal from throwing here: the status check fails and the
  // fields stay empty.
  NewPlayer new_player(int name_id = 1) {
    auto a = send("POST", "/v1/players", json{{"name_id", name_id}}.dump());
    EXPECT_EQ(a.status, 201);
    return {a.body.value("player_id", ""), a.body.value("token", ""), a.body.value("tag", "")};
  }
  // Sends the player's own id with their own token. Tests that need the two to differ build the
  // request themselves.
  Answer post(const NewPlayer& p, const std::string& board, json score) {
    return send("POST", "/v1/boards/" + board + "/scores",
                json{{"player_id", p.id}, {"score", score}}.dump(), p.token);
  }
  httplib::Client& client() { return *client_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::unique_ptr<Storage> store_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

TEST(Protocol, APlayerPostsAndReadsTheBoards) {
  Served s;
  EXPECT_EQ(s.send("GET", "/healthz").body, json({{"status", "ok"}}));

  auto a = s.new_player(17);
  EXPECT_TRUE(is_url_safe(a.id, 22));
  EXPECT_TRUE(is_url_safe(a.token, 43));
  ASSERT_EQ(a.tag.size(), 4u);
  for (char c : a.tag) EXPECT_NE(kTagAlphabet.find(c), std::string_view::npos) << a.tag;
  auto b = s.send("POST", "/v1/players");  // no body: name 1
  ASSERT_EQ(b.status, 201);
  Served::NewPlayer pb{b.body["player_id"], b.body["token"], b.body["tag"]};

  auto first = s.post(a, "kills", 1234);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(
      first.body,
      json({{"board", "kills"}, {"score", 1234}, {"best", 1234}, {"rank", 1}, {"improved", true}}));
  // 2000 beats the 1234 on the board, so this player takes rank 1 and the first one drops to 2.
  EXPECT_EQ(s.post(pb, "kills", 2000).body["rank"], 1);
  // A lower score is accepted, not refused: the answer repeats the 1000 that was sent, but best
  // stays 1234 and the rank is that of the best.
  auto lower = s.post(a, "kills", 1000);
  EXPECT_EQ(
      lower.body,
      json(
          {{"board", "kills"}, {"score", 1000}, {"best", 1234}, {"rank", 2}, {"improved", false}}));

  // The whole body is compared, so a field added to the rows, such as a player id, would fail
  // here.
  auto top = s.send("GET", "/v1/boards/kills/top?limit=1");
  EXPECT_EQ(top.body, json::parse(R"({"board":"kills","rows":[
      {"rank":1,"name_id":1,"tag":")" +
                                  pb.tag + R"(","score":2000,"me":false}]})"));
  EXPECT_EQ(s.send("GET", "/v1/boards/kills/top").body["rows"].size(), 2u);
  // With a token, the top marks the asking player's row.
  EXPECT_EQ(s.send("GET", "/v1/boards/kills/top", "", a.token).body["rows"][1]["me"], true);
  // The top is public, yet a token that is sent has to be valid: an unknown one of the right
  // length gets 401, not the anonymous view.
  EXPECT_EQ(s.send("GET", "/v1/boards/kills/top", "", std::string(43, 'x')).status, 401);

  auto around = s.send("GET", "/v1/boards/kills?around=me&limit=1", "", a.token);
  ASSERT_EQ(around.status, 200);
  // limit=1 does not count the player's own row: the one neighbour above comes with it, and nobody
  // stands below.
  ASSERT_EQ(around.body["rows"].size(), 2u);
  EXPECT_EQ(around.body["rows"][1],
            json({{"rank", 2}, {"name_id", 17}, {"tag", a.tag}, {"score", 1234}, {"me", true}}));
  EXPECT_EQ(around.body["rows"][0]["me"], false);
  // A player with no score on a board gets an empty list, not an error.
  EXPECT_EQ(s.send("GET", "/v1/boards/honor?around=me", "", a.token).body,
            json({{"board", "honor"}, {"rows", json::array()}}));

  // name_id in a post renames the player on every board.
  s.send("POST", "/v1/boards/honor/scores",
         json{{"player_id", a.id}, {"score", 5}, {"name_id", 38}}.dump(), a.token);
  // The new name came with a post to honor; reading it on kills shows that it belongs to the
  // player, not to one board's row.
  EXPECT_EQ(s.send("GET", "/v1/boards/kills/top").body["rows"][1]["name_id"], 38);
}

TEST(Protocol, EveryRefusalIsA4xxWithItsCode) {
  Served s;
  auto a = s.new_player();
  auto b = s.new_player();
  const std::string scores = "/v1/boards/kills/scores";
  // Builds the JSON as text, since the table needs what a JSON object would not keep: a field
  // given twice, 1.0 or 1e3 as written. body("") holds the player id alone, and
  // body(R"("score":1)") adds a score after it.
  auto body = [&](const std::string& fields) {
    return R"({"player_id":")" + a.id + R"(")" + (fields.empty() ? "" : "," + fields) + "}";
  };
  // One request and the refusal it must get; `what` names the row when it fails.
  struct Case {
    std::string what, method, path, body, token;
    int status;
    std::string code;
  };
  // As long as a real token, so it is refused for being unknown and not for its length; the short
  // token row covers the length.
  const std::string forged(43, 'A');
  // Each row differs from a valid request in the thing it names, so a new row should keep the rest
  // valid or another refusal may answer first. 9007199254740992 is 2^53 itself, so the largest
  // score must lie below it. In "bytes after the JSON" the length 8 is needed: without it the
  // string would end at the NUL and the body would be valid JSON.
  std::vector<Case> cases = {
      {"unknown path", "GET", "/v1/nothing", "", "", 404, "not_found"},
      {"unknown board", "GET", "/v1/boards/deaths/top", "", "", 404, "bad_board"},
      {"unknown board post", "POST", "/v1/boards/Kills/scores", body(R"("score":1)"), a.token, 404,
       "bad_board"},
      {"wrong method", "DELETE", "/v1/boards/kills/top", "", "", 405, "method_not_allowed"},
      {"get on a post", "GET", scores, "", a.token, 405, "method_not_allowed"},
      {"unknown query", "GET", "/v1/boards/kills/top?limit=3&page=2", "", "", 400, "unknown_field"},
      {"unknown query, not UTF-8", "GET", "/v1/boards/kills/top?%F6%F6=1", "", "", 400,
       "unknown_field"},
      {"query on healthz", "GET", "/healthz?x", "", "", 400, "unknown_field"},
      {"limit 0", "GET", "/v1/boards/kills/top?limit=0", "", "", 400, "bad_limit"},
      {"limit 101", "GET", "/v1/boards/kills/top?limit=101", "", "", 400, "bad_limit"},
      {"limit text", "GET", "/v1/boards/kills/top?limit=ten", "", "", 400, "bad_limit"},
      {"limit fraction", "GET", "/v1/boards/kills/top?limit=1.5", "", "", 400, "bad_limit"},
      {"limit empty", "GET", "/v1/boards/kills/top?limit=", "", "", 400, "bad_limit"},
      {"around limit 51", "GET", "/v1/boards/kills?around=me&limit=51", "", a.token, 400,
       "bad_limit"},
      {"limit twice", "GET", "/v1/boards/kills/top?limit=1&limit=2", "", "", 400, "bad_request"},
      {"bad escape", "GET", "/v1/boards/kills/top?limit=%zz", "", "", 400, "bad_request"},
      {"around missing", "GET", "/v1/boards/kills", "", a.token, 400, "bad_request"},
      {"around someone", "GET", "/v1/boards/kills?around=you", "", a.token, 400, "bad_request"},
      {"around without token", "GET", "/v1/boards/kills?around=me", "", "", 401, "unauthorized"},
      {"around forged token", "GET", "/v1/boards/kills?around=me", "", forged, 401, "unauthorized"},
      {"not json", "POST", scores, "{score: 1}", a.token, 400, "bad_json"},
      {"not an object", "POST", scores, "[1]", a.token, 400, "bad_json"},
      {"empty body", "POST", scores, "", a.token, 400, "bad_json"},
      {"repeated field", "POST", scores, body(R"("score":1,"score":99)"), a.token, 400, "bad_json"},
      {"unknown field", "POST", scores, body(R"("score":1,"cheat":true)"), a.token, 400,
       "unknown_field"},
      {"missing score", "POST", scores, body(""), a.token, 400, "bad_score"},
      {"fraction", "POST", scores, body(R"("score":1.5)"), a.token, 400, "bad_score"},
      {"whole fraction", "POST", scores, body(R"("score":1.0)"), a.token, 400, "bad_score"},
      {"exponent", "POST", scores, body(R"("score":1e3)"), a.token, 400, "bad_score"},
      {"negative", "POST", scores, body(R"("score":-1)"), a.token, 400, "bad_score"},
      {"text", "POST", scores, body(R"("score":"5")"), a.token, 400, "bad_score"},
      {"boolean", "POST", scores, body(R"("score":true)"), a.token, 400, "bad_score"},
      {"over 2^53", "POST", scores, body(R"("score":9007199254740992)"), a.token, 400, "bad_score"},
      {"beyond 64 bits", "POST", scores, body(R"("score":123456789012345678901234)"), a.token, 400,
       "bad_score"},
      {"41 achievements", "POST", "/v1/boards/achievements/scores", body(R"("score":41)"), a.token,
       400, "bad_score"},
      {"name 0", "POST", scores, body(R"("score":1,"name_id":0)"), a.token, 400, "bad_name"},
      {"name 39", "POST", scores, body(R"("score":1,"name_id":39)"), a.token, 400, "bad_name"},
      {"name text", "POST", "/v1/players", R"({"name_id":"Bob"})", "", 400, "bad_name"},
      {"player field", "POST", "/v1/players", R"({"name":"Bob"})", "", 400, "unknown_field"},
      {"player id missing", "POST", scores, R"({"score":1})", a.token, 400, "bad_request"},
      {"player id malformed", "POST", scores, R"({"player_id":"x","score":1})", a.token, 400,
       "bad_request"},
      {"no token", "POST", scores, body(R"("score":1)"), "", 401, "unauthorized"},
      {"forged token", "POST", scores, body(R"("score":1)"), forged, 401, "unauthorized"},
      {"short token", "POST", scores, body(R"("score":1)"), a.token.substr(1), 401, "unauthorized"},
      // Refused like a forged token: the answer does not confirm that the token is real.
      {"another player's token", "POST", scores, body(R"("score":1)"), b.token, 401,
       "unauthorized"},
      {"unknown player", "POST", scores, R"({"player_id":")" + new_player_id() + R"(","score":1})",
       a.token, 401, "unknown_player"},
      {"bytes after the JSON", "POST", scores, body(R"("score":1)") + std::string("\0GARBAGE", 8),
       a.token, 400, "bad_json"},
      {"delete another player", "DELETE", "/v1/players/" + b.id, "", a.token, 401, "unauthorized"},
      {"delete without token", "DELETE", "/v1/players/" + b.id, "", "", 401, "unauthorized"},
      {"delete on the list", "DELETE", "/v1/players", "", a.token, 405, "method_not_allowed"},
      {"too large", "POST", "/v1/players", std::string(5000, ' '), "", 413, "too_large"},
  };
  // All rows run against the same server with EXPECT, so one failure does not hide the others. The
  // message only has to be there; its wording is free to change, while the code is what clients
  // can rely on.
  for (const auto& c : cases) {
    auto answer = s.send(c.method, c.path, c.body, c.token);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(answer.body.value("error", ""), c.code) << c.what;
    EXPECT_TRUE(answer.body.contains("message")) << c.what;
  }
  // Checked after all rows, since a post could be answered with a refusal and still have been
  // stored.
  EXPECT_TRUE(s.send("GET", "/v1/boards/kills/top").body["rows"].empty())
      << "no refused post reached the board";
}

TEST(Protocol, AuthorizationNeedsTheBearerScheme) {
  Served s;
  auto a = s.new_player();
  // The token is a real one, so only the scheme can be the reason for the 401.
  httplib::Headers basic = {{"Authorization", "Basic " + a.token}};
  // Goes to the client directly because send() always writes the scheme as "Bearer".
  auto res = s.client().Get("/v1/boards/kills?around=me", basic);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  // Scheme names are case-insensitive in HTTP, so the lower-case form has to work too.
  httplib::Headers lower = {{"Authorization", "bearer " + a.token}};
  res = s.client().Get("/v1/boards/kills?around=me", lower);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST(Protocol, BrowsersGetTheirPreflightAndTheOriginHeader) {
  Served s;
  // No token is sent: browsers leave credentials out of a preflight, so it has to be answered
  // without one.
  auto pre = s.send("OPTIONS", "/v1/boards/kills/scores");
  EXPECT_EQ(pre.status, 204);
  // Both names are needed: a page that posts a score sends a token and a JSON content type, and a
  // browser allows neither across origins unless it is listed.
  EXPECT_EQ(httplib::detail::get_header_value(pre.headers, "Access-Control-Allow-Headers", 0, ""),
            std::string("Authorization, Content-Type"));
  auto got = s.send("GET", "/v1/boards/kills/top");
  EXPECT_EQ(httplib::detail::get_header_value(got.headers, "Access-Control-Allow-Origin", 0, ""),
            std::string("*"));
}

TEST(Protocol, RateLimitsPerAddressAndPerPlayerAnswer429WithRetryAfter) {
  ApiConfig by_address = unlimited();
  // Three requests at once, then one every two seconds (1 / 0.5), which is where the Retry-After
  // of 2 comes from. The fourth request has to follow within those two seconds.
  by_address.address_rate = 0.5;
  by_address.address_burst = 3;
  Served s(by_address);
  const std::string top = "/v1/boards/kills/top";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.send("GET", top).status, 200);
  auto limited = s.send("GET", top);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.body["error"], "rate_limited");
  EXPECT_EQ(httplib::detail::get_header_value(limited.headers, "Retry-After", 0, ""),
            std::string("2"));
  EXPECT_EQ(s.send("GET", "/healthz").status, 200) << "probes are never limited";
  EXPECT_EQ(s.send("GET", "/readyz").status, 200);
  // The peer is no trusted proxy: what it says it forwards changes nothing.
  EXPECT_EQ(s.send("GET", top, "", "", {{"X-Forwarded-For", "203.0.113.9"}}).status, 429);

  ApiConfig by_player = unlimited();
  // A slow refill keeps the budget at two posts while the test runs: the next one would come after
  // ten seconds.
  by_player.token_rate = 0.1;
  by_player.token_burst = 2;
  Served t(by_player);
  auto a = t.new_player(), b = t.new_player();
  EXPECT_EQ(t.post(a, "kills", 1).status, 200);
  // Posted to another board on purpose: the budget belongs to the player, so kills and honor
  // together use up the two and the third post is refused.
  EXPECT_EQ(t.post(a, "honor", 1).status, 200);
  EXPECT_EQ(t.post(a, "kills", 2).status, 429);
  EXPECT_EQ(t.post(b, "kills", 2).status, 200) << "another player is not slowed";
}

TEST(Protocol, BehindATrustedProxyEachClientAndEachIPv6SlashSixtyFourHasItsOwnBudget) {
  ApiConfig config = unlimited();
  config.players_per_day = 2;
  HttpConfig http;
  http.proxies = ProxyTrust({"127.0.0.0/8"});
  Served s(config, nullptr, std::move(http));
  auto create = [&](const std::string& forwarded) {
    return s.send("POST", "/v1/players", "", "", {{"X-Forwarded-For", forwarded}}).status;
  };
  EXPECT_EQ(create("198.51.100.7"), 201);
  EXPECT_EQ(create("198.51.100.7"), 201);
  auto third = s.send("POST", "/v1/players", "", "", {{"X-Forwarded-For", "198.51.100.7"}});
  EXPECT_EQ(third.status, 429) << "a day's identities are spent";
  // Only the header's presence is checked, not its value.
  EXPECT_NE(httplib::detail::get_header_value(third.headers, "Retry-After", 0, ""),
            std::string(""));
  EXPECT_EQ(create("198.51.100.8"), 201) << "another client behind the same proxy";
  // A client cannot buy a new budget by naming someone in front of the proxy's own entry.
  EXPECT_EQ(create("10.1.1.1, 198.51.100.7"), 429);
  EXPECT_EQ(create("2001:db8:1:2::1"), 201);
  // The first four groups, 2001:db8:1:2, are the /64, so this address shares a budget with the one
  // before and spends the second of its two. The one with 1:3 lies in the next /64 and starts
  // afresh.
  EXPECT_EQ(create("2001:db8:1:2:ffff::9"), 201);
  EXPECT_EQ(create("2001:db8:1:2::77"), 429) << "one /64 is one subscriber";
  EXPECT_EQ(create("2001:db8:1:3::1"), 201);
}

TEST(Protocol, APlayerDeletesTheirOwnIdentityAndRows) {
  Served s;
  auto a = s.new_player(), b = s.new_player();
  EXPECT_EQ(s.post(a, "kills", 10).status, 200);
  EXPECT_EQ(s.post(a, "honor", 3).status, 200);
  EXPECT_EQ(s.post(b, "kills", 5).status, 200);
  EXPECT_EQ(s.send("DELETE", "/v1/players/" + a.id, "", a.token).status, 204);
  // Only b's row is left, and b moves up from rank 2 to 1, so a deleted player leaves no gap in
  // the ranks.
  auto top = s.send("GET", "/v1/boards/kills/top");
  ASSERT_EQ(top.body["rows"].size(), 1u);
  EXPECT_EQ(top.body["rows"][0]["tag"], b.tag);
  EXPECT_EQ(top.body["rows"][0]["rank"], 1);
  EXPECT_TRUE(s.send("GET", "/v1/boards/honor/top").body["rows"].empty());
  // The token went with the player, so reading with it is now refused like an unknown one.
  EXPECT_EQ(s.send("GET", "/v1/boards/kills?around=me", "", a.token).status, 401);
  EXPECT_EQ(s.post(a, "kills", 11).body["error"], "unknown_player")
      << "a client can tell its identity is gone";
  // A second delete gets 401, not another 204: there is no longer a player the token could speak
  // for.
  EXPECT_EQ(s.send("DELETE", "/v1/players/" + a.id, "", a.token).status, 401);
}

TEST(Protocol, OnRedisAPostInOneCallAnswersAsTheUsualPath) {
  if (!testing::redis_installed()) GTEST_SKIP() << "redis-server is not installed";
  testing::RedisProcess redis;
  ASSERT_TRUE(redis.ready());
  ApiConfig config = unlimited();
  // One post comes back every 100 seconds, so the burst of four is all that a player has during
  // this test.
  config.token_rate = 0.01;
  config.token_burst = 4;
  auto store = std::make_unique<RedisStorage>("127.0.0.1", redis.port(), "one:", 2);
  // Built before the store is moved into Served, which leaves `store` empty. Declared before `s`,
  // so it is still there when the server shuts down.
  RedisLimits limits(store->client(), store->prefix());  // as the server runs on Redis
  Served s(config, std::move(store), {}, &limits);
  auto a = s.new_player(3), b = s.new_player();
  // Takes the id apart from the player whose token is sent, so that one player can try to post as
  // another.
  auto post = [&](const Served::NewPlayer& p, const std::string& id, json body) {
    body["player_id"] = id;
    return s.send("POST", "/v1/boards/kills/scores", body.dump(), p.token);
  };
  EXPECT_EQ(s.post(a, "kills", 5).status, 200);  // the first, the usual way
  EXPECT_EQ(s.post(b, "kills", 7).status, 200);
  EXPECT_EQ(s.post(a, "kills", 9).body,
            json({{"board", "kills"}, {"score", 9}, {"best", 9}, {"rank", 1}, {"improved", true}}));
  // b's token with a's id. Had the 100 been stored it would lead the board, but the top read below
  // still starts with 9.
  auto stolen = post(b, a.id, {{"score", 100}});
  EXPECT_EQ(stolen.status, 401);
  EXPECT_EQ(stolen.body["error"], "unauthorized");
  // The score is below a's best and changes nothing, yet the name sent with it has to be taken
  // over.
  EXPECT_EQ(post(a, a.id, {{"score", 1}, {"name_id", 12}}).status, 200);
  auto top = s.send("GET", "/v1/boards/kills/top");
  ASSERT_EQ(top.body["rows"].size(), 2u);
  EXPECT_EQ(top.body["rows"][0]["score"], 9);
  EXPECT_EQ(top.body["rows"][0]["name_id"], 12) << "renamed";
  // a's fourth post, after 5, 9 and 1. It still passes, which shows that b's attempt under a's id
  // was not charged to a.
  EXPECT_EQ(s.post(a, "kills", 2).status, 200);
  auto limited = s.post(a, "kills", 3);  // a's fifth post, with a burst of four
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(httplib::detail::get_header_value(limited.headers, "Retry-After", 0, ""),
            std::string("100"));
  EXPECT_EQ(s.send("DELETE", "/v1/players/" + b.id, "", b.token).status, 204);
  EXPECT_EQ(s.post(b, "kills", 8).body["error"], "unknown_player");
}

TEST(Protocol, AStoreThatIsDownAnswers503AndIsNotReady) {
  // Nothing listens on that port, so each call to the store fails. The server has to start all the
  // same, or Served would not get past its constructor.
  Served s(unlimited(),
           std::make_unique<RedisStorage>("127.0.0.1", testing::free_loopback_port(), "x:", 2));
  EXPECT_EQ(s.send("GET", "/healthz").status, 200) << "the process itself serves";
  auto ready = s.send("GET", "/readyz");
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(ready.body, json({{"status", "unavailable"}}));
  auto top = s.send("GET", "/v1/boards/kills/top");
  // A failing store must not look like an empty board, so this is a 503 and not a 200 without
  // rows.
  EXPECT_EQ(top.status, 503);
  EXPECT_EQ(top.body["error"], "unavailable");
  EXPECT_EQ(s.send("POST", "/v1/players").status, 503);
}

TEST(Protocol, TokensAreNeitherLoggedNorStored) {
  ::testing::internal::CaptureStderr();
  // Both are declared outside the block so that they outlive the server. Its destructor joins the
  // serving thread, so the log is complete when it is read.
  std::string token;
  std::string stored;
  {
    Served s;
    auto a = s.new_player();
    token = a.token;
    s.post(a, "kills", 7);
    s.send("GET", "/v1/boards/kills?around=me", "", a.token);
    s.send("POST", "/v1/boards/kills/scores", "{}", a.token);  // a refusal logs too
    // Read while the server still runs, because its destructor removes the files. The -wal file is
    // included since fresh SQLite writes can still be there and not in the main file.
    for (auto suffix : {"", "-wal"}) {
      std::ifstream in(s.file().string() + suffix, std::ios::binary);
      stored.append(std::istreambuf_iterator<char>(in), {});
    }
  }
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(token.size(), 43u);
  // Shows that the capture did get the request log; without it the searches that expect nothing
  // would pass on an empty log.
  EXPECT_NE(log.find("\"event\":\"request\""), std::string::npos) << "requests are logged";
  EXPECT_EQ(log.find(token), std::string::npos);
  // Neither the scheme nor the header's name may appear, which would also catch request headers
  // being logged with the token cut out.
  EXPECT_EQ(log.find("Bearer"), std::string::npos);
  EXPECT_EQ(log.find("Authorization"), std::string::npos);
  // Likewise for the store: something must have been read before the token's absence says
  // anything.
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(token), std::string::npos);
}

}  // namespace
}  // namespace board
