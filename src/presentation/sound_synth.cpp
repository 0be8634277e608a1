#include "presentation/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace virus {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

// A two-pole resonant band-pass, for the scream's vowel formants.
struct Resonator {
  double y1 = 0, y2 = 0;
  double step(double x, double freq, double bandwidth, int rate) {
    const double r = std::exp(-std::numbers::pi * bandwidth / rate);
    const double c = 2 * r * std::cos(kTau * freq / rate);
    const double y = (1 - r) * x + c * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

double envelope(double t, double attack, double decay) {
  return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// A soft two-partial chime: the press was accepted.
std::vector<float> ok(int rate) {
  const int n = rate * 14 / 100;
  std::vector<float> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    const double e = envelope(t, 0.003, 0.035);
    out[static_cast<size_t>(i)] =
        float(e * (0.55 * std::sin(kTau * 1046.5 * t) + 0.25 * std::sin(kTau * 1568 * t)));
  }
  return out;
}

// A rising major arpeggio with a sparkle on top: something good was picked up.
std::vector<float> bonus(int rate) {
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  const double note_len = 0.075;
  const int n = static_cast<int>(rate * (note_len * 4 + 0.25));
  std::vector<float> out(static_cast<size_t>(n), 0.f);
  for (int k = 0; k < 4; ++k) {
    const int start = static_cast<int>(rate * note_len * k);
    for (int i = start; i < n; ++i) {
      const double t = double(i - start) / rate;
      const double e = envelope(t, 0.004, k == 3 ? 0.12 : 0.06);
      const double f = notes[k];
      // A triangle-ish tone: fundamental plus a soft third harmonic.
      const double v = std::sin(kTau * f * t) - std::sin(kTau * 3 * f * t) / 9.0 +
                       0.2 * std::sin(kTau * 2 * f * t);
      out[static_cast<size_t>(i)] += float(0.32 * e * v);
    }
  }
  return out;
}

// A wet pop: a sine whose pitch drops fast, with a short bubbly noise burst.
std::vector<float> spread(int rate) {
  const int n = rate * 18 / 100;
  std::vector<float> out(static_cast<size_t>(n));
  double phase = 0;
  std::uint32_t noise = 0x1234567u;
  double lp = 0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    const double f = 140 + 700 * std::exp(-t / 0.025);
    phase += kTau * f / rate;
    noise = noise * 1664525u + 1013904223u;
    const double white = (double(noise >> 8) / double(1u << 24)) * 2 - 1;
    lp += 0.15 * (white - lp);
    const double body = std::sin(phase + 0.8 * std::sin(phase * 0.5)) * envelope(t, 0.002, 0.05);
    const double splash = lp * envelope(t, 0.001, 0.02);
    out[static_cast<size_t>(i)] = float(0.7 * body + 0.6 * splash);
  }
  return out;
}

// A cartoon scream: a buzzy voice sliding down with vibrato through "ah" formants.
std::vector<float> scream(int rate) {
  const double len = 0.8;
  const int n = static_cast<int>(rate * len);
  std::vector<float> out(static_cast<size_t>(n));
  Resonator f1, f2, f3;
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    const double u = t / len;
    const double pitch = (880 - 520 * u * u) * (1 + 0.04 * std::sin(kTau * 7 * t));
    phase += pitch / rate;
    phase -= std::floor(phase);
    const double saw = 2 * phase - 1;
    // The vowel closes from "ah" towards "oh" as the scream falls.
    const double v = f1.step(saw, 900 - 350 * u, 120, rate) * 1.0 +
                     f2.step(saw, 1400 - 500 * u, 160, rate) * 0.7 +
                     f3.step(saw, 2700 - 300 * u, 220, rate) * 0.3;
    const double e = std::min(1.0, t / 0.03) * std::min(1.0, (len - t) / 0.25);
    out[static_cast<size_t>(i)] = float(2.2 * v * e);
  }
  return out;
}

}  // namespace

std::vector<float> synthesise_sound(std::string_view name, int rate) {
  std::vector<float> s;
  if (name == "sound_ok")
    s = ok(rate);
  else if (name == "sound_bonus")
    s = bonus(rate);
  else if (name == "sound_spread")
    s = spread(rate);
  else if (name == "sound_scream")
    s = scream(rate);
  // Normalise to a comfortable peak so that the four sit together.
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  if (peak > 0)
    for (float& v : s) v *= 0.6f / peak;
  return s;
}

}  // namespace virus
