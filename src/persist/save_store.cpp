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

}  // namespace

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
  lock_.reset();  // its watcher may hand over until then
}

void SaveStore::own_folder(std::unique_ptr<FolderLock> lock) {
  lock_ = std::move(lock);
  lock_->on_take_over([this] {
    std::lock_guard hold(write_mutex_);
    taken_over_ = true;
  });
}

void SaveStore::without_saving() {
  writes_ = false;
  notify(SaveNotice::not_saving, {});
}

void SaveStore::notify(SaveNotice n, std::string detail) {
  details_[static_cast<int>(n)] = std::move(detail);
  notices_.push_back(n);
}

const std::string& SaveStore::notice_detail(SaveNotice n) const {
  return details_[static_cast<int>(n)];
}

std::filesystem::path SaveStore::backup_path() const {
  return write_target(path_).string() + ".bak";
}

bool SaveStore::load(GameState& s) {
  const std::filesystem::path target = write_target(path_);
  // Another copy's temporaries look the same as a crashed write's: only the writer cleans.
  if (writes_) {
    remove_stale_temporaries(path_);
    remove_stale_temporaries(backup_path());
  }
  std::error_code ec;
  const auto type = std::filesystem::status(target, ec).type();
  // No save: a new game, whose first save replaces whatever backup an older game left.
  if (type == std::filesystem::file_type::not_found) return false;

  std::string text;
  const bool readable =
      type == std::filesystem::file_type::regular && read_whole_file(target, text);
  IniFile backup;
  bool have_backup = false;
  if (read_whole_file(backup_path(), backup_text_)) {
    backup = save_document(backup_text_, false);
    GameState probe = s;
    have_backup = read_record(backup, probe) > 0;
  }
  IniFile ini;
  if (readable) ini = save_document(text, have_backup);
  GameState probe = s;
  const RepairedRead read = read_record_repaired(ini, have_backup ? &backup : nullptr, probe);
  if (read.found == 0) {
    // Not a save: taking it as one would set every saved field to 0 and save that at once.
    const auto aside = free_name(target, readable ? ".not-a-save" : ".unreadable");
    if (!writes_) {
      // Nothing of the other copy's is moved; this copy writes nothing anyway.
    } else if (::rename(target.c_str(), aside.c_str()) != 0) {
      blocked_ = "cannot move " + target.filename().string() + " aside: " + std::strerror(errno);
      notify(SaveNotice::moved_aside, blocked_);
    } else if (have_backup) {
      notify(SaveNotice::restored, field_list(read.restored) + "\n\n" + aside.filename().string());
    } else {
      notify(SaveNotice::moved_aside, aside.filename().string());
    }
    if (!have_backup) return false;
    // The whole record from the previous save, which the next save builds on.
    document_ = std::move(backup);
    previous_ = backup_text_;
    s = probe;
    last_ = take_snapshot(s);
    return true;
  }
  s = probe;
  if (ini.damaged_lines() > 0 || !read.restored.empty() || !read.lost.empty()) {
    const auto aside = free_name(target, ".damaged").filename().string();
    damaged_original_ = std::move(text);
    keep_original_ = true;
    if (read.restored.empty() && read.lost.empty())
      notify(SaveNotice::repaired, aside);
    else
      notify(SaveNotice::restored,
             field_list(read.restored) + "\n" + field_list(read.lost) + "\n" + aside);
    // The damaged file is no good copy to go back to; the backup stays the previous good one.
    previous_ = have_backup ? backup_text_ : std::string();
  } else {
    previous_ = std::move(text);
  }
  document_ = std::move(ini);
  last_ = take_snapshot(s);
  return true;
}

WriteOutcome SaveStore::write(const SaveSnapshot& snapshot) {
  std::lock_guard hold(write_mutex_);
  if (!writes_) return {false, "another copy of the game is using this save", kNotOurs};
  if (taken_over_) return {false, "another copy of the game took this save over", kNotOurs};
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
  const std::string text = with_end_line(document_.text());
  // The backup is the save before this one (this one itself when there was none), so a save
  // damaged later has a good copy beside it. It is written first: a crash between the two
  // writes leaves both files whole.
  const std::string& backup = previous_.empty() ? text : previous_;
  if (backup != backup_text_) {
    if (!write_file_atomic(backup_path(), backup, &error)) return {false, error, kFailed};
    backup_text_ = backup;
  }
  if (!write_file_atomic(target, text, &error)) return {false, error, kFailed};
  previous_ = text;
  return {};
}

std::string SaveStore::text_of(const SaveSnapshot& snapshot) const {
  IniFile copy;
  copy.load_text(document_.text());
  apply_snapshot(copy, snapshot);
  return with_end_line(copy.text());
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
    } else if (f.outcome.code == kNotOurs) {
      // Told once, when this copy learnt it (see take_notices).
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

std::optional<WhenHeld> parse_when_held(const std::string& text) {
  if (text == "wait") return WhenHeld::wait;
  if (text == "take-over") return WhenHeld::take_over;
  if (text == "no-save") return WhenHeld::without_saving;
  return std::nullopt;
}

bool claim_data_folder(SaveStore& store, const std::filesystem::path& dir,
                       std::optional<WhenHeld> when,
                       const std::function<std::optional<WhenHeld>()>& ask,
                       const std::function<void(const std::string&)>& say) {
  auto lock = std::make_unique<FolderLock>(dir);
  if (lock->try_lock()) {
    store.own_folder(std::move(lock));
    return true;
  }
  say("another copy of the game is using " + dir.string());
  if (!when && ask) when = ask();
  switch (when.value_or(WhenHeld::without_saving)) {
    case WhenHeld::wait:
      say("waiting until it closes");
      lock->wait({});
      store.own_folder(std::move(lock));
      return true;
    case WhenHeld::take_over:
      if (lock->take_over(std::chrono::seconds(10))) {
        say("took the save over: the other copy saves no more");
        store.own_folder(std::move(lock));
        return true;
      }
      say("the other copy did not let go of the save");
      break;
    case WhenHeld::without_saving:
      break;
  }
  say("playing without saving");
  store.without_saving();
  return false;
}

std::vector<SaveNotice> SaveStore::take_notices() {
  if (taken_over_ && !told_taken_over_) {
    told_taken_over_ = true;
    notify(SaveNotice::taken_over, {});
  }
  std::vector<SaveNotice> out;
  out.swap(notices_);
  return out;
}

}  // namespace virus
