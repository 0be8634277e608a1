#include "persist/local_leaderboard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "persist/ini_file.h"

namespace virus {

namespace {

std::string now_text() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

std::string number_key(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// Board identifiers come from the build, but a section name must not break the file.
bool usable_board_id(const std::string& id) {
  return !id.empty() && id != "profile" && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

}  // namespace

LocalLeaderboard::LocalLeaderboard(std::filesystem::path file) : file_(std::move(file)) {
  load();
}

namespace {
std::string default_player() {
  const char* user = std::getenv("USER");
  return user && *user ? user : "Player";
}
}  // namespace

void LocalLeaderboard::login() {
  if (player_.empty()) player_ = default_player();
  logged_in_ = true;
  save();
}

void LocalLeaderboard::force_logged_in(bool logged_in) {
  if (logged_in && player_.empty()) player_ = default_player();
  logged_in_ = logged_in;
}

void LocalLeaderboard::logout() {
  logged_in_ = false;
  save();
}

void LocalLeaderboard::post(const std::string& id, double value, std::string date) {
  if (!usable_board_id(id)) return;
  auto& list = boards_[id];
  if (std::any_of(list.begin(), list.end(), [&](const ScoreEntry& e) { return e.value == value; }))
    return;
  list.push_back({value, date.empty() ? now_text() : std::move(date)});
  std::stable_sort(list.begin(), list.end(),
                   [](const ScoreEntry& a, const ScoreEntry& b) { return a.value > b.value; });
  if (list.size() > kKeptPerBoard) list.resize(kKeptPerBoard);
  save();
}

const std::vector<ScoreEntry>& LocalLeaderboard::board(const std::string& id) const {
  static const std::vector<ScoreEntry> empty;
  auto it = boards_.find(id);
  return it == boards_.end() ? empty : it->second;
}

void LocalLeaderboard::load() {
  boards_.clear();
  logged_in_ = false;
  player_.clear();
  IniFile ini;
  if (!ini.load(file_)) return;
  player_ = ini.get("profile", "player").value_or("");
  logged_in_ = ini.get("profile", "logged_in").value_or("0") == "1" && !player_.empty();
  const std::string list = ini.get("profile", "boards").value_or("");
  std::istringstream ids(list);
  for (std::string id; std::getline(ids, id, ',');) {
    if (!usable_board_id(id)) continue;
    const int n = std::atoi(ini.get(id, "count").value_or("0").c_str());
    auto& entries = boards_[id];
    for (int i = 1; i <= n && entries.size() < kKeptPerBoard; ++i) {
      const auto v = ini.get(id, "score_" + std::to_string(i));
      if (!v) continue;
      char* end = nullptr;
      const double value = std::strtod(v->c_str(), &end);
      if (end == v->c_str()) continue;
      entries.push_back({value, ini.get(id, "date_" + std::to_string(i)).value_or("")});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ScoreEntry& a, const ScoreEntry& b) { return a.value > b.value; });
  }
}

bool LocalLeaderboard::save() const {
  IniFile ini;
  std::string ids;
  for (const auto& [id, entries] : boards_) {
    if (!ids.empty()) ids += ',';
    ids += id;
    ini.set(id, "count", std::to_string(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      ini.set(id, "score_" + std::to_string(i + 1), number_key(entries[i].value));
      ini.set(id, "date_" + std::to_string(i + 1), entries[i].date);
    }
  }
  ini.set("profile", "player", player_);
  ini.set("profile", "logged_in", logged_in_ ? "1" : "0");
  ini.set("profile", "boards", ids);
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  return write_file_atomic(file_, ini.text());
}

}  // namespace virus
