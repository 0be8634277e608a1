#include "persist/save_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace virus {

namespace {

// `path` with `suffix` added, numbered when that name is taken, so nothing kept is overwritten.
std::filesystem::path free_name(const std::filesystem::path& path, const std::string& suffix) {
  std::error_code ec;
  std::filesystem::path p = path.string() + suffix;
  for (int n = 2;
       std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found &&
       n < 1000;
       ++n)
    p = path.string() + suffix + "-" + std::to_string(n);
  return p;
}

bool read_whole(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return false;
  out = buf.str();
  return true;
}

}  // namespace

void apply_snapshot(IniFile& ini, const SaveSnapshot& snapshot) {
  const auto& record = save_record();
  for (std::size_t i = 0; i < record.size() && i < snapshot.size(); ++i)
    ini.set(record[i].section, record[i].key, snapshot[i]);
}

std::size_t read_record(const IniFile& ini, GameState& s) {
  return read_record([&ini](const SaveKey& k) { return ini.get(k.section, k.key); }, s);
}

std::filesystem::path default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "virus";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "virus";
  return std::filesystem::current_path() / "virus-data";
}

SaveStore::SaveStore(std::filesystem::path path, bool background)
    : path_(std::move(path)), writer_(background) {}

SaveStore::~SaveStore() {
  writer_.finish();
}

void SaveStore::notify(SaveNotice n, std::string detail) {
  details_[static_cast<int>(n)] = std::move(detail);
  notices_.push_back(n);
}

const std::string& SaveStore::notice_detail(SaveNotice n) const {
  return details_[static_cast<int>(n)];
}

bool SaveStore::load(GameState& s) {
  const std::filesystem::path target = write_target(path_);
  remove_stale_temporaries(path_);
  std::error_code ec;
  const auto type = std::filesystem::status(target, ec).type();
  if (type == std::filesystem::file_type::not_found) return false;

  std::string text;
  const bool readable = type == std::filesystem::file_type::regular && read_whole(target, text);
  IniFile ini;
  std::size_t found = 0;
  if (readable) {
    ini.load_text(text);
    GameState probe = s;
    found = read_record(ini, probe);
  }
  if (found == 0) {
    // Not a save: taking it as one would set every saved field to 0 and save that at once.
    const auto aside = free_name(target, readable ? ".not-a-save" : ".unreadable");
    if (::rename(target.c_str(), aside.c_str()) != 0) {
      blocked_ = "cannot move " + target.filename().string() + " aside: " + std::strerror(errno);
      notify(SaveNotice::moved_aside, blocked_);
    } else {
      notify(SaveNotice::moved_aside, aside.filename().string());
    }
    return false;
  }
  read_record(ini, s);
  if (ini.damaged_lines() > 0) {
    damaged_original_ = std::move(text);
    keep_original_ = true;
    notify(SaveNotice::repaired, free_name(target, ".damaged").filename().string());
  }
  document_ = std::move(ini);
  last_ = take_snapshot(s);
  return true;
}

WriteOutcome SaveStore::write(const SaveSnapshot& snapshot) {
  if (!blocked_.empty()) return {false, blocked_, kFailed};
  const std::filesystem::path target = write_target(path_);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    return {false, target.filename().string() + " is read-only", kReadOnly};
  std::string error;
  if (keep_original_) {
    if (!write_file_atomic(free_name(target, ".damaged"), damaged_original_, &error))
      return {false, error, kFailed};
    keep_original_ = false;
    damaged_original_.clear();
  }
  apply_snapshot(document_, snapshot);
  if (!write_file_atomic(target, document_.text(), &error)) return {false, error, kFailed};
  return {};
}

void SaveStore::save(const GameState& s, std::uint64_t frame) {
  last_ = take_snapshot(s);
  writer_.submit(frame, [this, snapshot = last_] { return write(snapshot); });
}

bool SaveStore::unsaved(const GameState& s) {
  return last_failed_ || take_snapshot(s) != last_;
}

std::vector<SaveResult> SaveStore::take_results() {
  std::vector<SaveResult> out;
  for (auto& f : writer_.take_finished()) {
    last_failed_ = !f.outcome.ok;
    if (f.outcome.ok) {
      failing_ = false;
    } else if (f.outcome.code == kReadOnly) {
      if (!told_read_only_) notify(SaveNotice::read_only, f.outcome.reason);
      told_read_only_ = true;
    } else {
      if (!failing_) notify(SaveNotice::failed, f.outcome.reason);
      failing_ = true;
    }
    out.push_back({f.tag, f.outcome.ok, std::move(f.outcome.reason)});
  }
  return out;
}

std::vector<SaveNotice> SaveStore::take_notices() {
  std::vector<SaveNotice> out;
  out.swap(notices_);
  return out;
}

}  // namespace virus
