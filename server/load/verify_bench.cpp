// The verifier's speed, measured (no test runs this; server/load/verify_bench.sh does):
//  1. one typical outbreak segment replayed by the verifier, beside the same recording replayed
//     by the plain headless replay (the baseline): CPU per segment, minutes of play verified per
//     core-minute, and the verifier's cost over the baseline;
//  2. segments through the SQLite queue (receive, claim, replay, apply, boards) on one worker;
//  3. with a Redis port: 4 posting threads and 4 verifier threads on one Redis, posts
//     acknowledged a second and the p99 time from post to verified.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "backends/headless/headless.h"
#include "log.h"
#include "redis_storage.h"
#include "replay/recording.h"
#include "replay/scenario.h"
#include "sim/session.h"
#include "sqlite_storage.h"
#include "tokens.h"
#include "verify/sqlite_verify_store.h"
#include "verify/verifier.h"
#include "verify/worker.h"

using namespace board;
using namespace board::verify;
using Clock = std::chrono::steady_clock;

namespace {

// CPU time of the calling thread alone, in seconds, so a difference means something only when both
// readings come from the same thread. Sleeping and other threads' work do not count.
double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall-clock milliseconds since the epoch, for stamps kept in the store and for key prefixes.
// Durations here use the steady Clock instead, which a clock adjustment cannot bend.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The baseline: the recording replayed as the headless runner replays it, nothing else.
std::uint64_t plain_replay(const std::string& text) {
  using namespace virus;
  Recording rec = parse_recording(text, "bench");
  Session session;
  // The save state the recording began from, and the save failures its scenario body lists, are
  // handed to the session before it starts, so the replay starts with both in place.
  ReplaySaves saves(rec.start_save, scenario_save_failures(rec.body));
  session.set_saves(&saves);
  HeadlessBackend backend(session.events());
  // No draw records are kept, so the baseline's cost is the simulation and its checks rather than
  // bookkeeping for a dump.
  backend.keep_records(false);
  session.start(backend.backend(), rec.seed);
  auto run_frame = [&] { session.world().run_frame(); };
  ScenarioRunner runner(session, backend, run_frame, [](const std::string&) {});
  CheckpointVerifier checker(true);
  // The hook must be in place before run, because the checkpoints are met while the body plays.
  // The baseline therefore pays for checking them too.
  runner.on_check = [&](const ScenarioCommand& c) { checker.check(session, c, rec.body); };
  runner.run(rec.body);
  // The frame count is what main turns into seconds of play.
  return session.world().frame();
}

// Times each segment's apply, for the time from post to verified.
class TimedStore final : public VerifyStore {
 public:
  // Holds only a reference, so the inner store must outlive this wrapper. Calls are passed
  // straight through; receive and apply also keep times.
  explicit TimedStore(VerifyStore& inner) : in_(inner) {}
  void create_session(const PlaySession& s) override { in_.create_session(s); }
  std::optional<PlaySession> session(const std::string& p, const std::string& id) override {
    return in_.session(p, id);
  }
  Progress progress(const std::string& p) override { return in_.progress(p); }
  Segment receive(const Segment& s) override {
    {
      // The stamp is written before the segment reaches the inner store. Were it written after, a
      // verifier could claim and apply the segment first, and posted_[s.id] in apply would yield a
      // default time and an absurd latency. The lock is dropped before the inner call, so posting
      // threads do not queue behind one another's store calls.
      std::lock_guard lock(m_);
      posted_[s.id] = Clock::now();
    }
    return in_.receive(s);
  }
  std::optional<Segment> segment(const std::string& p, const std::string& id) override {
    return in_.segment(p, id);
  }
  std::optional<Segment> claim(const std::string& w, std::chrono::milliseconds l) override {
    return in_.claim(w, l);
  }
  void renew_lease(const Segment& s, const std::string& w, std::chrono::milliseconds l) override {
    in_.renew_lease(s, w, l);
  }
  Applied apply(const Segment& s, const Decision& d) override {
    // The inner call runs without the lock, so verifiers can apply in parallel; the lock covers
    // just the shared map and vector. Any result other than applied adds no sample, which keeps
    // applied() a count of segments that really landed.
    Applied a = in_.apply(s, d);
    std::lock_guard lock(m_);
    if (a == Applied::applied)
      latency_ms_.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - posted_[s.id]).count());
    return a;
  }
  void set_watch(Board b, const std::string& p, const std::string& id) override {
    in_.set_watch(b, p, id);
  }
  void drop_watch(Board b, const std::string& p) override { in_.drop_watch(b, p); }
  std::optional<std::string> watch_recording(Board b, const std::string& p) override {
    return in_.watch_recording(b, p);
  }
  void prune_recordings(const std::string& p, int keep) override { in_.prune_recordings(p, keep); }
  void mark_unverified(Board b, const std::string& p) override { in_.mark_unverified(b, p); }
  void forget_player(const std::string& p) override { in_.forget_player(p); }
  void reset_progress(const std::string& p) override { in_.reset_progress(p); }
  void add_link(const TokenHash& c, const std::string& p, std::int64_t e) override {
    in_.add_link(c, p, e);
  }
  std::optional<std::string> take_link(const TokenHash& c, std::int64_t n) override {
    return in_.take_link(c, n);
  }
  void add_device(const TokenHash& t, const std::string& p) override { in_.add_device(t, p); }
  std::optional<std::string> device_owner(const TokenHash& t) override {
    return in_.device_owner(t);
  }
  std::vector<std::string> unverified_among(Board b, const std::vector<std::string>& ids) override {
    return in_.unverified_among(b, ids);
  }
  std::size_t applied() {
    std::lock_guard lock(m_);
    return latency_ms_.size();
  }
  double p99() {
    std::lock_guard lock(m_);
    std::vector<double> v = latency_ms_;
    std::sort(v.begin(), v.end());
    // Index size * 99 / 100 of the sorted samples: with 400 samples that is index 396, the 397th
    // smallest. With none the answer is 0, not a read past the end.
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
  }

 private:
  VerifyStore& in_;
  std::mutex m_;
  std::map<std::string, Clock::time_point> posted_;
  std::vector<double> latency_ms_;
};

// `count` players, each with a session whose seed is the recording's, issued an hour ago.
std::vector<Segment> segments_for(Storage& boards, VerifyStore& store, const std::string& text,
                                  std::uint64_t seed, int count) {
  std::vector<Segment> out;
  for (int i = 0; i < count; ++i) {
    // The player goes into the boards' store and the session into the verify store before a
    // segment names either. Only the token's hash is kept, since nothing here posts with the
    // token.
    Player p;
    p.id = new_player_id();
    p.tag = new_tag();
    p.token_hash = hash_token(new_token());
    boards.create_player(p);
    PlaySession s;
    s.id = new_player_id();
    s.player_id = p.id;
    s.seed = seed;
    s.start_digest = "new";
    s.rules = "bench";
    // An hour back leaves ample room for the 200 seconds of wall time each segment below claims.
    s.issued_ms = now_ms() - 3600 * 1000;
    store.create_session(s);
    Segment g;
    // The session id is new for each player, so the segment id is unique too; TimedStore relies on
    // that to pair a post with its apply.
    g.id = s.id + ":0";
    g.player_id = p.id;
    g.session_id = s.id;
    g.recording = text;
    g.wall_ms = 200 * 1000;
    g.claim = "{}";
    out.push_back(g);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: verify_bench SEGMENT.rec [REDIS_PORT]\n");
    return 2;
  }
  init_crypto();
  set_log_level(LogLevel::warn);
  std::ifstream in(argv[1]);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const virus::Recording rec = virus::parse_recording(text, argv[1]);

  // 1. The replay alone, beside the baseline, interleaved so both see the same machine.
  const int rounds = 30;
  // Sums over the rounds, divided by the number of rounds further down.
  double verify_cpu = 0, plain_cpu = 0;
  std::uint64_t frames = 0;
  ReplayInput input;
  input.recording = text;
  input.seed = rec.seed;
  // Both replays run on this thread, the one cpu_now measures. A segment that fails to verify ends
  // the run, as the time of a replay cut short would say nothing about speed.
  for (int i = 0; i < rounds; ++i) {
    double t = cpu_now();
    frames = plain_replay(text);
    plain_cpu += cpu_now() - t;
    t = cpu_now();
    ReplayOutcome o = replay_segment(input, ReplayCaps{});
    verify_cpu += cpu_now() - t;
    if (!o.verified) {
      std::fprintf(stderr, "the segment does not verify: %s\n", o.reason.c_str());
      return 1;
    }
  }
  // CPU seconds per segment. As an example, 6000 frames are 200 s of play; at 0.05 s of CPU a
  // segment that makes 20 segments a second and 200 / 0.05 = 4000 minutes of play per core-minute,
  // the seconds cancelling out.
  const double per = verify_cpu / rounds, base = plain_cpu / rounds;
  const double play_s = static_cast<double>(frames) / 30.0;
  std::printf("segment: %llu frames, %.0f s of play at 30 frames a second\n",
              static_cast<unsigned long long>(frames), play_s);
  std::printf("baseline replay:   %.2f ms CPU a segment\n", base * 1000);
  std::printf("verifier replay:   %.2f ms CPU a segment (%.2fx the baseline)\n", per * 1000,
              per / base);
  std::printf("verified a core:   %.1f segments/s, %.0f minutes of play per core-minute\n", 1 / per,
              play_s / per);

  // 2. Through the SQLite queue, one worker.
  {
    const auto dir = std::filesystem::temp_directory_path() / "virus-verify-bench";
    // The directory has a fixed name, so files left by an interrupted run are cleared first; old
    // segments in the queue would otherwise be counted with the new ones.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "b.sqlite").string();
    // Both stores open the same file: one holds players and boards, the other the sessions and the
    // segment queue.
    SqliteStorage boards(file);
    SqliteVerifyStore store(file);
    const int n = 200;
    auto segs = segments_for(boards, store, text, rec.seed, n);
    auto t0 = Clock::now();
    for (auto& g : segs) {
      // Stamped just before the post, not when the batch was built, so the time taken to prepare
      // 200 segments is not counted as waiting.
      g.received_ms = now_ms();
      store.receive(g);
    }
    const double post_s = std::chrono::duration<double>(Clock::now() - t0).count();
    WorkerConfig wc;
    // No pool threads: the loop below drives the queue from this thread, so cpu_now sees the work.
    wc.threads = 0;
    Verifiers workers(store, boards, wc);
    const double c0 = cpu_now();
    t0 = Clock::now();
    // Runs until run_one first returns false. Every segment was received beforehand, so posting
    // does not overlap with the verifying being timed.
    while (workers.run_one("bench")) {
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpu_now() - c0;
    // The posting rate is taken over n, the verifying rate over the number the workers themselves
    // report as done.
    std::printf(
        "sqlite queue:      %d segments received in %.3f s (%.0f/s); verified on one "
        "worker in %.2f s wall, %.2f s CPU: %.1f segments/s\n",
        n, post_s, n / post_s, wall, cpu, static_cast<double>(workers.done()) / wall);
    std::filesystem::remove_all(dir);
  }

  // 3. Four posters and four verifiers on one Redis.
  if (argc > 2) {
    const int port = std::atoi(argv[2]);
    // The time in the prefix gives each run its own keys, so segments from an earlier run are not
    // picked up.
    const std::string prefix = "bench" + std::to_string(now_ms()) + ":";
    RedisStorage boards("127.0.0.1", port, prefix, 16);
    auto redis_store = make_redis_verify_store(boards.client(), prefix);
    // The verifiers and the posters must both go through this wrapper: a post or an apply made on
    // the inner store directly would have no stamp or no sample.
    TimedStore store(*redis_store);
    const int n = 400;
    auto segs = segments_for(boards, store, text, rec.seed, n);
    WorkerConfig wc;
    wc.threads = 4;
    wc.idle = std::chrono::milliseconds(5);
    Verifiers workers(store, boards, wc);
    workers.start();
    // Hands out each index once, so no two posters touch the same segment and segs needs no lock.
    // Each of the four threads draws one index too many before it stops, leaving next at 404.
    std::atomic<int> next{0};
    auto t0 = Clock::now();
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
      posters.emplace_back([&] {
        for (int i; (i = next++) < n;) {
          segs[static_cast<std::size_t>(i)].received_ms = now_ms();
          store.receive(segs[static_cast<std::size_t>(i)]);
          workers.wake();
        }
      });
    for (auto& p : posters) p.join();
    // The verifiers have been running all along, so this is the posting speed under their load.
    const double post_s = std::chrono::duration<double>(Clock::now() - t0).count();
    // Waits for n applied segments, not for an empty queue, since a claimed segment may still be
    // replaying. The 5 ms sleep limits how finely the total time is known.
    while (store.applied() < static_cast<std::size_t>(n))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Measured from the same t0 as the posts, so it includes the posting time.
    const double all_s = std::chrono::duration<double>(Clock::now() - t0).count();
    workers.stop();
    std::printf(
        "redis, 4 verifiers: %d posts acknowledged in %.3f s (%.0f/s); all verified "
        "after %.2f s (%.1f segments/s); p99 post to verified %.0f ms\n",
        n, post_s, n / post_s, all_s, n / all_s, store.p99());
  }
  return 0;
}
