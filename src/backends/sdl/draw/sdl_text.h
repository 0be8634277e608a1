#pragma once
// Text for the desktop game: Comfortaa Bold (Latin and Cyrillic) found by fontconfig,
// opened at the sizes the window's pixel density needs, and a cache of rendered lines.
#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/types.h"

namespace virus {

// Path of a sans font file covering Latin and Cyrillic; empty when none is installed.
std::string find_sans_font_file();

struct TextTexture {
  SDL_Texture* texture = nullptr;
  float w = 0, h = 0;  // logical size
};

class TextCache {
 public:
  TextCache() = default;
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // False when no font can be opened (texts then draw nothing).
  bool open(SDL_Renderer* renderer, const std::string& font_file);
  // Frees every font and texture (before the renderer goes).
  void close();
  // Draws with another renderer from now on: the lines rendered for the old one are dropped.
  void set_renderer(SDL_Renderer* renderer) {
    clear();
    renderer_ = renderer;
  }
  // Pixels per logical pixel; drops every cached line when it changes.
  void set_density(float density);

  // Logical pixel sizes of the game's fonts.
  static int logical_size(Font font, TextSize size = TextSize::normal);
  // One line (no line breaks), rendered once and kept; nullptr texture for empty text.
  TextTexture line(std::string_view text, Font font, Colour colour,
                   TextSize size = TextSize::normal);
  // Same, in a size of the backend's own dialogs (logical pixels), optionally bold.
  TextTexture line_sized(std::string_view text, int size, Colour colour, bool bold = false);
  // Logical line height of a font.
  float line_skip(Font font, TextSize size = TextSize::normal);
  float line_skip_sized(int size, bool bold = false);
  // Logical width of a line, without rendering it.
  float width_sized(std::string_view text, int size, bool bold = false);

 private:
  TTF_Font* font(int size, bool bold);
  void clear();
  SDL_Renderer* renderer_ = nullptr;
  std::string file_;
  float density_ = 1;
  std::unordered_map<int, TTF_Font*> fonts_;  // key: pixel size * 2 + bold

  struct Entry {
    std::string key;
    TextTexture t;
  };
  std::list<Entry> lru_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  static constexpr size_t kMaxLines = 600;
};

}  // namespace virus
