/*
 * Carries the infection from blob to mark: a SpreadBubble ends by its timer or a press and leaves
 * a Splash, which tests each human it overlaps, adds acid to those infected and puts an
 * InfectionMark on the spot. Blob, ring and mark all take their colour from display_colour, so
 * they agree with one another. PressMark and Remark stand apart from this chain and change no
 * human.
 */
#include "outbreak/agents.h"

#include <array>
#include <string>

#include "outbreak/human.h"

namespace virus {

namespace {
constexpr int kBlobDepth = -10;
constexpr int kAcidDepth = -20;
constexpr int kBloodDepth = 40;
constexpr int kTargetDepth = -30;
constexpr int kSaidDepth = -40;

// Passes only the whole numbers 1 to 5, since the value becomes an image suffix or an array index.
// A fake_colour of 2.5 gets through display_colour but is stopped here.
bool valid_display(double d) {
  return d == 1 || d == 2 || d == 3 || d == 4 || d == 5;
}

// The speech-bubble draws, in their order: the bubble number and the one country (0: every
// country) in which it is drawn.
struct SaidDraw {
  int k;
  int county;
};
constexpr std::array<SaidDraw, 31> kSaidDraws = {{
    {0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 7},
    {8, 0},  {9, 5},  {17, 5}, {21, 5}, {10, 6}, {11, 6}, {12, 6}, {13, 0},
    {14, 0}, {15, 0}, {16, 0}, {18, 0}, {19, 0}, {20, 0}, {22, 0}, {23, 0},
    {24, 2}, {25, 2}, {26, 2}, {27, 2}, {28, 0}, {29, 0}, {30, 9},
}};
}  // namespace

double display_colour(const GameState& s) {
  return s.fake_colour >= 1 && s.fake_colour <= 5 ? s.fake_colour : s.c;
}

bool ring_colour(double display, Colour& out) {
  static constexpr Colour kRing[] = {colours::red, colours::blue, colours::purple, colours::green,
                                     colours::black};
  if (!valid_display(display)) return false;
  out = kRing[static_cast<int>(display) - 1];
  return true;
}

// The sum of two even draws has a triangular spread, hence the two curves: d = 50 gives 1 - 0.5 *
// 0.25 = 0.875, d = 150 gives 0.5 * 0.25 = 0.125, and both meet at 0.5 for d = 100.
double infection_chance(double d) {
  if (d <= 0) return 1;
  if (d <= 100) return 1 - 0.5 * (d / 100) * (d / 100);
  if (d < 200) return 0.5 * ((200 - d) / 100) * ((200 - d) / 100);
  return 0;
}

bool infection_test(Rng& rng, double human_resist, double virus_resist) {
  const double u = rng.draw(100);
  const double v = rng.draw(100);
  return u > human_resist - virus_resist - v;
}

// ---------------------------------------------------------------- blob

void SpreadBubble::on_create() {
  set_depth(kBlobDepth);
  const double d = display_colour(gs());
  if (valid_display(d)) set_image("s_b_spread_" + std::to_string(static_cast<int>(d)));
  alpha = 0.75;
  set_timer(0, kBurstFrames);
}

void SpreadBubble::on_timer(int) {
  destroy();
}

void SpreadBubble::on_step() {
  angle += 1;
}

void SpreadBubble::on_press() {
  world().audio().play("sound_spread");
  destroy();
}

void SpreadBubble::on_destroy() {
  world().create<Splash>(x, y);
  // Shown whatever the effects setting says.
  Colour ring;
  if (ring_colour(display_colour(gs()), ring))
    world().effect({EffectKind::ring, EffectSize::small, ring, EffectLayer::above, x, y});
}

// ---------------------------------------------------------------- splash

void Splash::on_create() {
  set_depth(kAcidDepth);
  xscale = yscale = 2;
  // on_overlap casts to Human without a check, so it relies on this kind.
  overlap_kind = kind_of<Human>();
  set_timer(0, 1);
}

void Splash::on_timer(int) {
  destroy();
}

void Splash::on_overlap(Entity& other) {
  auto& human = static_cast<Human&>(other);
  GameState& s = gs();
  if (!infection_test(world().rng(), human.resist, s.resist)) return;
  world().create<InfectionMark>(human.x, human.y);
  // Added rather than set, so a further successful splash raises it again.
  human.acid += s.acid;
}

// ---------------------------------------------------------------- marks

void InfectionMark::on_create() {
  set_depth(kBloodDepth);
  const double d = display_colour(gs());
  if (valid_display(d)) set_image("s_v_" + std::to_string(static_cast<int>(d)));
  alpha = 0.5;
}

void InfectionMark::on_step() {
  fade_step(0.01);
}

void PressMark::on_create() {
  set_depth(kTargetDepth);
  alpha = 0.75;
}

void PressMark::on_step() {
  fade_step(0.01);
}

// ---------------------------------------------------------------- speech bubble

void Remark::on_create() {
  set_depth(kSaidDepth);
  handles_outside = true;
  alpha = 0.95;
  const double county = gs().county;
  Rng& rng = world().rng();
  int chosen = -1;
  for (const SaidDraw& d : kSaidDraws) {
    if (d.county != 0 && county != d.county) continue;
    // Each row that fits the country makes its own draw, and a later hit replaces an earlier one:
    // hits on 3 and then 20 leave 20. With no hit, no image is set. Adding or removing a row
    // shifts the draws that follow from the same generator.
    if (rng.whole(30) == d.k) chosen = d.k;
  }
  if (chosen >= 0) set_image("s_said_" + std::to_string(chosen));
}

void Remark::on_step() {
  // Nearly opaque for 400 frames, then a quick fade.
  if (alpha > 0.75 + kFaded) alpha -= 0.0005;
  if (alpha <= 0.75 + kFaded) fade_step(0.01);
}

void Remark::on_press() {
  destroy();
}

void Remark::on_outside() {
  destroy();
}

}  // namespace virus
