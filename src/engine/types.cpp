/*
 * Derives text and drawing values from the small value types, from arguments alone and with no
 * state kept between calls. An effect's key embeds the colour's name, and a bar's colour is
 * blended by its clamped share, so changing either helper changes what is built on it.
 */
#include "engine/types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace virus {

std::string colour_name(Colour c) {
  struct Named {
    Colour colour;
    const char* name;
  };
  static constexpr Named kNamed[] = {{colours::black, "black"},   {colours::white, "white"},
                                     {colours::red, "red"},       {colours::blue, "blue"},
                                     {colours::purple, "purple"}, {colours::green, "green"},
                                     {colours::yellow, "yellow"}, {colours::gray, "gray"}};
  for (const auto& n : kNamed)
    if (n.colour == c) return n.name;
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

std::string_view key_name(Key k) {
  switch (k) {
    case Key::one:
      return "1";
    case Key::up:
      return "up";
    case Key::down:
      return "down";
  }
  // Reached only by a value cast from outside the enum.
  return "?";
}

std::string_view font_name(Font f) {
  switch (f) {
    case Font::f_1:
      return "f_1";
    case Font::f_1ru:
      return "f_1ru";
    case Font::f_2:
      return "f_2";
  }
  return "?";
}

std::string effect_key(const Effect& e) {
  // Both tables are indexed by the enum's value, so their order must follow EffectKind and
  // EffectSize; a new enumerator without an entry here would read past the end.
  static constexpr const char* kKinds[] = {"ring", "smoke", "spark", "rain", "snow"};
  static constexpr const char* kSizes[] = {"small", "medium", "large"};
  std::string key = kKinds[static_cast<int>(e.kind)];
  key += ' ';
  key += kSizes[static_cast<int>(e.size)];
  key += ' ';
  key += colour_name(e.colour);
  key += e.layer == EffectLayer::above ? " above" : " below";
  return key;
}

double bar_fill_share(const Bar& bar) {
  return std::clamp(bar.amount, 0.0, 100.0) / 100.0;
}

Colour bar_fill_colour(const Bar& bar) {
  const double t = bar_fill_share(bar);
  auto mix = [t](std::uint8_t a, std::uint8_t b) {
    // The difference is taken as int, so a channel can fall as well as rise: 255 to 0 at 0.5 gives
    // 127.5, rounded to 128.
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
  };
  return {mix(bar.colour_0.r, bar.colour_100.r), mix(bar.colour_0.g, bar.colour_100.g),
          mix(bar.colour_0.b, bar.colour_100.b)};
}

std::string number_text(double value) {
  char buf[64];
  // Infinities and NaN fail this test and take the two-decimal branch.
  if (std::isfinite(value) && value == std::floor(value)) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", value);
  }
  std::string s = buf;
  // Negative zero equals its floor and prints with its sign, which is dropped here.
  if (s == "-0") s = "0";
  return s;
}

int font_pixel_size(Font f, TextSize size) {
  const bool large = size == TextSize::large;
  switch (f) {
    case Font::f_2:
      return large ? 18 : 14;
    case Font::f_1:
    case Font::f_1ru:
      return large ? 30 : 22;
  }
  return 22;
}

}  // namespace virus
