#pragma once
// The game's SVG images rasterised by SDL2_image at the pixel size they are drawn at, in steps
// of a quarter octave so that a growing or pulsing entity does not rasterise every frame.
#include <SDL.h>

#include <list>
#include <unordered_map>
#include <unordered_set>

#include "platform/images.h"

namespace virus {

class ImageCache {
 public:
  explicit ImageCache(ImageCatalog& catalog) : catalog_(catalog) {}
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  void set_renderer(SDL_Renderer* renderer) { renderer_ = renderer; }
  void clear();
  // A texture of the image at least `pixel_scale` pixels per logical pixel; nullptr for a
  // missing or unreadable image.
  SDL_Texture* texture(ImageId image, float pixel_scale);
  // Whether a texture made here has no transparent pixel (it may then be copied unblended).
  bool opaque(SDL_Texture* texture) const { return opaque_.count(texture) > 0; }
  size_t bytes() const { return bytes_; }

 private:
  ImageCatalog& catalog_;
  SDL_Renderer* renderer_ = nullptr;
  struct Entry {
    long long key;
    SDL_Texture* texture;
    size_t bytes;
  };
  std::list<Entry> lru_;
  std::unordered_map<long long, std::list<Entry>::iterator> index_;
  std::unordered_map<ImageId, bool> unreadable_;
  std::unordered_set<SDL_Texture*> opaque_;
  size_t bytes_ = 0;
  static constexpr size_t kMaxBytes = 16u << 20;
};

}  // namespace virus
