/*
 * Finds a font file through fontconfig and turns lines of text into textures that are kept for
 * reuse. Requests go through line_sized, which looks in the cache first and otherwise renders with
 * a font that is opened on first need. Fonts are opened in real pixels, while sizes going in and
 * out are logical, so a density change drops both lines and fonts. The cache owns the textures it
 * hands out.
 */
#include "backends/sdl/draw/sdl_text.h"

#include <fontconfig/fontconfig.h>

#include <cmath>

namespace virus {

std::string find_sans_font_file() {
  std::string found;
  if (!FcInit()) return found;
  // The game's one typeface is the rounded bold Comfortaa (the browser ships the same file); ask
  // for Russian coverage so that a fallback still has Cyrillic letters.
  for (const char* query : {"Comfortaa:style=Bold:lang=ru", "DejaVu Sans:style=Bold:lang=ru",
                            "sans-serif:lang=ru", "sans-serif"}) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query));
    if (!pattern) continue;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
      FcChar8* file = nullptr;
      FcCharSet* chars = nullptr;
      const bool cyrillic = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch &&
                            FcCharSetHasChar(chars, 0x0416);  // Ж
      // A match without Ж is taken only while nothing else has been found; a later Cyrillic match
      // replaces it. The path is copied here because `file` points into `match`, which is
      // destroyed next.
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
          (cyrillic || found.empty()))
        found = reinterpret_cast<const char*>(file);
      FcPatternDestroy(match);
      if (cyrillic && !found.empty()) {
        // The break skips the destroy at the end of the loop body, so the pattern is freed here.
        FcPatternDestroy(pattern);
        break;
      }
    }
    FcPatternDestroy(pattern);
  }
  FcFini();  // the one look-up is done; the file name is all the game keeps
  return found;
}

TextCache::~TextCache() {
  close();
}

void TextCache::close() {
  clear();
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(f);
  fonts_.clear();
  renderer_ = nullptr;
}

bool TextCache::open(SDL_Renderer* renderer, const std::string& font_file) {
  renderer_ = renderer;
  file_ = font_file;
  if (file_.empty()) return false;
  return font(logical_size(Font::f_1), false) != nullptr;
}

void TextCache::clear() {
  for (auto& e : lru_)
    if (e.t.texture) SDL_DestroyTexture(e.t.texture);
  lru_.clear();
  index_.clear();
}

void TextCache::set_density(float density) {
  if (std::fabs(density - density_) < 1e-4f) return;
  density_ = density;
  clear();
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(f);
  fonts_.clear();
}

int TextCache::logical_size(Font font, TextSize size) {
  return font_pixel_size(font, size);
}

TTF_Font* TextCache::font(int size, bool bold) {
  // Size 20 at density 1.5 opens at 30 pixels, with key 60 for regular and 61 for bold.
  const int px = std::max(4, static_cast<int>(std::lround(float(size) * density_)));
  const int key = px * 2 + (bold ? 1 : 0);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  if (file_.empty()) return nullptr;
  TTF_Font* f = TTF_OpenFont(file_.c_str(), px);
  if (f) {
    if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  }
  // A failed open is stored as nullptr too, so it is not tried again until the fonts are cleared.
  fonts_[key] = f;
  return f;
}

TextTexture TextCache::line(std::string_view text, Font f, Colour colour, TextSize size) {
  return line_sized(text, logical_size(f, size), colour, false);
}

TextTexture TextCache::line_sized(std::string_view text, int size, Colour colour, bool bold) {
  if (text.empty() || !renderer_) return {};
  std::string key;
  key.reserve(text.size() + 8);
  key += char(size);
  key += char(bold);
  key += char(colour.r);
  key += char(colour.g);
  key += char(colour.b);
  key += text;
  if (auto it = index_.find(key); it != index_.end()) {
    // Splicing moves the entry to the front without invalidating the iterator held in index_.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->t;
  }
  TextTexture t;
  if (TTF_Font* fnt = font(size, bold)) {
    // A string_view need not end in a zero byte, which SDL_ttf requires, hence the copy.
    const std::string s(text);
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(fnt, s.c_str(), SDL_Color{colour.r, colour.g, colour.b, 255});
    if (surface) {
      t.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      t.w = float(surface->w) / density_;
      t.h = float(surface->h) / density_;
      SDL_FreeSurface(surface);
      if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    }
  }
  // A line that failed to render is kept as well, with a null texture, so later calls don't repeat
  // the attempt.
  lru_.push_front({key, t});
  index_[key] = lru_.begin();
  while (lru_.size() > kMaxLines) {
    auto& last = lru_.back();
    if (last.t.texture) SDL_DestroyTexture(last.t.texture);
    // `last` refers into the list, so its key must be used before pop_back destroys the entry.
    index_.erase(last.key);
    lru_.pop_back();
  }
  return t;
}

float TextCache::line_skip(Font f, TextSize size) {
  return line_skip_sized(logical_size(f, size));
}

float TextCache::line_skip_sized(int size, bool bold) {
  TTF_Font* fnt = font(size, bold);
  // Without a font the height is estimated: size 20 gives 24.
  return fnt ? float(TTF_FontLineSkip(fnt)) / density_ : float(size) * 1.2f;
}

float TextCache::width_sized(std::string_view text, int size, bool bold) {
  TTF_Font* fnt = font(size, bold);
  if (!fnt || text.empty()) return 0;
  int w = 0, h = 0;
  TTF_SizeUTF8(fnt, std::string(text).c_str(), &w, &h);
  return float(w) / density_;
}

}  // namespace virus
