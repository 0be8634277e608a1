#pragma once
// Small value types shared by the runtime, the backends and the game.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace virus {

inline constexpr int kScreenWidth = 600;
inline constexpr int kScreenHeight = 800;

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

namespace colours {
inline constexpr Colour black{0, 0, 0};
inline constexpr Colour white{255, 255, 255};
inline constexpr Colour red{255, 0, 0};
inline constexpr Colour blue{0, 0, 255};
inline constexpr Colour purple{128, 0, 128};
inline constexpr Colour green{0, 128, 0};
inline constexpr Colour yellow{255, 255, 0};
inline constexpr Colour gray{128, 128, 128};
}  // namespace colours

// "red" for the named colours, "r,g,b" for any other.
std::string colour_name(Colour c);

enum class Key { one, up, down };
inline constexpr Key kAllKeys[] = {Key::one, Key::up, Key::down};
std::string_view key_name(Key k);

enum class Font { f_1, f_1ru, f_2 };
std::string_view font_name(Font f);
// A drawn text's size within its font: the outbreak's read-outs are read at a glance, so they
// are drawn larger; every other text keeps its font's size. Only the backends see it.
enum class TextSize { normal, large };
// Height in logical pixels at which every backend draws a game font.
int font_pixel_size(Font f, TextSize size = TextSize::normal);

enum class EffectKind { ring, smoke, spark, rain, snow };
enum class EffectSize { small, medium, large };
enum class EffectLayer { above, below };

struct Effect {
  EffectKind kind = EffectKind::ring;
  EffectSize size = EffectSize::small;
  Colour colour;
  EffectLayer layer = EffectLayer::above;
  double x = 0, y = 0;
};
// "ring small red above": the key under which effects are counted.
std::string effect_key(const Effect& e);

// A horizontal bar filled over `amount` percent of its length (clamped to 0..100), the fill
// blended from colour_0 at 0 to colour_100 at 100.
struct Bar {
  double amount = 0;
  double x = 0, y = 0, w = 0, h = 0;
  Colour back = colours::white;
  Colour colour_0 = colours::black;
  Colour colour_100 = colours::black;
  bool fill_from_right = false;
  bool show_back = true;
  bool show_border = true;
};
double bar_fill_share(const Bar& bar);  // 0..1
Colour bar_fill_colour(const Bar& bar);

// Whole numbers bare, others with exactly two decimals: 2 -> "2", 1.5 -> "1.50".
std::string number_text(double value);

// A text made from N numbers and kept until one of them changes, bit for bit (so 0 and -0, or
// two NaNs, count as different): a text drawn in every frame is formatted only when it changes.
template <std::size_t N>
class NumbersText {
 public:
  template <class Make>
  const std::string& get(const std::array<double, N>& numbers, Make&& make) {
    std::array<std::uint64_t, N> bits{};
    // memcpy, not std::bit_cast: the wasm toolchain's library lacks it.
    static_assert(sizeof bits == sizeof numbers);
    std::memcpy(bits.data(), numbers.data(), sizeof bits);
    if (!made_ || bits != bits_) {
      text_ = make();
      bits_ = bits;
      made_ = true;
    }
    return text_;
  }

 private:
  std::array<std::uint64_t, N> bits_{};
  std::string text_;
  bool made_ = false;
};

}  // namespace virus
