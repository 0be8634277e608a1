#pragma once
// The motion and look of the particle effects (rings, smoke, sparks, rain and snow), shared by
// every backend that draws them. Motion draws from the effects' own random source, never from
// the game's, so drawing cannot change what the game decides.
#include <cstddef>
#include <random>
#include <vector>

#include "engine/types.h"

namespace virus {

// The three soft shapes particles are drawn with: white, with alpha from shape(x, y), where x
// and y run over -1..1 across the texture.
enum class ParticleShape { dot, ring, streak };
float particle_shape_alpha(ParticleShape shape, float x, float y);
// The dot fades as (1 - d^2)^2 out to d = 1; the ring shows within 1 / kRingScale of radius
// kRingMid, brightest there (d: the distance from the centre, on the same -1..1 scale).
inline constexpr float kRingMid = 0.86f, kRingScale = 1 / 0.12f;
// Texture size in pixels for each shape.
int particle_shape_width(ParticleShape shape);
int particle_shape_height(ParticleShape shape);

// One particle as drawn this frame: centred at (x, y), w x h logical pixels.
struct ParticleSprite {
  ParticleShape shape;
  float x, y, w, h, alpha;
  Colour colour;
};

class ParticleSim {
 public:
  void add(const Effect& effect);
  void clear() { live_.clear(); }
  // One frame of motion.
  void step();
  bool empty() const { return live_.empty(); }
  std::size_t size() const { return live_.size(); }
  // Calls f(const ParticleSprite&) for every visible particle of a layer.
  template <class F>
  void for_each_sprite(EffectLayer layer, F&& f) const {
    ParticleSprite s;
    for (const P& p : live_)
      if (p.layer == layer && sprite(p, s)) f(s);
  }

 private:
  struct P {
    float x, y, vx, vy, size, grow, gravity, alpha, sway;
    int age, life;
    Colour colour;
    EffectKind kind;
    EffectLayer layer;
  };
  static bool sprite(const P& p, ParticleSprite& out);
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  std::vector<P> live_;
  std::minstd_rand rng_{0x5eed};
  static constexpr std::size_t kMax = 4000;
};

}  // namespace virus
