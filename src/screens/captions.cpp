/*
 * Supplies short texts in English or Russian and draws the one that suits the current screen.
 * install_captions adds draw_captions to the game's drawers; on each call it picks the text from
 * the room and `lang`, and an empty text means nothing is drawn. Widths are estimated from the
 * number of characters, which is enough to centre a line.
 */
#include "screens/captions.h"

#include <algorithm>

namespace virus {

namespace {
struct Caption {
  Room room;
  std::string_view en, ru;
};
constexpr Caption kUpgradeCaptions[] = {
    {room_lvl_15, "Pick the climate your virus thrives in", "Выберите климат, где вирус сильнее"},
    {room_lvl_30, "Pick a colour: each gives its own power", "Выберите цвет: у каждого своя сила"},
    {room_lvl_60, "Pick the people your virus hits hardest", "Выберите народ, по которому бить"},
    {room_lvl_180, "Pick a stat to get +15 points", "Выберите навык: он получит +15"},
};

// Only language 2 takes the Russian font; every other value falls back to the plain one.
Font font_of(double lang) {
  return lang == 2 ? Font::f_1ru : Font::f_1;
}

void draw_captions(Game& game, Renderer& r) {
  const GameState& s = game.state;
  if (game.room() == room_ach) {
    const std::string title = achievements_caption(s);
    if (!title.empty())
      r.draw_text(title, font_of(s.lang), colours::black, captions::kAchTitleX,
                  captions::kAchTitleY);
    // The achievements title has a fixed place and is not centred, so this screen is finished
    // here.
    return;
  }
  const std::string_view line = upgrade_caption(game.room(), s.lang);
  if (!line.empty())
    r.draw_text(line, font_of(s.lang), colours::black, centred_x(line, font_of(s.lang)),
                captions::kUpgradeLineY);
}
}  // namespace

std::string achievements_caption(const GameState& s) {
  const std::string count = number_text(s.achivement) + " / 40";
  if (s.lang == 1) return "Achievements " + count;
  if (s.lang == 2) return "Достижения " + count;
  return {};
}

std::string_view upgrade_caption(Room room, double lang) {
  // A known room with a language other than 1 or 2 gives an empty view, just as an unknown room
  // does.
  for (const Caption& c : kUpgradeCaptions)
    if (c.room == room) return lang == 1 ? c.en : lang == 2 ? c.ru : std::string_view{};
  return {};
}

double text_width(std::string_view text, Font font) {
  // Count code points, not bytes, so Cyrillic measures like Latin.
  const auto glyphs = std::count_if(text.begin(), text.end(), [](char ch) {
    // In UTF-8 every byte after the first of a character has the form 10xxxxxx. Skipping those
    // makes "Да" count as 2, not 4.
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  });
  // Each character is taken as 0.56 of the font's pixel size, so 10 characters at 20 pixels come
  // to 112.
  return static_cast<double>(glyphs) * font_pixel_size(font) * 0.56;
}

double centred_x(std::string_view text, Font font) {
  // A line wider than the screen less 8 pixels starts at 4, so its beginning stays visible and any
  // excess runs off the right.
  return std::max(4.0, (kScreenWidth - text_width(text, font)) / 2);
}

QuestionWording reset_wording(ResetQuestion question, double lang) {
  // Unlike the captions, this never comes back empty: a player about to lose progress gets a
  // warning and answers in any language setting.
  const bool ru = lang == 2;
  QuestionWording w;
  if (question == ResetQuestion::all_dna)
    w.detail = ru ? "Уровень, навыки, улучшения и очищенные страны будут потеряны."
                  : "Your level, stats, upgrades and cleared countries will be lost.";
  else
    w.detail = ru ? "Все страны снова заселятся, счёт очищенных стран обнулится."
                  : "Every country fills up again and cleared countries count from 0.";
  w.yes = ru ? "Да" : "Yes";
  w.no = ru ? "Нет" : "No";
  return w;
}

void install_captions(Game& game) {
  // Each call appends another drawer, so a second call for the same game would draw the captions
  // twice.
  game.hooks.drawers.push_back(draw_captions);
}

}  // namespace virus
