#include "outbreak/hud.h"

#include <cmath>

#include "outbreak/corpse.h"
#include "outbreak/human.h"

namespace virus {

double dead_share(int corpses) {
  return std::round(corpses / kCrowdSize * 100);
}

std::string clock_text(double minutes, double seconds) {
  return number_text(minutes) + "." + number_text(seconds);
}

void draw_hud(Game& game, Renderer& r) {
  if (game.room() != room_game) return;
  const GameState& s = game.state;
  World& w = game.world;
  using namespace hud;

  r.draw_text(number_text(s.toxic), Font::f_1, colours::black, kToxicX, kRowY);
  r.draw_text(number_text(std::round(s.antidote)) + "%", Font::f_1,
              s.antidote < 90 ? colours::black : colours::red, kVaccineX, kRowY);
  const double share = dead_share(w.count<Corpse>());
  r.draw_text(number_text(share) + "%", Font::f_1, colours::black, kDeadX, kRowY);

  const std::string clock = clock_text(s.time_2, s.time);
  if (s.show_fps == 0) {
    r.draw_text(clock, Font::f_1, colours::black, kClockX, kRowY);
  } else if (s.show_fps == 1) {
    r.draw_text(clock, Font::f_2, colours::black, kClockX, kClockHighY);
    r.draw_text("fps " + number_text(std::round(w.measured_frame_rate())), Font::f_2,
                colours::green, kClockX, kFpsY);
  }

  r.draw_bar({s.antidote, 0, kVaccineBarY, kScreenWidth, kBarH, colours::white, colours::black,
              colours::blue});
  r.draw_bar(
      {share, 0, kDeadBarY, kScreenWidth, kBarH, colours::white, colours::black, colours::red});

  const bool every = s.show_hp == 0 && w.count<Human>() <= kFewHumans;
  const bool hurt_only = s.show_hp == 1;
  if (!every && !hurt_only) return;
  w.for_each(kind_of<Human>(), [&](Entity& e) {
    const auto& h = static_cast<const Human&>(e);
    if (hurt_only && !(h.hp < h.hp_max)) return;
    const double amount = h.hp_max > 0 ? h.hp / h.hp_max * 100 : 0;
    r.draw_bar({amount, h.x - kHealthW / 2, h.y + h.height() / 2 + kHealthGap, kHealthW, kHealthH,
                colours::white, colours::red, colours::green});
  });
}

}  // namespace virus
