/*
 * Shows how an outbreak ended, and places the mascots and banners that other screens share with
 * the outcome. ResultBanner picks its image by room on each step, while four drawer hooks add the
 * mascots, the medal beside the menu's achievement count, the summary card and the continue
 * button. Each drawer tests the room itself, so all four can stay installed on every screen. The
 * summary compares the current state with the starting values kept in the outbreak record, so it
 * needs that record to be open and the state still to hold the outbreak's results.
 */
#include "screens/results.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "core/countries.h"
#include "outbreak/agents.h"
#include "screens/menu.h"

namespace virus {

namespace {
// One row per room that has a banner; a new titled screen needs a row here as well as the entity
// in its layout.
struct Banner {
  Room room;
  const char* en;
  const char* ru;
};

constexpr Banner kBanners[] = {
    {room_win, "s_win_en", "s_win_ru"},
    {room_lost, "s_lost_en", "s_lost_ru"},
    {room_lvl_15, "s_title_climate_en", "s_title_climate_ru"},
    {room_lvl_30, "s_title_colour_en", "s_title_colour_ru"},
    {room_lvl_60, "s_title_nation_en", "s_title_nation_ru"},
    {room_lvl_180, "s_title_type_en", "s_title_type_ru"},
};

bool outcome(Room room) {
  return room == room_win || room == room_lost;
}

// Gives the first entity of the kind in the current world; the callers test for null before using
// it, since a layout may lack the kind.
Entity* first_of(World& w, const char* kind) {
  return w.nth(KindRegistry::instance().find(kind), 0);
}

// ---------------------------------------------------------------- mascots
// Pictures whose virus is drawn apart, in the virus's display colour, so that the menu and the
// outcome show the player's own virus. `home` is the colour the picture had before.
struct Mascot {
  Room room;
  const char* kind;
  const char* image;  // followed by the colour
  double dx, dy;      // from the entity's centre
  int home;
};
// The offsets are added to the entity's position: with the logo at (250, 183), the winking mascot
// is drawn at (132, 184). They belong to the picture's artwork, so moving the entity needs no
// change here.
constexpr Mascot kMascots[] = {
    {room_menu, "o_logo", "s_mascot_wink_", -118, 1, 4},
    {room_win, "o_result", "s_mascot_cheer_", 0, 39, 4},
    {room_win, "o_win_scene", "s_mascot_jump_", 0, 0, 4},
    {room_lost, "o_result", "s_mascot_sad_", -60, 39, 1},
    {room_lost, "o_lost_scene", "s_mascot_cry_", -100, 30, 3},
};

std::string mascot_image(const Mascot& m, const GameState& s) {
  const double d = display_colour(s);
  // Only the exact values 1 to 5 have images, so anything else falls back to the picture's home
  // colour. On the menu, colour 2 gives s_mascot_wink_2 and colour 0 gives s_mascot_wink_4.
  const int colour = d == 1 || d == 2 || d == 3 || d == 4 || d == 5 ? static_cast<int>(d) : m.home;
  return m.image + std::to_string(colour);
}

void draw_mascots(Game& game, Renderer& r) {
  const Room room = game.room();
  for (const Mascot& m : kMascots) {
    if (m.room != room) continue;
    const Entity* e = first_of(game.world, m.kind);
    // The mascot follows its picture: it is skipped while the picture is hidden and drawn with the
    // same alpha.
    if (!e || !e->visible) continue;
    r.draw_image(game.world.images().id(mascot_image(m, game.state)), e->x + m.dx, e->y + m.dy,
                 e->alpha, 0, 1, 1);
  }
}

// The menu's blue count beside the level counts achievements: a medal after it says so.
void draw_achievement_count_icon(Game& game, Renderer& r) {
  const GameState& s = game.state;
  if (game.room() != room_menu || !(s.achivement > 0)) return;
  using namespace menu;
  // Must match what draw_menu writes, character for character, since only its length is used. For
  // level 42 and 3 achievements, "[42] +3" has 7 characters, so the medal is centred at 86 + 13 *
  // 7 + 14 = 191.
  const std::string drawn = "[" + number_text(s.lvl) + "] +" + number_text(s.achivement);
  r.draw_image(game.world.images().id("s_ach_count"),
               kLevelX + kCharWidth * static_cast<double>(drawn.size()) + 14,
               kLevelY + kTextHalfHeight, 1, 0, 1, 1);
}

// ---------------------------------------------------------------- the way back
// On an outcome the control that leads to the menu is a step forward, not the door that
// closes the game: the continue button is laid over it, pressed in while it is held.
void draw_continue(Game& game, Renderer& r) {
  if (!outcome(game.room())) return;
  World& w = game.world;
  const Entity* back = first_of(w, "o_quit");
  if (!back || !back->visible) return;
  // The button looks pressed only while the held pointer is over the entity itself; sliding off
  // restores the full size. This is drawing only, and the press is still handled by the o_quit
  // entity.
  const bool held = w.input().held && back->contains(w.input().x, w.input().y);
  const double k = held ? 0.92 : 1;
  r.draw_image(w.images().id("s_continue"), back->x, back->y + (held ? 2 : 0), 1, 0, k, k);
}

// ---------------------------------------------------------------- summary
struct Words {
  const char* en;
  const char* ru;
};
// The words that are followed by a value end in a blank, because the value is appended directly;
// those that stand alone have none.
constexpr Words kTime{"Time ", "Время "};
constexpr Words kKills{"Kills ", "Убито "};
constexpr Words kDead{"Dead ", "Мертвых "};
constexpr Words kLevels{"Levels ", "Уровни "};
constexpr Words kPoints{"DNA points ", "Очки ДНК "};
constexpr Words kAwards{"Achievements ", "Достижения "};
constexpr Words kNoAwards{"No new achievements", "Новых достижений нет"};
constexpr Words kVaccine{"Vaccine", "Вакцина"};
constexpr Words kDeadShare{"Dead", "Мертвые"};

std::string signed_text(double v) {
  // Zero gets no sign, and a negative number brings its own from number_text.
  return (v > 0 ? "+" : "") + number_text(v);
}

// One series of the plot, as strokes between its samples.
void draw_series(Renderer& r, World& w, const std::vector<OutbreakSample>& samples,
                 double OutbreakSample::*field, const char* image) {
  using namespace summary;
  const ImageId stroke = w.images().id(image);
  // The stroke image is stretched to the length needed, so its own width is the divisor for the
  // scale; a width of zero would make that division meaningless.
  const double unit = w.images().size(stroke).w;
  if (unit <= 0) return;
  const double left = kX - kW / 2 + kPlotX, top = kY - kH / 2 + kPlotY;
  auto point = [&](size_t i) {
    // Samples are spread evenly by their index, not by a time of their own: with 5 samples, the
    // third lies at half the width. A single sample is centred, which also avoids dividing by size
    // - 1 = 0.
    const double v = std::clamp(samples[i].*field, 0.0, 100.0);
    const double px = samples.size() == 1 ? left + kPlotW / 2
                                          : left + kPlotW * static_cast<double>(i) /
                                                       static_cast<double>(samples.size() - 1);
    // A little inside the frame, so that a series at 0 or 100 stays clear of its border.
    constexpr double inset = 3;
    // Screen y grows downward, so the share is inverted: 100 lands 3 px below the top edge and 0
    // lands 3 px above the bottom one.
    return std::pair{px, top + inset + (kPlotH - 2 * inset) * (1 - v / 100)};
  };
  // One sample makes no line, so it is drawn as a dot. With no samples, neither this branch nor
  // the loop draws anything.
  if (samples.size() == 1) {
    const auto [x, y] = point(0);
    r.draw_image(stroke, x, y, 1, 0, 1, 1);
    return;
  }
  for (size_t i = 1; i < samples.size(); ++i) {
    const auto [x0, y0] = point(i - 1);
    const auto [x1, y1] = point(i);
    const double len = std::hypot(x1 - x0, y1 - y0);
    // The minus makes a stroke that rises on the screen have a positive angle: from (0, 0) to (30,
    // -40) the length is 50 and the angle about 53 degrees.
    const double angle = -std::atan2(y1 - y0, x1 - x0) * 180 / std::numbers::pi;
    // The stroke is centred between its two points and made 2 px longer than their distance, so
    // neighbouring strokes overlap at the joints. Both scales divide by the image's width, so the
    // thickness of 3 px relies on a square image.
    r.draw_image(stroke, (x0 + x1) / 2, (y0 + y1) / 2, 1, angle, (len + 2) / unit, 3 / unit);
  }
}

void draw_summary(Game& game, Renderer& r) {
  if (!outcome(game.room())) return;
  const GameState& s = game.state;
  const OutbreakRecord& rec = game.look.outbreak;
  // Without an open record there are no starting values to subtract, and the words exist only in
  // languages 1 and 2; in either case the card is left out whole.
  if (!rec.open || (s.lang != 1 && s.lang != 2)) return;
  World& w = game.world;
  const bool ru = s.lang == 2;
  const Font font = ru ? Font::f_1ru : Font::f_1;
  auto say = [ru](const Words& words) { return std::string(ru ? words.ru : words.en); };
  using namespace summary;
  const double left = kX - kW / 2, top = kY - kH / 2;

  r.draw_image(w.images().id("s_summary"), kX, kY, 1, 0, 1, 1);
  r.draw_text(summary_title(rec.county, ru), font, colours::black, left + 24, top + 14);

  const double col_1 = left + 24, col_2 = left + 284;
  const double row_1 = top + 54, row_h = 32;
  r.draw_text(say(kTime) + summary_time(rec.time_2, rec.time), font, colours::black, col_1, row_1);
  // The state keeps a running total, so this outbreak's share is the difference: 1200 at the start
  // and 1500 now give 300. Levels and points below work the same way, but with a sign.
  r.draw_text(say(kKills) + number_text(s.kill - rec.kill_at_start), font, colours::black, col_1,
              row_1 + row_h);
  r.draw_text(say(kDead) + number_text(rec.dead_share) + "%", font, colours::red, col_1,
              row_1 + 2 * row_h);
  r.draw_text(say(kLevels) + signed_text(s.lvl - rec.lvl_at_start), font, colours::black, col_2,
              row_1);
  r.draw_text(say(kPoints) + signed_text(s.free - rec.free_at_start), font, colours::green, col_2,
              row_1 + row_h);
  r.draw_text(say(kAwards) + std::to_string(rec.awards.size()), font, colours::blue, col_2,
              row_1 + 2 * row_h);

  // The achievements of this outbreak, as small icons in one row.
  const double icons_y = top + 168;
  if (rec.awards.empty()) {
    r.draw_text(say(kNoAwards), font, colours::gray, col_1, icons_y - 12);
  } else {
    // At most 11 icons fit, 44 px apart, and the rest become a number in the twelfth place: 14
    // awards show 11 icons and "+3".
    constexpr size_t kRow = 11;
    for (size_t i = 0; i < rec.awards.size() && i < kRow; ++i)
      r.draw_image(w.images().id("s_ach_" + std::to_string(rec.awards[i])),
                   col_1 + 18 + 44 * static_cast<double>(i), icons_y, 1, 0, 0.55, 0.55);
    if (rec.awards.size() > kRow)
      r.draw_text("+" + std::to_string(rec.awards.size() - kRow), font, colours::blue,
                  col_1 + 18 + 44 * kRow - 16, icons_y - 12);
  }

  // The plot: its legend above it, the scale at its left, the clock under it.
  const double key_y = top + kPlotY - 26;
  r.draw_image(w.images().id("s_key_vaccine"), left + kPlotX + 10, key_y + 10, 1, 0, 1, 1);
  r.draw_text(say(kVaccine), font, colours::black, left + kPlotX + 24, key_y - 2);
  r.draw_image(w.images().id("s_key_dead"), left + kPlotX + 230, key_y + 10, 1, 0, 1, 1);
  r.draw_text(say(kDeadShare), font, colours::black, left + kPlotX + 244, key_y - 2);
  r.draw_text("100%", Font::f_2, colours::gray, left + 16, top + kPlotY - 6);
  r.draw_text("0%", Font::f_2, colours::gray, left + 30, top + kPlotY + kPlotH - 10);
  r.draw_text("0:00", Font::f_2, colours::gray, left + kPlotX, top + kPlotY + kPlotH + 4);
  r.draw_text(summary_time(rec.time_2, rec.time), Font::f_2, colours::gray,
              left + kPlotX + kPlotW - 30, top + kPlotY + kPlotH + 4);
  // The dead series is drawn first, so the vaccine line lies on top where the two cross.
  draw_series(r, w, rec.samples, &OutbreakSample::dead, "s_plot_dead");
  draw_series(r, w, rec.samples, &OutbreakSample::vaccine, "s_plot_vaccine");
}
}  // namespace

std::string summary_time(double minutes, double seconds) {
  // Rounding comes before the padding test, so 7.4 seconds after 3 minutes reads "3:07".
  const long sec = std::lround(seconds);
  return number_text(minutes) + (sec < 10 ? ":0" : ":") + std::to_string(sec);
}

std::string summary_title(double county, bool ru) {
  const Country* c = find_country(county);
  // A number that matches no country still gets a title, only without a name.
  if (!c) return ru ? "Эпидемия" : "Outbreak";
  return ru ? "Атака на " + std::string(c->name_ru) : "Outbreak in " + std::string(c->name);
}

void ResultBanner::on_step() {
  const Banner* b = nullptr;
  for (const Banner& k : kBanners)
    if (k.room == room()) b = &k;
  if (!b) return;  // a screen without a banner shows none
  // Any language but the two keeps the image; one that has none yet starts in English.
  const double lang = gs().lang;
  if (lang != 1 && lang != 2 && image() == kNoImage)
    set_image(b->en);
  else
    set_language_image(b->en, b->ru);
}

// Uses the same table and naming as draw_mascots, but does not check that the pictures exist or
// are visible. A room without mascots gives an empty list; the win screen gives two names.
std::vector<std::string> mascot_images(Game& game) {
  std::vector<std::string> out;
  for (const Mascot& m : kMascots)
    if (m.room == game.room()) out.push_back(mascot_image(m, game.state));
  return out;
}

void install_results(Game& game) {
  auto& kinds = KindRegistry::instance();
  kinds.add<ResultBanner>("o_result");
  // The same class serves both kinds because on_step chooses by room, not by kind; no image is
  // given here, so the first step supplies it.
  kinds.add("o_title", [] { return std::make_unique<ResultBanner>(); });
  game.hooks.drawers.push_back(draw_mascots);
  game.hooks.drawers.push_back(draw_achievement_count_icon);
  game.hooks.drawers.push_back(draw_summary);
  game.hooks.drawers.push_back(draw_continue);
}

}  // namespace virus
