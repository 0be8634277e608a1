/*
 * Turns catalogue images into SDL textures and keeps them within a byte budget. A request rounds
 * its scale up to a step, looks that step up in index_, and on a miss rasterises the file and
 * evicts the textures unused for longest. lru_ owns the textures, latest use first, while index_
 * and opaque_ refer to them, so these and bytes_ must change together. An image that failed once
 * is not tried again, even after clear().
 */
#include "platform/sdl/sdl_images.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virus {

namespace {
bool is_opaque(SDL_Surface* s) {
  if (!s->format->Amask) return true;
  if (SDL_MUSTLOCK(s)) return false;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      Uint32 p = 0;
      std::memcpy(&p, row + x * s->format->BytesPerPixel,
                  std::min<size_t>(sizeof p, s->format->BytesPerPixel));
      if ((p & s->format->Amask) != s->format->Amask) return false;
    }
  }
  return true;
}
}  // namespace

ImageCache::~ImageCache() {
  clear();
}

void ImageCache::clear() {
  for (auto& e : lru_) SDL_DestroyTexture(e.texture);
  opaque_.clear();
  lru_.clear();
  index_.clear();
  bytes_ = 0;
}

SDL_Texture* ImageCache::texture(ImageId image, float pixel_scale) {
  if (!renderer_ || !catalog_.has_file(image) || unreadable_.count(image)) return nullptr;
  const ImageSize size = catalog_.size(image);
  if (size.w <= 0 || size.h <= 0) return nullptr;
  // Quarter-octave steps, never larger than 4096 pixels a side.
  const double limit = 4096.0 / std::max(size.w, size.h);
  const double wanted = std::clamp(static_cast<double>(pixel_scale), 1.0 / 64, limit);
  // A scale of 1.5 gives 2.34, so step 3 and a scale of about 1.68. The small subtraction keeps an
  // exact step such as 2.0 from being rounded up to the next.
  int step = static_cast<int>(std::ceil(std::log2(wanted) * 4 - 1e-6));
  double scale = std::min(std::exp2(step / 4.0), limit);
  // Steps run from -24 to 48, so the offset keeps them within 0 to 1023 and images cannot share a
  // key.
  const long long key = static_cast<long long>(image) * 1024 + (step + 512);
  if (auto it = index_.find(key); it != index_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->texture;
  }
  const int w = std::max(1, static_cast<int>(std::lround(size.w * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(size.h * scale)));
  SDL_RWops* rw = SDL_RWFromFile(catalog_.file(image).string().c_str(), "rb");
  SDL_Surface* surface = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
  if (rw) SDL_RWclose(rw);
  SDL_Texture* tex = surface ? SDL_CreateTextureFromSurface(renderer_, surface) : nullptr;
  if (tex && is_opaque(surface)) opaque_.insert(tex);
  if (surface) SDL_FreeSurface(surface);
  if (!tex) {
    unreadable_[image] = true;
    return nullptr;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  lru_.push_front({key, tex, bytes});
  index_[key] = lru_.begin();
  bytes_ += bytes;
  // Stopping at one entry keeps the texture about to be returned, which is at the front.
  while (bytes_ > kMaxBytes && lru_.size() > 1) {
    auto& last = lru_.back();
    opaque_.erase(last.texture);
    SDL_DestroyTexture(last.texture);
    bytes_ -= last.bytes;
    index_.erase(last.key);
    lru_.pop_back();
  }
  return tex;
}

}  // namespace virus
