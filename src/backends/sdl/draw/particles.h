#pragma once
// Particle effects of the desktop game: drawn with SDL textures of the shared shapes, or, where
// the scene is a surface of the program's own, blended straight into its pixels.
#include <SDL.h>

#include <cstddef>

#include "engine/types.h"
#include "presentation/particle_sim.h"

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
  void add(const Effect& effect) { sim_.add(effect); }
  void clear() { sim_.clear(); }
  // One frame of motion.
  void step() { sim_.step(); }
  // Draws the particles of one layer; coordinates times `k` (pixels per logical pixel).
  void draw(EffectLayer layer, float k);
  // Same, blended into `target` within `clip` (the target's pixels, untouched elsewhere). The
  // shapes are evaluated at each pixel, over the rows and columns they cover, rather than a
  // stretched texture being blended over the whole square.
  void draw_on(SDL_Surface* target, const SDL_Rect& clip, EffectLayer layer, float k) const;
  // Calls f(const ParticleSprite&) for every visible particle of both layers.
  template <class F>
  void for_each_sprite(F&& f) const {
    sim_.for_each_sprite(EffectLayer::below, f);
    sim_.for_each_sprite(EffectLayer::above, f);
  }
  bool empty() const { return sim_.empty(); }
  std::size_t size() const { return sim_.size(); }

 private:
  void make_textures();
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* textures_[3] = {nullptr, nullptr, nullptr};  // by ParticleShape
  ParticleSim sim_;
};

}  // namespace virus
