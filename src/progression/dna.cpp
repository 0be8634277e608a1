#include "progression/dna.h"

#include <algorithm>

#include "core/achievement_rows.h"
#include "progression/achievements.h"

namespace virus {

namespace {
// Milestone levels, in the order they are tested, and the upgrade flag each one raises.
struct Milestone {
  double level;
  int flag;
};
constexpr Milestone kMilestones[] = {{90, 3}, {30, 1}, {60, 2}, {180, 4}};

// The level-200 achievement of the current colour; a colour outside 1..5 has none.
void award_colour_row(Game& game) {
  const double c = game.state.c;
  if (c >= 1 && c <= 5 && c == static_cast<int>(c))
    award_achievement(game, achievement_row::level_200(static_cast<int>(c)));
}

void level_step(Game& game) {
  GameState& s = game.state;
  s.lvl += 1;
  s.free += 1;
  if (s.lvl > kMaxLevel) {
    // At the cap a pickup gives nothing.
    s.lvl = kMaxLevel;
    s.free -= 1;
  }
  if (s.lvl == kMaxLevel) award_colour_row(game);
}

void milestones(GameState& s) {
  // None of 91, 31, 61, 181 is another milestone, so at most one holds.
  for (const Milestone& m : kMilestones) {
    if (s.lvl == m.level) {
      s.lvl += 1;
      s.free += 1;
      s.virus_up[static_cast<size_t>(m.flag)] = 1;
    }
  }
}
// Shows what a pickup gave where it lay; pickups taken together add up in one text.
void show_gain(Game& game, double x, double y, double levels) {
  auto& floating = game.look.floating;
  const std::uint64_t now = game.world.frame();
  FloatingText* text = nullptr;
  for (FloatingText& f : floating)
    if (f.born == now && f.x == x && f.y == y) text = &f;
  if (!text) text = &floating.emplace_back(FloatingText{{}, {}, x, y, now, 0});
  text->amount += levels;
  text->en = level_gain_text(text->amount, false);
  text->ru = level_gain_text(text->amount, true);
}
}  // namespace

std::string level_gain_text(double levels, bool ru) {
  if (levels <= 0) return ru ? "Макс. уровень" : "Max level";
  const long n = static_cast<long>(levels);
  const std::string number = "+" + std::to_string(n) + " ";
  if (!ru) return number + (n == 1 ? "level" : "levels");
  const long tens = n % 100, ones = n % 10;
  if (ones == 1 && tens != 11) return number + "уровень";
  if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return number + "уровня";
  return number + "уровней";
}

void draw_floating_texts(Game& game, Renderer& r) {
  auto& floating = game.look.floating;
  const std::uint64_t now = game.world.frame();
  std::erase_if(floating, [now](const FloatingText& f) { return now - f.born >= kFloatFrames; });
  const bool ru = game.state.lang == 2;
  if (!ru && game.state.lang != 1) return;
  for (const FloatingText& f : floating) {
    const double rise = 40.0 * static_cast<double>(now - f.born) / kFloatFrames;
    const double x = std::clamp(f.x - 40, 4.0, kScreenWidth - 130.0), y = f.y - 40 - rise;
    // Yellow over a dark shadow reads over the crowd and over every backdrop.
    const Font font = ru ? Font::f_1ru : Font::f_1;
    r.draw_text(ru ? f.ru : f.en, font, colours::black, x + 2, y + 2);
    r.draw_text(ru ? f.ru : f.en, font, colours::yellow, x, y);
  }
}

void DnaPickup::on_press() {
  const double before = gs().lvl;
  level_step(game());
  // The ring and sound come before the milestones; the handler runs on after the destruction.
  destroy();
  milestones(gs());
  show_gain(game(), x, y, gs().lvl - before);
}

void DnaPickup::on_destroy() {
  world().effect({EffectKind::ring, EffectSize::small, colours::yellow, EffectLayer::above, x, y});
  world().audio().play("sound_bonus");
}

void SuperDnaPickup::on_press() {
  GameState& s = gs();
  s.free += 1;
  s.honor += 1000;
  destroy();
}

void SuperDnaPickup::on_destroy() {
  world().effect({EffectKind::ring, EffectSize::large, colours::purple, EffectLayer::above, x, y});
  world().audio().play("sound_bonus");
}

}  // namespace virus
