/*
 * Keeps the player profile and the best scores of each board in memory and mirrors them to an INI
 * file with a backup. load parses the file and its backup with read_contents and joins their
 * boards through merge. It writes no file itself, but leaves damaged_ and previous_ for the next
 * save, which puts those texts in place before it replaces the file. login, logout and post change
 * the state and then call save, while force_logged_in does not. Messages gather in notices_ until
 * take_notices hands them over.
 */
#include "persist/local_leaderboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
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

// Seventeen significant digits bring a finite double back exactly, which the == comparisons in
// merge and post rely on. 0.1 is written as 0.10000000000000001.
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

// What one file holds; `unreadable` counts the entries it names but cannot give.
struct Contents {
  std::string player;
  std::optional<bool> logged_in;
  std::map<std::string, std::vector<ScoreEntry>> boards;
  std::size_t unreadable = 0;
};

Contents read_contents(const std::string& text) {
  IniFile ini;
  ini.load_text(std::string(without_end_line(text)));
  Contents c;
  c.unreadable = ini.damaged_lines();
  c.player = ini.get("profile", "player").value_or("");
  // Stays nullopt when the key is missing, so that load can tell that from a stored "0" and ask
  // the backup.
  if (const auto in = ini.get("profile", "logged_in")) c.logged_in = *in == "1";
  // The boards the profile lists, and any other section that holds scores: a damaged list
  // line must not take every board with it.
  std::vector<std::string> ids;
  std::istringstream listed(ini.get("profile", "boards").value_or(""));
  for (std::string id; std::getline(listed, id, ',');) ids.push_back(id);
  for (const auto& section : ini.sections())
    if (ini.get(section, "count") || ini.get(section, "score_1")) ids.push_back(section);
  for (const auto& id : ids) {
    if (!usable_board_id(id) || c.boards.count(id)) continue;
    const int n = std::atoi(ini.get(id, "count").value_or("0").c_str());
    auto& entries = c.boards[id];
    // Looks at ten slots at least, so scores are found even when the count line is lost. A missing
    // slot is unreadable only within the count: with count 5 and no score_4 one entry is missing,
    // while slots 6 to 10 are merely unused.
    for (int i = 1; i <= std::max<int>(n, LocalLeaderboard::kKeptPerBoard); ++i) {
      const auto v = ini.get(id, "score_" + std::to_string(i));
      if (!v) {
        c.unreadable += i <= n;
        continue;
      }
      char* end = nullptr;
      const double value = std::strtod(v->c_str(), &end);
      // The whole text must be one finite number: "12x" stops at the x, an empty value converts
      // nothing, and "inf" fails the last test.
      if (end == v->c_str() || *end != '\0' || !std::isfinite(value)) {
        ++c.unreadable;
        continue;
      }
      entries.push_back({value, ini.get(id, "date_" + std::to_string(i)).value_or("")});
    }
  }
  return c;
}

// `entries` with `more` that it lacks, best first, as many as a board keeps.
std::size_t merge(std::vector<ScoreEntry>& entries, const std::vector<ScoreEntry>& more) {
  std::size_t added = 0;
  // The value alone identifies a score, so when both lists hold it the date already in `entries`
  // stands.
  for (const auto& e : more)
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const ScoreEntry& x) { return x.value == e.value; })) {
      entries.push_back(e);
      ++added;
    }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ScoreEntry& a, const ScoreEntry& b) { return a.value > b.value; });
  if (entries.size() > LocalLeaderboard::kKeptPerBoard)
    entries.resize(LocalLeaderboard::kKeptPerBoard);
  return added;
}

}  // namespace

LocalLeaderboard::LocalLeaderboard(std::filesystem::path file) : file_(std::move(file)) {
  // No clean-up here: that is for the copy that writes the folder, which calls load again with its
  // default argument.
  load(false);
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
  // Not saved here, but the next save from any other call writes this flag too.
  logged_in_ = logged_in;
}

void LocalLeaderboard::logout() {
  logged_in_ = false;
  save();
}

void LocalLeaderboard::post(const std::string& id, double value, std::string date) {
  if (!usable_board_id(id)) return;
  auto& list = boards_[id];
  // Returns before the save, so posting a listed value again neither changes its date nor touches
  // the disk.
  if (std::any_of(list.begin(), list.end(), [&](const ScoreEntry& e) { return e.value == value; }))
    return;
  list.push_back({value, date.empty() ? now_text() : std::move(date)});
  std::stable_sort(list.begin(), list.end(),
                   [](const ScoreEntry& a, const ScoreEntry& b) { return a.value > b.value; });
  if (list.size() > kKeptPerBoard) list.resize(kKeptPerBoard);
  save();
}

const std::vector<ScoreEntry>& LocalLeaderboard::board(const std::string& id) const {
  // Static, so the reference returned for an unknown board stays valid after the call.
  static const std::vector<ScoreEntry> empty;
  auto it = boards_.find(id);
  return it == boards_.end() ? empty : it->second;
}

std::filesystem::path LocalLeaderboard::backup_path() const {
  return write_target(file_).string() + ".bak";
}

void LocalLeaderboard::load(bool clean_up) {
  boards_.clear();
  logged_in_ = false;
  player_.clear();
  previous_.clear();
  backup_text_.clear();
  damaged_.clear();
  if (clean_up) {
    remove_stale_temporaries(file_);
    remove_stale_temporaries(backup_path());
  }
  std::string text;
  const bool have_file = read_whole_file(write_target(file_), text);
  const bool have_backup = read_whole_file(backup_path(), backup_text_);
  if (!have_file && !have_backup) return;
  const Contents main = read_contents(text);
  const Contents old = have_backup ? read_contents(backup_text_) : Contents{};
  player_ = !main.player.empty() ? main.player : old.player;
  // The file's own flag wins, even a "0", then the backup's, then logged out. Without a player
  // name the profile counts as logged out whatever the flag says.
  logged_in_ = main.logged_in.value_or(old.logged_in.value_or(false)) && !player_.empty();
  boards_ = main.boards;
  // Scores are only ever added, so whatever the backup holds that the file lacks was posted.
  std::size_t restored = 0;
  for (const auto& [id, entries] : old.boards) restored += merge(boards_[id], entries);
  // A missing end line counts as damage only when there is a backup, since a file written by hand
  // lacks it too. Taken alone it raises no notice, but the text is still put aside by the next
  // save.
  const bool damaged =
      have_file && (main.unreadable > 0 || restored > 0 || (!ends_whole(text) && have_backup));
  const std::string name = file_.filename().string();
  if (!damaged) {
    // With only the backup left, previous_ equals backup_text_, so the next save leaves the backup
    // as it is.
    previous_ = have_file ? text : backup_text_;
    return;
  }
  damaged_ = text;
  // The damaged text must not become the backup. Without a backup this is empty, and save then
  // uses its new text for both files.
  previous_ = backup_text_;
  const std::string aside = name + ".damaged";
  if (restored > 0)
    notices_.push_back(name + " was damaged. " + std::to_string(restored) +
                       (restored == 1 ? " score was" : " scores were") +
                       " restored from the previous file (" + name +
                       ".bak). The damaged file is kept as " + aside + ".");
  else if (main.unreadable > 0)
    notices_.push_back(name + " had damaged lines; they were skipped. The original is kept as " +
                       aside + ".");
}

bool LocalLeaderboard::save() {
  if (may_write_ && !may_write_()) return false;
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
  const std::string text = with_end_line(ini.text());
  std::string error;
  const std::string& backup = previous_.empty() ? text : previous_;
  bool ok = true;
  // The order matters: damaged text aside, then the backup, then the file, each only if the step
  // before succeeded. The old file is thus replaced only once its copies are on disk. A step that
  // is done clears or updates its field, so a retry after a later failure does not repeat it.
  if (!damaged_.empty()) {
    ok = write_file_atomic(write_target(file_).string() + ".damaged", damaged_, &error);
    if (ok) damaged_.clear();
  }
  if (ok && backup != backup_text_) {
    ok = write_file_atomic(backup_path(), backup, &error);
    if (ok) backup_text_ = backup;
  }
  ok = ok && write_file_atomic(file_, text, &error);
  if (!ok) {
    if (!failing_)
      notices_.push_back("The scores could not be saved (" + error +
                         "). They stay in the game and are written again with the next score.");
    failing_ = true;
    return false;
  }
  failing_ = false;
  // Only a text that reached the file becomes the backup of the next save.
  previous_ = text;
  return true;
}

std::vector<std::string> LocalLeaderboard::take_notices() {
  std::vector<std::string> out;
  out.swap(notices_);
  return out;
}

}  // namespace virus
