#pragma once
// The game's seeded random source. A seed and a list of inputs replay a run exactly.
#include <array>
#include <cstdint>

namespace virus {

class Rng {
 public:
  explicit Rng(std::uint64_t seed = 1) { reseed(seed); }
  void reseed(std::uint64_t seed);
  std::uint64_t next();
  // A draw out of n: uniform real in [0, n).
  double draw(double n);
  // A whole draw up to n: a draw out of n rounded to the nearest whole number (0..n, the two
  // ends half as likely as each value between).
  double whole(double n);
  // The whole state, for snapshots.
  using State = std::array<std::uint64_t, 4>;
  State state() const { return {s_[0], s_[1], s_[2], s_[3]}; }
  void set_state(const State& s) {
    for (std::size_t i = 0; i < 4; ++i) s_[i] = s[i];
  }

 private:
  std::uint64_t s_[4]{};
};

}  // namespace virus
