#include "core/save_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/game.h"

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

std::vector<SaveStore::Result> SaveStore::take_results() {
  std::vector<Result> out;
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

std::string save_notice_text(SaveNotice n, const std::string& detail, double lang) {
  const bool ru = lang == 2;
  switch (n) {
    case SaveNotice::moved_aside:
      return ru ? "В save.ini не нашлось сохранённой игры (" + detail + "). Начинается новая игра."
                : "save.ini held no saved game (" + detail + "). A new game begins.";
    case SaveNotice::repaired:
      return ru ? "В save.ini были повреждённые строки; они пропущены. Исходный файл будет "
                  "сохранён как " +
                      detail + "."
                : "save.ini had damaged lines; they were skipped. The original will be kept as " +
                      detail + ".";
    case SaveNotice::read_only:
      return ru ? "save.ini доступен только для чтения: игра не будет сохраняться."
                : "save.ini is read-only: the game will not be saved.";
    case SaveNotice::failed:
      return ru ? "Не удалось сохранить игру (" + detail +
                      "). Игра попробует снова при следующем сохранении."
                : "The game could not be saved (" + detail +
                      "). It will try again at the next save.";
  }
  return {};
}

namespace {

SaveStore& store(Game& game) {
  if (!game.saves) game.saves = std::make_shared<SaveStore>(game.save_path(), false);
  return *game.saves;
}

void record_results(Game& game) {
  EventLog& log = game.world.events();
  const std::uint64_t now = log.frame();
  for (auto& r : store(game).take_results()) {
    Event e;
    e.type = "save";
    e.ok = r.ok;
    e.text = std::move(r.reason);
    // A save found done on a later frame is logged at the frame it was taken on.
    log.set_frame(r.frame);
    log.record(std::move(e));
  }
  log.set_frame(now);
}

}  // namespace

void save_game(Game& game) {
  store(game).save(game.state, game.world.frame());
  if (!store(game).background()) record_results(game);
}

void load_game(Game& game) {
  store(game).load(game.state);
}

void save_before_exit(Game& game) {
  SaveStore& s = store(game);
  s.finish();
  record_results(game);
  if (s.unsaved(game.state)) {
    s.save(game.state, game.world.frame());
    s.finish();
  }
  report_saves(game);
}

void report_saves(Game& game) {
  record_results(game);
  SaveStore& s = store(game);
  for (SaveNotice n : s.take_notices())
    game.world.dialogs().message(save_notice_text(n, s.notice_detail(n), game.state.lang));
}

}  // namespace virus
