#include "backends/sdl/draw/blend.h"

#include <cstring>

namespace virus {

namespace {

inline Uint32 blend_one(Uint32 d, Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
  const Uint32 na = 255 - a;
  return (d & 0xff000000u) | div255(r * a + ((d >> 16) & 255) * na) << 16 |
         div255(g * a + ((d >> 8) & 255) * na) << 8 | div255(b * a + (d & 255) * na);
}

#if defined(__SSE2__)
// Four pixels' alphas, in the low 16 bits of each 32-bit lane, spread over the 16-bit lanes of
// two pixels each: [a0 x4, a1 x4] and [a2 x4, a3 x4].
inline void spread(__m128i a32, __m128i& lo, __m128i& hi) {
  const __m128i a16 = _mm_packs_epi32(a32, a32);       // a0 a1 a2 a3 a0 a1 a2 a3
  const __m128i pairs = _mm_unpacklo_epi16(a16, a16);  // a0 a0 a1 a1 a2 a2 a3 a3
  lo = _mm_unpacklo_epi32(pairs, pairs);
  hi = _mm_unpackhi_epi32(pairs, pairs);
}

// (s * a + d * (255 - a)) / 255 on 16-bit lanes.
inline __m128i mix(__m128i s, __m128i d, __m128i a) {
  const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return div255(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, na)));
}

inline __m128i keep_top(__m128i out, __m128i d) {
  const __m128i top = _mm_set1_epi32(int(0xff000000u));
  return _mm_or_si128(_mm_andnot_si128(top, out), _mm_and_si128(top, d));
}
#endif

}  // namespace

void blend_colour(Uint32* dst, const Uint8* alpha, int n, Colour colour) {
  const Uint32 r = colour.r, g = colour.g, b = colour.b;
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i c = _mm_set_epi16(0, short(r), short(g), short(b), 0, short(r), short(g), short(b));
  for (; i + 4 <= n; i += 4) {
    Uint32 four;
    std::memcpy(&four, alpha + i, 4);
    if (four == 0) continue;
    const __m128i a32 =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero);
    __m128i alo, ahi;
    spread(a32, alo, ahi);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i lo = mix(c, _mm_unpacklo_epi8(d, zero), alo);
    const __m128i hi = mix(c, _mm_unpackhi_epi8(d, zero), ahi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), keep_top(_mm_packus_epi16(lo, hi), d));
  }
#endif
  for (; i < n; ++i)
    if (alpha[i]) dst[i] = blend_one(dst[i], r, g, b, alpha[i]);
}

void blend_pixels(Uint32* dst, const Uint32* src, int n, Uint8 mod) {
  const Uint32 m = mod;
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i mv = _mm_set1_epi32(int(m));
  const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i sa = _mm_and_si128(s, opaque);
    const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero));
    if (clear == 0xffff) continue;  // all four transparent
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    if (m == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(sa, opaque)) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), keep_top(s, d));
      continue;
    }
    // Alpha times the modulation, / 255, in the low 16 bits of each pixel's lane.
    const __m128i a32 = div255(_mm_mullo_epi16(_mm_srli_epi32(s, 24), mv));
    __m128i alo, ahi;
    spread(a32, alo, ahi);
    const __m128i lo = mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), alo);
    const __m128i hi = mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), ahi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), keep_top(_mm_packus_epi16(lo, hi), d));
  }
#endif
  for (; i < n; ++i) {
    const Uint32 s = src[i];
    const Uint32 a = div255((s >> 24) * m);
    if (a) dst[i] = blend_one(dst[i], (s >> 16) & 255, (s >> 8) & 255, s & 255, a);
  }
}

}  // namespace virus
