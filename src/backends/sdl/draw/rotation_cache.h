#pragma once
// Turned and mirrored copies of images, drawn once per angle into textures of their own. The
// software renderer turns an image pixel by pixel on every copy; the few images that turn do so
// in whole degrees, so a copy made once serves every frame that shows that angle.
#include <SDL.h>

#include <cstdint>
#include <list>
#include <unordered_map>

namespace virus {

class RotationCache {
 public:
  RotationCache() = default;
  ~RotationCache() { clear(); }
  RotationCache(const RotationCache&) = delete;
  RotationCache& operator=(const RotationCache&) = delete;

  void set_renderer(SDL_Renderer* renderer) { renderer_ = renderer; }
  void clear();

  struct Turned {
    SDL_Texture* texture = nullptr;
    int side = 0;  // square, centred on the image's centre
    // The part of that square the texture holds: all of it, or, on a software renderer, only
    // what is not transparent (the corners of a turned copy are, and blending them costs).
    SDL_Rect part{0, 0, 0, 0};
    // Instead of the texture, when surfaces are kept.
    SDL_Surface* surface = nullptr;
  };
  // On: turned copies are kept as ARGB surfaces, for a scene drawn into a surface of its own.
  // Clears what is kept.
  void keep_surfaces(bool on) {
    clear();
    keep_surfaces_ = on;
  }
  // `source` (an image's texture, identified by `image_key`) drawn w x h pixels, turned by
  // `angle` degrees (counterclockwise) and flipped; made now when not kept (the render target
  // and clip are as they were afterwards).
  Turned get(std::uint64_t image_key, SDL_Texture* source, int w, int h, double angle, int flip);
  size_t bytes() const { return bytes_; }

 private:
  struct Key {
    std::uint64_t image;
    int w, h, flip;
    double angle;
    bool operator==(const Key& o) const {
      return image == o.image && w == o.w && h == o.h && flip == o.flip && angle == o.angle;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    Key key;
    Turned turned;
    size_t bytes;
  };
  // Keeps only the part of a turned copy that is not transparent, as a texture of its own or a
  // surface (left whole when all of it is transparent or it cannot be read).
  void trim(Turned& turned);
  static void release(Turned& turned);
  bool keep_surfaces_ = false;
  SDL_Renderer* renderer_ = nullptr;
  std::list<Entry> lru_;
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
  size_t bytes_ = 0;
  static constexpr size_t kMaxBytes = 8u << 20;
};

}  // namespace virus
