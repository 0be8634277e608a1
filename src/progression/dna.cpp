#include "progression/dna.h"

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
}  // namespace

void DnaPickup::on_press() {
  level_step(game());
  // The ring and sound come before the milestones; the handler runs on after the destruction.
  destroy();
  milestones(gs());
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
