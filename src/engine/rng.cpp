/*
 * Produces the seeded random numbers: reseed() fills four state words, next() advances them, and
 * the draws scale its output.
 */
#include "engine/rng.h"

#include <cmath>

namespace virus {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
}  // namespace

void Rng::reseed(std::uint64_t seed) {
  // splitmix advances the local seed at each call, so the four words differ and are never all
  // zero, a state next() could not leave.
  for (auto& s : s_) s = splitmix(seed);
}

// xoshiro256**: fast, and the same sequence on every platform and standard library.
std::uint64_t Rng::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Rng::draw(double n) {
  // The top 53 bits fill a double exactly, giving a fraction below 1.
  return static_cast<double>(next() >> 11) * 0x1.0p-53 * n;
}

double Rng::whole(double n) {
  return std::round(draw(n));
}

}  // namespace virus
