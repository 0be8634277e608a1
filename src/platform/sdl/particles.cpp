#include "platform/sdl/particles.h"

#include <algorithm>

namespace virus {

namespace {

// A white shape whose alpha comes from the shared shape, for colouring by the colour mod.
SDL_Texture* make_texture(SDL_Renderer* r, ParticleShape shape) {
  const int w = particle_shape_width(shape), h = particle_shape_height(shape);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  auto* px = static_cast<Uint32*>(s->pixels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float a = particle_shape_alpha(shape, (float(x) + 0.5f) / float(w) * 2 - 1,
                                           (float(y) + 0.5f) / float(h) * 2 - 1);
      px[y * (s->pitch / 4) + x] = (Uint32(a * 255) << 24) | 0xffffffu;
    }
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_FreeSurface(s);
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  }
  return t;
}

}  // namespace

Particles::~Particles() {
  release();
}

void Particles::release() {
  for (SDL_Texture*& t : textures_) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
  renderer_ = nullptr;
}

void Particles::set_renderer(SDL_Renderer* renderer) {
  renderer_ = renderer;
  make_textures();
}

void Particles::make_textures() {
  for (ParticleShape s : {ParticleShape::dot, ParticleShape::ring, ParticleShape::streak})
    textures_[static_cast<int>(s)] = make_texture(renderer_, s);
}

void Particles::draw(EffectLayer layer, float k) {
  if (!renderer_) return;
  sim_.for_each_sprite(layer, [&](const ParticleSprite& p) {
    SDL_Texture* tex = textures_[static_cast<int>(p.shape)];
    if (!tex) return;
    SDL_SetTextureColorMod(tex, p.colour.r, p.colour.g, p.colour.b);
    SDL_SetTextureAlphaMod(tex, Uint8(p.alpha * 255));
    const SDL_FRect dst{(p.x - p.w / 2) * k, (p.y - p.h / 2) * k, p.w * k, p.h * k};
    SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
  });
}

}  // namespace virus
