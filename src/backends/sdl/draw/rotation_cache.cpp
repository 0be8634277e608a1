/*
 * Renders an image turned and flipped into a square texture, stores it by image, size, flip and
 * angle, and returns the stored copy on later calls. A miss in get() draws the copy, lets trim()
 * cut it down where that pays, and puts it at the front of lru_, with index_ pointing at the
 * entry. lru_, index_ and bytes_ must change together. The cache owns what it returns: a later
 * get() that makes a new copy may free it, and so does clear().
 */
#include "backends/sdl/draw/rotation_cache.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace virus {

size_t RotationCache::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<std::uint64_t>()(k.image);
  // Multiplying before each mix makes the order count, so 20 x 30 and 30 x 20 do not simply cancel
  // to the same value.
  for (size_t v : {size_t(k.w), size_t(k.h), size_t(k.flip), std::hash<double>()(k.angle)})
    h = h * 1000003u ^ v;
  return h;
}

void RotationCache::clear() {
  for (auto& e : lru_) release(e.turned);
  lru_.clear();
  index_.clear();
  bytes_ = 0;
}

// On each failure `turned` keeps its full texture and part, so the caller can still draw it.
void RotationCache::trim(Turned& turned) {
  const int side = turned.side;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_Texture* target = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, turned.texture);
  const bool read =
      SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
  // Put back even when reading failed, since the caller's drawing goes on to this target.
  SDL_SetRenderTarget(renderer_, target);
  // The box starts inside out; if no pixel has alpha, x1 stays below x0 and nothing is cut.
  int x0 = side, y0 = side, x1 = -1, y1 = -1;
  for (int y = 0; read && y < side; ++y) {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < side; ++x)
      if (row[x] >> 24) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  }
  SDL_Surface* cut = nullptr;
  SDL_Rect box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  if (x1 >= x0 && y1 >= y0)
    cut = SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (cut) {
    // Without blending the pixels are copied with their alpha as it is, rather than mixed into the
    // empty surface.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(s, &box, cut, nullptr);
    SDL_SetSurfaceBlendMode(cut, SDL_BLENDMODE_BLEND);
  }
  SDL_FreeSurface(s);
  if (!cut) return;
  if (keep_surfaces_) {
    SDL_DestroyTexture(turned.texture);
    turned.texture = nullptr;
    turned.surface = cut;
    turned.part = box;
    return;
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, cut);
  SDL_FreeSurface(cut);
  if (!t) return;
  SDL_DestroyTexture(turned.texture);
  turned.texture = t;
  turned.part = box;
}

void RotationCache::release(Turned& turned) {
  if (turned.texture) SDL_DestroyTexture(turned.texture);
  if (turned.surface) SDL_FreeSurface(turned.surface);
  turned = {};
}

RotationCache::Turned RotationCache::get(std::uint64_t image_key, SDL_Texture* source, int w, int h,
                                         double angle, int flip) {
  // A turn by 370 degrees is one by 10: one copy for both.
  angle = std::fmod(angle, 360.0);
  // fmod keeps the sign, so -90 stays -90 and becomes 270 here.
  if (angle < 0) angle += 360.0;
  const Key key{image_key, w, h, flip, angle};
  if (auto it = index_.find(key); it != index_.end()) {
    // Moving the node to the front leaves the iterators held in index_ valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->turned;
  }
  if (!renderer_ || !source || w <= 0 || h <= 0) return {};
  // A square that holds the image at any angle, its margins whole pixels on either side.
  const int diagonal = int(std::ceil(std::sqrt(double(w) * w + double(h) * h)));
  // For 30 x 40 the diagonal is 50, the margin 12 and the square 64 a side.
  const int margin = (diagonal - std::min(w, h)) / 2 + 2;
  const int side_w = w + 2 * margin, side_h = h + 2 * margin;
  const int side = std::max(side_w, side_h);
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, side, side);
  if (!t) return {};
  SDL_Texture* target = SDL_GetRenderTarget(renderer_);
  SDL_Rect clip{};
  const bool clipped = SDL_RenderIsClipEnabled(renderer_);
  SDL_RenderGetClipRect(renderer_, &clip);
  SDL_SetRenderTarget(renderer_, t);
  // A clip left over from the scene would cut both the clear and the copy.
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  // The image's own pixels, alpha and all: opacity is applied when the copy is drawn.
  SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
  Uint8 alpha = 255;
  SDL_GetTextureBlendMode(source, &mode);
  SDL_GetTextureAlphaMod(source, &alpha);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaMod(source, 255);
  const SDL_Rect dst{(side - w) / 2, (side - h) / 2, w, h};
  // SDL turns clockwise for positive angles, hence the minus.
  SDL_RenderCopyEx(renderer_, source, nullptr, &dst, -angle, nullptr,
                   static_cast<SDL_RendererFlip>(flip));
  SDL_SetTextureBlendMode(source, mode);
  SDL_SetTextureAlphaMod(source, alpha);
  SDL_SetRenderTarget(renderer_, target);
  SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  Turned turned{t, side, {0, 0, side, side}, nullptr};
  SDL_RendererInfo info;
  if (keep_surfaces_ ||
      (SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)))
    trim(turned);
  // Counted after trim(), so only the part kept is charged.
  const size_t bytes = size_t(turned.part.w) * size_t(turned.part.h) * 4;
  lru_.push_front({key, turned, bytes});
  index_[key] = lru_.begin();
  bytes_ += bytes;
  // The newest entry stays even if it alone exceeds the limit, as it is about to be returned.
  while (bytes_ > kMaxBytes && lru_.size() > 1) {
    auto& last = lru_.back();
    release(last.turned);
    bytes_ -= last.bytes;
    index_.erase(last.key);
    lru_.pop_back();
  }
  return lru_.front().turned;
}

}  // namespace virus
