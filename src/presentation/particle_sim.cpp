/*
 * Moves short-lived particles and works out how each one looks. add turns an effect into particles
 * in live_, step ages and moves them and drops those whose life is over, and sprite derives shape,
 * size and fading from a particle's age without changing it. A negative age is a delay: the
 * particle neither moves nor shows until it has counted up.
 */
#include "presentation/particle_sim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace virus {

namespace {

float size_factor(EffectSize s) {
  switch (s) {
    case EffectSize::small:
      return 1.f;
    case EffectSize::medium:
      return 1.8f;
    case EffectSize::large:
      return 3.f;
  }
  return 1.f;
}

}  // namespace

float particle_shape_alpha(ParticleShape shape, float x, float y) {
  float a = 0;
  switch (shape) {
    case ParticleShape::dot: {
      // No root needed: the falloff is in d^2.
      const float q = std::max(0.f, 1 - (x * x + y * y));
      a = q * q;
      break;
    }
    case ParticleShape::ring: {
      const float d = std::sqrt(x * x + y * y);
      // The alpha falls off evenly on both sides of the middle radius: d = 0.86 gives 1, d = 0.80
      // gives 0.5, and 0.74 or less gives nothing after the clamp.
      a = 1 - std::fabs(d - kRingMid) * kRingScale;
      break;
    }
    case ParticleShape::streak:
      // Fades to both sides in x and brightens towards positive y, while the last factor brings
      // both ends to 0. On the centre line, y = 0 gives 0.5 and y = 0.5 about 0.7.
      a = (1 - std::fabs(x)) * (0.5f + 0.5f * y) * (1 - y * y * y * y);
      break;
  }
  return std::clamp(a, 0.f, 1.f);
}

int particle_shape_width(ParticleShape shape) {
  return shape == ParticleShape::ring ? 128 : shape == ParticleShape::streak ? 8 : 64;
}

int particle_shape_height(ParticleShape shape) {
  return shape == ParticleShape::ring ? 128 : 64;
}

void ParticleSim::add(const Effect& e) {
  const float f = size_factor(e.size);
  auto spawn = [&](P p) {
    // Once kMax particles are live, further ones are dropped silently.
    if (live_.size() < kMax) live_.push_back(p);
  };
  const auto x = static_cast<float>(e.x), y = static_cast<float>(e.y);
  switch (e.kind) {
    case EffectKind::ring: {
      const int rings = e.size == EffectSize::large ? 2 : 1;
      // The second ring of a large effect starts at age -4, so it trails the first by four steps.
      for (int i = 0; i < rings; ++i)
        spawn({x, y, 0, 0, 6 * f, 2.2f * f, 0, 0.9f, 0, -4 * i, 22, e.colour, e.kind, e.layer});
      break;
    }
    case EffectKind::smoke:
      // The count is cut to a whole number: medium smoke has 6 * 1.8 = 10.8, so 10 puffs.
      for (int i = 0, n = int(6 * f); i < n; ++i)
        spawn({x + uniform(-6, 6) * f, y + uniform(-4, 4) * f, uniform(-0.5f, 0.5f),
               uniform(-1.3f, -0.5f), uniform(8, 14) * f, 0.35f * f, -0.005f, 0.45f, 0, 0,
               int(uniform(30, 48)), e.colour, e.kind, e.layer});
      break;
    case EffectKind::spark:
      for (int i = 0, n = int(10 * f); i < n; ++i) {
        const float a = uniform(0, 2 * std::numbers::pi_v<float>);
        // The square root keeps big bursts from flying too far: a large one is about 1.7 times as
        // fast, not 3 times.
        const float v = uniform(1.5f, 4.5f) * std::sqrt(f);
        spawn({x, y, v * std::cos(a), v * std::sin(a) - 1, uniform(3, 6), -0.08f, 0.15f, 1, 0, 0,
               int(uniform(14, 26)), e.colour, e.kind, e.layer});
      }
      break;
    case EffectKind::rain:
      for (int i = 0, n = int(12 * f); i < n; ++i)
        spawn({x + uniform(-40, 40) * f, y + uniform(-50, 10) * f, -0.6f, uniform(8, 12), 14, 0, 0,
               0.7f, 0, -int(uniform(0, 6)), int(uniform(10, 18)), e.colour, e.kind, e.layer});
      break;
    case EffectKind::snow:
      for (int i = 0, n = int(10 * f); i < n; ++i)
        spawn({x + uniform(-40, 40) * f, y + uniform(-40, 10) * f, 0, uniform(0.5f, 1.2f),
               uniform(3, 6), 0, 0, 0.95f, uniform(0, 6.28f), -int(uniform(0, 10)),
               int(uniform(40, 64)), e.colour, e.kind, e.layer});
      break;
  }
}

// Speed changes before position, so gravity already acts on the first step. A particle with life
// 22 is removed on reaching age 22, hence sprite sees ages up to 21 and t stays below 1.
void ParticleSim::step() {
  for (P& p : live_) {
    ++p.age;
    if (p.age <= 0) continue;  // staggered start
    p.vy += p.gravity;
    p.x += p.vx;
    p.y += p.vy;
    if (p.kind == EffectKind::snow) p.x += 0.6f * std::sin(p.sway + float(p.age) * 0.15f);
    // The floor keeps a shrinking particle from reaching a zero or negative size.
    p.size = std::max(0.5f, p.size + p.grow);
  }
  live_.erase(
      std::remove_if(live_.begin(), live_.end(), [](const P& p) { return p.age >= p.life; }),
      live_.end());
}

// Returns false, leaving out untouched, for a particle still waiting or too faint to see. size is
// a radius for all kinds but rain, where it is the streak's length.
bool ParticleSim::sprite(const P& p, ParticleSprite& out) {
  if (p.age < 0) return false;
  const float t = float(p.age) / float(p.life);
  float a = p.alpha;
  ParticleShape shape = ParticleShape::dot;
  float w = p.size, h = p.size;
  switch (p.kind) {
    case EffectKind::ring:
      shape = ParticleShape::ring;
      a *= 1 - t;
      w = h = p.size * 2;
      break;
    case EffectKind::smoke:
      // Smoke fades in quickly, from a fifth at t = 0 to full at about t = 0.13, while the first
      // factor fades it out over its whole life.
      a *= (1 - t) * std::min(1.f, t * 6 + 0.2f);
      w = h = p.size * 2;
      break;
    case EffectKind::spark:
      a *= 1 - t * t;
      w = h = p.size * 2;
      break;
    case EffectKind::rain:
      shape = ParticleShape::streak;
      a *= 1 - t * 0.5f;
      w = 3;
      h = p.size;
      break;
    case EffectKind::snow:
      // Snow keeps its full alpha until t = 0.75 and then fades: t = 0.9 leaves 0.4 of it.
      a *= std::min(1.f, (1 - t) * 4);
      w = h = p.size * 2;
      break;
  }
  if (a <= 0.01f) return false;
  out = {shape, p.x, p.y, w, h, std::clamp(a, 0.f, 1.f), p.colour};
  return true;
}

}  // namespace virus
