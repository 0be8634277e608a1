#pragma once
// The leaderboard service of the desktop game, kept on this machine: a local player profile and
// the scores posted to each board, in leaderboard.ini beside the save.
#include <cstddef>
#include <filesystem>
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

  void load();
  bool save() const;

 private:
  std::filesystem::path file_;
  bool logged_in_ = false;
  std::string player_;
  std::map<std::string, std::vector<ScoreEntry>> boards_;
};

}  // namespace virus
