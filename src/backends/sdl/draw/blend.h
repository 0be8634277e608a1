#pragma once
// Blending rows of pixels of the software scene (32-bit, colour in the low three bytes), the
// way SDL's own software blend does it: out = (src * a + dst * (255 - a)) / 255 per channel.
// Four pixels at a time where the machine has SSE2. The top byte of each pixel is left alone.
#include <SDL.h>

#include "engine/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace virus {

// x / 255, rounded down, for x in 0..65025.
inline Uint32 div255(Uint32 x) {
  return (x + 1 + (x >> 8)) >> 8;
}
#if defined(__SSE2__)
// The same on each 16-bit lane.
inline __m128i div255(__m128i x) {
  const __m128i one = _mm_set1_epi16(1);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
}
#endif

// A colour over `n` pixels, at alpha `alpha[i]` (0..255) on pixel i.
void blend_colour(Uint32* dst, const Uint8* alpha, int n, Colour colour);
// `n` ARGB pixels over `n` pixels, each at its own alpha times `mod` / 255.
void blend_pixels(Uint32* dst, const Uint32* src, int n, Uint8 mod);

}  // namespace virus
