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

  // The read-outs change a few times a second at most; their texts are kept until they do.
  // Kept per process: a text depends only on the numbers it shows, whichever game draws it.
  static NumbersText<1> toxic, vaccine, dead, fps;
  static NumbersText<2> clock;

  r.draw_text(toxic.get({s.toxic}, [&] { return number_text(s.toxic); }), Font::f_1, colours::black,
              kToxicX, kRowY);
  const double vaccine_shown = std::round(s.antidote);
  r.draw_text(vaccine.get({vaccine_shown}, [&] { return number_text(vaccine_shown) + "%"; }),
              Font::f_1, s.antidote < 90 ? colours::black : colours::red, kVaccineX, kRowY);
  const double share = dead_share(w.count<Corpse>());
  r.draw_text(dead.get({share}, [&] { return number_text(share) + "%"; }), Font::f_1,
              colours::black, kDeadX, kRowY);

  const std::string& clock_shown =
      clock.get({s.time_2, s.time}, [&] { return clock_text(s.time_2, s.time); });
  if (s.show_fps == 0) {
    r.draw_text(clock_shown, Font::f_1, colours::black, kClockX, kRowY);
  } else if (s.show_fps == 1) {
    r.draw_text(clock_shown, Font::f_2, colours::black, kClockX, kClockHighY);
    const double rate = std::round(w.measured_frame_rate());
    r.draw_text(fps.get({rate}, [&] { return "fps " + number_text(rate); }), Font::f_2,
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
