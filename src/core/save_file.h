#pragma once
// The save file "save.ini": read once at start, written every 150 frames, by each reset entity
// and before the game ends. The record is taken on the frame; the file is written either at
// once or by a background writer, with the same atomic replace.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/save_record.h"
#include "platform/background_writer.h"
#include "platform/ini_file.h"

namespace virus {

class Game;

// What the player is told about the save file, once each.
enum class SaveNotice {
  moved_aside,  // the file held no save, or could not be read: a new game begins
  repaired,     // damaged lines were skipped; the original is kept beside
  read_only,    // the player made the file read-only: the game will not save
  failed,       // a save failed; the next one tries again
};

class SaveStore {
 public:
  SaveStore(std::filesystem::path path, bool background);
  ~SaveStore();
  SaveStore(const SaveStore&) = delete;
  SaveStore& operator=(const SaveStore&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool background() const { return writer_.threaded(); }

  // Start-up: removes what interrupted saves left, then reads the file into the saved fields of
  // `s` when there is one. A file that holds none of the record's keys, or cannot be read, is
  // moved aside and `s` keeps its first-start values. True when a save was read.
  bool load(GameState& s);

  // Takes the record from `s` now and writes it, at once or on the writer; `frame` tags it.
  void save(const GameState& s, std::uint64_t frame);
  // True when `s` holds a record other than the last one saved, or the last save failed.
  bool unsaved(const GameState& s);
  // Waits for every write asked for.
  void finish() { writer_.finish(); }

  struct Result {
    std::uint64_t frame = 0;
    bool ok = true;
    std::string reason;
  };
  // Saves finished since the last call, in order.
  std::vector<Result> take_results();
  // Notices to show, each at most once (a failure again after a save succeeded).
  std::vector<SaveNotice> take_notices();
  // The file a notice names: where the old file went, or why the save failed.
  const std::string& notice_detail(SaveNotice n) const;

 private:
  enum Code { kFailed = 1, kReadOnly = 2 };
  WriteOutcome write(const SaveSnapshot& snapshot);
  void notify(SaveNotice n, std::string detail);

  std::filesystem::path path_;
  // Touched only by the write jobs once load has run (the jobs run one at a time).
  IniFile document_;
  std::string damaged_original_;  // kept beside before the first write over a repaired file
  bool keep_original_ = false;
  std::string blocked_;  // set when the file could not be moved aside: nothing may replace it

  SaveSnapshot last_;
  bool last_failed_ = false;
  bool failing_ = false;
  bool told_read_only_ = false;
  std::vector<SaveNotice> notices_;
  std::string details_[4];
  BackgroundWriter writer_;
};

// Writes the record into the data folder's save.ini, keeping every section and key that the
// record does not name. A failure is recorded as a failed save and told to the player.
void save_game(Game& game);
// Reads the record at start (see SaveStore::load).
void load_game(Game& game);
// Before the game ends: saves what changed since the last save and waits for the writer.
void save_before_exit(Game& game);
// Once a frame: records finished saves and tells the player what went wrong.
void report_saves(Game& game);

// The text of a notice in the player's language (1 English, 2 Russian; others English).
std::string save_notice_text(SaveNotice n, const std::string& detail, double lang);

}  // namespace virus
