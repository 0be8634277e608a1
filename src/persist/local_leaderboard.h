#pragma once
// The leaderboard service of the desktop game, kept on this machine: a local player profile and
// the scores posted to each board, in leaderboard.ini beside the save. As with the save, the
// previous good file stays beside it (leaderboard.ini.bak) and a damaged file is repaired from
// there; what goes wrong is told once.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace virus {

struct ScoreEntry {
  double value = 0;
  std::string date;  // local time of the post, "YYYY-MM-DD HH:MM"
};

class LocalLeaderboard {
 public:
  static constexpr std::size_t kKeptPerBoard = 10;

  explicit LocalLeaderboard(std::filesystem::path file);
  const std::filesystem::path& file() const { return file_; }

  bool logged_in() const { return logged_in_; }
  const std::string& player() const { return player_; }
  // Makes the local profile (named after the user account) and logs it in.
  void login();
  void logout();
  // For scenarios: the service as logged in or out, without touching the file.
  void force_logged_in(bool logged_in);

  // Keeps the post among the board's best (a value already listed keeps its first date) and
  // writes the file. `date` empty: now.
  void post(const std::string& board, double value, std::string date = {});
  // Best first.
  const std::vector<ScoreEntry>& board(const std::string& board) const;
  const std::map<std::string, std::vector<ScoreEntry>>& boards() const { return boards_; }

  // Start-up: removes what interrupted writes left (only the copy of the game that writes the
  // folder may), then reads the file, and what it lost from the backup.
  void load(bool clean_up = true);
  // Writes the file (the previous one becomes the backup); false when that failed.
  bool save();
  // Whether this copy of the game may write the file now (another copy may hold the folder).
  void set_may_write(std::function<bool()> may_write) { may_write_ = std::move(may_write); }

  // What the player should be told since the last call: a repaired file, a failed write (once
  // until a write succeeds again).
  std::vector<std::string> take_notices();

 private:
  std::filesystem::path backup_path() const;

  std::filesystem::path file_;
  std::function<bool()> may_write_;
  std::string previous_;     // the last good file's text: the backup the next write keeps
  std::string backup_text_;  // what the backup holds now
  std::string damaged_;      // a damaged file, kept beside before the first write over it
  bool failing_ = false;
  std::vector<std::string> notices_;
  bool logged_in_ = false;
  std::string player_;
  std::map<std::string, std::vector<ScoreEntry>> boards_;
};

}  // namespace virus
