#include "verify/worker.h"

#include <nlohmann/json.hpp>

#include "log.h"

namespace board::verify {

using nlohmann::json;

namespace {

json board_list(unsigned bits) {
  json out = json::array();
  for (std::size_t i = 0; i < kBoardNames.size(); ++i)
    if (bits & (1u << i)) out.push_back(kBoardNames[i]);
  return out;
}

Decision refusal(const std::string& code, const std::string& reason, json extra = {}) {
  Decision d;
  json r = {{"status", "refused"}, {"code", code}, {"reason", reason}};
  if (extra.is_object()) r.update(extra);
  d.result = r.dump(-1, ' ', false, json::error_handler_t::replace);
  return d;
}

Claim claim_of(const std::string& text) {
  Claim c;
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return c;
  if (j.contains("frames") && j["frames"].is_number_unsigned())
    c.frames = j["frames"].get<std::uint64_t>();
  if (j.contains("claimed") && j["claimed"].is_object()) {
    const json& t = j["claimed"];
    auto get = [&](const char* k) -> std::int64_t {
      if (!t.contains(k) || !t[k].is_number()) return 0;
      if (t[k].is_number_float()) return static_cast<std::int64_t>(t[k].get<double>());
      return t[k].get<std::int64_t>();
    };
    c.totals = Totals{get("kills"), get("honor"), get("achievements")};
  }
  return c;
}

}  // namespace

Decision decide(const Segment& s, const std::optional<PlaySession>& session,
                const Progress& progress, const WorkerConfig& config,
                std::function<void()> heartbeat) {
  if (!session) return refusal("unknown_session", "the segment names no session of this player");
  ReplayInput in;
  in.heartbeat = std::move(heartbeat);
  in.recording = s.recording;
  in.verified_record = progress.record;
  in.verified_snapshot = progress.snapshot;
  in.seed = session->seed + static_cast<std::uint64_t>(s.index);
  in.standing.unranked = progress.unranked;
  in.standing.lasting = progress.lasting;
  in.standing.reasons = Standing::split_reasons(progress.reasons);
  in.claim = claim_of(s.claim);
  ReplayOutcome o = replay_segment(in, config.caps);
  if (!o.verified) {
    json extra = json::object();
    if (!o.wanted_rules.empty()) extra["wanted_rules"] = o.wanted_rules;
    return refusal(o.code, o.reason, extra);
  }
  // No faster than the game's highest frame rate since the session began, with a little slack.
  const std::int64_t since_ms = std::max<std::int64_t>(0, s.received_ms - session->issued_ms);
  const std::int64_t allowed = since_ms * 60 / 1000 + config.frame_slack;
  const std::int64_t played = session->frames_used + static_cast<std::int64_t>(o.frames);
  if (played > allowed)
    return refusal("too_fast", "the session played " + std::to_string(played) +
                                   " frames, more than the " + std::to_string(allowed) + " its " +
                                   std::to_string(since_ms / 1000) +
                                   " s allow at 60 frames a second");
  // Slow motion: fewer frames than half the normal rate over the wall time played, less the
  // pauses. The wall time cannot exceed what the server saw pass.
  const std::int64_t wall = std::min(s.wall_ms, since_ms);
  const std::int64_t playing_ms =
      std::max<std::int64_t>(0, wall - std::max<std::int64_t>(0, s.paused_ms));
  const bool slow = playing_ms > 2000 && static_cast<double>(o.frames) <
                                             0.5 * 30.0 * static_cast<double>(playing_ms) / 1000.0;
  if (slow) {
    static const AssistRule kSlow{"slow motion", UseClass::assist, kAllBoards, true,
                                  "frames came at less than half the game's rate: slow motion"};
    o.standing.apply(kSlow);
  }
  Decision d;
  d.verified = true;
  d.from_digest = progress.digest;
  d.frames = static_cast<std::int64_t>(o.frames);
  d.next = progress;
  d.next.record = o.end_record;
  d.next.snapshot = o.end_snapshot;
  d.next.digest = o.end_digest;
  d.next.unranked = o.standing.unranked;
  d.next.lasting = o.standing.lasting;
  d.next.reasons = o.standing.reasons_text();
  d.next.slow = progress.slow || slow;
  json r = {{"status", "verified"},
            {"frames", o.frames},
            {"totals",
             {{"kills", o.totals.kills},
              {"honor", o.totals.honor},
              {"achievements", o.totals.achievements}}},
            {"end_digest", o.end_digest},
            {"unranked", board_list(o.standing.unranked)},
            {"reasons", o.standing.reasons},
            {"how_to_rank", how_to_rank_again(o.standing)},
            {"slow", slow}};
  if (o.diverged_at) r["desync"] = {{"frame", *o.diverged_at}, {"last_agreed", o.last_agreed}};
  if (!o.mismatch.empty()) r["mismatch"] = o.mismatch;
  d.result = r.dump(-1, ' ', false, json::error_handler_t::replace);
  if (!o.mismatch.empty() || o.diverged_at)
    log_event(LogLevel::warn, "segment_mismatch",
              {{"segment", s.id},
               {"player_id", s.player_id},
               {"claim", o.mismatch},
               {"first_diverging_checkpoint", o.diverged_at ? std::int64_t(*o.diverged_at) : -1},
               {"last_agreed", std::int64_t(o.last_agreed)}});
  return d;
}

Verifiers::Verifiers(VerifyStore& store, Storage& boards, WorkerConfig config)
    : store_(store), boards_(boards), config_(std::move(config)) {}

Verifiers::~Verifiers() {
  stop();
}

void Verifiers::start() {
  for (int i = 0; i < config_.threads; ++i) threads_.emplace_back([this, i] { loop(i); });
}

void Verifiers::stop() {
  stopping_ = true;
  wake_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void Verifiers::wake() {
  wake_.notify_one();
}

void Verifiers::loop(int n) {
  const std::string name = config_.name + "-" + std::to_string(n);
  while (!stopping_) {
    bool worked = false;
    try {
      worked = run_one(name);
    } catch (const StorageError& e) {
      log_event(LogLevel::error, "verify_storage", {{"message", e.what()}});
    }
    if (worked) continue;
    std::unique_lock lock(wake_mutex_);
    wake_.wait_for(lock, config_.idle, [this] { return stopping_.load(); });
  }
}

bool Verifiers::run_one(const std::string& worker) {
  auto s = store_.claim(worker, config_.lease);
  if (!s) return false;
  Progress progress = store_.progress(s->player_id);
  // A replay longer than a third of the lease renews it, so that no other worker takes a
  // segment this one is still on (and counts a delivery against it).
  auto renewed = std::chrono::steady_clock::now();
  auto heartbeat = [&] {
    auto now = std::chrono::steady_clock::now();
    if (now - renewed < config_.lease / 3) return;
    renewed = now;
    store_.renew_lease(*s, worker, config_.lease);
  };
  Decision d =
      decide(*s, store_.session(s->player_id, s->session_id), progress, config_, heartbeat);
  Applied a = store_.apply(*s, d);
  if (a == Applied::applied) {
    if (d.verified) feed_boards(*s, d);
    json fields = {{"segment", s->id}, {"player_id", s->player_id}, {"worker", worker}};
    if (!d.verified) {
      const json r = json::parse(d.result, nullptr, false);
      if (r.is_object()) fields["code"] = r.value("code", "");
      if (r.is_object()) fields["reason"] = r.value("reason", "");
    }
    log_event(LogLevel::info, d.verified ? "segment_verified" : "segment_refused", fields);
    ++done_;
  }
  return true;
}

void Verifiers::feed_boards(const Segment& s, const Decision& d) {
  Totals t = record_totals(*d.next.record);
  const std::int64_t values[] = {t.kills, t.honor, t.achievements};
  Standing standing;
  standing.unranked = d.next.unranked;
  for (std::size_t i = 0; i < kBoardNames.size(); ++i) {
    const Board b = static_cast<Board>(i);
    if (!standing.ranked(1u << i)) {
      boards_.remove_row(b, s.player_id);
      store_.drop_watch(b, s.player_id);
      continue;
    }
    PostResult r =
        boards_.post_score(b, s.player_id, std::max<std::int64_t>(0, values[i]), std::nullopt);
    if (r.improved && r.rank <= config_.watched_rows) store_.set_watch(b, s.player_id, s.id);
    if (r.rank > config_.watched_rows) store_.drop_watch(b, s.player_id);
  }
  store_.prune_recordings(s.player_id, config_.keep_recordings);
}

}  // namespace board::verify
