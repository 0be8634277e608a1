/*
 * Draws the outbreak screen's read-outs from the game state and the counts of corpses and humans:
 * a row of numbers, two full-width bars, passing cues and the humans' health bars. On other
 * screens draw_hud returns at once, and the helpers rely on that check. Texts go through caches
 * keyed by numbers, so a key must hold everything its text depends on.
 */
#include "outbreak/hud.h"

#include <cmath>

#include "outbreak/corpse.h"
#include "outbreak/human.h"
#include "outbreak/record.h"
#include "outbreak/scenery.h"

namespace virus {

// Rounded to a whole percent, so the number and the bar drawn from it move in the same steps.
double dead_share(int corpses) {
  return std::round(corpses / kCrowdSize * 100);
}

std::string clock_text(double minutes, double seconds) {
  return number_text(minutes) + "." + number_text(seconds);
}

namespace {
using namespace hud;

double clamp_share(double v) {
  return v < 0 ? 0 : v > 100 ? 100 : v;
}

// The share of the vaccine bar that the last minute added glows and fades, with its size
// written under the bar's end.
void draw_vaccine_jump(Game& game, Renderer& r) {
  const VaccineJump& jump = game.look.jump;
  const std::uint64_t now = game.world.frame();
  // A jump.at of 0 means there is no jump to show; otherwise the cue lasts kJumpCueFrames frames
  // from jump.at.
  if (jump.at == 0 || now - jump.at >= kJumpCueFrames) return;
  // Only the glow is clamped to the bar: a jump from 95 to 125 lights the part from 95 to 100,
  // while the text below still says 30.
  const double from = clamp_share(jump.from) / 100 * kScreenWidth;
  const double to = clamp_share(jump.to) / 100 * kScreenWidth;
  const double age = static_cast<double>(now - jump.at) / kJumpCueFrames;
  // A jump that starts at 100 or above has no width left on the bar, so only its text is drawn.
  if (to > from) {
    const ImageId flash = game.world.images().id("s_jump_flash");
    const double size = game.world.images().size(flash).w;
    // Opacity falls from 1 towards 0.2, being 0.6 halfway, and then the cue ends. The image's
    // width serves as the divisor for both scales, so the image is taken to be square.
    r.draw_image(flash, (from + to) / 2, kVaccineBarY + kBarH / 2, 1 - age * 0.8, 0,
                 (to - from) / size, (kBarH + 6) / size);
  }
  // The text follows the end of the glow, 30 to its left, but is held at 10 near the left edge and
  // at kScreenWidth - 70 near the right.
  const double text_x = to < 70 ? 10 : to > kScreenWidth - 70 ? kScreenWidth - 70 : to - 30;
  r.draw_text("+" + number_text(jump.to - jump.from) + "%", Font::f_1, colours::red, text_x,
              kVaccineBarY + kBarH + 4);
}

// Beside the speed toggle: the speed it has set and the frame rate that means.
void draw_speed(Game& game, Renderer& r) {
  World& w = game.world;
  const Entity* toggle = w.nth(kind_of<SpeedToggle>(), 0);
  if (!toggle) return;
  const double rate = w.frame_rate();
  const bool fast = rate > 30;
  const double x = toggle->x + kSpeedBadgeDx, y = toggle->y;
  r.draw_image(w.images().id(fast ? "s_speed_2x" : "s_speed_1x"), x, y, 1, 0, 1, 1);
  // The badge shows the rate as a multiple of 30, so a rate of 60 reads 2x.
  static NumbersText<1> speed;
  static NumbersText<2> rate_text;
  r.draw_text(speed.get({rate}, [&] { return number_text(rate / 30) + "x"; }), Font::f_1,
              colours::black, x - 38, y - 13);
  const double lang = game.state.lang;
  // The language is part of the key: without it, a switch of language at an unchanged rate would
  // keep the old suffix.
  r.draw_text(rate_text.get({rate, lang},
                            [&] { return number_text(rate) + (lang == 2 ? " к/с" : " fps"); }),
              Font::f_2, colours::black, x - 2, y - 8);
}

// Over the crowd: the outbreak can only be lost now.
void draw_stalled(Game& game, Renderer& r) {
  const GameState& s = game.state;
  if (s.lang != 1 && s.lang != 2) return;
  r.draw_image(game.world.images().id("s_stall"), kStallX, kStallY, 0.95, 0, 1, 1);
  const bool ru = s.lang == 2;
  const Font font = ru ? Font::f_1ru : Font::f_1;
  r.draw_text(ru ? "Заражений больше не будет:" : "No infections are left:", font, colours::black,
              kStallX - 175, kStallY - 28);
  r.draw_text(ru ? "вакцина победит." : "the vaccine will win.", font, colours::red, kStallX - 175,
              kStallY + 2);
}

}  // namespace

void draw_hud(Game& game, Renderer& r) {
  if (game.room() != room_game) return;
  const GameState& s = game.state;
  World& w = game.world;
  using namespace hud;

  // The read-outs change a few times a second at most; their texts are kept until they do.
  // Kept per process: a text depends only on the numbers it shows, whichever game draws it.
  static NumbersText<1> toxic, vaccine, dead, fps;
  static NumbersText<2> clock;

  // Read at a glance in the middle of play: drawn larger than the fonts' other texts.
  constexpr TextSize big = TextSize::large;
  r.draw_text(toxic.get({s.toxic}, [&] { return number_text(s.toxic); }), Font::f_1, colours::black,
              kToxicX, kRowY, big);
  // Rounding before the lookup keeps the cached text through the small steps of the drain. The
  // colour below tests the unrounded value.
  const double vaccine_shown = std::round(s.antidote);
  r.draw_text(vaccine.get({vaccine_shown}, [&] { return number_text(vaccine_shown) + "%"; }),
              Font::f_1, s.antidote < 90 ? colours::black : colours::red, kVaccineX, kRowY, big);
  const double share = dead_share(w.count<Corpse>());
  r.draw_text(dead.get({share}, [&] { return number_text(share) + "%"; }), Font::f_1,
              colours::black, kDeadX, kRowY, big);

  const std::string& clock_shown =
      clock.get({s.time_2, s.time}, [&] { return clock_text(s.time_2, s.time); });
  // At 0 the clock stands alone on the row; at 1 it moves up in the smaller font to make room for
  // the frame rate. Any other value draws neither.
  if (s.show_fps == 0) {
    r.draw_text(clock_shown, Font::f_1, colours::black, kClockX, kRowY, big);
  } else if (s.show_fps == 1) {
    r.draw_text(clock_shown, Font::f_2, colours::black, kClockX, kClockHighY, big);
    const double rate = std::round(w.measured_frame_rate());
    r.draw_text(fps.get({rate}, [&] { return "fps " + number_text(rate); }), Font::f_2,
                colours::green, kClockX, kFpsY, big);
  }

  r.draw_bar({s.antidote, 0, kVaccineBarY, kScreenWidth, kBarH, colours::white, colours::black,
              colours::blue});
  r.draw_bar(
      {share, 0, kDeadBarY, kScreenWidth, kBarH, colours::white, colours::black, colours::red});
  note_outbreak_view(game, share);
  draw_vaccine_jump(game, r);
  draw_speed(game, r);
  if (outbreak_stalled(game)) draw_stalled(game, r);

  // At 0, everyone gets a bar once the crowd is down to kFewHumans; at 1, only the hurt do,
  // whatever the crowd's size. Other values show no bars.
  const bool every = s.show_hp == 0 && w.count<Human>() <= kFewHumans;
  const bool hurt_only = s.show_hp == 1;
  if (!every && !hurt_only) return;
  w.for_each(kind_of<Human>(), [&](Entity& e) {
    const auto& h = static_cast<const Human&>(e);
    if (hurt_only && !(h.hp < h.hp_max)) return;
    // The check avoids dividing by zero and gives an empty bar instead; 30 of 40 gives 75.
    const double amount = h.hp_max > 0 ? h.hp / h.hp_max * 100 : 0;
    r.draw_bar({amount, h.x - kHealthW / 2, h.y + h.height() / 2 + kHealthGap, kHealthW, kHealthH,
                colours::white, colours::red, colours::green});
  });
}

}  // namespace virus
