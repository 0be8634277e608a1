#pragma once
// Recordings: what a player did, with everything a replay needs to reach the same game and to
// say where it parts from it. One text file:
//
//   virus-recording 1              the format
//   rules 1-391c540d               the rules version it was played with
//   seed 3                         the run's seed
//   checkpoints 300                a state hash every that many frames
//   start new                      a first start; or `start save` and one `record KEY=VALUE`
//   record save0.global.lvl=40     line per key of the starting save record; or `start
//                                  snapshot` and `snapshot BASE64` lines: the whole simulation
//                                  as it stood (mid-outbreak, say), which the replay restores
//   begin
//   ...                            scenario commands: input, dialog answers, service state,
//   save-failed 150 disk full      the saves the outside refused,
//   check 300 9f0c...              and the state hash after each checkpoint frame
//
// A replay keeps the save in memory, so it never touches a player's data folder.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/save_port.h"
#include "core/save_record.h"
#include "engine/recording.h"
#include "engine/world.h"
#include "replay/scenario.h"
#include "sim/session.h"
#include "sim/snapshot.h"

namespace virus {

inline constexpr int kRecordingFormat = 1;
inline constexpr std::uint64_t kCheckpointFrames = 300;

struct Recording {
  int format = kRecordingFormat;
  std::string rules;
  std::uint64_t seed = 1;
  std::uint64_t checkpoint_every = kCheckpointFrames;
  std::optional<SaveSnapshot> start_save;  // none: a first start
  std::string start_snapshot;              // the simulation to restore instead (empty: none)
  Scenario body;                           // input, answers, checks, refused saves
};

// The first line names the format: a plain scenario never starts so.
bool is_recording_text(const std::string& text);
// Throws ScenarioError naming the line that cannot be read.
Recording parse_recording(const std::string& text, const std::string& file);

// What a run plays: a plain scenario, or a recording and its body. Throws ScenarioError.
struct RunScript {
  Scenario scenario;
  std::optional<Recording> recording;
};
RunScript load_run_script(const std::string& path, bool must_be_recording);

// Starts a prepared session as the recording says: restored from its snapshot, or started.
void start_recorded(Session& session, Backend backend, const Recording& recording);

// A checkpoint's hash as the recording writes it (the state hash of src/sim/snapshot.h).
std::string hash_text(std::uint64_t hash);

// A replay parts from its recording.
class ReplayMismatch : public std::runtime_error {
 public:
  ReplayMismatch(std::uint64_t at, std::uint64_t agreed, const std::string& what)
      : std::runtime_error(what), frame(at), last_good(agreed) {}
  std::uint64_t frame;      // the first checkpoint whose hash differs
  std::uint64_t last_good;  // the last one that agreed (0: none)
};

// The save a replay keeps in memory: the recording's starting record, and the failures the
// outside reported, each on the frame of its save.
class ReplaySaves : public SavePort {
 public:
  ReplaySaves(std::optional<SaveSnapshot> start, std::map<std::uint64_t, std::string> failures)
      : memory_(std::move(start)), failures_(std::move(failures)) {}
  bool load(GameState& s) override { return memory_.load(s); }
  void save(const GameState& s, std::uint64_t frame) override;
  bool unsaved(const GameState& s) override { return memory_.unsaved(s); }
  std::vector<SaveResult> take_results() override { return memory_.take_results(); }
  std::vector<SaveNotice> take_notices() override { return memory_.take_notices(); }
  const std::string& notice_detail(SaveNotice n) const override { return memory_.notice_detail(n); }
  const MemorySaves& memory() const { return memory_; }

 private:
  MemorySaves memory_;
  std::map<std::uint64_t, std::string> failures_;
};

// Checks a recording's checkpoints as a scenario runner meets them: `check` lines compare the
// hash of the run with the recorded one.
class CheckpointVerifier {
 public:
  explicit CheckpointVerifier(bool enforce) : enforce_(enforce) {}
  // Throws ReplayMismatch at the first checkpoint that differs (when enforcing).
  void check(Session& session, const ScenarioCommand& command, const Scenario& recording);
  std::uint64_t checked() const { return checked_; }

 private:
  bool enforce_;
  std::uint64_t checked_ = 0;
  std::uint64_t last_good_ = 0;
};

// Wraps the store a recorded game saves to: what it loaded at start is the recording's starting
// record, and the saves it refused are the recording's refused saves.
class CapturingSaves : public SavePort {
 public:
  explicit CapturingSaves(SavePort& inner) : inner_(inner) {}
  bool load(GameState& s) override;
  void save(const GameState& s, std::uint64_t frame) override { inner_.save(s, frame); }
  bool unsaved(const GameState& s) override { return inner_.unsaved(s); }
  void finish() override { inner_.finish(); }
  std::vector<SaveResult> take_results() override;
  std::vector<SaveNotice> take_notices() override { return inner_.take_notices(); }
  const std::string& notice_detail(SaveNotice n) const override { return inner_.notice_detail(n); }
  const std::optional<SaveSnapshot>& start() const { return start_; }
  // Refused saves seen since the last call.
  std::vector<SaveResult> take_failures();

 private:
  SavePort& inner_;
  std::optional<SaveSnapshot> start_;
  std::vector<SaveResult> failures_;
};

// Writes what a player does as a recording: only the changes of pointer, button and keys, the
// dialog answers and the service state, with `frames N` between, and a checkpoint every
// `checkpoint_every` frames.
class InputRecorder {
 public:
  InputRecorder(std::uint64_t seed, bool service_available,
                std::uint64_t checkpoint_every = kCheckpointFrames);
  // After start: the record the game started from (none: a first start).
  void set_start(std::optional<SaveSnapshot> start) { start_ = std::move(start); }
  // Or the whole simulation it was restored from.
  void set_start_snapshot(std::string snapshot) { start_snapshot_ = std::move(snapshot); }
  // Before a frame runs, with the input it will run with.
  void before_frame(const Input& input, bool service_available);
  // A dialog of the frame now running was answered.
  void dialog_answer(const DialogAnswer& answer);
  // A save the outside refused.
  void save_failed(std::uint64_t frame, const std::string& reason);
  // After the frame ran: `frame` frames have run, and `hash` is the state now (asked only on
  // checkpoint frames).
  void after_frame(std::uint64_t frame, const std::function<std::uint64_t()>& hash);
  // The recording so far, pending frames and a closing checkpoint included.
  std::string text(std::uint64_t frame, std::uint64_t hash) const;
  // Where the checkpoints fall.
  std::uint64_t checkpoint_every() const { return every_; }

 private:
  std::uint64_t seed_;
  std::uint64_t every_;
  std::optional<SaveSnapshot> start_;
  std::string start_snapshot_;
  std::vector<std::string> lines_;
  std::vector<std::string> changes_;  // of the frame now running
  std::vector<std::string> answers_;
  std::uint64_t pending_ = 0;  // unchanged frames not written yet
  std::uint64_t last_check_ = 0;
  Input last_;
  bool service_ = false;
};

}  // namespace virus
