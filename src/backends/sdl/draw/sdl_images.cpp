/*
 * Rasterises SVG files at stepped sizes and keeps the results as textures or surfaces, least
 * recently used last. plan() turns an image and scale into a key and pixel size; entry() looks
 * that key up among the kept images, then among those started early, and otherwise rasterises at
 * once. Workers only produce surfaces; keep() makes textures on the calling thread and takes
 * ownership. lru_, index_, bytes_ and opaque_ describe the same entries and must be changed
 * together.
 */
#include "backends/sdl/draw/sdl_images.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

namespace virus {

namespace {
// Only its address matters: is_opaque() compares pointers.
char kOpaque;  // the user data of a rasterised surface without a transparent pixel

bool scan_opaque(SDL_Surface* s) {
  if (!s->format->Amask) return true;
  // Pixels that need a lock are not read; the answer is then no, so the image is treated as
  // see-through.
  if (SDL_MUSTLOCK(s)) return false;
  if (s->format->BytesPerPixel == 4) {
    const Uint32 mask = s->format->Amask;
    for (int y = 0; y < s->h; ++y) {
      const auto* row =
          reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
      // ANDing a row keeps the whole mask only if each pixel has full alpha; a single alpha of
      // 0xfe clears one bit.
      Uint32 all = mask;
      for (int x = 0; x < s->w; ++x) all &= row[x];
      if ((all & mask) != mask) return false;
    }
    return true;
  }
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

SDL_Surface* rasterise_svg(const std::string& file, int w, int h) {
  SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
  SDL_Surface* surface = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
  // The loader leaves the stream open, so it is closed here whether or not loading worked.
  if (rw) SDL_RWclose(rw);
  // The rasteriser gives bytes in RGBA order; the scene is ARGB, and SDL's software copies
  // between the two orders take a slower path than copies within one.
  if (surface && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
    // If conversion fails, the surface is kept in its first format.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (argb) {
      SDL_FreeSurface(surface);
      surface = argb;
    }
  }
  // Whether it covers what lies under it is told here, on the rasterising thread.
  if (surface && scan_opaque(surface)) surface->userdata = &kOpaque;
  return surface;
}

namespace {
bool is_opaque(SDL_Surface* s) {
  return s->userdata == &kOpaque;
}
}  // namespace

ImageCache::~ImageCache() {
  clear();
}

void ImageCache::prefetch(const std::vector<ImageId>& images, float pixel_scale) {
  struct Pending {
    std::string file;
    int w, h;
    std::promise<SDL_Surface*> done;
  };
  // Shared with the workers, so the jobs outlive this call.
  auto jobs = std::make_shared<std::vector<Pending>>();
  for (ImageId image : images) {
    const std::optional<Plan> p = plan(image, pixel_scale);
    if (!p || index_.count(p->key) || prefetched_.count(p->key)) continue;
    jobs->push_back({catalog_.file(image).string(), p->w, p->h, {}});
    // Entered at once, so a second image with the same key in this call is skipped. The future
    // stays tied to its promise when the vector grows and moves it.
    prefetched_[p->key] = jobs->back().done.get_future();
  }
  if (jobs->empty()) return;
  // A few threads take the images in turn, beside the one opening the window.
  auto next = std::make_shared<std::atomic<size_t>>(0);
  // Ten images on eight cores give min(10, 4, 7) = 4 threads; an unknown core count (0) gives one.
  const size_t threads =
      std::min<size_t>({jobs->size(), 4, std::max(2u, std::thread::hardware_concurrency()) - 1});
  for (size_t t = 0; t < threads; ++t)
    prefetchers_.push_back(std::async(std::launch::async, [jobs, next] {
      // fetch_add hands out each index once, so no two threads touch the same job.
      for (size_t i; (i = next->fetch_add(1)) < jobs->size();) {
        Pending& j = (*jobs)[i];
        // A failed image delivers null, which still wakes whoever waits for it.
        j.done.set_value(rasterise_svg(j.file, j.w, j.h));
      }
    }));
}

// Waits until the worker has delivered, then passes the surface to the caller. Null means either
// no such key or a failed image.
SDL_Surface* ImageCache::take_prefetched(long long key) {
  auto it = prefetched_.find(key);
  if (it == prefetched_.end()) return nullptr;
  SDL_Surface* surface = it->second.get();
  prefetched_.erase(it);
  return surface;
}

void ImageCache::adopt_prefetched(ImageId image, float pixel_scale, int w, int h,
                                  std::future<SDL_Surface*> surface) {
  const std::optional<Plan> p = plan(image, pixel_scale);
  // A surface begun elsewhere is used only if its size is what plan() gives now and nothing holds
  // that key yet; otherwise it is set aside to be freed by drop_prefetched().
  if (p && p->w == w && p->h == h && !index_.count(p->key) && !prefetched_.count(p->key))
    prefetched_[p->key] = std::move(surface);
  else if (surface.valid())
    strays_.push_back(std::move(surface));
}

void ImageCache::drop_prefetched() {
  // get() waits for work still running, so surfaces that nobody took are freed too.
  for (std::future<SDL_Surface*>& f : strays_)
    if (SDL_Surface* s = f.get()) SDL_FreeSurface(s);
  strays_.clear();
  for (auto& [key, surface] : prefetched_)
    if (SDL_Surface* s = surface.get()) SDL_FreeSurface(s);
  prefetched_.clear();
  // A worker may still be leaving its loop after delivering its last surface.
  for (std::future<void>& f : prefetchers_) f.wait();
  prefetchers_.clear();
}

void ImageCache::clear() {
  drop_prefetched();
  clear_kept();
}

void ImageCache::clear_kept() {
  for (auto& e : lru_) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    if (e.surface) SDL_FreeSurface(e.surface);
  }
  opaque_.clear();
  lru_.clear();
  index_.clear();
  bytes_ = 0;
}

std::optional<ImageCache::Plan> ImageCache::plan(ImageId image, float pixel_scale) const {
  if (!catalog_.has_file(image) || unreadable_.count(image)) return std::nullopt;
  const ImageSize size = catalog_.size(image);
  if (size.w <= 0 || size.h <= 0) return std::nullopt;
  // Quarter-octave steps, never larger than 4096 pixels a side.
  const double limit = 4096.0 / std::max(size.w, size.h);
  const double wanted = std::clamp(static_cast<double>(pixel_scale), 1.0 / 64, limit);
  // Scale 1.5 gives log2 * 4 = 2.34, so step 3 and scale 1.68: a width of 100 becomes 168. The
  // small subtraction keeps an exact step from being rounded up to the next.
  int step = static_cast<int>(std::ceil(std::log2(wanted) * 4 - 1e-6));
  // Rounding up can pass the limit again: at 3000 pixels the limit is 1.365, but step 2 would be
  // 1.414.
  double scale = std::min(std::exp2(step / 4.0), limit);
  // Adding 512 keeps negative steps positive (scale 1/64 is step -24), so steps of different
  // images do not share a key.
  const long long key = static_cast<long long>(image) * 1024 + (step + 512);
  return Plan{key, std::max(1, static_cast<int>(std::lround(size.w * scale))),
              std::max(1, static_cast<int>(std::lround(size.h * scale)))};
}

ImageCache::Entry* ImageCache::entry(ImageId image, float pixel_scale) {
  const std::optional<Plan> p = renderer_ || surfaces_ ? plan(image, pixel_scale) : std::nullopt;
  if (!p) return nullptr;
  if (auto it = index_.find(p->key); it != index_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    it->second->used = frame_;
    return &*it->second;
  }
  // A null from here also goes to keep(), which marks the image unreadable instead of trying the
  // file again.
  if (prefetched_.count(p->key)) return keep(image, *p, take_prefetched(p->key));
  return keep(image, *p, rasterise_svg(catalog_.file(image).string(), p->w, p->h));
}

SDL_Texture* ImageCache::texture(ImageId image, float pixel_scale) {
  Entry* e = renderer_ ? entry(image, pixel_scale) : nullptr;
  if (!e) return nullptr;
  if (!e->texture && e->surface) {
    // Kept as a surface; its texture is made for what a surface cannot do.
    e->texture = SDL_CreateTextureFromSurface(renderer_, e->surface);
    if (!e->texture) return nullptr;
    SDL_SetTextureBlendMode(e->texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e->texture, SDL_ScaleModeLinear);
    // The opaque mark is held per pointer, so the new texture needs its own.
    if (opaque_.count(e->surface)) opaque_.insert(e->texture);
    // Entry and total grow by the same amount, because drop() subtracts the entry's bytes.
    e->bytes += size_t(e->surface->w) * size_t(e->surface->h) * 4;
    bytes_ += size_t(e->surface->w) * size_t(e->surface->h) * 4;
  }
  return e->texture;
}

SDL_Surface* ImageCache::surface(ImageId image, float pixel_scale) {
  Entry* e = surfaces_ ? entry(image, pixel_scale) : nullptr;
  return e ? e->surface : nullptr;
}

void ImageCache::prepare(const std::vector<std::pair<ImageId, float>>& wanted) {
  if (!renderer_ && !surfaces_) return;
  std::vector<Job> jobs;
  std::unordered_set<long long> planned;
  for (const auto& [image, scale] : wanted) {
    const std::optional<Plan> p = plan(image, scale);
    if (!p) continue;
    // Wanted by this frame, even where only an unchanged part shows it.
    if (auto it = index_.find(p->key); it != index_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      // Marking it used now keeps end_frame() from dropping it as idle.
      it->second->used = frame_;
    } else if (planned.insert(p->key).second) {
      jobs.push_back({image, *p, catalog_.file(image).string()});
    }
  }
  // Those started early are waited for rather than rasterised again.
  std::vector<Job> started;
  // Jobs not yet started come first; `early` points at the first one already under way.
  auto early = std::stable_partition(jobs.begin(), jobs.end(),
                                     [&](const Job& j) { return !prefetched_.count(j.plan.key); });
  started.assign(std::make_move_iterator(early), std::make_move_iterator(jobs.end()));
  jobs.erase(early, jobs.end());
  if (jobs.size() >= 2) rasterise_together(jobs);  // drawing rasterises a lone one as well
  for (Job& j : started) keep(j.image, j.plan, take_prefetched(j.plan.key));
}

void ImageCache::rasterise_together(std::vector<Job>& jobs) {
  // The largest first, so that it does not start last.
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
    return long(a.plan.w) * a.plan.h > long(b.plan.w) * b.plan.h;
  });
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();)
      jobs[i].surface = rasterise_svg(jobs[i].file, jobs[i].plan.w, jobs[i].plan.h);
  };
  // Five jobs on four cores give min(4, 3, 3) = 3 helpers, and the calling thread works as the
  // fourth.
  const size_t helpers =
      std::min<size_t>({jobs.size() - 1, 3, std::max(1u, std::thread::hardware_concurrency()) - 1});
  std::vector<std::thread> threads;
  for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
  work();
  // The threads use `jobs` and `next` by reference, so they must end before the results are read
  // or this function returns.
  for (std::thread& t : threads) t.join();
  // Textures belong to the renderer's thread: made here.
  for (Job& j : jobs) keep(j.image, j.plan, j.surface);
}

// Takes ownership of `surface`, which may be null. The pointer returned holds until the entry is
// dropped.
ImageCache::Entry* ImageCache::keep(ImageId image, const Plan& p, SDL_Surface* surface) {
  const long long key = p.key;
  const int w = p.w, h = p.h;
  SDL_Texture* tex = nullptr;
  if (surface && !surfaces_) {
    tex = SDL_CreateTextureFromSurface(renderer_, surface);
    // The mark sits on the surface, so it must be read before that is freed.
    if (tex && is_opaque(surface)) opaque_.insert(tex);
    SDL_FreeSurface(surface);
    surface = nullptr;
    if (tex) {
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    }
  } else if (surface) {
    if (is_opaque(surface)) opaque_.insert(surface);
    SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
  }
  if (!tex && !surface) {
    // From now on plan() refuses this image at every scale, so a failure is not repeated each
    // frame.
    unreadable_[image] = true;
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  lru_.push_front({key, tex, surface, bytes, frame_});
  index_[key] = lru_.begin();
  bytes_ += bytes;
  // The loop below evicts from the back and stops at one entry, so the new one survives even if it
  // is over the limit alone.
  Entry* kept = &lru_.front();
  while (bytes_ > kMaxBytes && lru_.size() > 1) drop(std::prev(lru_.end()));
  return kept;
}

void ImageCache::drop(std::list<Entry>::iterator it) {
  // Forgotten before they are freed: a later texture or surface could get the same address and
  // pass for opaque.
  opaque_.erase(it->texture);
  opaque_.erase(it->surface);
  if (it->texture) SDL_DestroyTexture(it->texture);
  if (it->surface) SDL_FreeSurface(it->surface);
  bytes_ -= it->bytes;
  // The key lives in the list node, so the index entry goes first.
  index_.erase(it->key);
  lru_.erase(it);
}

void ImageCache::end_frame() {
  // Idle images are looked for only on every 64th frame.
  if (++frame_ % 64 != 0) return;
  // The least recently drawn are at the back.
  while (!lru_.empty() && frame_ - lru_.back().used > kIdleFrames) drop(std::prev(lru_.end()));
}

}  // namespace virus
