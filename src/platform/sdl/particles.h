#pragma once
// Particle effects of the desktop game: rings, smoke, sparks, rain and snow. Their motion
// draws from the backend's own random source, never from the game's, so drawing cannot change
// what the game decides.
#include <SDL.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/types.h"

namespace virus {

class Particles {
 public:
  Particles() = default;
  ~Particles();
  Particles(const Particles&) = delete;
  Particles& operator=(const Particles&) = delete;

  void set_renderer(SDL_Renderer* renderer);
  // Frees the textures (before the renderer goes).
  void release();
  void add(const Effect& effect);
  void clear() { live_.clear(); }
  // One frame of motion.
  void step();
  // Draws the particles of one layer; coordinates times `k` (pixels per logical pixel).
  void draw(EffectLayer layer, float k);
  bool empty() const { return live_.empty(); }
  size_t size() const { return live_.size(); }

 private:
  struct P {
    float x, y, vx, vy, size, grow, gravity, alpha, sway;
    int age, life;
    Colour colour;
    EffectKind kind;
    EffectLayer layer;
  };
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  void make_textures();
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* dot_ = nullptr;
  SDL_Texture* ring_ = nullptr;
  SDL_Texture* streak_ = nullptr;
  std::vector<P> live_;
  std::minstd_rand rng_{0x5eed};
  static constexpr size_t kMax = 4000;
};

}  // namespace virus
