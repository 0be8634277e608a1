/*
 * Carries saves between the game and its save port and tells the player how they went. Saving
 * hands over the state at once, but the result may come on a later frame, so record_results
 * collects whatever has finished and writes it to the event log. report_saves does the same and
 * then shows the waiting notices as dialogs, worded in the player's language.
 */
#include "core/save_file.h"

#include "core/game.h"

namespace virus {

namespace {

// The detail's lines, as many as asked for (missing ones empty).
std::vector<std::string> detail_lines(const std::string& detail, std::size_t n) {
  // Always returns n entries, so callers may index them without a check. "a\n\nb" with n = 3 gives
  // "a", an empty string and "b".
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Without a further line break find returns npos, and min turns that into the end of the text.
    const std::size_t nl = std::min(detail.find('\n', at), detail.size());
    out.push_back(at < detail.size() ? detail.substr(at, nl - at) : std::string());
    // After the last line this lies past the end; the size test above then yields empty strings
    // for the remaining entries.
    at = nl + 1;
  }
  return out;
}

std::string restored_text(const std::string& detail, bool ru) {
  // The lines are, in order, the fields restored, the fields lost and the name of the kept file.
  // An empty one drops its sentence.
  const auto d = detail_lines(detail, 3);
  std::string out = ru ? "save.ini был повреждён." : "save.ini was damaged.";
  if (!d[0].empty())
    out += ru ? " Из предыдущего сохранения (save.ini.bak) восстановлено: " + d[0] + "."
              : " Restored from the previous save (save.ini.bak): " + d[0] + ".";
  if (!d[1].empty())
    out += ru ? " Не удалось прочитать, начинается с 0: " + d[1] + "."
              : " Could not be read and start from 0: " + d[1] + ".";
  if (!d[2].empty())
    out += ru ? " Повреждённый файл сохранён как " + d[2] + "."
              : " The damaged file is kept as " + d[2] + ".";
  return out;
}

}  // namespace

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
    case SaveNotice::restored:
      return restored_text(detail, ru);
    case SaveNotice::not_saving:
      return ru ? "Эта игра уже запущена с тем же сохранением. Эта копия играет без сохранения: "
                  "закройте её и другую копию, затем запустите игру снова, чтобы сохранять."
                : "The game is already running with this save in another window. This copy "
                  "plays without saving: close both and start the game again to keep your "
                  "progress.";
    case SaveNotice::taken_over:
      return ru ? "Другая копия игры забрала сохранение себе. Эта копия больше не сохраняет; "
                  "игра продолжается в другой копии."
                : "Another copy of the game took over this save. This copy saves no more; "
                  "carry on in the other one.";
  }
  // Reached only when n is none of the listed notices.
  return {};
}

namespace {

SavePort& store(Game& game) {
  return *game.saves;
}

void record_results(Game& game) {
  EventLog& log = game.world.events();
  // The log's frame is moved for each result below, so the current one is kept here and put back
  // at the end; otherwise later events would carry an old save's frame.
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
  // A store that writes on the frame has its result now; a background one when it is done.
  record_results(game);
}

void load_game(Game& game) {
  store(game).load(game.state);
}

void save_before_exit(Game& game) {
  SavePort& s = store(game);
  // Saves still under way must end first, since unsaved compares the state with the last save and
  // also looks at whether it failed. A failed or outdated save gets one more try, and the second
  // finish waits for that one.
  s.finish();
  record_results(game);
  if (s.unsaved(game.state)) {
    s.save(game.state, game.world.frame());
    s.finish();
  }
  // Also collects the result of the extra save, which has not been logged yet.
  report_saves(game);
}

void report_saves(Game& game) {
  record_results(game);
  SavePort& s = store(game);
  // The language is read when the notice is shown, so one raised during loading uses the loaded
  // setting.
  for (SaveNotice n : s.take_notices())
    game.world.dialogs().message(save_notice_text(n, s.notice_detail(n), game.state.lang));
}

}  // namespace virus
