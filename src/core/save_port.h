#pragma once
// What the rules ask of whatever keeps the save record: the starting record, a save on the
// frame the rules say, and later the result of each save. The simulation touches no file; a
// window's or a page's store writes the record to disk, a replay keeps it in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/save_record.h"

namespace virus {

// What the player is told about the save, once each.
enum class SaveNotice {
  moved_aside,  // the file held no save, or could not be read: a new game begins
  repaired,     // damaged lines were skipped; the original is kept beside
  read_only,    // the player made the file read-only: the game will not save
  failed,       // a save failed; the next one tries again
  restored,     // fields the save lost came back from the previous save (detail: three lines,
                // the fields restored, the fields lost, where the damaged file is kept)
  not_saving,   // another copy of the game holds the save: this one plays without saving
  taken_over,   // another copy of the game took the save over: this one saves no more
};
inline constexpr int kSaveNotices = 7;

struct SaveResult {
  std::uint64_t frame = 0;  // the frame the save was taken on
  bool ok = true;
  std::string reason;
};

class SavePort {
 public:
  virtual ~SavePort() = default;
  // Start-up: the starting record into the saved fields of `s`, when there is one; `s` keeps
  // its first-start values otherwise. True when a record was read.
  virtual bool load(GameState& s) = 0;
  // Takes the record from `s` now; `frame` tags it.
  virtual void save(const GameState& s, std::uint64_t frame) = 0;
  // True when `s` holds a record other than the last one saved, or the last save failed.
  virtual bool unsaved(const GameState& s) = 0;
  // Waits for every save asked for.
  virtual void finish() {}
  // Saves finished since the last call, in order.
  virtual std::vector<SaveResult> take_results() = 0;
  // Notices to show, each at most once (a failure again after a save succeeded).
  virtual std::vector<SaveNotice> take_notices() = 0;
  // The detail a notice names: where the old file went, or why the save failed.
  virtual const std::string& notice_detail(SaveNotice n) const = 0;
};

// A save kept in memory: a replay's, a test's, the score server's. Every save succeeds at once
// unless a failure is queued for it.
class MemorySaves : public SavePort {
 public:
  MemorySaves() = default;
  explicit MemorySaves(std::optional<SaveSnapshot> start) : start_(std::move(start)) {}
  bool load(GameState& s) override;
  void save(const GameState& s, std::uint64_t frame) override;
  bool unsaved(const GameState& s) override { return last_failed_ || take_snapshot(s) != last_; }
  std::vector<SaveResult> take_results() override;
  std::vector<SaveNotice> take_notices() override;
  const std::string& notice_detail(SaveNotice n) const override {
    return details_[static_cast<int>(n)];
  }
  // The next save fails with this reason (a recording replays the failures it saw).
  void fail_next(std::string reason) { failures_.push_back(std::move(reason)); }
  // A notice as the outside reported it.
  void notify(SaveNotice n, std::string detail);
  // The last record saved (or loaded), and how many saves were taken.
  const SaveSnapshot& last() const { return last_; }
  std::uint64_t saves() const { return saves_; }
  bool last_failed() const { return last_failed_; }

 private:
  std::optional<SaveSnapshot> start_;
  SaveSnapshot last_;
  std::vector<SaveResult> results_;
  std::vector<std::string> failures_;
  std::vector<SaveNotice> notices_;
  std::string details_[kSaveNotices];
  std::uint64_t saves_ = 0;
  bool last_failed_ = false;
};

}  // namespace virus
