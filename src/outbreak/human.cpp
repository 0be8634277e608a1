/*
 * Runs one person of the crowd. Creation draws nation, health, immunity and blob countdown from
 * the country and the random generator, then looks up the images. After that the timer drives
 * tick, which restarts its own timer, drains health, applies the virus's powers, feeds the shared
 * vaccine figure and destroys the human at zero health, leaving a corpse. The step turns health
 * and immunity into an image, and a press spends one first infection on a bubble.
 */
#include "outbreak/human.h"

#include <cmath>
#include <string>

#include "core/countries.h"
#include "outbreak/agents.h"
#include "outbreak/corpse.h"

namespace virus {

namespace {
constexpr int kDepth = 0;

// A fresh draw out of 100 above the threshold.
bool chance_above(Rng& rng, double threshold) {
  return rng.draw(100) > threshold;
}
}  // namespace

int human_family(double nation, double resist) {
  const int band = resist < 50 ? 0 : resist < 100 ? 1 : 2;
  // Europeans' lowest band uses family 2 and their middle band family 1.
  if (nation == 1) return band == 0 ? 2 : band == 1 ? 1 : 3;
  // Nations 2 and 3 own three families in a row: nation 3 with resist 60 is in band 1, which gives
  // 7 + 1 = 8.
  if (nation == 2) return 4 + band;
  if (nation == 3) return 7 + band;
  return 0;
}

// The last test that holds wins, so a value on a limit takes the sicker image: 50 of 100 sets band
// 1, then 2, and fails the last test.
int health_band(double hp, double hp_max) {
  int band = 0;
  if (hp > 0.75 * hp_max) band = 0;
  if (hp <= 0.75 * hp_max) band = 1;
  if (hp <= 0.5 * hp_max) band = 2;
  if (hp <= 0.25 * hp_max) band = 3;
  return band;
}

HealthRule health_rule(double climate) {
  // The field may hold any number (the console, a scenario): only the codes (desert 1 to
  // urban 5) become an int.
  const bool code = climate >= 1 && climate <= 5 && climate == std::floor(climate);
  // A fraction such as 2.5 fails the whole-number test, becomes 0 and takes the default rule.
  switch (code ? static_cast<int>(climate) : 0) {
    case desert:
      return {110, 150};
    case tropic:
      return {90, 130};
    case cold:
      return {120, 160};
    case urban:
      return {80, 120};
    default:
      return {100, 140};  // normal, and any code no country has
  }
}

void Human::on_create() {
  set_depth(kDepth);
  GameState& s = gs();
  Rng& rng = world().rng();

  // When the county is not found, nation keeps its initial 1.
  if (const Country* c = find_country(s.county)) nation = draw_nation(*c, rng);
  guard.close_for(*this, kGuardFrames);
  acid = 0;

  const HealthRule h = health_rule(s.country_climate);
  hp_max = h.per_dev * s.dev + rng.whole(h.range);
  hp = hp_max;

  // Differing climates raise both bases: 50 instead of 40 per dev for immunity, 80 instead of 70
  // per land for the countdown. A large spread can push the countdown to zero or below; the first
  // infected tick then releases a blob.
  if (s.climate != s.country_climate) {
    resist = 50 * s.dev + rng.whole(120);
    toxic = 80 * s.land + rng.whole(80) - s.spread;
  } else {
    resist = 40 * s.dev + rng.whole(100);
    toxic = 70 * s.land + rng.whole(70) - s.spread;
  }
  set_timer(kTickTimer, kFirstTick);

  ImageCatalog& catalogue = world().images();
  for (size_t c = 0; c < glow_.size(); ++c) {
    const std::string suffix = c == 0 ? "" : "_" + std::to_string(c);
    glow_[c] = catalogue.id("s_infected_ring" + suffix);
    mark_[c] = catalogue.id("s_infected_mark" + suffix);
  }

  // Looked up once: the per-frame image choice then costs no name lookups.
  static constexpr const char* kHealth[] = {"_100", "_75", "_50", "_25"};
  // Multiplying by 50 gives 0, 50 and 100, the lowest immunity of each band. This has to follow
  // the draw of the nation above.
  for (int band = 0; band < 3; ++band) {
    const int family = human_family(nation, band * 50);
    for (int i = 0; i < 4; ++i)
      images_[static_cast<size_t>(band)][static_cast<size_t>(i)] =
          family == 0 ? kNoImage
                      : world().images().id("s_human_" + std::to_string(family) + kHealth[i]);
  }
}

void Human::on_timer(int slot) {
  if (guard.on_timer(slot)) return;
  if (slot == kTickTimer) tick();
}

void Human::tick() {
  GameState& s = gs();
  // The three powers draw before they test the colour, so swapping those conditions would shift
  // the random sequence for later draws.
  Rng& rng = world().rng();
  set_timer(kTickTimer, kTickFrames);

  // Talk.
  if (s.speak == 0 && resist >= 100 && chance_above(rng, 99.95)) world().create<Remark>(x, y);

  // Spread countdown.
  if (infected()) {
    toxic -= 1;
    if (toxic <= 0) {
      // At one tick in 10 frames, the next blob is 5000 frames away.
      toxic = kBlobCountdown;
      world().create<SpreadBubble>(x, y);
    }
  }

  // Health loss: twice as fast in the nation the virus is adapted to.
  hp -= s.nation != nation ? acid / 20 : acid / 10;

  // Purple power: immunity gone, health set to 75.
  if (resist > 0 && chance_above(rng, 99.7) && s.c == 3) {
    if (s.effects == 1)
      world().effect(
          {EffectKind::ring, EffectSize::small, colours::purple, EffectLayer::above, x, y});
    // Health is set, not reduced: 20 rises to 75 just as 200 falls to it. While immunity stays at
    // zero this branch cannot fire again.
    resist = 0;
    hp = 75;
  }

  // Green power: a healthy human releases a blob.
  if (acid == 0 && chance_above(rng, 99.9) && s.c == 4) {
    if (s.effects == 1)
      world().effect(
          {EffectKind::ring, EffectSize::small, colours::green, EffectLayer::above, x, y});
    world().create<SpreadBubble>(x, y);
  }

  // Black power: strikes healthy and infected alike.
  if (chance_above(rng, 99.8) && s.c == 5) {
    if (s.effects == 1)
      world().effect(
          {EffectKind::ring, EffectSize::small, colours::black, EffectLayer::above, x, y});
    // Death waits for the end of the tick, so this human still counts towards the vaccine below.
    hp = 0;
  }

  // Vaccine.
  const int corpses = world().count<Corpse>();
  // Multiplies the vaccine's growth. With dev 1, land 1 and difficulty 100 it is 0.5, so an
  // infected human adds 0.0025 a tick. The three additions stack, and each living human makes them
  // on its own tick.
  const double slowdown = s.dev * (1 - s.difficulty / 200) / s.land;
  if (infected()) s.antidote += 0.005 * slowdown;
  if (corpses >= 1) s.antidote += 0.001 * slowdown;
  if (corpses >= 50) s.antidote += 0.003 * s.dev * s.time_2 / s.land;

  // Loss: takes effect after this frame; the rest of the tick still runs.
  if (s.antidote >= 100) game().goto_room(room_lost);

  if (hp <= 0) destroy();
}

void Human::on_step() {
  // These limits must match human_family, which filled the table by the same bands.
  const int band = resist < 50 ? 0 : resist < 100 ? 1 : 2;
  set_image(images_[static_cast<size_t>(band)][static_cast<size_t>(health_band(hp, hp_max))]);
}

void Human::on_press() {
  GameState& s = gs();
  if (acid == 0 && guard.open() && s.toxic > 0) {
    s.toxic -= 1;
    world().create<SpreadBubble>(x, y);
    guard.close_for(*this, kGuardFrames);
  }
  // The mark appears even when the press released nothing.
  world().create<PressMark>(x, y);
}

void Human::on_destroy() {
  world().create<Corpse>(x, y);
  if (gs().effects == 1)
    world().effect({EffectKind::smoke, EffectSize::medium, colours::red, EffectLayer::above, x, y});
}

void Human::on_draw(Renderer& renderer) {
  if (!infected() || !visible) {
    Entity::on_draw(renderer);
    return;
  }
  const double d = display_colour(gs());
  // Exact comparisons keep fractions and out-of-range values from becoming an index; they take
  // entry 0.
  const size_t c = d == 1 || d == 2 || d == 3 || d == 4 || d == 5 ? static_cast<size_t>(d) : 0;
  // The order makes the layers: glow behind the human, mark in front.
  renderer.draw_image(glow_[c], x, y + kGlowDy, alpha, 0, 1, 1);
  Entity::on_draw(renderer);
  renderer.draw_image(mark_[c], x + kMarkDx, y + kMarkDy, alpha, 0, 1, 1);
}

void Human::persist(Archive& a) {
  a.field("acid", acid);
  a.field("nation", nation);
  a.field("hp_max", hp_max);
  a.field("hp", hp);
  a.field("resist", resist);
  a.field("toxic", toxic);
  guard.persist(a);
  for (auto& band : images_)
    for (ImageId& image : band) a.image("images", image);
  for (ImageId& image : glow_) a.image("glow", image);
  for (ImageId& image : mark_) a.image("mark", image);
}

void Human::vars(VarList& out) const {
  out.add("nation", nation);
  out.add("hp_max", hp_max);
  out.add("hp", hp);
  out.add("resist", resist);
  out.add("toxic", toxic);
  out.add("acid", acid);
  out.add("ch", guard.ch);
}

}  // namespace virus
