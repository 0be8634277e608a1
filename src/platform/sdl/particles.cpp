#include "platform/sdl/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sdl/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The round shapes' alpha at u along a row at height v (vv = v * v); the same sums on one pixel
// and on four, so that a pixel comes out the same whichever run it falls in.
constexpr float kRingMid = 0.86f, kRingScale = 1 / 0.12f;

inline float round_alpha(bool ring, float u, float vv) {
  if (!ring) {
    // The dot's falloff needs no root: (1 - d^2)^2.
    const float q = std::max(0.f, 1 - (u * u + vv));
    return q * q;
  }
  const float d = std::sqrt(u * u + vv);
  return std::clamp(1 - std::fabs(d - kRingMid) * kRingScale, 0.f, 1.f);
}

inline Uint8 scaled_alpha(Uint32 a8, Uint32 am) {
  const Uint32 x = a8 * am;
  return Uint8((x + 1 + (x >> 8)) >> 8);  // x / 255
}

// Each pixel's alpha (0..255) for the pixels x = from .. to - 1 of a row of a round particle
// whose square starts at x0 and is `w` pixels wide: as its 8-bit texture would hold it, times
// `am` / 255.
void round_run(Uint8* out, int from, int to, int x0, float su, float vv, bool ring, Uint32 am) {
  int x = from;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1), zero = _mm_setzero_ps(), full = _mm_set1_ps(255);
  const __m128 vvv = _mm_set1_ps(vv), suv = _mm_set1_ps(su), half = _mm_set1_ps(0.5f);
  const __m128 mid = _mm_set1_ps(kRingMid), scale = _mm_set1_ps(kRingScale);
  const __m128 sign = _mm_set1_ps(-0.f);
  const __m128i amv = _mm_set1_epi32(int(am)), onei = _mm_set1_epi16(1);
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
    const __m128i q =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(prod, onei), _mm_srli_epi16(prod, 8)), 8);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
    const int four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out + (x - from), &four, 4);
  }
#endif
  for (; x < to; ++x) {
    const float u = (float(x - x0) + 0.5f) * su - 1;
    out[x - from] = scaled_alpha(Uint32(int(round_alpha(ring, u, vv) * 255)), am);
  }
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
      // Columns where a round shape can show: within the outer circle (the ring's outer edge
      // lies inside radius 0.98), and outside the ring's hole.
      int cs = xs, ce = xe, hs = 0, he = 0;
      if (p.shape != ParticleShape::streak) {
        const float outer = p.shape == ParticleShape::ring ? 0.99f : 1.f;
        if (std::fabs(v) >= outer) continue;
        const float half = std::sqrt(outer * outer - v * v) * float(w) / 2;
        const float mid = float(x0) + float(w) / 2;
        cs = std::max(xs, int(std::floor(mid - half)) - 1);
        ce = std::min(xe, int(std::ceil(mid + half)) + 1);
        if (p.shape == ParticleShape::ring && std::fabs(v) < 0.73f) {
          const float hole = std::sqrt(0.73f * 0.73f - v * v) * float(w) / 2;
          hs = int(std::ceil(mid - hole)) + 1;
          he = int(std::floor(mid + hole)) - 1;
        }
      }
      auto* row = reinterpret_cast<Uint32*>(pixels + y * pitch);
      const float vv = v * v;
      auto run = [&](int from, int to) {
        if (to <= from) return;
        if (p.shape == ParticleShape::streak) {
          for (int x = from; x < to; ++x) {
            const float u = (float(x - x0) + 0.5f) * su - 1;
            alphas[size_t(x - from)] = scaled_alpha(
                Uint32(int(particle_shape_alpha(ParticleShape::streak, u, v) * 255)), am);
          }
        } else {
          round_run(alphas.data(), from, to, x0, su, vv, p.shape == ParticleShape::ring, am);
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
