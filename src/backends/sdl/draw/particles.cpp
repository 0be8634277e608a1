#include "backends/sdl/draw/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "backends/sdl/draw/blend.h"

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

// A pixel's alpha: the shape's, as its 8-bit texture would hold it, times `am` / 255.
inline Uint8 pixel_alpha(ParticleShape shape, float u, float v, Uint32 am) {
  return Uint8(div255(Uint32(int(particle_shape_alpha(shape, u, v) * 255)) * am));
}

// pixel_alpha for the pixels x = from .. to - 1 of a row at height v (vv = v * v) of a round
// particle whose square starts at x0, four at a time where the machine can: the same sums as
// the shape's own, so that a pixel comes out the same whichever run it falls in.
void round_run(Uint8* out, int from, int to, int x0, float su, float v, float vv, bool ring,
               Uint32 am) {
  int x = from;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1), zero = _mm_setzero_ps(), full = _mm_set1_ps(255);
  const __m128 vvv = _mm_set1_ps(vv), suv = _mm_set1_ps(su), half = _mm_set1_ps(0.5f);
  const __m128 mid = _mm_set1_ps(kRingMid), scale = _mm_set1_ps(kRingScale);
  const __m128 sign = _mm_set1_ps(-0.f);
  const __m128i amv = _mm_set1_epi32(int(am));
  for (; x + 4 <= to; x += 4) {
    const __m128i xi = _mm_add_epi32(_mm_set1_epi32(x - x0), _mm_setr_epi32(0, 1, 2, 3));
    const __m128 u = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(xi), half), suv), one);
    const __m128 dd = _mm_add_ps(_mm_mul_ps(u, u), vvv);
    __m128 a;
    if (!ring) {
      const __m128 q = _mm_max_ps(zero, _mm_sub_ps(one, dd));
      a = _mm_mul_ps(q, q);
    } else {
      const __m128 off = _mm_andnot_ps(sign, _mm_sub_ps(_mm_sqrt_ps(dd), mid));
      a = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(one, _mm_mul_ps(off, scale))));
    }
    const __m128i a8 = _mm_cvttps_epi32(_mm_mul_ps(a, full));
    const __m128i prod = _mm_mullo_epi16(a8, amv);  // below 65536: the high halves stay 0
    const __m128i q = div255(prod);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
    const int four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out + (x - from), &four, 4);
  }
#endif
  for (; x < to; ++x)
    out[x - from] = pixel_alpha(ring ? ParticleShape::ring : ParticleShape::dot,
                                (float(x - x0) + 0.5f) * su - 1, v, am);
}

}  // namespace

void Particles::draw_on(SDL_Surface* target, const SDL_Rect& clip, EffectLayer layer,
                        float k) const {
  if (!target || target->format->BytesPerPixel != 4) return;
  SDL_Rect area;
  const SDL_Rect whole{0, 0, target->w, target->h};
  if (!SDL_IntersectRect(&clip, &whole, &area)) return;
  auto* pixels = static_cast<Uint8*>(target->pixels);
  std::vector<Uint8> alphas(size_t(area.w));
  const int pitch = target->pitch;
  sim_.for_each_sprite(layer, [&](const ParticleSprite& p) {
    // The whole pixels the sprite's square covers, as a copy to a truncated rectangle would.
    const int x0 = int((p.x - p.w / 2) * k), y0 = int((p.y - p.h / 2) * k);
    const int w = int(p.w * k), h = int(p.h * k);
    if (w <= 0 || h <= 0) return;
    const Uint32 am = Uint32(Uint8(p.alpha * 255));
    if (am == 0) return;
    const int ys = std::max(y0, area.y), ye = std::min(y0 + h, area.y + area.h);
    const int xs = std::max(x0, area.x), xe = std::min(x0 + w, area.x + area.w);
    if (ys >= ye || xs >= xe) return;
    const float su = 2.f / float(w), sv = 2.f / float(h);
    for (int y = ys; y < ye; ++y) {
      const float v = (float(y - y0) + 0.5f) * sv - 1;
      // Columns where a round shape can show: within the outer circle, and outside the ring's
      // hole (each with a margin).
      int cs = xs, ce = xe, hs = 0, he = 0;
      if (p.shape != ParticleShape::streak) {
        const bool ring = p.shape == ParticleShape::ring;
        const float outer = ring ? kRingMid + 1 / kRingScale + 0.01f : 1.f;
        const float inner = kRingMid - 1 / kRingScale - 0.01f;
        if (std::fabs(v) >= outer) continue;
        const float half = std::sqrt(outer * outer - v * v) * float(w) / 2;
        const float mid = float(x0) + float(w) / 2;
        cs = std::max(xs, int(std::floor(mid - half)) - 1);
        ce = std::min(xe, int(std::ceil(mid + half)) + 1);
        if (ring && std::fabs(v) < inner) {
          const float hole = std::sqrt(inner * inner - v * v) * float(w) / 2;
          hs = int(std::ceil(mid - hole)) + 1;
          he = int(std::floor(mid + hole)) - 1;
        }
      }
      auto* row = reinterpret_cast<Uint32*>(pixels + y * pitch);
      const float vv = v * v;
      auto run = [&](int from, int to) {
        if (to <= from) return;
        if (p.shape == ParticleShape::streak) {
          for (int x = from; x < to; ++x)
            alphas[size_t(x - from)] =
                pixel_alpha(ParticleShape::streak, (float(x - x0) + 0.5f) * su - 1, v, am);
        } else {
          round_run(alphas.data(), from, to, x0, su, v, vv, p.shape == ParticleShape::ring, am);
        }
        blend_colour(row + from, alphas.data(), to - from, p.colour);
      };
      if (he > hs) {
        run(cs, std::min(ce, hs));
        run(std::max(cs, he), ce);
      } else {
        run(cs, ce);
      }
    }
  });
}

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
