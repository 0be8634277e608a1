// Verified progress end to end: segments recorded by the game's own headless runner, sent to
// the server, replayed by its verifiers, and the boards fed from what the replays produced.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "api.h"
#include "backends/headless/headless.h"
#include "http_server.h"
#include "log.h"
#include "redis_process.h"
#include "redis_storage.h"
#include "replay/recording.h"
#include "replay/scenario.h"
#include "sim/rules_data.h"
#include "sim/snapshot.h"
#include "sqlite_storage.h"
#include "tokens.h"
#include "verify/sqlite_verify_store.h"
#include "verify/verify_api.h"
#include "verify/worker.h"

namespace board::verify {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a player's game would send: the headless runner plays a scenario from the save in
// `data_dir` (none: a first start) with the segment's seed and records it.
struct Played {
  std::string recording;
  json dump;
};
Played play(const std::string& scenario, const fs::path& data_dir, std::uint64_t seed) {
  static int n = 0;
  const fs::path rec = data_dir / ("seg" + std::to_string(++n) + ".rec");
  const fs::path dump = data_dir / ("seg" + std::to_string(n) + ".json");
  const std::string cmd = std::string(VIRUS_HEADLESS) + " --headless --seed " +
                          std::to_string(seed) + " --data-dir " + data_dir.string() +
                          " --scenario " + VERIFY_DATA + "/" + scenario + " --record " +
                          rec.string() + " --dump " + dump.string() + " > /dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return {read_text(rec), json::parse(read_text(dump))};
}

testing::RedisProcess* shared_redis() {
  static std::unique_ptr<testing::RedisProcess> redis =
      testing::redis_installed() ? std::make_unique<testing::RedisProcess>() : nullptr;
  return redis.get();
}

testing::RedisCluster* shared_cluster() {
  static std::unique_ptr<testing::RedisCluster> cluster =
      testing::redis_installed() ? std::make_unique<testing::RedisCluster>() : nullptr;
  return cluster.get();
}

// A server's parts over one store (SQLite, or Redis): boards, verified progress, the API, a
// verifier that the tests run by hand, and a front on a loopback port when a test wants one.
class Verified : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    set_log_level(LogLevel::warn);
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("verify" + std::to_string(getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "b.sqlite").string();
    if (redis()) {
      if (!shared_redis()) GTEST_SKIP() << "redis-server is not installed";
      prefix_ = "verify" + std::to_string(getpid()) + "_" + std::to_string(counter) + ":";
      if (std::string(GetParam()) == "cluster" && !shared_cluster()->ok())
        GTEST_SKIP() << "the Redis Cluster did not form";
      const int port =
          std::string(GetParam()) == "cluster" ? shared_cluster()->port(0) : shared_redis()->port();
      auto r = std::make_unique<RedisStorage>("127.0.0.1", port, prefix_);
      store_ = make_redis_verify_store(r->client(), prefix_);
      boards_ = std::move(r);
    } else {
      boards_ = std::make_unique<SqliteStorage>(file_);
      store_ = std::make_unique<SqliteVerifyStore>(file_);
    }
    ApiConfig config;
    config.address_rate = 0;
    config.token_rate = 0;
    config.players_per_day = 0;
    config.accept_unverified = accept_unverified_;
    api_ = std::make_unique<Api>(*boards_, config);
    WorkerConfig wc;
    wc.threads = 0;
    wc.lease = std::chrono::milliseconds(500);
    workers_ = std::make_unique<Verifiers>(*store_, *boards_, wc);
    vapi_ = std::make_unique<VerifyApi>(
        *boards_, *store_, [this](const std::string& a) { return api_->owner(a); }, workers_.get());
    api_->set_extension(vapi_.get());
  }
  void TearDown() override {
    if (!workers_) return;
    if (server_) {
      server_->stop();
      serving_.join();
    }
    workers_->stop();
    fs::remove_all(dir_);
  }

  Response call(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = "") {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.remote_addr = "127.0.0.1";
    if (!token.empty()) r.authorization = "Bearer " + token;
    return api_->handle(r);
  }
  static json body(const Response& r) { return json::parse(r.body); }

  struct Who {
    std::string id, token;
  };
  Who new_player() {
    Response r = call("POST", "/v1/players");
    EXPECT_EQ(r.status, 201) << r.body;
    json j = body(r);
    return {j["player_id"], j["token"]};
  }
  // A session as the endpoint makes it, then moved an hour back, as if the player had played
  // that long: a test cannot wait the minutes its segments take to play.
  json new_session(const Who& p, std::int64_t back_ms = 3600 * 1000) {
    Response r = call("POST", "/v1/play/sessions", "", p.token);
    EXPECT_EQ(r.status, 201) << r.body;
    json j = body(r);
    const std::string id = j["session_id"];
    if (redis()) {
      const std::string key = prefix_ + "vsession:{" + p.id + "}:" + id;
      dynamic_cast<RedisStorage&>(*boards_).client().command(
          {"HINCRBY", key, "issued_ms", std::to_string(-back_ms)}, key);
    } else {
      sqlite3* db = nullptr;
      sqlite3_open(file_.c_str(), &db);
      const std::string sql = "UPDATE verify_sessions SET issued_ms = issued_ms - " +
                              std::to_string(back_ms) + " WHERE id = '" + id + "'";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    return j;
  }
  static std::string segment_body(const Played& p, int index, json claimed = nullptr,
                                  std::int64_t wall_ms = -1) {
    const std::int64_t frames = p.dump["frame"].get<std::int64_t>();
    json j = {{"index", index},
              {"recording", p.recording},
              {"frames", frames},
              {"wall_ms", wall_ms >= 0 ? wall_ms : frames * 1000 / 30},
              {"paused_ms", 0}};
    if (claimed.is_null()) claimed = totals_of(p.dump);
    j["claimed"] = claimed;
    return j.dump();
  }
  static json totals_of(const json& dump) {
    return {{"kills", dump["state"]["kill"]},
            {"honor", dump["state"]["honor"]},
            {"achievements", dump["state"]["achivement"]}};
  }
  Response post_segment(const Who& p, const json& session, const std::string& body) {
    return call("POST",
                "/v1/play/sessions/" + session["session_id"].get<std::string>() + "/segments", body,
                p.token);
  }
  json status(const Who& p, const json& session, int index) {
    Response r = call("GET",
                      "/v1/play/sessions/" + session["session_id"].get<std::string>() +
                          "/segments/" + std::to_string(index),
                      "", p.token);
    EXPECT_EQ(r.status, 200) << r.body;
    return body(r);
  }
  void drain() {
    while (workers_->run_one("test")) {
    }
  }
  std::vector<Row> top(Board b) { return boards_->top(b, 10); }
  fs::path player_dir(const std::string& name) {
    fs::create_directories(dir_ / name);
    return dir_ / name;
  }

  bool redis() const { return std::string(GetParam()) != "sqlite"; }

  bool accept_unverified_ = false;
  std::string prefix_;
  fs::path dir_;
  std::string file_;
  std::unique_ptr<Storage> boards_;
  std::unique_ptr<VerifyStore> store_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<Verifiers> workers_;
  std::unique_ptr<VerifyApi> vapi_;
  std::unique_ptr<HttpServer> server_;
  std::thread serving_;
};

// Three outbreaks played by taps, one segment each, sent over loopback to a real front with
// verifier threads: each is received at once, then verified, and the boards, the progress and
// the recording behind the top row are what the game's own runs produced.
TEST_P(Verified, TapsPlayedInSegmentsVerifyToTheGamesOwnTotals) {
  server_ = std::make_unique<HttpServer>(*api_);
  const int port = server_->bind("127.0.0.1", 0, false);
  ASSERT_GT(port, 0);
  serving_ = std::thread([this] { server_->serve(); });
  WorkerConfig wc;
  wc.threads = 2;
  Verifiers threads(*store_, *boards_, wc);
  vapi_ = std::make_unique<VerifyApi>(
      *boards_, *store_, [this](const std::string& a) { return api_->owner(a); }, &threads);
  api_->set_extension(vapi_.get());
  threads.start();

  httplib::Client http("127.0.0.1", port);
  auto made = http.Post("/v1/players", "", "application/json");
  ASSERT_TRUE(made);
  const json me = json::parse(made->body);
  const Who p{me["player_id"], me["token"]};
  httplib::Headers auth = {{"Authorization", "Bearer " + p.token}};
  const json session = new_session(p);
  EXPECT_EQ(session["start_digest"], "new");
  EXPECT_EQ(session["rules"], virus::rules_version());
  EXPECT_TRUE(session["record"].is_null());

  const fs::path saves = player_dir("taps");
  const std::string path = "/v1/play/sessions/" + session["session_id"].get<std::string>();
  Played last;
  for (int i = 0; i < 3; ++i) {
    last = play("taps.scn", saves,
                session["seed"].get<std::uint64_t>() + static_cast<std::uint64_t>(i));
    auto r = http.Post(path + "/segments", auth, segment_body(last, i), "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 202) << r->body;
    EXPECT_EQ(json::parse(r->body)["status"], "received");
  }
  ASSERT_GT(last.dump["state"]["kill"].get<std::int64_t>(), 0);
  json st;
  for (int tries = 0; tries < 400; ++tries) {
    auto r = http.Get(path + "/segments/2", auth);
    ASSERT_TRUE(r);
    st = json::parse(r->body);
    if (st["status"] != "received") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  threads.stop();
  ASSERT_EQ(st["status"], "verified") << st.dump();
  EXPECT_EQ(st["totals"], totals_of(last.dump));
  EXPECT_FALSE(st.contains("mismatch")) << st.dump();
  EXPECT_FALSE(st.contains("desync")) << st.dump();
  EXPECT_TRUE(st["unranked"].empty());

  auto prog = http.Get("/v1/play/progress", auth);
  ASSERT_TRUE(prog);
  json pj = json::parse(prog->body);
  EXPECT_EQ(pj["totals"], totals_of(last.dump));
  EXPECT_EQ(pj["ranked"]["kills"], true);
  EXPECT_EQ(pj["waiting"], 0);

  auto rows = http.Get("/v1/boards/kills/top", auth);
  ASSERT_TRUE(rows);
  json rj = json::parse(rows->body);
  ASSERT_EQ(rj["rows"].size(), 1u);
  EXPECT_EQ(rj["rows"][0]["score"], last.dump["state"]["kill"]);
  EXPECT_FALSE(rj["rows"][0].contains("unverified"));

  // The run behind the top row, as the game replays it.
  auto watch = http.Get("/v1/boards/kills/top/1/recording");
  ASSERT_TRUE(watch);
  ASSERT_EQ(watch->status, 200);
  EXPECT_EQ(watch->body, last.recording);

  // A next session starts from the verified state, and names it.
  const json next = json::parse(http.Post("/v1/play/sessions", auth, "", "application/json")->body);
  EXPECT_EQ(next["start_digest"], pj["start_digest"]);
  EXPECT_FALSE(next["record"].is_null());
}

// Refusals, each with its reason, and none moves a board or the verified state.
TEST_P(Verified, RefusalsSayWhyAndMoveNothing) {
  const Who p = new_player();
  const json session = new_session(p);
  const std::uint64_t seed = session["seed"];
  const Played first = play("taps.scn", player_dir("a"), seed);
  const Played second = play("taps.scn", player_dir("a"), seed + 1);

  // The raw post of a number.
  Response raw = call("POST", "/v1/boards/kills/scores",
                      json{{"player_id", p.id}, {"score", 9007199254740991}}.dump(), p.token);
  EXPECT_EQ(raw.status, 403);
  EXPECT_EQ(body(raw)["error"], "unverified");

  // Another rules version: refused at once, naming the version wanted.
  std::string other = first.recording;
  other.replace(other.find("rules ") + 6, virus::rules_version().size(), "0-00000000");
  Response old = post_segment(p, session, segment_body({other, first.dump}, 0));
  EXPECT_EQ(old.status, 409);
  EXPECT_NE(body(old)["message"].get<std::string>().find("update the game"), std::string::npos);
  EXPECT_EQ(body(old)["wanted_rules"], virus::rules_version());

  // Larger than a segment may be.
  EXPECT_EQ(post_segment(p, session, std::string(10 << 20, ' ')).status, 413);

  struct Case {
    const char* what;
    std::string recording;
    const char* code;
  };
  std::string edited_set = first.recording;
  edited_set.insert(edited_set.find("begin\n") + 6, "set kill 1000000\n");
  std::string endless = first.recording;
  endless.insert(endless.find("begin\n") + 6, "frames 999999999\n");
  const Case cases[] = {
      {"starts from another state", second.recording, "stale_start"},
      {"sets a field", edited_set, "bad_recording"},
      {"never ends", endless, "too_many_frames"},
      {"does not parse", "virus-recording 1\nrules " + virus::rules_version() + "\nbegin\n",
       "bad_recording"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each on a session of its own, so every one starts as the first segment.
    const json s = new_session(p);
    std::string rec = c.recording;
    if (auto at = rec.find("seed "); at != std::string::npos)
      rec.replace(at, rec.find('\n', at) - at, "seed " + s["seed"].dump());
    ASSERT_EQ(post_segment(p, s, segment_body({rec, first.dump}, 0)).status, 202);
    drain();
    const json st = status(p, s, 0);
    EXPECT_EQ(st["status"], "refused");
    EXPECT_EQ(st["code"], c.code) << st.dump();
    EXPECT_FALSE(st["reason"].get<std::string>().empty());
    ++index;
  }
  EXPECT_TRUE(top(Board::kills).empty());
  EXPECT_EQ(store_->progress(p.id).digest, "new");

  // A session's segments come in order: an index picks a seed, so none may be skipped.
  const json gap = new_session(p);
  Response skipped = post_segment(p, gap, segment_body(first, 1));
  EXPECT_EQ(skipped.status, 409);
  EXPECT_EQ(body(skipped)["error"], "out_of_order");

  // More frames than the time since the session allows at 60 a second.
  const json fresh = new_session(p, 0);
  const Played quick = play("taps.scn", player_dir("b"), fresh["seed"]);
  ASSERT_EQ(post_segment(p, fresh, segment_body(quick, 0)).status, 202);
  drain();
  EXPECT_EQ(status(p, fresh, 0)["code"], "too_fast");
  EXPECT_TRUE(top(Board::kills).empty());
}

// The client's totals are compared, never taken; an edited input line replays to its own
// honest totals; a segment sent twice is applied once.
TEST_P(Verified, ClaimsAreComparedAndEachSegmentAppliesOnce) {
  const Who p = new_player();
  const json session = new_session(p);
  const Played first = play("taps.scn", player_dir("a"), session["seed"]);
  json claimed = totals_of(first.dump);
  claimed["kills"] = 9007199254740991;
  const std::string sent = segment_body(first, 0, claimed);
  ASSERT_EQ(post_segment(p, session, sent).status, 202);
  Response again = post_segment(p, session, sent);
  EXPECT_EQ(again.status, 200);  // the first copy stands
  EXPECT_EQ(body(again)["status"], "received");
  drain();
  json st = status(p, session, 0);
  ASSERT_EQ(st["status"], "verified");
  EXPECT_EQ(st["totals"], totals_of(first.dump));
  EXPECT_NE(st["mismatch"].get<std::string>().find("9007199254740991"), std::string::npos);
  ASSERT_EQ(top(Board::kills).size(), 1u);
  EXPECT_EQ(top(Board::kills)[0].score, first.dump["state"]["kill"].get<std::int64_t>());
  EXPECT_EQ(workers_->done(), 1u);
  EXPECT_EQ(post_segment(p, session, sent).status, 200);
  drain();
  EXPECT_EQ(workers_->done(), 1u);

  // One tap moved: the replay plays what the lines say, and the client is told where it
  // parted from its own checkpoints.
  const json s2 = new_session(p);
  const Played next = play("taps.scn", player_dir("a"), s2["seed"]);
  std::string edited = next.recording;
  const auto at = edited.find("pointer ", edited.find("begin\n"));
  const auto end = edited.find('\n', at);
  edited.replace(at, end - at, "pointer 5 5");
  ASSERT_EQ(post_segment(p, s2, segment_body({edited, next.dump}, 0)).status, 202);
  drain();
  st = status(p, s2, 0);
  if (st["status"] == "verified") {
    EXPECT_NE(st["totals"], totals_of(next.dump));
    EXPECT_TRUE(st.contains("desync"));
    EXPECT_EQ(store_->progress(p.id).digest, st["end_digest"]);
  } else {
    EXPECT_EQ(st["status"], "refused");
  }

  // A player deleted takes its verified progress and its segments along.
  EXPECT_EQ(call("DELETE", "/v1/players/" + p.id, "", p.token).status, 204);
  EXPECT_EQ(store_->progress(p.id).digest, "new");
  EXPECT_FALSE(store_->segment(p.id, session["session_id"].get<std::string>() + ":0"));
}

// Assisted progress verifies, and leaves the boards it lifts unranked until it is reset.
TEST_P(Verified, AssistedAndSlowPlayIsVerifiedButUnranked) {
  struct Case {
    const char* what;
    const char* scenario;
    double speed;  // of the wall time the segment claims, against the game's rate
    std::vector<std::string> unranked;
  };
  const Case cases[] = {
      {"a hidden stat code", "stat_code.scn", 1, {"kills", "honor", "achievements"}},
      {"key up held", "key_up.scn", 1, {"honor", "achievements"}},
      {"half speed", "taps.scn", 0.4, {"kills", "honor", "achievements"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Who p = new_player();
    const json session = new_session(p);
    const Played played = play(c.scenario, player_dir(p.id), session["seed"]);
    const std::int64_t frames = played.dump["frame"];
    const auto wall = static_cast<std::int64_t>(static_cast<double>(frames) * 1000 / 30 / c.speed);
    ASSERT_EQ(post_segment(p, session, segment_body(played, 0, nullptr, wall)).status, 202);
    drain();
    const json st = status(p, session, 0);
    ASSERT_EQ(st["status"], "verified") << st.dump();
    EXPECT_EQ(st["totals"], totals_of(played.dump));
    EXPECT_EQ(st["unranked"], json(c.unranked));
    EXPECT_FALSE(st["reasons"].empty());
    EXPECT_FALSE(st["how_to_rank"].get<std::string>().empty());
    const json prog = body(call("GET", "/v1/play/progress", "", p.token));
    for (const auto& b : c.unranked) EXPECT_EQ(prog["ranked"][b], false) << b;
    for (const auto& row : top(Board::honor)) EXPECT_NE(row.player_id, p.id);
    // A new career ranks every board again, from a first start.
    const json fresh = body(call("DELETE", "/v1/play/progress", "", p.token));
    EXPECT_EQ(fresh["start_digest"], "new");
    for (const char* b : {"kills", "honor", "achievements"}) EXPECT_EQ(fresh["ranked"][b], true);
  }
}

// The assist table: every key and every code that does something has a class and a reason,
// and a reset ranks again only what no lasting assist lifted.
TEST(Assists, EveryKeyAndCodeIsClassifiedAndResetsRankAgain) {
  for (virus::Key k : virus::kAllKeys) EXPECT_STRNE(key_rule(k).reason, "");
  for (double code :
       {911.0,      101.0,      138.0,      500.0,      505.0,   600.0,  601.0,         700.0,
        703.0,      800.0,      803.0,      900.0,      901.0,   1000.0, 1001.0,        11000.0,
        11001.0,    66601.0,    66602.0,    66603.0,    35353.0, 517.0,  41357913579.0, 73915401.0,
        73915402.0, 73915403.0, 73915404.0, 73915405.0, 10001.0}) {
    const AssistRule* r = code_rule(code);
    ASSERT_NE(r, nullptr) << code;
    EXPECT_STRNE(r->reason, "") << code;
  }
  EXPECT_EQ(code_rule(100), nullptr);
  EXPECT_EQ(code_rule(0), nullptr);

  Standing s;
  s.apply(key_rule(virus::Key::up));
  EXPECT_FALSE(s.ranked(kHonorBit));
  EXPECT_TRUE(s.ranked(kKillsBit));
  s.apply(*code_rule(66602));
  s.apply(*code_rule(66603));
  EXPECT_TRUE(s.ranked(kHonorBit));
  EXPECT_TRUE(s.ranked(kAchievementsBit));
  s.apply(*code_rule(73915403));
  s.apply(*code_rule(66601));
  EXPECT_FALSE(s.ranked(kKillsBit));
  EXPECT_NE(how_to_rank_again(s).find("new verified career"), std::string::npos);
}

// The rest of a game played on from a simulation (base64) as the server sent it, recorded as the
// game records it: a segment that starts mid-outbreak.
Played play_on(const std::string& snapshot64, const std::string& scenario, std::uint64_t seed) {
  std::string bytes(snapshot64.size(), '\0');
  std::size_t len = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                              snapshot64.data(), snapshot64.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  bytes.resize(len);
  virus::Session session;
  virus::MemorySaves saves;
  session.set_saves(&saves);
  virus::HeadlessBackend backend(session.events());
  virus::InputRecorder recorder(seed, false);
  backend.on_dialog_answer = [&](const virus::DialogAnswer& a) { recorder.dialog_answer(a); };
  virus::restore_snapshot(session, backend.backend(), bytes);
  recorder.set_start_snapshot(bytes);
  auto run_frame = [&] {
    recorder.before_frame(session.world().input(), false);
    session.world().run_frame();
    recorder.after_frame(session.world().frame(), [&] { return virus::state_hash(session); });
  };
  virus::ScenarioRunner runner(session, backend, run_frame, [](const std::string&) {});
  runner.run(virus::parse_scenario(scenario, "play_on"));
  const virus::GameState& st = session.state();
  json dump = {{"frame", session.world().frame() - 0},
               {"state", {{"kill", st.kill}, {"honor", st.honor}, {"achivement", st.achivement}}}};
  return {recorder.text(session.world().frame(), virus::state_hash(session)), dump};
}

// A segment that ends in the middle of an outbreak leaves the simulation itself as the verified
// state; the next segment goes on from it, and nothing else passes for it.
TEST_P(Verified, ASegmentEndingMidOutbreakIsFollowedFromItsSimulation) {
  const Who p = new_player();
  const json session = new_session(p);
  const Played half = play("taps_half.scn", player_dir("mid"), session["seed"]);
  ASSERT_EQ(post_segment(p, session, segment_body(half, 0)).status, 202);
  drain();
  ASSERT_EQ(status(p, session, 0)["status"], "verified") << status(p, session, 0).dump();
  const Progress mid = store_->progress(p.id);
  ASSERT_FALSE(mid.snapshot.empty());

  const Played rest = play_on(mid.snapshot,
                              "frames 4000\npress o_quit\nframes 10\nrelease\nframes 5\n"
                              "press o_quit\nframes 15\n",
                              session["seed"].get<std::uint64_t>() + 1);
  ASSERT_GT(rest.dump["state"]["kill"].get<double>(), half.dump["state"]["kill"].get<double>());
  ASSERT_EQ(post_segment(p, session, segment_body(rest, 1)).status, 202);
  drain();
  const json st = status(p, session, 1);
  ASSERT_EQ(st["status"], "verified") << st.dump();
  EXPECT_FALSE(st.contains("desync")) << st.dump();
  EXPECT_FALSE(st.contains("mismatch")) << st.dump();
  EXPECT_EQ(st["totals"]["kills"], rest.dump["state"]["kill"]);
  EXPECT_TRUE(store_->progress(p.id).snapshot.empty());  // it ended on Quit

  // The same rest sent for another session, from a first start: its simulation is not the
  // verified state of that player.
  const Who other = new_player();
  const json s2 = new_session(other);
  std::string forged = rest.recording;
  forged.replace(forged.find("seed "),
                 forged.find('\n', forged.find("seed ")) - forged.find("seed "),
                 "seed " + s2["seed"].dump());
  ASSERT_EQ(post_segment(other, s2, segment_body({forged, rest.dump}, 0)).status, 202);
  drain();
  EXPECT_EQ(status(other, s2, 0)["code"], "stale_start");
}

// A worker on a replay longer than its lease keeps the lease alive: no other worker takes the
// segment meanwhile, and no delivery counts against it.
TEST_P(Verified, ALongReplayKeepsItsLease) {
  const Who p = new_player();
  const json session = new_session(p);
  const Played idle = play("idle.scn", player_dir("idle"), session["seed"]);
  ASSERT_EQ(post_segment(p, session, segment_body(idle, 0)).status, 202);
  WorkerConfig wc;
  wc.threads = 0;
  wc.lease = std::chrono::milliseconds(30);
  Verifiers slow(*store_, *boards_, wc);
  std::atomic<bool> done{false};
  std::thread first([&] {
    EXPECT_TRUE(slow.run_one("first"));
    done = true;
  });
  const std::string id = session["session_id"].get<std::string>() + ":0";
  while (!done && store_->segment(p.id, id)->deliveries == 0) std::this_thread::yield();
  int taken = 0, tries = 0;
  while (!done) {
    if (store_->claim("second", wc.lease)) ++taken;
    ++tries;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  first.join();
  EXPECT_GT(tries, 10) << "the replay was too short to outlast its lease";
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(status(p, session, 0)["status"], "verified");
  EXPECT_EQ(store_->segment(p.id, id)->deliveries, 1);
}

// A second device linked by a one-time code takes the identity and the verified progress, and
// plays on from it; the code works once.
TEST_P(Verified, ASecondDeviceLinkedByCodePlaysOnFromTheVerifiedProgress) {
  const Who p = new_player();
  const json session = new_session(p);
  const Played first = play("taps.scn", player_dir("one"), session["seed"]);
  ASSERT_EQ(post_segment(p, session, segment_body(first, 0)).status, 202);
  drain();
  ASSERT_EQ(status(p, session, 0)["status"], "verified");

  Response link = call("POST", "/v1/play/link", "", p.token);
  ASSERT_EQ(link.status, 201) << link.body;
  std::string code = body(link)["code"];
  ASSERT_EQ(code.size(), 8u);
  const std::string typed = code.substr(0, 4) + "-" + code.substr(4);  // as a player types it
  Response claimed = call("POST", "/v1/play/link/claim", json{{"code", typed}}.dump());
  ASSERT_EQ(claimed.status, 200) << claimed.body;
  const json second = body(claimed);
  EXPECT_EQ(second["player_id"], p.id);
  EXPECT_NE(second["token"], p.token);
  EXPECT_EQ(call("POST", "/v1/play/link/claim", json{{"code", code}}.dump()).status, 404);

  // The second device writes the verified record as its save, and plays on from it.
  const fs::path two = player_dir("two");
  {
    std::ofstream save(two / "save.ini");
    std::string record = second["record"];
    std::string section;
    for (std::size_t at = 0; at < record.size();) {
      std::size_t end = record.find('\n', at);
      std::string line = record.substr(at, end - at);
      at = end == std::string::npos ? record.size() : end + 1;
      const auto dot = line.find('.');
      if (dot == std::string::npos) continue;
      if (line.substr(0, dot) != section) save << "[" << (section = line.substr(0, dot)) << "]\n";
      save << line.substr(dot + 1) << "\n";
    }
  }
  const Who device{p.id, second["token"]};
  const json next = new_session(device);
  EXPECT_EQ(next["start_digest"], second["start_digest"]);
  const Played more = play("taps.scn", two, next["seed"]);
  ASSERT_EQ(post_segment(device, next, segment_body(more, 0)).status, 202);
  drain();
  EXPECT_EQ(status(device, next, 0)["status"], "verified") << status(device, next, 0).dump();
  EXPECT_EQ(body(call("GET", "/v1/play/progress", "", p.token))["totals"], totals_of(more.dump));
}

// A server that takes raw posts, for trusted local tests, marks their rows.
class RawPosts : public Verified {
 protected:
  RawPosts() { accept_unverified_ = true; }
};
TEST_P(RawPosts, AreTakenAndMarkedUnverified) {
  const Who p = new_player();
  Response r = call("POST", "/v1/boards/kills/scores",
                    json{{"player_id", p.id}, {"score", 42}}.dump(), p.token);
  ASSERT_EQ(r.status, 200) << r.body;
  const json rows = body(call("GET", "/v1/boards/kills/top"));
  ASSERT_EQ(rows["rows"].size(), 1u);
  EXPECT_EQ(rows["rows"][0]["unverified"], true);
}

INSTANTIATE_TEST_SUITE_P(Stores, Verified, ::testing::Values("sqlite", "redis", "cluster"),
                         [](const auto& p) { return std::string(p.param); });
INSTANTIATE_TEST_SUITE_P(Stores, RawPosts, ::testing::Values("sqlite", "redis"),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
}  // namespace board::verify
