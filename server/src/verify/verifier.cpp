/*
 * Replays a recorded segment headless and returns the state it ends in, or a coded refusal. Checks
 * that need no simulation come first: size, syntax, rules, commands, seed and starting state. Then
 * a session is prepared with the seed, put in its starting state and run frame by frame under the
 * caps. One outcome object gathers results on the way: assists change its standing, checkpoints
 * may mark a divergence, and the end state and totals are filled in last.
 */
#include "verify/verifier.h"

#include <sodium.h>

#include <cmath>
#include <ctime>
#include <set>

#include "backends/headless/headless.h"
#include "core/save_file.h"
#include "core/save_record.h"
#include "replay/recording.h"
#include "replay/scenario.h"
#include "screens/console.h"
#include "sim/rules_data.h"
#include "sim/session.h"
#include "sim/snapshot.h"

namespace board::verify {

namespace {

// A cap reached in the middle of a replay.
struct Capped {
  std::string code, reason;
};

// Counts the calling thread's CPU time, so waiting does not use up the cap. Two readings can be
// subtracted only when both come from the same thread.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Leaves verified false and the other fields at their defaults, standing included: a refusal does
// not carry the input's standing back.
ReplayOutcome refused(std::string code, std::string reason) {
  ReplayOutcome o;
  o.code = std::move(code);
  o.reason = std::move(reason);
  return o;
}

// Only what a player does and what the outside answered: a segment that sets a field, opens a
// screen, makes an entity or writes a file is not a recording of play.
const std::set<std::string>& played_commands() {
  static const std::set<std::string> ok = {"frames", "pointer", "hold",  "release",    "key",
                                           "answer", "service", "check", "save-failed"};
  return ok;
}

// Rounds down, so 12.9 gives 12 and -0.5 gives -1; infinities and NaN count as 0.
std::int64_t whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int64_t>(std::floor(v));
}

Totals totals_of(const virus::GameState& s) {
  return {whole(s.kill), whole(s.honor), whole(s.achivement)};
}

std::string totals_text(const Totals& t) {
  return "kills " + std::to_string(t.kills) + ", honor " + std::to_string(t.honor) +
         ", achievements " + std::to_string(t.achievements);
}

}  // namespace

std::string base64_of(const std::string& bytes) {
  // The length includes the terminating NUL: 3 bytes need 4 characters and ask for 5, and the
  // resize below takes the extra one off.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Parses the text, applies it to a fresh game state and writes that state out again, so order and
// number format come from this build and not from the input. That makes a byte comparison through
// state_digest meaningful.
std::optional<std::string> canonical_record(const std::string& text) {
  auto snapshot = virus::parse_record_text(text);
  if (!snapshot) return std::nullopt;
  virus::GameState s;
  virus::apply_record(*snapshot, s);
  return virus::record_text(virus::take_snapshot(s));
}

std::string state_digest(const std::optional<std::string>& record, const std::string& snapshot) {
  // Without a record the snapshot is ignored and the name is the plain word, not a hash.
  if (!record) return "new";
  // The record, and the simulation beside it when there is one.
  const std::string named = snapshot.empty() ? *record : *record + '\0' + snapshot;
  unsigned char out[16];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(named.data()),
                     named.size(), nullptr, 0);
  // 16 hash bytes become 32 hex digits, plus one place for the NUL.
  char hex[sizeof out * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

// Text that does not parse gives the totals of a fresh game state rather than an error.
Totals record_totals(const std::string& record) {
  virus::GameState s;
  if (auto snapshot = virus::parse_record_text(record)) virus::apply_record(*snapshot, s);
  return totals_of(s);
}

// A divergence or a wrong claim is not a refusal: the outcome is still verified, with diverged_at
// or mismatch filled in, and its end state is the one this replay reached.
ReplayOutcome replay_segment(const ReplayInput& in, const ReplayCaps& caps) {
  using namespace virus;
  // Comes before parsing, so an oversized segment costs no more than a length comparison.
  if (in.recording.size() > caps.max_bytes)
    return refused("too_large",
                   "the segment is larger than " + std::to_string(caps.max_bytes / 1024) + " KiB");
  Recording rec;
  try {
    rec = parse_recording(in.recording, "segment");
  } catch (const ScenarioError& e) {
    return refused("bad_recording", std::string("the segment does not parse: ") + e.what());
  }
  if (rec.rules != rules_version()) {
    ReplayOutcome o = refused("rules_version", "update the game: this server verifies the rules " +
                                                   rules_version() + ", the segment was played " +
                                                   "with " + rec.rules);
    o.wanted_rules = rules_version();
    return o;
  }
  std::uint64_t frames = 0;
  for (const auto& c : rec.body.commands) {
    if (!played_commands().contains(c.words[0]))
      return refused("bad_recording", "line " + std::to_string(c.line) + ": '" + c.words[0] +
                                          "' is not something a player does");
    std::uint64_t n = 0;
    if (c.words[0] == "frames" && scenario_count(c.words[1], n)) {
      // Clamping each count keeps the sum from overflowing. At the default cap of 108000 one
      // command adds at most 108001, and the check below stops the sum before it can pass 216001.
      frames += std::min<std::uint64_t>(n, caps.max_frames + 1);
      if (frames > caps.max_frames)
        return refused("too_many_frames", "the segment plays more than " +
                                              std::to_string(caps.max_frames) + " frames");
    }
  }
  if (rec.seed != in.seed)
    return refused("bad_seed", "the segment was played with seed " + std::to_string(rec.seed) +
                                   ", its session gave " + std::to_string(in.seed));
  // Stays empty when the recording starts without a save, which then matches a player with no
  // verified record: both digests are "new".
  std::optional<std::string> start;
  if (rec.start_save) start = canonical_record(record_text(*rec.start_save));
  const bool from_snapshot = !rec.start_snapshot.empty();
  // A snapshot start must equal the verified snapshot byte for byte; the record is not compared in
  // this case.
  if (from_snapshot &&
      (in.verified_snapshot.empty() || base64_of(rec.start_snapshot) != in.verified_snapshot))
    return refused("stale_start",
                   "the segment starts from a simulation other than the verified one; the next "
                   "session starts from the verified state");
  // Both digests leave the snapshot out, so a segment may start from the record alone even when a
  // verified snapshot is also kept.
  if (!from_snapshot && state_digest(start) != state_digest(in.verified_record))
    return refused("stale_start", "the segment starts from another state than the verified one (" +
                                      state_digest(start) + ", verified " +
                                      state_digest(in.verified_record) +
                                      "); the next session starts from the verified state");

  ReplayOutcome out;
  // Starts from the standing before the segment; the keys and console codes seen during the replay
  // are applied on top.
  out.standing = in.standing;
  Session session;
  ReplaySaves saves(rec.start_save, scenario_save_failures(rec.body));
  session.set_saves(&saves);
  HeadlessBackend backend(session.events());
  backend.keep_records(false);
  backend.on_dialog_answer = [&](const DialogAnswer& a) {
    // Only the console asks for a number.
    if (a.kind != DialogAnswer::Kind::number) return;
    // A number that is no console code, or a code with no assist rule, leaves the standing as it
    // was.
    if (auto code = console_code(a.number))
      if (const AssistRule* rule = code_rule(*code)) out.standing.apply(*rule);
  };
  // Taken before the session is prepared, so loading the start counts against the CPU cap too.
  const double cpu_start = thread_cpu_seconds();
  try {
    session.prepare(backend.backend(), rec.seed);
    start_recorded(session, backend.backend(), rec);
    auto run_frame = [&] {
      World& world = session.world();
      // Looks at the keys held going into each frame, before the frame runs.
      for (Key k : kAllKeys)
        if (world.input().key(k)) out.standing.apply(key_rule(k));
      world.run_frame();
      // Checks the frame counter of the world itself, while the earlier sum sees just the counts
      // written in the recording.
      if (world.frame() > caps.max_frames)
        throw Capped{"too_many_frames",
                     "the segment plays more than " + std::to_string(caps.max_frames) + " frames"};
      // These checks run once in 30 frames to keep them cheap, so the CPU and entity caps can be
      // passed for up to 29 frames before the replay stops.
      if (world.frame() % 30 == 0) {
        if (in.heartbeat) in.heartbeat();
        if (thread_cpu_seconds() - cpu_start > caps.max_cpu_seconds)
          throw Capped{"over_cpu", "the replay took more than " +
                                       std::to_string(caps.max_cpu_seconds) + " s of CPU"};
        if (world.live().size() > caps.max_entities)
          throw Capped{"over_entities", "the replay made more than " +
                                            std::to_string(caps.max_entities) + " entities"};
      }
    };
    ScenarioRunner runner(session, backend, run_frame, [](const std::string&) {});
    CheckpointVerifier checker(true);
    runner.on_check = [&](const ScenarioCommand& c) {
      // Keeps the first divergence. The mismatch is caught here, so the replay runs on to the end
      // and later checkpoints are skipped.
      if (out.diverged_at) return;
      try {
        checker.check(session, c, rec.body);
      } catch (const ReplayMismatch& e) {
        out.diverged_at = e.frame;
        out.last_agreed = e.last_good;
      }
    };
    runner.run(rec.body);
  } catch (const Capped& c) {
    // Returns a new outcome, dropping whatever standing or divergence was gathered before the cap
    // was hit.
    return refused(c.code, c.reason);
  } catch (const ScenarioError& e) {
    return refused("bad_recording", std::string("the segment cannot be replayed: ") + e.what());
  } catch (const SnapshotError& e) {
    return refused("bad_recording", std::string("the segment's snapshot: ") + e.what());
  }
  // A segment that ends on Quit saved on its way out, as the game does.
  if (session.world().ended()) save_before_exit(session.game());
  out.verified = true;
  out.frames = session.world().frame();
  out.end_record = record_text(take_snapshot(session.state()));
  // Ended mid-game (mid-outbreak, say): the next segment may go on from the simulation itself.
  if (!session.world().ended()) out.end_snapshot = base64_of(virus::take_snapshot(session));
  // Covers the snapshot as well, so the digest differs from that of the record alone when the game
  // has not ended.
  out.end_digest = state_digest(out.end_record, out.end_snapshot);
  out.totals = totals_of(session.state());
  std::string mismatch;
  // Claim parts the client left out are not compared. A claim of 120 frames against 118 replayed
  // gives "claimed 120 frames, replayed 118 frames", joined by "; " to a totals mismatch if there
  // is one.
  if (in.claim.totals && !(*in.claim.totals == out.totals))
    mismatch = "claimed " + totals_text(*in.claim.totals) + ", replayed " + totals_text(out.totals);
  if (in.claim.frames && *in.claim.frames != out.frames)
    mismatch += (mismatch.empty() ? "" : "; ") + std::string("claimed ") +
                std::to_string(*in.claim.frames) + " frames, replayed " +
                std::to_string(out.frames);
  out.mismatch = mismatch;
  return out;
}

}  // namespace board::verify
