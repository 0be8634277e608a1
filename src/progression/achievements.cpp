/*
 * Turns an award into saved state, an entity and a queued card, and draws the texts that go with
 * it. award_achievement raises a row's flag once, counts it, adds a free point, creates the notice
 * entity and pushes the row number onto look.notices. draw_notice takes cards off that queue by
 * frame count, on a clock separate from the entity's own timer. An icon's press stores 25 + n in
 * state.info, and draw_achievement_line takes the 25 off again to find the text.
 */
#include "progression/achievements.h"

#include <memory>
#include <string>

namespace virus {

namespace {
// clang-format off
constexpr std::array<Achievement, 41> kAchievements = {{
  {},
  { 1, "Kill Turkey", "Уничтожьте Турцию"},
  { 2, "Kill Russia", "Уничтожьте Россию"},
  { 3, "Kill Morocco", "Уничтожьте Морокко"},
  { 4, "Kill Germany", "Уничтожьте Германию"},
  { 5, "Kill USA", "Уничтожьте США"},
  { 6, "Kill Canada", "Уничтожьте Канаду"},
  { 7, "Kill Japan", "Уничтожьте Японию"},
  { 8, "Kill France", "Уничтожьте Францию"},
  { 9, "Kill China", "Уничтожьте Китай"},
  {10, "Kill India", "Уничтожьте Индию"},
  {11, "Win for less then 1 min", "Выйграйте за 1 минуту"},
  {12, "Win for less then 45 sec", "Выйграйте за 45 секунд"},
  {13, "Win for less then 30 sec", "Выйграйте за 30 секунд"},
  {14, "Win for less then 2 min", "Выйграйте за 2 минуты"},
  {15, "Win for less then 3 min", "Выйграйте за 3 минуты"},
  {16, "Get 200th lvl with Red Virus", "Получите красный вирус 200го уровня"},
  {17, "Get 200th lvl with Blue Virus", "Получите синий вирус 200го уровня"},
  {18, "Get 200th lvl with Purple Virus", "Получите фиолетовый вирус 200го уровня"},
  {19, "Get 200th lvl with Green Virus", "Получите зеленый вирус 200го уровня"},
  {20, "Get 200th lvl with Black Virus", "Получите черный вирус 200го уровня"},
  {21, "Kill UK", "Уничтожьте Великобританию"},
  {22, "Kill South Korea", "Уничтожьте Южную Корею"},
  {23, "Kill Brazil", "Уничтожьте Бразилию"},
  {24, "Kill Sweden", "Уничтожьте Швецию"},
  {25, "Kill UAE", "Уничтожьте ОАЭ"},
  {26, "Win with 1 damage", "Выйграйте имея 1 урона"},
  {27, "Win with 1 infections", "Выйграйте имея 1 инфекцию"},
  {28, "Win with 1 spread", "Выйграйте имея 1 спреда"},
  {29, "Win with 1 reduction", "Выйграйте имея 1 силы"},
  {30, "Win with 1 complexity", "Выйграйте имея 1 сложности"},
  {31, "Kill 5k Zombies", "Убейте 5k зомби"},
  {32, "Kill 10k Zombies", "Убейте 10k зомби"},
  {33, "Kill 15k Zombies", "Убейте 15k зомби"},
  {34, "Kill 30k Zombies", "Убейте 30k зомби"},
  {35, "Kill 60k Zombies", "Убейте 60k зомби"},
  {36, "Get 1k honor", "Получите 1к чести"},
  {37, "Get 5k honor", "Получите 5к чести"},
  {38, "Get 15k honor", "Получите 15к чести"},
  {39, "Get 30k honor", "Получите 30к чести"},
  {40, "Get 90k honor", "Получите 90к чести"},
}};
// clang-format on

// The achievements screen's text line, near the bottom of the screen.
constexpr double kAchTextX = 20;
constexpr double kAchTextY = 690;  // under the icons, clear of Back

void draw_achievement_line(Game& game, Renderer& r) {
  if (game.room() != room_ach) return;
  const GameState& s = game.state;
  // Info values 26..65 stand for rows 1..40, so icon 3 stores 28 and gives 3 here. They begin just
  // above the upgrade screens' own lines, which end at 25.
  const double n = s.info - 25;
  // The range is tested before the cast, so the cast gets only values an int can hold; a fraction
  // such as 2.5 is then turned away.
  if (!(n >= 1 && n <= kAchievementCount) || n != static_cast<int>(n)) return;
  const Achievement& a = achievement(static_cast<int>(n));
  if (s.lang == 1)
    r.draw_text(a.en, Font::f_1, colours::black, kAchTextX, kAchTextY);
  else if (s.lang == 2)
    r.draw_text(a.ru, Font::f_1ru, colours::black, kAchTextX, kAchTextY);
}
// The award card: 370 x 60, the trophy at its left, the text right of it.
constexpr double kNoticeW = 370, kNoticeH = 60;
constexpr double kNoticeTextX = 62;  // from the card's left edge
constexpr size_t kNoticeLineChars = 20;

// Counts characters by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. A Cyrillic
// letter takes two bytes, so size() would make a Russian text look nearly twice as long as it is.
size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (const char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

// The first waiting card shows for its time, then gives way to the next.
void draw_notice(Game& game, Renderer& r) {
  Presentation& look = game.look;
  const std::uint64_t now = game.world.frame();
  // Several cards may run out between two draws: 160 frames after notice_since, two are dropped
  // and the third has already used 10 of its 75 frames.
  while (!look.notices.empty() && now - look.notice_since >= kNoticeFrames) {
    look.notices.pop_front();
    // Moves on by one card's time instead of jumping to now, so each card's time starts where the
    // last one's ended. It also keeps notice_since from passing now, which matters because the
    // subtraction above is unsigned.
    look.notice_since += kNoticeFrames;
  }
  if (look.notices.empty()) return;
  const GameState& s = game.state;
  const NoticeSpot spot = notice_spot(game.room());
  const double left = spot.x - kNoticeW / 2, top = spot.y - kNoticeH / 2;
  r.draw_image(game.world.images().id("s_toast"), spot.x, spot.y, 1, 0, 1, 1);
  const Font font = s.lang == 2 ? Font::f_1ru : Font::f_1;
  const std::vector<std::string> lines = notice_lines(look.notices.front(), s.lang);
  const double line_h = 24;
  // Centres the block of lines in the card: one line starts 18 below the top, two lines start 6
  // below it.
  double y = top + (kNoticeH - line_h * static_cast<double>(lines.size())) / 2;
  for (const std::string& line : lines) {
    r.draw_text(line, font, colours::black, left + kNoticeTextX, y);
    y += line_h;
  }
  // The badge counts the cards still waiting behind the one on show.
  if (look.notices.size() > 1)
    r.draw_text("+" + std::to_string(look.notices.size() - 1), Font::f_2, colours::gray,
                left + kNoticeW - 30, top + 6);
}
}  // namespace

NoticeSpot notice_spot(Room room) {
  switch (room) {
    case room_game:
      return {261, 752};  // the free strip between Quit and the speed toggle
    case room_win:
    case room_lost:
      return {330, 752};  // over the outcome's picture, right of the way back
    case room_menu:
      return {270, 185};  // over the logo
    case room_help:
      return {250, 34};  // left of the language buttons
    case room_ach:
    case room_secret:
      return {300, 700};  // under the icons or the lab, clear of the corners
    case room_county:
      return {300, 34};  // over the DNA chance, above the cards
    default:
      return {300, 40};  // above an upgrade screen's title
  }
}

// Texts of up to 20 characters stay on one line. The range check must come first, because
// achievement() indexes the table unchecked.
std::vector<std::string> notice_lines(int n, double lang) {
  if (n < 1 || n > kAchievementCount || (lang != 1 && lang != 2)) return {};
  const std::string text(lang == 1 ? achievement(n).en : achievement(n).ru);
  if (utf8_length(text) <= kNoticeLineChars) return {text};
  // Two lines, broken at the blank nearest the middle.
  const size_t middle = text.size() / 2;
  size_t best = std::string::npos;
  // Distances are in bytes, but a blank is a single byte that never occurs inside a UTF-8 letter,
  // so no letter is cut. "Win for less then 1 min" has its middle at 11 and blanks at 3, 7, 12, 17
  // and 19; 12 wins, giving "Win for less" and "then 1 min". On a tie the earlier blank stays.
  for (size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1))
    if (best == std::string::npos ||
        (i > middle ? i - middle : middle - i) < (best > middle ? best - middle : middle - best))
      best = i;
  if (best == std::string::npos) return {text};
  return {text.substr(0, best), text.substr(best + 1)};
}

// The table's blank row 0 lets n serve directly as the index. Nothing is checked here, so callers
// must keep n within the table.
const Achievement& achievement(int n) {
  return kAchievements[static_cast<size_t>(n)];
}

void award_achievement(Game& game, int n) {
  if (n < 1 || n > kAchievementCount) return;
  GameState& s = game.state;
  double& flag = s.achivement_flag[static_cast<size_t>(n)];
  // A raised flag ends the call, so repeated awards of one row cannot add to the count or the free
  // points.
  if (flag != 0) return;
  flag = 1;
  s.achivement += 1;
  s.free += 1;
  game.world.create(kind_of<AchievementNotice>(), kNotificationX, kNotificationY);
  Presentation& look = game.look;
  // The clock starts only for a card that finds the queue empty; restarting it for a later one
  // would lengthen the card already on show.
  if (look.notices.empty()) look.notice_since = game.world.frame();
  look.notices.push_back(n);
  // Awards won while an outbreak is open in the game room are also kept in the outbreak's own
  // list, which the expiry of cards does not touch.
  if (game.room() == room_game && look.outbreak.open) look.outbreak.awards.push_back(n);
}

// With its flag back at 0, a row can be earned again and then gives another free point.
void clear_achievements(GameState& s) {
  s.achivement = 0;
  for (int i = 1; i <= kAchievementCount; ++i) s.achivement_flag[static_cast<size_t>(i)] = 0;
}

void AchievementNotice::on_create() {
  alpha = 0.75;
  set_depth(-2000);
  world().audio().play("sound_bonus");
  // Slot 0 is the only timer set, so on_timer can destroy the entity without looking at the slot.
  set_timer(0, 150);
}

void AchievementNotice::on_timer(int) {
  destroy();
}

void AchievementNotice::on_step() {
  // Shown whatever the effects setting says.
  world().effect({EffectKind::spark, EffectSize::large, colours::yellow, EffectLayer::below, x, y});
}

// Read afresh on each step, so the icon follows an award or a clearing without being told.
void AchievementIcon::on_step() {
  alpha = gs().achivement_flag[static_cast<size_t>(n_)] == 1 ? 1 : 0.25;
}

void AchievementIcon::on_press() {
  gs().info = 25 + n_;
}

void install_achievements(Game& game) {
  auto& kinds = KindRegistry::instance();
  kinds.add<AchievementNotice>("o_new_ach", "s_new_ach");
  for (int n = 1; n <= kAchievementCount; ++n) {
    const std::string name = "o_ach_" + std::to_string(n);
    // n is captured by value, because the factory outlives this turn of the loop.
    kinds.add(
        name, [n] { return std::make_unique<AchievementIcon>(n); }, "s_ach_" + std::to_string(n));
  }
  game.hooks.drawers.push_back(draw_achievement_line);
  game.hooks.overlays.push_back(draw_notice);
}

}  // namespace virus
