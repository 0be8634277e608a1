#pragma once
// The save file "save.ini" on disk: read once at start, written on the frames the rules save
// on, either at once or by a background writer, with the same atomic replace. The previous good
// save stays beside it as "save.ini.bak", and a field that the save lost comes back from there.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/save_port.h"
#include "core/save_record.h"
#include "persist/background_writer.h"
#include "persist/folder_lock.h"
#include "persist/ini_file.h"
#include "persist/save_document.h"

namespace virus {

// The platform's per-user data folder: $XDG_DATA_HOME/virus, else ~/.local/share/virus.
std::filesystem::path default_data_dir();

class SaveStore : public SavePort {
 public:
  SaveStore(std::filesystem::path path, bool background);
  ~SaveStore();
  SaveStore(const SaveStore&) = delete;
  SaveStore& operator=(const SaveStore&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool background() const { return writer_.threaded(); }

  // The previous good save, beside the save.
  std::filesystem::path backup_path() const;

  // Before load, which copy of the game writes the folder (without either, this one does, as
  // in tests and the page). This one, holding `lock`: when another copy takes the folder over,
  // the write under way finishes, no other follows and the player is told.
  void own_folder(std::unique_ptr<FolderLock> lock);
  // Another copy holds the folder: the save is read, never written, and the player is told.
  void without_saving();
  // Whether this copy writes the folder now.
  bool may_write() const { return writes_ && !taken_over_; }

  // Start-up: removes what interrupted saves left, then reads the file into the saved fields of
  // `s` when there is one. A field missing or unreadable there comes from the previous good
  // save, and the player is told. A file that holds none of the record's keys, or cannot be
  // read, is moved aside: `s` gets what the previous save holds, or keeps its first-start
  // values. True when a save was read.
  bool load(GameState& s) override;

  // Takes the record from `s` now and writes it, at once or on the writer; `frame` tags it.
  void save(const GameState& s, std::uint64_t frame) override;
  // True when `s` holds a record other than the last one saved, or the last save failed.
  bool unsaved(const GameState& s) override;
  // The file a save of `snapshot` would write now (the page keeps it at hand, so that it can
  // store the state at once when it is closed). Not while a background writer runs.
  std::string text_of(const SaveSnapshot& snapshot) const;
  // Waits for every write asked for.
  void finish() override { writer_.finish(); }

  std::vector<SaveResult> take_results() override;
  std::vector<SaveNotice> take_notices() override;
  const std::string& notice_detail(SaveNotice n) const override;

 private:
  enum Code { kFailed = 1, kReadOnly = 2, kNotOurs = 3 };
  WriteOutcome write(const SaveSnapshot& snapshot);
  void notify(SaveNotice n, std::string detail);

  std::filesystem::path path_;
  // Touched only by the write jobs once load has run (the jobs run one at a time).
  IniFile document_;
  std::string damaged_original_;  // kept beside before the first write over a repaired file
  bool keep_original_ = false;
  std::string previous_;     // the last good save's text: the backup the next write keeps
  std::string backup_text_;  // what the backup file holds now
  std::string blocked_;      // set when the file could not be moved aside: nothing may replace it

  std::unique_ptr<FolderLock> lock_;
  bool writes_ = true;
  std::mutex write_mutex_;  // a write against the hand-over to another copy
  std::atomic<bool> taken_over_{false};
  bool told_taken_over_ = false;

  SaveSnapshot last_;
  bool last_failed_ = false;
  bool failing_ = false;
  bool told_read_only_ = false;
  std::vector<SaveNotice> notices_;
  std::string details_[kSaveNotices];
  BackgroundWriter writer_;
};

// What a copy of the game does that finds its data folder held by another.
enum class WhenHeld { wait, take_over, without_saving };
// "wait", "take-over", "no-save"; anything else (as "ask") nullopt.
std::optional<WhenHeld> parse_when_held(const std::string& text);
// Makes this copy the folder's writer, or not: takes the lock when it is free, else says so
// (`say`, one line at a time) and goes on as `when` (nullopt: as the player answers `ask`; a
// question that cannot be asked plays without saving). A take-over that the other copy does
// not answer in a few seconds plays without saving too. True when this copy writes the folder.
bool claim_data_folder(SaveStore& store, const std::filesystem::path& dir,
                       std::optional<WhenHeld> when,
                       const std::function<std::optional<WhenHeld>()>& ask,
                       const std::function<void(const std::string&)>& say);

}  // namespace virus
